// The tests' model of the line scan: GetNextPars's steps one byte at a
// time, as plainly as they can be put, with nothing of the program's own
// code. Symbol, Direct and File are never cut, as in the line scan; no
// line of at most 249 characters reaches their capacities anyway.
#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <string>

#include "listing/listing.h"

// One field: separators ahead of it skipped, at most bufsize - 1
// characters up to a separator, NUL or LF, and one separator after it
// consumed. p moves as GetNextPars moves iptr.
inline std::string plain_field(const unsigned char*& p, std::size_t bufsize, unsigned char pcar) {
    auto separator = [&](unsigned char c) { return c == pcar || (pcar == ' ' && c == '\t'); };
    std::string field;
    for (;;) {
        unsigned char c = *p;
        if (c == 0 || c == '\n')
            return field;
        if (separator(c)) {
            ++p;
            if (!field.empty())
                return field;
            continue;
        }
        if (field.size() == bufsize - 1)
            return field;  // no room: the character stays for the next field
        field += static_cast<char>(c);
        ++p;
    }
}

using SixFields = std::array<std::string, 6>;

// The six fields of the line, and where the scan ends in it.
inline SixFields plain_scan(const unsigned char* line, const unsigned char** end = nullptr) {
    using namespace nmtonoi;
    constexpr std::size_t whole = std::numeric_limits<std::size_t>::max();
    const unsigned char* p = line;
    SixFields f;
    f[0] = plain_field(p, AddrbufTSize, ' ');
    f[1] = plain_field(p, CodeSize, ' ');
    f[2] = plain_field(p, whole, ' ');
    f[3] = plain_field(p, whole, '/');
    f[4] = plain_field(p, whole, ':');
    f[5] = plain_field(p, LineSize, ' ');
    if (end)
        *end = p;
    return f;
}

// The six fields that a line scan left.
inline SixFields six(const nmtonoi::Fields& f) {
    auto text = [](const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s)); };
    return {text(f.Addrbuf_t), text(f.Code), std::string(f.Symbol), std::string(f.Direct), std::string(f.File),
            text(f.Line)};
}
