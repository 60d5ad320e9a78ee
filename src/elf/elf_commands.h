// The command file's body on the ELF route: the symbols and the line rows
// of an image merged in address order, as the listing route's commands.
#pragma once

#include "elf/elf.h"

namespace nmtonoi {

// Writes the commands that follow "CLEARLINEINFO Y" to fout.
void WriteElfCommands(const ElfImage& image);

}  // namespace nmtonoi
