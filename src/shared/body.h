// The body of a command file from a whole program's model: FILE, LINE,
// functions with their scopes and ends, variables in theirs, in address
// order, code before data. Any route that fills a Program writes its body
// here, so the scope rules are one wherever the program came from.
#pragma once

#include <cstdint>
#include <string>

#include "shared/program.h"

namespace nmtonoi {

// Writes the commands that follow "CLEARLINEINFO Y" to fout.
void WriteBody(const Program& program);

// The bytes WriteBody writes for the program, counted by its own rules.
std::uint64_t BodySize(const Program& program);

// A bound on BodySize from what the program holds, its rows and the
// lengths of its names and paths, found without ordering anything.
std::uint64_t BodyBound(const Program& program);

// How many times its input's size a command file may grow to, once it is
// over as many MiB: an input made to repeat a long name or path would
// write gigabytes, while a real program's commands are a few times its
// size at most.
inline constexpr std::uint64_t BodyGrowth = 64;

// Whether the body is within that bound for an input of so many bytes;
// false, with the reason for the message, when it would be larger. A
// route that has read its whole input asks before the command file is
// created.
bool BodyFits(const Program& program, std::uint64_t input_bytes, std::string& why);

}  // namespace nmtonoi
