// The full-path rule: a drive in front of a path without one, the drive's
// current directory in front of a relative path, "." and ".." removed, and
// separators kept as they were written.
#include "shared/path.h"

#include <cstring>

namespace nmtonoi {

namespace {

unsigned char upper(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// True when some component may be "." or "..": a dot that follows a
// separator. Most paths have none, and then there is nothing to take out.
bool has_dot_component(const unsigned char* w, std::size_t len) {
    const unsigned char* end = w + len;
    for (const unsigned char* p = w; p < end; ++p) {
        p = static_cast<const unsigned char*>(std::memchr(p, '.', static_cast<std::size_t>(end - p)));
        if (!p)
            return false;
        if (p == w || is_path_separator(p[-1]))
            return true;
    }
    return false;
}

// Takes the dot components out of the work text in place. At each separator
// and at the end, the component just copied is looked at: "." goes, ".."
// takes the component before it along. Returns the new length, or -1 when
// ".." would climb above the root.
long drop_dot_components(unsigned char* w, std::size_t len) {
    std::size_t out = 0;
    for (std::size_t i = 0;; ++i) {
        bool end = i == len;
        if (!end && !is_path_separator(w[i])) {
            w[out++] = w[i];
            continue;
        }
        if (out >= 2 && is_path_separator(w[out - 2]) && w[out - 1] == '.') {
            out -= 2;
        } else if (out >= 3 && is_path_separator(w[out - 3]) && w[out - 2] == '.' && w[out - 1] == '.') {
            out -= 3;
            if (out > 0 && w[out - 1] == ':')
                return -1;
            while (out > 0 && !is_path_separator(w[out - 1]))
                --out;
            if (out > 0)
                --out;
        }
        if (end)
            return static_cast<long>(out);
        w[out++] = w[i];
    }
}

// The dot components out, then no separator at the end, except that the
// root of a drive keeps its backslash. Returns the new length, or -1.
long normalise(unsigned char* w, std::size_t len) {
    long out = has_dot_component(w, len) ? drop_dot_components(w, len) : static_cast<long>(len);
    if (out > 0 && is_path_separator(w[out - 1]))
        --out;
    if (out > 0 && w[out - 1] == ':')
        w[out++] = '\\';
    return out;
}

}  // namespace

unsigned char* _fullpath(unsigned char* destination, const unsigned char* source, std::uint16_t limit) {
    unsigned char work[WorkSize];
    int drive;
    unsigned char letter;
    const unsigned char* rest;
    if (has_drive(reinterpret_cast<const char*>(source))) {
        drive = upper(source[0]) - 'A' + 1;
        letter = source[0];
        rest = source + 2;
    } else {
        std::uint16_t current;
        _dos_getdrive(&current);
        drive = current;
        letter = static_cast<unsigned char>('A' + current - 1);
        rest = source;
    }

    std::size_t restlen = std::strlen(reinterpret_cast<const char*>(rest));
    std::size_t len;
    if (is_path_separator(rest[0])) {
        work[0] = letter;
        work[1] = ':';
        len = 2;
    } else {
        if (!_getdcwd(drive, work, static_cast<int>(WorkSize)))
            return nullptr;
        len = std::strlen(reinterpret_cast<const char*>(work));
        if (len == 0 || !is_path_separator(work[len - 1])) {
            if (len + 1 >= WorkSize)
                return nullptr;
            work[len++] = '\\';
        }
    }
    // Longer work text than the area holds fails like a result over the limit.
    if (restlen >= WorkSize - len)
        return nullptr;
    std::memcpy(work + len, rest, restlen);
    len += restlen;

    long out = normalise(work, len);
    if (out < 0 || static_cast<std::size_t>(out) + 1 > limit)
        return nullptr;
    std::memcpy(destination, work, static_cast<std::size_t>(out));
    destination[out] = 0;
    return destination;
}

void PrependDirectory(std::string& path, std::string_view left) {
    if (left.empty())
        return;
    bool separated = is_path_separator(static_cast<unsigned char>(left.back()));
    path.insert(0, separated ? 0 : 1, '/');
    path.insert(0, left);
}

}  // namespace nmtonoi
