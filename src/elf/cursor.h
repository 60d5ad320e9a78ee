// Reading the numbers and strings of an ELF file's tables, each read checked
// against the bytes that hold it. The first read that does not fit is kept
// with its reason, the section and the offset where it happened; from then
// on every read of every cursor that shares the record gives 0 (or an
// empty string), so a caller tests once after a run of reads instead of
// after each, and the reason a file is refused is the first fault in it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace nmtonoi {

// A stretch of the file: a section, a unit inside it.
struct Bytes {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

// The first fault met while reading one file, as the message shows it.
struct Fault {
    bool failed = false;
    std::string why;

    // Keeps the first fault only: what follows a fault is usually its echo.
    void set(std::string_view reason) {
        if (failed)
            return;
        failed = true;
        why.assign(reason);
    }
    void set(std::string_view where, std::size_t offset, std::string_view reason) {
        if (failed)
            return;
        char at[32];
        std::snprintf(at, sizeof at, " at 0x%zx: ", offset);
        set(std::string(where) + at + std::string(reason));
    }
};

struct Cursor {
    Bytes bytes;  // a window ends bytes.size; its offsets count from data
    std::size_t pos = 0;
    bool big = false;  // big-endian numbers
    bool bad = false;
    Fault* fault = nullptr;          // where the first failure goes, if anywhere
    const char* where = "the file";  // the section, for the reason
    const char* context = "the data ends early";  // what running out means here

    bool failed() const { return bad || (fault && fault->failed); }

    // Marks the cursor bad for good, and names the first failure.
    void fail(std::string_view reason) {
        if (!bad && fault)
            fault->set(where, pos, reason);
        bad = true;
    }
    void fail() { fail(context); }

    // A cursor may be placed past the end by an offset read from the file:
    // nothing is left there.
    std::size_t left() const { return failed() || pos > bytes.size ? 0 : bytes.size - pos; }

    // The next n bytes, or null when fewer are left.
    const unsigned char* take(std::uint64_t n) {
        if (failed() || pos > bytes.size || n > bytes.size - pos) {
            fail();
            return nullptr;
        }
        const unsigned char* p = bytes.data + pos;
        pos += static_cast<std::size_t>(n);
        return p;
    }
    void skip(std::uint64_t n) { take(n); }

    // The next n bytes as a cursor of their own, in the same section and
    // counting offsets the same way; this one moves past them.
    Cursor window(std::uint64_t n, const char* inside) {
        Cursor w = *this;
        w.context = inside;
        std::size_t start = pos;
        if (!take(n)) {
            w.bad = true;
            return w;
        }
        w.pos = start;
        w.bytes.size = pos;
        return w;
    }

    // An unsigned number of n bytes in the file's byte order. No number
    // this reader keeps is wider than 64 bits: a wider field is a fault.
    std::uint64_t uint(std::uint64_t n) {
        if (n > 8) {
            fail("a number of more than 8 bytes");
            return 0;
        }
        const unsigned char* p = take(n);
        std::uint64_t v = 0;
        if (!p)
            return 0;
        for (unsigned i = 0; i < n; ++i)
            v |= std::uint64_t{p[big ? n - 1 - i : i]} << (8 * i);
        return v;
    }
    // A byte is read in place: the line programs' opcodes take one each,
    // and the general reader, which the optimiser may leave a call, cost
    // 4% of a run over a large line table that way.
    std::uint8_t u8() {
        const unsigned char* p = take(1);
        return p ? *p : 0;
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(uint(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(uint(4)); }
    std::uint64_t u64() { return uint(8); }

    // LEB128. Bits beyond the 64 that a value holds are dropped; the length
    // is bounded by the bytes there are.
    std::uint64_t uleb() {
        std::uint64_t v = 0;
        for (unsigned shift = 0;; shift += 7) {
            const unsigned char* p = take(1);
            if (!p)
                return 0;
            if (shift < 64)
                v |= std::uint64_t{*p & 0x7Fu} << shift;
            if (!(*p & 0x80))
                return v;
        }
    }
    std::int64_t sleb() {
        std::uint64_t v = 0;
        unsigned shift = 0;
        for (;; shift += 7) {
            const unsigned char* p = take(1);
            if (!p)
                return 0;
            if (shift < 64)
                v |= std::uint64_t{*p & 0x7Fu} << shift;
            if (!(*p & 0x80)) {
                if (shift + 7 < 64 && (*p & 0x40))
                    v |= ~std::uint64_t{0} << (shift + 7);
                return static_cast<std::int64_t>(v);
            }
        }
    }

    // A NUL-terminated string, without its NUL.
    std::string_view cstr() {
        if (failed() || pos >= bytes.size) {
            fail();
            return {};
        }
        const void* nul = std::memchr(bytes.data + pos, 0, bytes.size - pos);
        if (!nul) {
            fail("a string without its end");
            return {};
        }
        auto n = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - (bytes.data + pos));
        std::string_view s(reinterpret_cast<const char*>(bytes.data + pos), n);
        pos += n + 1;
        return s;
    }
};

// A string table: NUL-terminated strings found by their offsets. A string
// is looked for in a window of ScanWindow bytes; one longer than that by
// an index of the ends of the long strings, made on the first such look by
// one pass over the table. Many entries that share one long string, or
// point into it anywhere, then cost no more than a short name each.
class StringTable {
public:
    static constexpr std::size_t ScanWindow = 4096;

    StringTable() = default;
    explicit StringTable(Bytes bytes) : bytes_(bytes) {}

    Bytes bytes() const { return bytes_; }

    // The string at offset, without its NUL; false when the offset or the
    // string's end lies outside the table.
    bool at(std::uint64_t offset, std::string_view& s) const {
        if (offset >= bytes_.size)
            return false;
        const char* p = reinterpret_cast<const char*>(bytes_.data) + offset;
        std::size_t left = bytes_.size - static_cast<std::size_t>(offset);
        std::size_t window = left < ScanWindow ? left : ScanWindow;
        const void* nul = std::memchr(p, 0, window);
        std::size_t end;
        if (nul) [[likely]]
            end = static_cast<std::size_t>(static_cast<const char*>(nul) - reinterpret_cast<const char*>(bytes_.data));
        else if (window == left || !long_end(static_cast<std::size_t>(offset), end))
            return false;
        s = std::string_view(p, end - static_cast<std::size_t>(offset));
        return true;
    }

private:
    // The NUL that ends the long string through `offset`; false for none.
    // Out of the way of the short strings' path, which every name takes.
    [[gnu::noinline]] bool long_end(std::size_t offset, std::size_t& end) const {
        if (!indexed_) {
            index();
            indexed_ = true;
        }
        auto it = std::lower_bound(long_ends_.begin(), long_ends_.end(), offset);
        if (it == long_ends_.end())
            return false;
        end = *it;
        return true;
    }

    // Every NUL after at least ScanWindow other bytes: the only ends that
    // a look past the window can be after.
    void index() const {
        const unsigned char* data = bytes_.data;
        std::size_t from = 0;
        while (from < bytes_.size) {
            const void* nul = std::memchr(data + from, 0, bytes_.size - from);
            if (!nul)
                return;
            auto at = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - data);
            if (at - from >= ScanWindow)
                long_ends_.push_back(at);
            from = at + 1;
        }
    }

    Bytes bytes_;
    // Made on the first look that needs it; a look changes nothing else.
    mutable bool indexed_ = false;
    mutable std::vector<std::size_t> long_ends_;
};

}  // namespace nmtonoi
