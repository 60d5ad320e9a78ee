// The full-path rule for source file names, and the two drive operations it
// asks of the system. Drives are numbered from 1 for A.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nmtonoi {

// Slash and backslash separate the components of a path alike.
inline bool is_path_separator(unsigned char c) {
    return c == '/' || c == '\\';
}

inline bool is_drive_letter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "C:" and what follows: a path on a drive of its own.
inline bool has_drive(std::string_view p) {
    return p.size() >= 2 && is_drive_letter(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

// A path that no directory goes in front of: from a root, or on a drive.
inline bool is_absolute_path(std::string_view p) {
    return (!p.empty() && is_path_separator(static_cast<unsigned char>(p[0]))) || has_drive(p);
}

// Puts `left` and a separator in front of `path`: a "/", unless left is
// empty or already ends in a separator, so that joining never doubles one.
void PrependDirectory(std::string& path, std::string_view left);

// The room for a full path that both routes give _fullpath, with the NUL.
inline constexpr std::uint16_t FullPathLimit = 255;

// Room for the text that _fullpath works on: 160 characters and the NUL.
inline constexpr std::size_t WorkSize = 161;

// Writes the full path of source into destination (limit bytes with the NUL)
// and returns destination; returns null and leaves destination alone when
// the path cannot be resolved or does not fit.
unsigned char* _fullpath(unsigned char* destination, const unsigned char* source, std::uint16_t limit);

// Stores the number of the current drive.
void _dos_getdrive(std::uint16_t* drive);

// Writes the current directory text of a drive into area, as "X:\" and the
// directory below the root, and returns area. Returns null and leaves area
// alone when the drive does not exist or the text needs size bytes or more.
unsigned char* _getdcwd(int drive, unsigned char* area, int size);

}  // namespace nmtonoi
