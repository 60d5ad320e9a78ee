// Running the tools of the real-file checks through the shell, in a folder
// of the check's own.
#pragma once

#include <string>

namespace shell {

// s as one word of the shell, whatever it holds.
std::string quote(const std::string& s);

// Runs command in dir, in the C locale, and gives its standard output;
// throws, with that output, when it fails.
std::string output_of(const std::string& command, const std::string& dir);

}  // namespace shell
