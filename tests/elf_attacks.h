// ELF files made to cost a reader more than their size: each grows with n,
// and a reader that does more than linear work on it shows it at two
// sizes. The unit tests check what they convert to; bench/bench_elf_attacks.py
// times them.
#pragma once

#include <cstddef>
#include <string>

namespace elfb {

// n units, each whose first DIE uses the last of n abbreviations of one
// table.
std::string AttackAbbrevUnits(std::size_t n);

// n units whose first DIEs, and n functions in each, share abbreviations
// of n attributes of no bytes (DW_FORM_flag_present): read attribute by
// attribute, n units cost n * n steps.
std::string AttackEmptyAttributes(std::size_t n);

// One unit with n functions at address 0 that the linker discarded and
// one it kept, each with its sequence at 0.
std::string AttackSequencesAtZero(std::size_t n);

// n rows switching between two file entries of one path of 4,000 bytes.
std::string AttackFileSwitches(std::size_t n);

// A DWARF 5 line table of n file entries of two bytes each, one used.
std::string AttackFileList(std::size_t n);

// n symbols sharing one name of 5,000 bytes, and n rows of a file under a
// compilation directory of 30,000 bytes.
std::string AttackLongNames(std::size_t n);

// n rows, each of a new line, switching between two files of paths of
// 4,000 bytes: three bytes of line program for each FILE of 4,000.
std::string AttackPathSwitches(std::size_t n);

// n rows, each of another of n files under one directory of 100,000
// bytes: each FILE of 100,000 bytes names a path of its own.
std::string AttackManyLongPaths(std::size_t n);

// n global variables at n addresses sharing one name of 4,000 bytes:
// sixteen bytes of symbol table for each DEF of 4,000.
std::string AttackSharedName(std::size_t n);

// n global variables whose names are n tails of one string of 100,000
// bytes, each entering it at a place of its own: looked at and compared
// whole, each name would cost the string's length. At addresses of their
// own, or all at one address, where their names set their order.
std::string AttackTailNames(std::size_t n, bool one_address);

}  // namespace elfb
