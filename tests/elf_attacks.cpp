/*
 * Builds ELF images whose size grows with n, each shaped so that a reader doing more than linear
 * work on it shows that at two sizes. Every attack starts from image(), which holds a .text of
 * 0x100 zero bytes. It then adds either line, info and abbreviation sections through add_debug or
 * a run of symbols. It returns Elf::build's bytes. The byte layouts come from the builder's Out,
 * LineOps, LineUnit, info_unit and info_abbrev, so the section indices and abbreviation codes used
 * here must match what those produce.
 */
#include "elf_attacks.h"

#include <vector>

#include "elf_builder.h"

namespace elfb {

namespace {

// all_sections puts the null section at index 0 and e.sections after it in order, so the first
// section that image() adds, .text, is index 1.
constexpr std::uint16_t Text = 1;

Elf image(std::uint64_t text_addr = 0x1000) {
    Elf e;
    e.sections = {{".text", SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, text_addr, std::string(0x100, '\0')}};
    return e;
}

// The info and abbreviation sections are added only together, and only when info is non-empty; the
// line-only attacks pass {} for both.
void add_debug(Elf& e, const std::string& line, const std::string& info, const std::string& abbrev) {
    e.sections.push_back({".debug_line", SHT_PROGBITS, 0, 0, line});
    if (!info.empty()) {
        e.sections.push_back({".debug_info", SHT_PROGBITS, 0, 0, info});
        e.sections.push_back({".debug_abbrev", SHT_PROGBITS, 0, 0, abbrev});
    }
}

// A single file "a.c" with directory index 0, which in DWARF before 5 is the compilation
// directory.
LineUnit one_file(const std::string& program) {
    LineUnit u;
    u.files = {{"a.c", 0}};
    u.program = program;
    return u;
}

}  // namespace

// The n units all share abbreviation offset 0, and each unit's only DIE uses code n + 1, the last
// in the table. A reader that searches the table from its start for each unit does n * n work.
std::string AttackAbbrevUnits(std::size_t n) {
    Out abbrev;
    for (std::size_t code = 1; code <= n; ++code) {
        abbrev.uleb(code).uleb(0x34).u8(0);  // DW_TAG_variable
        for (int i = 0; i < 4; ++i)
            abbrev.uleb(0x03).uleb(0x08);  // DW_AT_name, string
        abbrev.uleb(0).uleb(0);
    }
    // This is the compile unit without children. Its DW_AT_comp_dir string and DW_AT_stmt_list
    // data4 are all that each unit carries.
    abbrev.uleb(n + 1).uleb(0x11).u8(0);  // DW_TAG_compile_unit
    abbrev.uleb(0x1b).uleb(0x08).uleb(0x10).uleb(0x06).uleb(0).uleb(0);
    abbrev.uleb(0);
    Out info;
    for (std::size_t i = 0; i < n; ++i) {
        Out body;
        // The unit header is version 4, abbreviation offset 0 and address size 4. After it come
        // code n + 1, the directory and stmt_list 0, so every unit points at the one line unit.
        body.u16(4).u32(0).u8(4).uleb(n + 1).str("C:/p").u32(0);
        info.u32(body.bytes.size()).raw(body.bytes);
    }
    LineOps o(false);
    o.set_address(0x1000, 4).copy().advance_pc(2).end_sequence();
    Elf e = image();
    add_debug(e, one_file(o.bytes()).build(false), info.bytes, abbrev.bytes);
    // This is the only symbol, so the expected output names f alone.
    e.symbols = {{"f", 0x1000, 2, STB_GLOBAL, STT_FUNC, Text}};
    return e.build();
}

std::string AttackEmptyAttributes(std::size_t n) {
    Out abbrev;
    // 1: the unit, with children; 2: a function. Each with n attributes of
    // no bytes, a name among them, before those the reader keeps.
    abbrev.uleb(1).uleb(0x11).u8(1);
    // Flag_present (0x19) takes no bytes in a DIE. Even i gives DW_AT_external and odd i
    // DW_AT_name, so for n = 200 there are 100 of each.
    for (std::size_t i = 0; i < n; ++i)
        abbrev.uleb(i % 2 ? 0x03 : 0x3f).uleb(0x19);  // DW_AT_name, DW_AT_external
    abbrev.uleb(0x1b).uleb(0x08).uleb(0x10).uleb(0x06).uleb(0).uleb(0);
    abbrev.uleb(2).uleb(0x2e).u8(0);
    for (std::size_t i = 0; i < n; ++i)
        abbrev.uleb(i % 2 ? 0x03 : 0x3f).uleb(0x19);
    abbrev.uleb(0).uleb(0);
    abbrev.uleb(0);
    Out info;
    for (std::size_t i = 0; i < n; ++i) {
        Out body;
        body.u16(4).u32(0).u8(4).uleb(1).str("C:/p").u32(0);
        // Each DIE is the single byte of code 2, and the trailing 0 ends the unit's children. Each
        // unit is therefore 22 + n bytes with its length, so n = 200 gives 44,400 bytes.
        for (std::size_t k = 0; k < n; ++k)
            body.uleb(2);
        body.u8(0);
        info.u32(body.bytes.size()).raw(body.bytes);
    }
    LineOps o(false);
    o.set_address(0x1000, 4).copy().advance_pc(2).end_sequence();
    Elf e = image();
    add_debug(e, one_file(o.bytes()).build(false), info.bytes, abbrev.bytes);
    e.symbols = {{"f", 0x1000, 2, STB_GLOBAL, STT_FUNC, Text}};
    return e.build();
}

// Only f has a symbol. The n functions g0, g1, ... exist only in the debug info, each with its own
// sequence at 0 that starts 100 lines later.
std::string AttackSequencesAtZero(std::size_t n) {
    std::vector<Function> functions = {{"f", "", 0, 2}};
    LineOps o(false);
    o.set_address(0, 4).copy().advance_pc(2).end_sequence();
    for (std::size_t i = 0; i < n; ++i) {
        // The sizes are 4, 6, 8, ..., so no two sequences end at the same address.
        std::uint64_t size = 4 + 2 * i;
        functions.push_back({"g" + std::to_string(i), "", 0, size});
        o.set_address(0, 4).advance_line(100).copy().advance_pc(size).end_sequence();
    }
    // With .text at 0, address 0 lies inside it.
    Elf e = image(0);
    std::string info = info_unit(4, false, false, 4, "C:/p", 0, functions);
    add_debug(e, one_file(o.bytes()).build(false), info, info_abbrev());
    e.symbols = {{"f", 0, 2, STB_GLOBAL, STT_FUNC, Text}};
    return e.build();
}

std::string AttackFileSwitches(std::size_t n) {
    LineUnit u;
    u.dirs = {"C:/" + std::string(4000, 'd')};
    // Both entries name a.c under directory 1, the first listed directory, so they give the same
    // path.
    u.files = {{"a.c", 1}, {"a.c", 1}};
    LineOps o(false);
    o.set_address(0x1000, 4);
    for (std::size_t i = 0; i < n; ++i)
        o.set_file(1 + i % 2).special(1, 0);
    o.advance_pc(2).end_sequence();
    u.program = o.bytes();
    Elf e = image();
    add_debug(e, u.build(false), {}, {});
    return e.build();
}

std::string AttackFileList(std::size_t n) {
    LineUnit u;
    u.version = 5;
    u.paths_only = true;
    u.dirs = {"C:/p"};
    // Each entry is "a" plus its terminator, two bytes. DWARF 5 numbers files from 0, so
    // set_file(0) below uses the first entry.
    u.files.assign(n, {"a", 0});
    LineOps o(false);
    o.set_address(0x1000, 4).set_file(0).copy().advance_pc(2).end_sequence();
    u.program = o.bytes();
    Elf e = image();
    add_debug(e, u.build(false), {}, {});
    return e.build();
}

std::string AttackLongNames(std::size_t n) {
    Elf e = image();
    // shared_names makes adjacent symbols with equal names share one string-table offset, so the
    // 5,000-byte name is stored once.
    e.shared_names = true;
    std::string name(5000, 'f');
    for (std::size_t i = 0; i < n; ++i)
        e.symbols.push_back({name, 0x1000 + i % 0x100, 0, STB_GLOBAL, STT_FUNC, Text});
    LineOps o(false);
    o.set_address(0x1000, 4);
    for (std::size_t i = 0; i < n; ++i)
        o.special(1, 0);
    o.advance_pc(2).end_sequence();
    // There are no functions, only a compilation directory of 30,000 bytes under which the one
    // file's rows fall.
    std::string info = info_unit(4, false, false, 4, "C:/" + std::string(30000, 'd'), 0);
    add_debug(e, one_file(o.bytes()).build(false), info, info_abbrev());
    return e.build();
}

std::string AttackPathSwitches(std::size_t n) {
    LineUnit u;
    u.dirs = {"C:/" + std::string(3994, 'd')};
    u.files = {{"a.c", 1}, {"b.c", 1}};
    LineOps o(false);
    o.set_address(0x1000, 4);
    for (std::size_t i = 0; i < n; ++i)
        o.set_file(1 + i % 2).special(1, 0);
    o.advance_pc(2).end_sequence();
    u.program = o.bytes();
    Elf e = image();
    add_debug(e, u.build(false), {}, {});
    return e.build();
}

std::string AttackManyLongPaths(std::size_t n) {
    LineUnit u;
    u.dirs = {"C:/" + std::string(100000, 'd')};
    for (std::size_t i = 0; i < n; ++i)
        u.files.push_back({"f" + std::to_string(i) + ".c", 1});
    LineOps o(false);
    o.set_address(0x1000, 4);
    for (std::size_t i = 0; i < n; ++i)
        o.set_file(1 + i).special(1, 0);
    o.advance_pc(2).end_sequence();
    u.program = o.bytes();
    Elf e = image();
    add_debug(e, u.build(false), {}, {});
    return e.build();
}

std::string AttackSharedName(std::size_t n) {
    constexpr std::uint16_t Bss = 2;
    Elf e = image();
    // The .bss, section index 2, has no file bytes but a size of 4n, covering one 4-byte variable
    // at each 0x20000000 + 4i.
    e.sections.push_back({".bss", SHT_NOBITS, SHF_ALLOC | SHF_WRITE, 0x20000000, {}, 4 * n});
    e.shared_names = true;
    std::string name(4000, 'v');
    for (std::size_t i = 0; i < n; ++i)
        e.symbols.push_back({name, 0x20000000 + 4 * i, 4, STB_GLOBAL, STT_OBJECT, Bss});
    return e.build();
}

std::string AttackTailNames(std::size_t n, bool one_address) {
    constexpr std::uint16_t Bss = 2;
    constexpr std::size_t Length = 100000;
    Elf e = image();
    e.sections.push_back({".bss", SHT_NOBITS, SHF_ALLOC | SHF_WRITE, 0x20000000, {}, 4 * n});
    e.tail_names = true;
    for (std::size_t i = 0; i < n; ++i) {
        // Since 7919 shares no factor with 99,999, the lengths are distinct for any n below
        // 99,999. They range from 2 to 100,000: i = 0 gives 100,000 and i = 1 gives 92,081.
        std::size_t length = Length - (i * 7919) % (Length - 1);
        // Only the first symbol carries the whole string. With tail_names the builder takes each
        // name from the end of that string by its length, so the other names here are left empty.
        e.symbols.push_back({i == 0 ? std::string(Length, 'v') : std::string(), 0x20000000 + (one_address ? 0 : 4 * i),
                             4, STB_GLOBAL, STT_OBJECT, Bss, length});
    }
    return e.build();
}

}  // namespace elfb
