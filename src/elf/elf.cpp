// Reading a linked ELF file, after the System V ABI's ELF chapters: the
// header, the section headers, the symbols of .symtab, and the debug
// sections handed on to the DWARF reader.
#include "elf/elf.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "elf/dwarf.h"

namespace nmtonoi {

namespace {

constexpr unsigned ELFCLASS32 = 1, ELFCLASS64 = 2;
constexpr unsigned ELFDATA2LSB = 1, ELFDATA2MSB = 2;
constexpr unsigned ET_REL = 1, ET_EXEC = 2, ET_DYN = 3;
constexpr unsigned EM_ARM = 40;

constexpr std::uint32_t SHT_SYMTAB = 2, SHT_NOBITS = 8, SHT_SYMTAB_SHNDX = 18;
constexpr std::uint64_t SHF_ALLOC = 0x2, SHF_EXECINSTR = 0x4, SHF_COMPRESSED = 0x800;
constexpr std::uint32_t SHN_UNDEF = 0, SHN_LORESERVE = 0xff00, SHN_XINDEX = 0xffff;

constexpr unsigned STB_GLOBAL = 1;
constexpr unsigned STT_FUNC = 2, STT_SECTION = 3, STT_FILE = 4, STT_GNU_IFUNC = 10;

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
};

bool read_header(Bytes file, ElfHeader& h) {
    Cursor c{file};
    const unsigned char* ident = c.take(16);
    if (!ident || !std::equal(ElfMagic, ElfMagic + 4, ident))
        return false;
    if ((ident[4] != ELFCLASS32 && ident[4] != ELFCLASS64) || (ident[5] != ELFDATA2LSB && ident[5] != ELFDATA2MSB))
        return false;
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
    return !c.bad;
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
bool read_sections(Bytes file, ElfHeader& h, std::vector<Section>& sections) {
    if (h.shoff == 0) {
        h.shstrndx = 0;  // no sections, so no names either
        return true;
    }
    std::size_t entsize = h.wide ? 64 : 40;
    if (h.shentsize < entsize || h.shoff >= file.size)
        return false;
    Cursor first{file, static_cast<std::size_t>(h.shoff), h.big};
    if (first.left() < entsize)
        return false;
    Section zero = read_section(first, h.wide);
    if (h.shnum == 0)
        h.shnum = zero.size;
    if (h.shstrndx == SHN_XINDEX)
        h.shstrndx = zero.link;
    if (h.shnum > (file.size - h.shoff) / h.shentsize)
        return false;
    sections.reserve(static_cast<std::size_t>(h.shnum));
    for (std::uint64_t i = 0; i < h.shnum; ++i) {
        Cursor c{file, static_cast<std::size_t>(h.shoff + i * h.shentsize), h.big};
        Section s = read_section(c, h.wide);
        if (s.type != SHT_NOBITS && i != 0) {
            if (s.offset > file.size || s.size > file.size - s.offset)
                return false;
            s.bytes = {file.data + s.offset, static_cast<std::size_t>(s.size)};
        }
        sections.push_back(s);
    }
    return h.shstrndx == 0 || h.shstrndx < h.shnum;
}

bool is_code(const Section& s) {
    return (s.flags & (SHF_ALLOC | SHF_EXECINSTR)) == (SHF_ALLOC | SHF_EXECINSTR);
}

bool is_bss(const Section& s) {
    return (s.flags & SHF_ALLOC) && s.type == SHT_NOBITS && !(s.flags & SHF_EXECINSTR);
}

// A name that a command can carry: bytes that would end the command's line
// or split its fields would let the file change what the debugger is told.
bool plain_name(std::string_view name) {
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; });
}

// The symbols of .symtab that nm letters T or B, and the ends of the
// functions at address 0.
bool read_symbols(const ElfHeader& h, const std::vector<Section>& sections, ElfImage& image, RowFilter& filter) {
    std::size_t index = 0;
    while (index < sections.size() && sections[index].type != SHT_SYMTAB)
        ++index;
    if (index == sections.size())
        return true;  // stripped: lines only
    const Section& symtab = sections[index];
    std::size_t symsize = h.wide ? 24 : 16;
    if (symtab.entsize != symsize || symtab.link >= sections.size() || (symtab.flags & SHF_COMPRESSED))
        return false;
    const Section& strtab = sections[symtab.link];
    if (strtab.flags & SHF_COMPRESSED)
        return false;
    // Section numbers too big for a symbol's 16 bits stand in a table of
    // their own.
    Bytes xindex;
    for (const Section& s : sections)
        if (s.type == SHT_SYMTAB_SHNDX && s.link == index)
            xindex = s.bytes;

    std::size_t count = symtab.bytes.size / symsize;
    for (std::size_t i = 1; i < count; ++i) {
        Cursor c{symtab.bytes, i * symsize, h.big};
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
        if (shndx == SHN_XINDEX) {
            Cursor x{xindex, i * 4, h.big};
            shndx = x.u32();
            if (x.bad)
                return false;
        } else if (shndx >= SHN_LORESERVE) {
            continue;  // absolute, common and the like: no section
        }
        if (shndx == SHN_UNDEF)
            continue;
        if (shndx >= sections.size())
            return false;
        unsigned bind = info >> 4, type = info & 0xF;
        const Section& in = sections[shndx];
        // nm prints an Arm function's address without the Thumb bit.
        if (h.machine == EM_ARM && type == STT_FUNC)
            value &= ~std::uint64_t{1};
        if (type == STT_FUNC && is_code(in) && value == 0)
            filter.function_ends_at_0.push_back(size);
        if (bind != STB_GLOBAL || type == STT_SECTION || type == STT_FILE || type == STT_GNU_IFUNC)
            continue;
        bool code = is_code(in);
        if (!code && !is_bss(in))
            continue;
        std::string_view text;
        if (!string_at(strtab.bytes, name, text))
            return false;
        if (!text.empty() && plain_name(text))
            image.symbols.push_back({value, text, code});
    }
    return true;
}

