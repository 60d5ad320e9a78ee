// Reading a linked ELF file, after the System V ABI's ELF chapters: the
// header, the section headers, the symbols of .symtab, and the debug
// sections handed on to the DWARF reader.
#include "elf/elf.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "elf/at_zero.h"
#include "elf/compressed.h"
#include "elf/dwarf_units.h"
#include "elf/line_tables.h"
#include "elf/names.h"
#include "shared/commands.h"

namespace nmtonoi {

namespace {

constexpr unsigned ELFCLASS32 = 1, ELFCLASS64 = 2;
constexpr unsigned ELFDATA2LSB = 1, ELFDATA2MSB = 2;
constexpr unsigned ET_REL = 1, ET_EXEC = 2, ET_DYN = 3, ET_CORE = 4;
constexpr unsigned EM_ARM = 40;

constexpr std::uint32_t SHT_SYMTAB = 2, SHT_NOBITS = 8, SHT_SYMTAB_SHNDX = 18;
constexpr std::uint64_t SHF_ALLOC = 0x2, SHF_EXECINSTR = 0x4, SHF_TLS = 0x400, SHF_COMPRESSED = 0x800;
constexpr std::uint32_t SHN_UNDEF = 0, SHN_LORESERVE = 0xff00, SHN_XINDEX = 0xffff;

constexpr unsigned STB_LOCAL = 0, STB_GLOBAL = 1;
constexpr unsigned STT_OBJECT = 1, STT_FUNC = 2, STT_SECTION = 3, STT_FILE = 4, STT_TLS = 6, STT_GNU_IFUNC = 10;

struct Section {
    std::uint32_t name;
    std::uint32_t type;
    std::uint64_t flags;
    std::uint64_t addr;
    std::uint64_t offset;
    std::uint64_t size;
    std::uint32_t link;
    std::uint64_t entsize;
    Bytes bytes;  // its bytes in the file; empty for SHT_NOBITS
};

// The parts of the file header that the rest needs.
struct ElfHeader {
    bool wide;
    bool big;
    unsigned type;
    unsigned machine;
    std::uint64_t shoff;
    unsigned shentsize;
    std::uint64_t shnum;
    std::uint32_t shstrndx;
    StringTable section_names;  // section shstrndx's, once the sections are read
};

std::string number(std::uint64_t n) {
    return std::to_string(n);
}

std::string hex(std::uint64_t n) {
    char h[24];
    std::snprintf(h, sizeof h, "0x%llx", static_cast<unsigned long long>(n));
    return h;
}

bool read_header(Bytes file, ElfHeader& h, Fault& fault) {
    Cursor c{file};
    const unsigned char* ident = c.take(16);
    if (!ident) {
        fault.set("the file ends inside its ELF header");
        return false;
    }
    if (!std::equal(ElfMagic, ElfMagic + 4, ident)) {
        fault.set("it is no ELF file");
        return false;
    }
    if (ident[4] != ELFCLASS32 && ident[4] != ELFCLASS64) {
        fault.set("ELF class " + number(ident[4]) + " is unknown");
        return false;
    }
    if (ident[5] != ELFDATA2LSB && ident[5] != ELFDATA2MSB) {
        fault.set("ELF byte order " + number(ident[5]) + " is unknown");
        return false;
    }
    h.wide = ident[4] == ELFCLASS64;
    h.big = ident[5] == ELFDATA2MSB;
    c.big = h.big;
    unsigned word = h.wide ? 8 : 4;
    h.type = c.u16();
    h.machine = c.u16();
    c.u32();         // e_version
    c.uint(word);    // e_entry
    c.uint(word);    // e_phoff
    h.shoff = c.uint(word);
    c.u32();         // e_flags
    c.u16();         // e_ehsize
    c.u16();         // e_phentsize
    c.u16();         // e_phnum
    h.shentsize = c.u16();
    h.shnum = c.u16();
    h.shstrndx = c.u16();
    if (c.failed())
        fault.set("the file ends inside its ELF header");
    return !c.failed();
}

Section read_section(Cursor c, bool wide) {
    Section s{};
    unsigned word = wide ? 8 : 4;
    s.name = c.u32();
    s.type = c.u32();
    s.flags = c.uint(word);
    s.addr = c.uint(word);
    s.offset = c.uint(word);
    s.size = c.uint(word);
    s.link = c.u32();
    c.u32();  // sh_info
    c.uint(word);  // sh_addralign
    s.entsize = c.uint(word);
    return s;
}

// The section header table, each section's bytes checked to lie in the
// file. Extended numbering (more than 0xff00 sections) keeps the count and
// the name table's index in section 0.
bool read_sections(Bytes file, ElfHeader& h, std::vector<Section>& sections, Fault& fault) {
    if (h.shoff == 0) {
        h.shstrndx = 0;  // no sections, so no names either
        return true;
    }
    std::size_t entsize = h.wide ? 64 : 40;
    if (h.shentsize < entsize) {
        fault.set("section headers of " + number(h.shentsize) + " bytes, fewer than the " + number(entsize) +
                  " of one");
        return false;
    }
    if (h.shoff >= file.size || file.size - h.shoff < entsize) {
        fault.set("the section header table at " + hex(h.shoff) + " lies past the end of the file");
        return false;
    }
    Cursor first{file, static_cast<std::size_t>(h.shoff), h.big};
    Section zero = read_section(first, h.wide);
    if (h.shnum == 0)
        h.shnum = zero.size;
    if (h.shstrndx == SHN_XINDEX)
        h.shstrndx = zero.link;
    if (h.shnum > (file.size - h.shoff) / h.shentsize) {
        fault.set("the section header table at " + hex(h.shoff) + " runs past the end of the file");
        return false;
    }
    sections.reserve(static_cast<std::size_t>(h.shnum));
    for (std::uint64_t i = 0; i < h.shnum; ++i) {
        Cursor c{file, static_cast<std::size_t>(h.shoff + i * h.shentsize), h.big};
        Section s = read_section(c, h.wide);
        if (s.type != SHT_NOBITS && i != 0) {
            if (s.offset > file.size || s.size > file.size - s.offset) {
                fault.set("section " + number(i) + " at " + hex(s.offset) + ": its " + number(s.size) +
                          " bytes run past the end of the file");
                return false;
            }
            s.bytes = {file.data + s.offset, static_cast<std::size_t>(s.size)};
        }
        sections.push_back(s);
    }
    if (h.shstrndx != 0 && h.shstrndx >= h.shnum) {
        fault.set("the section names are in section " + number(h.shstrndx) + ", past the " + number(h.shnum) +
                  " there are");
        return false;
    }
    if (h.shstrndx != 0)
        h.section_names = StringTable(sections[h.shstrndx].bytes);
    return true;
}

// A section's name, or its number where it has none that can be read.
std::string name_of(const ElfHeader& h, const std::vector<Section>& sections, std::size_t index) {
    std::string_view name;
    if (h.section_names.at(sections[index].name, name) && !name.empty())
        return std::string(name);
    return "section " + number(index);
}

// A section's bytes as the readers see them: inflated where compressed.
bool contents(const ElfHeader& h, const std::vector<Section>& sections, std::size_t index, ElfImage& image,
              Fault& fault, Bytes& bytes) {
    const Section& s = sections[index];
    if (!(s.flags & SHF_COMPRESSED)) {
        bytes = s.bytes;
        return true;
    }
    std::string name = name_of(h, sections, index);
    image.inflated.emplace_back();
    return InflateSection(s.bytes, name.c_str(), h.wide, h.big, image.inflated.back(), fault, bytes);
}

// Sorts ranges and makes those that overlap one.
void merge(std::vector<CodeRange>& ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const CodeRange& a, const CodeRange& b) { return a.begin < b.begin; });
    std::size_t out = 0;
    for (const CodeRange& r : ranges) {
        if (out > 0 && r.begin <= ranges[out - 1].end)
            ranges[out - 1].end = std::max(ranges[out - 1].end, r.end);
        else
            ranges[out++] = r;
    }
    ranges.resize(out);
}

