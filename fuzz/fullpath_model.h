// The full-path rule told a second way, one component at a time, for the
// fuzz target to hold _fullpath against. It leaves out which separator
// stands where: where a component goes, the rule lets the separator after
// it take the place of the one before, so a path that mixes slashes and
// backslashes comes out mixed in ways that this model does not follow.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "fake_drives.h"

namespace fuzz {

// The full path of source, with every separator written as a slash, or
// nothing when the rule fails, for a destination of limit bytes.
std::optional<std::string> model_fullpath(const std::string& source, const FakeDrives& drives, std::size_t limit);

// The characters the rule looks at, as the model and the target both need.
inline bool is_separator(char c) {
    return c == '/' || c == '\\';
}

inline bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The text with every backslash turned into a slash.
std::string slashes(std::string text);

}  // namespace fuzz
