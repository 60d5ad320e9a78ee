// The body of a command file from a whole program's model: FILE, LINE,
// functions with their scopes and ends, variables in theirs, in address
// order, code before data. Any route that fills a Program writes its body
// here, so the scope rules are one wherever the program came from.
#pragma once

#include "shared/program.h"

namespace nmtonoi {

// Writes the commands that follow "CLEARLINEINFO Y" to fout.
void WriteBody(const Program& program);

}  // namespace nmtonoi