bool is_code(const Section& s) {
    return (s.flags & (SHF_ALLOC | SHF_EXECINSTR)) == (SHF_ALLOC | SHF_EXECINSTR);
}

// Data in the target's memory, whatever the section's type: .data, .bss,
// .rodata, small data, .init_array, .data.rel.ro and the like. A
// thread-local section is only the template of each thread's copy, so what
// lies in it has no address to name.
bool is_data(const Section& s) {
    return (s.flags & SHF_ALLOC) && !(s.flags & (SHF_EXECINSTR | SHF_TLS));
}

// The section that holds a symbol's address: its own, where that holds
// it or occupies no memory. A table that places its symbols in the wrong
// sections of memory (one compiler's counts them from 1) is not taken at
// its word.
const Section& holding(const std::vector<Section>& sections, const Section& named, std::uint64_t address) {
    auto holds = [&](const Section& s) {
        return (s.flags & SHF_ALLOC) && address >= s.addr && address - s.addr <= s.size;
    };
    if (!(named.flags & SHF_ALLOC) || holds(named))
        return named;
    for (const Section& s : sections)
        if (holds(s) && s.size > 0)
            return s;
    return named;
}

// The symbols of .symtab in sections that occupy memory while the program
// runs, thread-local ones aside, and what lies at address 0. `found`
// tells whether the file has symbols.
bool read_symbols(const ElfHeader& h, const std::vector<Section>& sections, ElfImage& image, ElfSymbols& out,
                  ZeroEvidence& zero, Fault& fault, bool& found) {
    std::size_t index = 0;
    while (index < sections.size() && sections[index].type != SHT_SYMTAB)
        ++index;
    found = false;
    if (index == sections.size())
        return true;  // stripped: lines only
    const Section& symtab = sections[index];
    std::size_t symsize = h.wide ? 24 : 16;
    if (symtab.entsize != symsize) {
        fault.set(".symtab: symbols of " + number(symtab.entsize) + " bytes, not " + number(symsize));
        return false;
    }
    if (symtab.link >= sections.size()) {
        fault.set(".symtab: its names are in section " + number(symtab.link) + ", past the " +
                  number(sections.size()) + " there are");
        return false;
    }
    Bytes symbols, strtab_bytes;
    if (!contents(h, sections, index, image, fault, symbols) ||
        !contents(h, sections, symtab.link, image, fault, strtab_bytes))
        return false;
    const StringTable strtab(strtab_bytes);
    // Section numbers too big for a symbol's 16 bits stand in a table of
    // their own.
    Bytes xindex;
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (sections[i].type == SHT_SYMTAB_SHNDX && sections[i].link == index &&
            !contents(h, sections, i, image, fault, xindex))
            return false;

    out.thumb = h.machine == EM_ARM;
    std::size_t count = symbols.size / symsize;
    // Room for all at once: grown by doubling, the list would hold twice
    // its size for a while. Only the part filled is ever touched.
    out.symbols.reserve(count);
    found = count > 1;
    std::uint32_t file = NoIndex;
    WritableTexts writable;
    for (std::size_t i = 1; i < count; ++i) {
        Cursor c{symbols, i * symsize, h.big};
        std::uint32_t name = c.u32();
        std::uint64_t value, size;
        unsigned info;
        std::uint32_t shndx;
        if (h.wide) {
            info = c.u8();
            c.u8();  // st_other
            shndx = c.u16();
            value = c.u64();
            size = c.u64();
        } else {
            value = c.u32();
            size = c.u32();
            info = c.u8();
            c.u8();
            shndx = c.u16();
        }
        unsigned bind = info >> 4, type = info & 0xF;
        if (type == STT_FILE) {
            std::string_view text;
            if (strtab.at(name, text)) {
                file = static_cast<std::uint32_t>(out.files.size());
                out.files.push_back(text);
            }
            continue;
        }
        if (shndx == SHN_XINDEX) {
            Cursor x{xindex, i * 4, h.big};
            shndx = x.u32();
            if (x.bad) {
                fault.set(".symtab: symbol " + number(i) + " has its section in a SHT_SYMTAB_SHNDX table "
                          "that does not hold it");
                return false;
            }
        } else if (shndx >= SHN_LORESERVE) {
            continue;  // absolute, common and the like: no section
        }
        if (shndx == SHN_UNDEF)
            continue;
        if (shndx >= sections.size()) {
            fault.set(".symtab: symbol " + number(i) + " is in section " + number(shndx) + ", past the " +
                      number(sections.size()) + " there are");
            return false;
        }
        // nm prints an Arm function's address without the Thumb bit.
        if (h.machine == EM_ARM && type == STT_FUNC)
            value &= ~std::uint64_t{1};
        // A thread-local symbol's value is an offset in each thread's
        // block, not an address; an indirect function's is its resolver's.
        if (type == STT_SECTION || type == STT_TLS || type == STT_GNU_IFUNC)
            continue;
        const Section& in = holding(sections, sections[shndx], value);
        out.lying = out.lying || &in != &sections[shndx];
        bool code = is_code(in);
        if (!code && !is_data(in))
            continue;
        std::string_view text;
        if (!strtab.at(name, text)) {
            fault.set(".symtab: the name of symbol " + number(i) + " is not in its string table");
            return false;
        }
        if (value == 0) {
            zero.code_at_0 = zero.code_at_0 || code;
            if (!text.empty())
                zero.names.push_back(text);
        }
        // Bytes that would end the command's line or split its fields
        // would let the file change what the debugger is told. A local
        // symbol without a type (an assembler's mapping symbol) names
        // nothing the rules look for.
        if (!writable(text, false) || (bind == STB_LOCAL && type != STT_FUNC && type != STT_OBJECT))
            continue;
        out.symbols.push_back({value, text, static_cast<std::uint32_t>(std::min<std::uint64_t>(size, UINT32_MAX)),
                               bind == STB_LOCAL ? file : NoIndex, bind == STB_GLOBAL, bind == STB_LOCAL, code,
                               type == STT_FUNC});
    }
    zero.seal();
    return true;
}

