// The body of a command file from a whole program's model: FILE, LINE,
// functions with their scopes and ends, variables in theirs, in address
// order, code before data.
#pragma once

#include "shared/program.h"

namespace nmtonoi {

// Writes the commands that follow "CLEARLINEINFO Y" to fout.
void WriteBody(const Program& program);

}  // namespace nmtonoi
