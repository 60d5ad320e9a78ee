// What every text file of the run has, read or written: DOS text over
// binary I/O, with our own rules for CR, LF and 0x1A on every system (a C
// library's text mode differs from them), a buffer of its own, and a
// failure that, once met, ends all use of the file.
#pragma once

#include <cstddef>

#include "shared/fastbytes.h"

namespace nmtonoi {

// Read-ahead or write-behind buffer of one open text file: large enough
// that the calls into the system cost little beside the copying itself.
inline constexpr std::size_t TextBufSize = std::size_t{1} << 18;
// Readable bytes after every line that text_line hands out: a scan may
// look at whole blocks past the line's end without testing for it.
inline constexpr std::size_t LinePad = 128;

// The open file beneath a text file.
struct FileHandle {
    int fd = -1;
    bool owned = false;   // we opened fd and must close it
    bool failed = false;  // a read or write failed; the file is done with
};

}  // namespace nmtonoi