// The debug sections by name, inflated where compressed.
bool find_debug_sections(const ElfHeader& h, const std::vector<Section>& sections, ElfImage& image, Fault& fault,
                         DwarfSections& d) {
    if (h.shstrndx == 0 || h.shstrndx >= sections.size())
        return true;  // no names: no debug sections to find
    const StringTable& names = h.section_names;
    struct Wanted {
        std::string_view name;
        Bytes* where;
    };
    Bytes line_str, str;
    const Wanted wanted[] = {
        {"info", &d.info},       {"abbrev", &d.abbrev}, {"line", &d.line},
        {"line_str", &line_str}, {"str", &str},         {"str_offsets", &d.str_offsets},
        {"addr", &d.addr},       {"ranges", &d.ranges}, {"rnglists", &d.rnglists},
    };
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const Section& s = sections[i];
        std::string_view name;
        if (!names.at(s.name, name))
            continue;
        bool gnu = name.starts_with(".zdebug_");
        if (!gnu && !name.starts_with(".debug_"))
            continue;
        std::string_view suffix = name.substr(gnu ? 8 : 7);
        for (const Wanted& w : wanted)
            if (suffix == w.name) {
                if (gnu) {
                    image.inflated.emplace_back();
                    if (!InflateGnuSection(s.bytes, std::string(name).c_str(), image.inflated.back(), fault,
                                           *w.where))
                        return false;
                } else if (!contents(h, sections, i, image, fault, *w.where)) {
                    return false;
                }
            }
    }
    d.line_str = StringTable(line_str);
    d.str = StringTable(str);
    return true;
}

}  // namespace

