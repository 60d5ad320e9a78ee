// Compressed sections: those with SHF_COMPRESSED, after the ELF compression
// header, and the older .zdebug_* sections with their "ZLIB" header.
// Both are inflated with zlib into memory that the image keeps.
#pragma once

#include <cstdint>
#include <vector>

#include "elf/cursor.h"

namespace nmtonoi {

// Inflates a section with SHF_COMPRESSED (its ELF compression header
// first, of the file's class and byte order) into `out`, and points
// `bytes` at it. False, with the fault, when it cannot be inflated to
// exactly the size its header gives, or is of a kind this reader does
// not inflate.
bool InflateSection(Bytes section, const char* name, bool wide, bool big, std::vector<unsigned char>& out,
                    Fault& fault, Bytes& bytes);

// The same for a .zdebug_* section: "ZLIB", the size in 8 big-endian bytes,
// then the zlib stream.
bool InflateGnuSection(Bytes section, const char* name, std::vector<unsigned char>& out, Fault& fault,
                       Bytes& bytes);

}  // namespace nmtonoi