// The debug sections by name; a compressed one cannot be read.
bool find_debug_sections(const ElfHeader& h, const std::vector<Section>& sections, DwarfSections& d) {
    if (h.shstrndx == 0 || h.shstrndx >= sections.size())
        return true;  // no names: no debug sections to find
    Bytes names = sections[h.shstrndx].bytes;
    struct Wanted {
        std::string_view name;
        Bytes* where;
    };
    const Wanted wanted[] = {
        {".debug_info", &d.info},         {".debug_abbrev", &d.abbrev}, {".debug_line", &d.line},
        {".debug_line_str", &d.line_str}, {".debug_str", &d.str},       {".debug_str_offsets", &d.str_offsets},
    };
    for (const Section& s : sections) {
        std::string_view name;
        if (!string_at(names, s.name, name))
            continue;
        if (name.starts_with(".zdebug_"))
            return false;
        for (const Wanted& w : wanted)
            if (name == w.name) {
                if (s.flags & SHF_COMPRESSED)
                    return false;
                *w.where = s.bytes;
            }
    }
    return true;
}

}  // namespace

ElfResult ReadElf(const unsigned char* data, std::size_t size, ElfImage& image, std::string& why) {
    why.clear();
    image.wide = false;
    image.symbols.clear();
    image.files.clear();
    image.rows.clear();
    Bytes file{data, size};
    ElfHeader h;
    if (!read_header(file, h))
        return ElfResult::Unreadable;
    if (h.type == ET_REL)
        return ElfResult::NotLinked;
    if (h.type != ET_EXEC && h.type != ET_DYN)
        return ElfResult::Unreadable;
    image.wide = h.wide;

    std::vector<Section> sections;
    if (!read_sections(file, h, sections))
        return ElfResult::Unreadable;
    RowFilter filter;
    for (const Section& s : sections)
        if (is_code(s) && s.size > 0 && s.addr + s.size > s.addr)
            filter.code.push_back({s.addr, s.addr + s.size});
    std::sort(filter.code.begin(), filter.code.end(),
              [](const CodeRange& a, const CodeRange& b) { return a.begin < b.begin; });
    // Sections that overlap count as one stretch of code.
    std::size_t out = 0;
    for (const CodeRange& r : filter.code) {
        if (out > 0 && r.begin <= filter.code[out - 1].end)
            filter.code[out - 1].end = std::max(filter.code[out - 1].end, r.end);
        else
            filter.code[out++] = r;
    }
    filter.code.resize(out);

    DwarfSections debug;
    Fault fault;
    if (!read_symbols(h, sections, image, filter) || !find_debug_sections(h, sections, debug))
        return ElfResult::Unreadable;
    if (!ReadLineTables(debug, h.big, filter, image, fault)) {
        why = fault.why;
        return ElfResult::Unreadable;
    }
    std::sort(image.symbols.begin(), image.symbols.end(), [](const ElfSymbol& a, const ElfSymbol& b) {
        return a.address != b.address ? a.address < b.address : a.name < b.name;
    });
    // The table is mostly in order already, one sequence after another.
    auto by_address = [](const LineRow& a, const LineRow& b) { return a.address < b.address; };
    if (!std::is_sorted(image.rows.begin(), image.rows.end(), by_address))
        std::stable_sort(image.rows.begin(), image.rows.end(), by_address);
    return ElfResult::Ok;
}

ElfResult ReadElfFile(const char* path, ElfImage& image, std::string& why) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return ElfResult::Unreadable;
    std::vector<unsigned char> bytes;
    unsigned char chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return ElfResult::Unreadable;
    image.storage = std::move(bytes);
    return ReadElf(image.storage.data(), image.storage.size(), image, why);
}

bool IsElfFile(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    unsigned char magic[4];
    bool elf = std::fread(magic, 1, 4, f) == 4 && std::equal(ElfMagic, ElfMagic + 4, magic);
    std::fclose(f);
    return elf;
}

}  // namespace nmtonoi
