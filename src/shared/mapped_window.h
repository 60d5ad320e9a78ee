// A large regular file read where the system holds its data: a window of
// it mapped at a time, whose lines need no copy and none of the text rules.
#pragma once

#include <cstddef>

#include "shared/text_file.h"

namespace nmtonoi {

// A regular file of at least MapMin bytes is read in place, MapWindow
// bytes of it mapped at a time, where ReadsInPlace; a smaller one is read,
// as a mapping would cost more than it saves.
inline constexpr bool ReadsInPlace =
#ifdef _WIN32
    false;
#else
    // Where the processor's block compares find a line's end and the bytes
    // that need the text rules in one pass: the plain searches cost more
    // than the reads they would save.
    fast::BlockMasks;
#endif
inline constexpr unsigned long long MapMin = 4 * TextBufSize;
inline constexpr std::size_t MapWindow = 4 * TextBufSize;

// The part of the file mapped now, and where its next line begins.
struct MappedWindow {
    const unsigned char* bytes = nullptr;  // null: nothing is mapped
    std::size_t len = 0;                   // bytes mapped, from file offset at
    unsigned long long at = 0;
    std::size_t pos = 0;    // the next line, in the mapping
    std::size_t end = 0;    // a line from the mapping ends before this
    bool tried = false;     // whether to map has been looked at
};

struct TextReader;

// Maps the file's first window when its lines start to be read, if it is
// the listing on fin, a large regular file, with nothing held but perhaps
// a peek's raw bytes, which the mapping holds too.
void map_start(TextReader& f);

// The line at the window's pos has no LF in the window: the next window
// takes it up, or, where the text rules are needed (rules) or no window
// would hold more of the line, the file is read the ordinary way from that
// line on. A file that has shrunk fails the read.
void map_next(TextReader& f, bool rules);

// Lets go of the window, if there is one.
void unmap(MappedWindow& w);

}  // namespace nmtonoi
