// Inflating compressed sections with zlib.
#include "elf/compressed.h"

#include <limits>
#include <new>
#include <string>

#include <zlib.h>

namespace nmtonoi {

namespace {

constexpr std::uint32_t ELFCOMPRESS_ZLIB = 1, ELFCOMPRESS_ZSTD = 2;

// zlib's deflate gives at most 1032 bytes for each byte it stores; a
// header that claims more is false, and is refused before any memory is
// taken for it.
constexpr std::uint64_t MaxInflateRatio = 1032;

bool inflate_into(Bytes stream, std::uint64_t size, const char* name, std::vector<unsigned char>& out,
                  Fault& fault, Bytes& bytes) {
    std::string where(name);
    if (size > MaxInflateRatio * stream.size + 64 || size > std::numeric_limits<uInt>::max() ||
        stream.size > std::numeric_limits<uInt>::max()) {
        fault.set(where + ": its header claims " + std::to_string(size) + " bytes, more than its " +
                  std::to_string(stream.size) + " compressed bytes can hold");
        return false;
    }
    try {
        out.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        fault.set(where + ": not enough memory to inflate it");
        return false;
    }
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        fault.set(where + ": zlib cannot start");
        return false;
    }
    z.next_in = const_cast<Bytef*>(stream.data);
    z.avail_in = static_cast<uInt>(stream.size);
    // One byte of room more than the size: a stream that would fill it is
    // longer than its header says.
    unsigned char spare;
    z.next_out = out.empty() ? &spare : out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int status = inflate(&z, Z_FINISH);
    if (status == Z_BUF_ERROR && z.avail_out == 0) {
        z.next_out = &spare;
        z.avail_out = 1;
        status = inflate(&z, Z_FINISH);
    }
    std::uint64_t got = z.total_out;
    inflateEnd(&z);
    if (status != Z_STREAM_END) {
        // Past the size only when the spare byte was written; short of it,
        // an empty stream too, the data has ended before the stream.
        fault.set(where + (status == Z_DATA_ERROR ? ": the compressed data is corrupt"
                           : got > size        ? ": it inflates to more than the " + std::to_string(size) +
                                                 " bytes its header gives"
                                               : ": the compressed data is empty or cut short"));
        return false;
    }
    if (got != size) {
        fault.set(where + ": it inflates to " + std::to_string(got) + " bytes, not the " + std::to_string(size) +
                  " its header gives");
        return false;
    }
    bytes = {out.data(), out.size()};
    return true;
}

}  // namespace

bool InflateSection(Bytes section, const char* name, bool wide, bool big, std::vector<unsigned char>& out,
                    Fault& fault, Bytes& bytes) {
    Cursor c{section, 0, big, false, &fault, name, "the compression header is cut short"};
    std::uint32_t type = c.u32();
    std::uint64_t size;
    if (wide) {
        c.u32();  // ch_reserved
        size = c.u64();
        c.u64();  // ch_addralign
    } else {
        size = c.u32();
        c.u32();  // ch_addralign
    }
    if (c.failed())
        return false;
    if (type == ELFCOMPRESS_ZSTD) {
        fault.set("zstd-compressed debug sections are not supported");
        return false;
    }
    if (type != ELFCOMPRESS_ZLIB) {
        fault.set(std::string(name) + ": compression type " + std::to_string(type) + " is not supported");
        return false;
    }
    return inflate_into({section.data + c.pos, section.size - c.pos}, size, name, out, fault, bytes);
}

bool InflateGnuSection(Bytes section, const char* name, std::vector<unsigned char>& out, Fault& fault,
                       Bytes& bytes) {
    Cursor c{section, 0, true, false, &fault, name, "the compression header is cut short"};
    const unsigned char* magic = c.take(4);
    std::uint64_t size = c.u64();
    if (c.failed())
        return false;
    if (std::string_view(reinterpret_cast<const char*>(magic), 4) != "ZLIB") {
        fault.set(std::string(name) + ": no \"ZLIB\" header");
        return false;
    }
    return inflate_into({section.data + c.pos, section.size - c.pos}, size, name, out, fault, bytes);
}

}  // namespace nmtonoi
