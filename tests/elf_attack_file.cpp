// Writes one of the generated attack files for the benchmark:
//   elf_attack_file KIND N OUT
// KIND is abbrev-units, empty-attributes, sequences-at-0, file-switches,
// file-list, long-names, path-switches, many-long-paths, shared-name,
// tail-names or tail-names-at-one-address.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "elf_attacks.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: elf_attack_file KIND N OUT\n");
        return 2;
    }
    const std::string kind = argv[1];
    const std::size_t n = std::strtoull(argv[2], nullptr, 10);
    std::string bytes;
    if (kind == "abbrev-units")
        bytes = elfb::AttackAbbrevUnits(n);
    else if (kind == "empty-attributes")
        bytes = elfb::AttackEmptyAttributes(n);
    else if (kind == "sequences-at-0")
        bytes = elfb::AttackSequencesAtZero(n);
    else if (kind == "file-switches")
        bytes = elfb::AttackFileSwitches(n);
    else if (kind == "file-list")
        bytes = elfb::AttackFileList(n);
    else if (kind == "long-names")
        bytes = elfb::AttackLongNames(n);
    else if (kind == "path-switches")
        bytes = elfb::AttackPathSwitches(n);
    else if (kind == "many-long-paths")
        bytes = elfb::AttackManyLongPaths(n);
    else if (kind == "shared-name")
        bytes = elfb::AttackSharedName(n);
    else if (kind == "tail-names")
        bytes = elfb::AttackTailNames(n, false);
    else if (kind == "tail-names-at-one-address")
        bytes = elfb::AttackTailNames(n, true);
    else {
        std::fprintf(stderr, "elf_attack_file: no attack %s\n", argv[1]);
        return 2;
    }
    std::ofstream(argv[3], std::ios::binary) << bytes;
    return 0;
}