ElfResult ReadElf(const unsigned char* data, std::size_t size, ElfImage& image, std::string& why) {
    why.clear();
    image.program = Program{};
    image.inflated.clear();
    image.die_steps = 0;
    Bytes file{data, size};
    Fault fault;
    auto refuse = [&] {
        why = fault.why;
        return ElfResult::Unreadable;
    };
    ElfHeader h;
    if (!read_header(file, h, fault))
        return refuse();
    if (h.type == ET_REL)
        return ElfResult::NotLinked;
    if (h.type != ET_EXEC && h.type != ET_DYN) {
        fault.set(h.type == ET_CORE ? "it is a core file, not a linked program"
                                    : "ELF file type " + number(h.type) + " is not a linked program");
        return refuse();
    }
    image.program.wide = h.wide;
    image.program.one_space = true;

    std::vector<Section> sections;
    if (!read_sections(file, h, sections, fault))
        return refuse();
    AddressMap map;
    for (const Section& s : sections)
        if (s.size > 0 && s.addr + s.size > s.addr) {
            if (is_code(s))
                map.code.push_back({s.addr, s.addr + s.size});
            if (is_code(s) || is_data(s))
                map.memory.push_back({s.addr, s.addr + s.size});
        }
    merge(map.code);
    merge(map.memory);

    DwarfSections debug;
    ElfSymbols symbols;
    ZeroEvidence zero;
    bool has_symbols;
    if (!read_symbols(h, sections, image, symbols, zero, fault, has_symbols) ||
        !find_debug_sections(h, sections, image, fault, debug))
        return refuse();
    // A stripped image gives an empty command file: likely the wrong file
    // was handed over.
    if (!has_symbols && debug.line.size == 0) {
        fault.set("it has no symbols and no line information");
        return refuse();
    }
    // The units' first DIEs and the line tables, whose faults refuse the
    // file before the walk over all DIEs starts.
    Program& p = image.program;
    AbbrevTables abbrevs(debug.abbrev, h.big, fault);
    std::vector<CompileUnit> units;
    std::vector<SequenceAtZero> at_zero;
    if (!ReadCompileUnits(debug, h.big, abbrevs, fault, units))
        return refuse();
    const std::vector<std::uint32_t> by_program = UnitsByProgram(units);
    if (!ReadLineTables(debug, h.big, RowFilter{map.code}, units, by_program, p, at_zero, fault))
        return refuse();
    DwarfEntities dwarf;
    if (!WalkUnits(debug, units, fault, dwarf))
        return refuse();
    image.die_steps = dwarf.steps;
    SettleSequencesAtZero(at_zero, zero, units, by_program, dwarf, p);
    NameProgram(symbols, dwarf, units, map, zero, p);
    // The table is mostly in order already, one sequence after another.
    auto by_address = [](const LineRow& a, const LineRow& b) { return a.address < b.address; };
    if (!std::is_sorted(p.rows.begin(), p.rows.end(), by_address))
        std::stable_sort(p.rows.begin(), p.rows.end(), by_address);
    return ElfResult::Ok;
}

}  // namespace nmtonoi
