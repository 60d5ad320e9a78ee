// Text files read: the text rules applied a chunk at a time as the buffer
// fills, pieces and whole lines handed out of it, and a peek at the first
// bytes as they stand.
#include "shared/text_reader.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "shared/fastbytes.h"
#include "shared/sysio.h"

namespace nmtonoi {

TextReader fin;

namespace {

// The bytes a peek reads at first.
constexpr std::size_t PeekBytes = 4096;

// Reads what fits after the bytes held, up to `most` bytes of the buffer,
// as they come from the file. Returns the bytes read; 0 when the file has
// ended (atend) or the read failed (failed).
std::size_t read_raw(TextReader& f, std::size_t most = TextBufSize) {
    long n = read_some(f.fd, f.buf + f.len, most - f.len);
    if (n < 0)
        f.failed = true;
    else if (n == 0)
        f.atend = true;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// Applies the text rules to the n raw bytes that follow the bytes held,
// and holds what is left of them: a 0x1A cuts them and ends the file, and
// every CR goes. One pass finds both; a NUL is put after the data, where
// a scan of the last line stops.
void text_rules(TextReader& f, std::size_t n) {
    unsigned char* w = f.buf + f.len;
    unsigned char* end = w + n;
    std::size_t at = fast::find_either(w, n, '\r', 0x1A);
    w += at;
    // Slide each run between CRs down over the CRs before it, up to a 0x1A.
    for (unsigned char* r = w; r < end;) {
        if (*r == 0x1A) {
            f.atend = true;
            break;
        }
        ++r;  // past the CR
        std::size_t run = fast::find_either(r, static_cast<std::size_t>(end - r), '\r', 0x1A);
        std::memmove(w, r, run);
        w += run;
        r += run;
    }
    f.len = static_cast<std::size_t>(w - f.buf);
    f.buf[f.len] = 0;
}

// Reads the next chunk after the bytes held, under the text rules. False
// when nothing more came.
bool fill(TextReader& f) {
    if (f.atend || f.failed)
        return false;
    std::size_t n = read_raw(f);
    if (n > 0)
        text_rules(f, n);
    return n > 0;
}

// The text rules for a chunk that a peek read and left as it stood.
void peeked_text_rules(TextReader& f) {
    f.raw = false;
    std::size_t n = f.len - f.pos;
    f.len = f.pos;
    text_rules(f, n);
}

// Reads the rest of f's data onto the end of out, raw. A regular file's
// rest goes into room made for it at once; whatever comes after that (a
// file still growing, one of the system's own files that says it is
// empty, a pipe) comes a buffer at a time.
bool read_rest(TextReader& f, std::vector<unsigned char>& out) {
    unsigned long long left = 0;
    if (bytes_left(f.fd, left)) {
        if (left > out.max_size() - out.size())
            throw std::length_error("no room for the file");
        std::size_t got = out.size();
        out.resize(got + static_cast<std::size_t>(left));
        long long k = read_up_to(f.fd, out.data() + got, static_cast<std::size_t>(left));
        if (k < 0)
            return false;
        if (static_cast<unsigned long long>(k) < left) {
            out.resize(got + static_cast<std::size_t>(k));
            return true;
        }
    }
    for (;;) {
        long long k = read_up_to(f.fd, f.buf, TextBufSize);
        if (k < 0)
            return false;
        if (k == 0)
            return true;
        out.insert(out.end(), f.buf, f.buf + k);
    }
}

// Delivers the piece at f.pos when it ends with its LF in the buffer,
// found and copied in one pass. Returns 0 for any other piece, which the
// caller then takes the ordinary way.
std::size_t copy_line(TextReader& f, unsigned char* dst, std::size_t max) {
    // The copy may look at as many bytes as dst holds; all are in the buffer.
    if (f.pos == f.len || TextBufSize - f.pos < max + 1)
        return 0;
    std::size_t limit = f.len - f.pos < max ? f.len - f.pos : max;  // the LF must come before
    std::size_t used = fast::copy_line(dst, max + 1, f.buf + f.pos, limit);
    f.pos += used;
    return used;
}

// A line that cannot be delivered: too long, or too long for the memory
// there is. The file is done with.
bool line_fails(TextReader& f, LineFault fault) {
    f.failed = true;
    f.line_fault = fault;
    return false;
}

// A line longer than the buffer: held whole in f.spill, the part in the
// buffer first, then chunk after chunk up to its LF or the end.
bool spill_line(TextReader& f, const unsigned char*& line, std::size_t& n) {
    f.spill.clear();
    if (!f.spill.append(f.buf, f.len))
        return line_fails(f, LineFault::NoRoom);
    f.pos = f.len = 0;
    for (;;) {
        if (!fill(f)) {
            if (f.failed)
                return false;
            break;
        }
        auto* lf = static_cast<unsigned char*>(std::memchr(f.buf, '\n', f.len));
        std::size_t take = lf ? static_cast<std::size_t>(lf - f.buf) + 1 : f.len;
        if (f.spill.size() + take - (lf ? 1 : 0) > MaxLineBytes)
            return line_fails(f, LineFault::TooLong);
        if (!f.spill.append(f.buf, take))
            return line_fails(f, LineFault::NoRoom);
        f.pos = take;
        if (lf)
            break;
        f.pos = f.len = 0;
    }
    if (!f.spill.terminate(LinePad))
        return line_fails(f, LineFault::NoRoom);
    n = f.spill.size();
    line = f.spill.data();
    ++f.lines;
    return true;
}

// The next line from the mapped window, while there is one.
bool mapped_line(TextReader& f, const unsigned char*& line, std::size_t& n) {
    // How far ahead of the line being read its bytes are asked for: the
    // system's file data is far from the processor on first touch, and the
    // processor's own read-ahead stops at each page.
    constexpr std::size_t PrefetchAhead = 4096;
    MappedWindow& w = f.map;
    while (w.bytes) {
        const unsigned char* start = w.bytes + w.pos;
        std::size_t room = w.end - w.pos;
        fast::prefetch(start + PrefetchAhead);
        std::size_t end = fast::find_line_end(start, room);
        if (end < room && start[end] == '\n') [[likely]] {
            line = start;
            n = end + 1;
            w.pos += n;
            ++f.lines;
            return true;
        }
        map_next(f, end < room);
    }
    return false;
}

}  // namespace

bool text_open(TextReader& f, const char* name) {
    int fd = sys_open_read(name);
    if (fd < 0)
        return false;
    // Reading a directory on POSIX opens fine and fails later; refuse it here
    // so it is reported like any file that cannot be opened.
    if (is_directory(fd)) {
        sys_close(fd);
        return false;
    }
    f.fd = fd;
    f.owned = true;
    f.failed = false;
    f.atend = false;
    f.raw = false;
    f.pos = 0;
    f.len = 0;
    f.buf[0] = 0;
    f.lines = 0;
    f.line_fault = LineFault::None;
    f.map = MappedWindow{};
    return true;
}

std::size_t text_peek(TextReader& f, std::size_t want) {
    if (want > TextBufSize)
        want = TextBufSize;
    // No more than a page, unless more is wanted: a large listing is read
    // in place after the peek, and its buffer need not be touched for it.
    const std::size_t most = want > PeekBytes ? want : PeekBytes;
    while (f.len < want && !f.atend && !f.failed)
        f.len += read_raw(f, most);
    f.raw = true;
    return f.len;
}

RestRead text_read_rest(TextReader& f, std::vector<unsigned char>& out) {
    RestRead result = RestRead::Failed;
    try {
        out.assign(f.buf + f.pos, f.buf + f.len);
        if (!f.failed && (f.atend || read_rest(f, out)))
            result = RestRead::Ok;
    } catch (const std::bad_alloc&) {
        result = RestRead::TooLarge;
    } catch (const std::length_error&) {
        result = RestRead::TooLarge;
    }
    if (result == RestRead::TooLarge)
        std::vector<unsigned char>().swap(out);
    f.pos = f.len = 0;
    f.raw = false;
    f.atend = true;
    f.failed = f.failed || result == RestRead::Failed;
    return result;
}

std::size_t text_read(TextReader& f, unsigned char* dst, std::size_t max) {
    if (f.raw)
        peeked_text_rules(f);
    if (std::size_t k = copy_line(f, dst, max))
        return k;
    std::size_t n = 0;
    while (n < max) {
        if (f.pos == f.len) {
            f.pos = f.len = 0;
            if (!fill(f))
                break;
            continue;
        }
        std::size_t take = f.len - f.pos;
        if (take > max - n)
            take = max - n;
        const unsigned char* src = f.buf + f.pos;
        auto* lf = static_cast<const unsigned char*>(std::memchr(src, '\n', take));
        if (lf)
            take = static_cast<std::size_t>(lf - src) + 1;
        std::memcpy(dst + n, src, take);
        n += take;
        f.pos += take;
        if (lf)
            break;
    }
    if (f.failed)
        return 0;
    if (n > 0)
        dst[n] = 0;
    return n;
}

bool text_line(TextReader& f, const unsigned char*& line, std::size_t& n) {
    if constexpr (ReadsInPlace) {
        if (!f.map.tried)
            map_start(f);
        if (f.map.bytes && mapped_line(f, line, n))
            return true;
    }
    if (f.raw)
        peeked_text_rules(f);
    std::size_t searched = 0;  // bytes of the line known to hold no LF
    for (;;) {
        unsigned char* start = f.buf + f.pos;
        std::size_t held = f.len - f.pos;
        // The buffer's pad lets the search look at whole blocks past the data.
        static_assert(LinePad >= 64);
        std::size_t lf = searched + fast::find_byte(start + searched, held - searched, '\n');
        if (lf < held) {
            line = start;
            n = lf + 1;
            f.pos += n;
            ++f.lines;
            return true;
        }
        searched = held;
        if (f.failed)
            return false;
        if (f.atend) {
            // The last line, without an LF; the NUL after the data ends it.
            line = start;
            n = held;
            f.pos = f.len;
            f.lines += n > 0;
            return n > 0;
        }
        // The line goes on past the data held: it moves to the front of
        // the buffer, and the next chunk is read after it.
        if (f.pos > 0) {
            std::memmove(f.buf, start, held);
            f.pos = 0;
            f.len = held;
            f.buf[f.len] = 0;
        }
        if (f.len == TextBufSize)
            return spill_line(f, line, n);
        fill(f);
    }
}

std::string read_failure(const TextReader& f) {
    std::string line = "line " + std::to_string(f.lines + 1);
    switch (f.line_fault) {
    case LineFault::TooLong:
        return line + " is longer than " + std::to_string(MaxLineBytes >> 20) + " MiB";
    case LineFault::NoRoom:
        return line + " does not fit in memory";
    case LineFault::None:
        break;
    }
    return "";
}

LineSpill::LineSpill(LineSpill&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      room_(std::exchange(other.room_, 0)) {}

LineSpill& LineSpill::operator=(LineSpill&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(room_, other.room_);
    return *this;
}

LineSpill::~LineSpill() {
    std::free(data_);
}

bool LineSpill::reserve(std::size_t n) {
    if (n <= room_)
        return true;
    // An eighth more than asked for: few moves, and little room unused.
    std::size_t room = n + n / 8;
    // Where the C library takes large blocks straight from the system, as
    // on Linux, realloc moves their pages, not their bytes, and never holds
    // the old block and the new one at once.
    void* p = std::realloc(data_, room);
    if (!p)
        return false;
    data_ = static_cast<unsigned char*>(p);
    room_ = room;
    return true;
}

bool LineSpill::append(const unsigned char* p, std::size_t n) {
    if (n > room_ - size_ && !reserve(size_ + n))
        return false;
    std::memcpy(data_ + size_, p, n);
    size_ += n;
    return true;
}

bool LineSpill::terminate(std::size_t pad) {
    if (!reserve(size_ + 1 + pad))
        return false;
    std::memset(data_ + size_, 0, 1 + pad);
    return true;
}

bool text_close(TextReader& f) {
    unmap(f.map);
    bool ok = !f.failed;
    if (f.owned && sys_close(f.fd) != 0)
        ok = false;
    f.fd = -1;
    f.owned = false;
    return ok;
}

}  // namespace nmtonoi
