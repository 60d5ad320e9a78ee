// The program the end-to-end tests run, and how it sees this machine. By
// default that is the converter built beside the tests. NMTONOI_PROGRAM
// names another build of it, and NMTONOI_LAUNCHER a program that starts it:
// Wine for the Windows build.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The command that starts the program, to be followed by its arguments.
std::vector<std::string> program_command();

// A Windows build, run under Wine: drive letters are real there.
bool windows_program();

// The text the program's drive operations give for dir as its current
// directory, "X:\" and the path below the drive's root with backslashes.
std::string as_seen_by_program(const std::filesystem::path& dir);

// Whether the program sees a drive of this letter (upper case).
bool program_has_drive(char letter);
