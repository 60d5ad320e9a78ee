// The debug file route: a compiler's debug file (NAME.cdb, as SDCC writes
// it for the 8051 and the Z80), read whole into the program's model: its
// source lines' addresses, its functions with their scopes and ends, and
// its variables with fixed addresses in theirs.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "shared/program.h"

namespace nmtonoi {

// The model, and the source names it holds that the file does not spell
// out (a module's source file, where no line record names it). The other
// names point into the file's text, which must outlive it.
struct CdbProgram {
    Program program;
    std::deque<std::string> made;
};

// Whether the first bytes of an input are a debug file's: a module record.
bool StartsAsCdb(const unsigned char* bytes, std::size_t n);

// The folder that the source names of a debug file of this name are
// relative to: its path up to and with the last separator ("" for none);
// "C:." for a name on a drive without one, the current folder of that
// drive.
std::string SourceFolder(std::string_view input);

// Reads a whole debug file held in memory. Pure: no I/O. The source names
// are relative to folder, which must outlive the model. False, with the
// record's line number and what is wrong in why, when the file is refused.
bool ReadCdb(std::string_view text, std::string_view folder, CdbProgram& out, std::string& why);

}  // namespace nmtonoi
