// The ELF route: a linked ELF file read whole into the program it states,
// its functions and variables with their scopes from its DWARF and its
// symbol table, and the statement rows of its DWARF line table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/program.h"

namespace nmtonoi {

inline constexpr unsigned char ElfMagic[4] = {0x7F, 'E', 'L', 'F'};

enum class ElfResult { Ok, NotLinked, Unreadable };

// The program an ELF file states, in address order: symbols of one
// address by their names' bytes, rows of one address in table order. The
// names point into the bytes the image was read from, which must outlive
// it, or into the image's inflated sections.
struct ElfImage {
    Program program;  // wide for ELF64: addresses of 16 digits, else 8
    std::vector<std::vector<unsigned char>> inflated;  // compressed sections, inflated
    std::uint64_t die_steps = 0;  // the steps that reading the DIEs took: the work the tests bound
};

// Parses a whole ELF file held in memory. Pure: no I/O. Every offset and
// length is checked against the bytes that hold it. When the file is
// refused, why says what is wrong with it, for the message after its
// name (empty when there is nothing more to say).
ElfResult ReadElf(const unsigned char* data, std::size_t size, ElfImage& image, std::string& why);

}  // namespace nmtonoi
