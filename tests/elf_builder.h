// Small ELF files built byte by byte for the unit tests and the fuzz seeds:
// sections, a symbol table, and DWARF line programs and units of any
// version, in either byte order and either class.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace elfb {

// Appends numbers in one byte order.
struct Out {
    bool big = false;
    std::string bytes;
    explicit Out(bool big_endian = false) : big(big_endian) {}
    Out& u(std::uint64_t v, unsigned n) {
        for (unsigned i = 0; i < n; ++i)
            bytes += static_cast<char>((v >> (8 * (big ? n - 1 - i : i))) & 0xFF);
        return *this;
    }
    Out& u8(std::uint64_t v) { return u(v, 1); }
    Out& u16(std::uint64_t v) { return u(v, 2); }
    Out& u32(std::uint64_t v) { return u(v, 4); }
    Out& u64(std::uint64_t v) { return u(v, 8); }
    Out& uleb(std::uint64_t v) {
        do {
            unsigned char b = v & 0x7F;
            v >>= 7;
            bytes += static_cast<char>(v ? b | 0x80 : b);
        } while (v);
        return *this;
    }
    Out& sleb(std::int64_t v) {
        for (;;) {
            unsigned char b = v & 0x7F;
            v >>= 7;
            bool done = (v == 0 && !(b & 0x40)) || (v == -1 && (b & 0x40));
            bytes += static_cast<char>(done ? b : b | 0x80);
            if (done)
                return *this;
        }
    }
    Out& str(const std::string& s) {
        bytes += s;
        bytes += '\0';
        return *this;
    }
    Out& raw(const std::string& s) {
        bytes += s;
        return *this;
    }
};

constexpr std::uint32_t SHT_PROGBITS = 1, SHT_SYMTAB = 2, SHT_STRTAB = 3, SHT_NOBITS = 8, SHT_SYMTAB_SHNDX = 18;
constexpr std::uint64_t SHF_WRITE = 1, SHF_ALLOC = 2, SHF_EXECINSTR = 4, SHF_COMPRESSED = 0x800;
constexpr unsigned STB_LOCAL = 0, STB_GLOBAL = 1, STB_WEAK = 2;
constexpr unsigned STT_NOTYPE = 0, STT_OBJECT = 1, STT_FUNC = 2, STT_SECTION = 3, STT_FILE = 4;

struct Section {
    Section() = default;
    Section(std::string n, std::uint32_t t = SHT_PROGBITS, std::uint64_t f = 0, std::uint64_t a = 0,
            std::string b = {}, std::uint64_t s = 0, std::uint32_t l = 0, std::uint64_t e = 0)
        : name(std::move(n)), type(t), flags(f), addr(a), bytes(std::move(b)), size(s), link(l), entsize(e) {}
    std::string name;
    std::uint32_t type = SHT_PROGBITS;
    std::uint64_t flags = 0;
    std::uint64_t addr = 0;
    std::string bytes;
    std::uint64_t size = 0;  // for SHT_NOBITS; else the bytes' size
    std::uint32_t link = 0;
    std::uint64_t entsize = 0;
};

struct Symbol {
    std::string name;
    std::uint64_t value;
    std::uint64_t size;
    unsigned bind;
    unsigned type;
    std::uint16_t shndx;
    std::size_t tail = 0;  // with Elf::tail_names: the length of its name
};

// A whole file. Sections are numbered from 1 in the order given; the
// symbol table, its strings and the section names follow them.
struct Elf {
    bool wide = false;
    bool big = false;
    std::uint16_t type = 2;      // ET_EXEC
    std::uint16_t machine = 40;  // EM_ARM
    std::vector<Section> sections;
    std::vector<Symbol> symbols;
    bool with_symtab = true;
    bool compressed_strtab = false;  // the symbols' names with SHF_COMPRESSED
    bool shared_names = false;       // symbols of one name point to one string
    // Each symbol's name is the tail of the first symbol's name that its
    // `tail` says, and points into that string: many entries at places of
    // their own in one long name.
    bool tail_names = false;
    // The section count and the names' index in section 0, as files of
    // more than 0xff00 sections keep them.
    bool extended_numbering = false;
    // The symbols' section numbers in a SHT_SYMTAB_SHNDX table, one for
    // each symbol, where not empty.
    std::vector<std::uint32_t> xindex;

    std::string build() const;
    // Where the section header table starts in what build() gives.
    std::size_t shoff() const;
};

// Section bytes compressed with zlib behind the ELF compression header of
// the class and byte order (type 1, ELFCOMPRESS_ZLIB, unless given), or
// behind the "ZLIB" header of a .zdebug_* section. `size` stands in the
// header; by default the true size.
std::string compressed(const std::string& bytes, bool wide, bool big, std::uint32_t type = 1,
                       std::uint64_t size = ~std::uint64_t{0});
std::string zdebug(const std::string& bytes, std::uint64_t size = ~std::uint64_t{0});

// A .debug_line unit. Directories and files are given as the version puts
// them: for versions 2 to 4 without entry 0, for version 5 from entry 0.
struct LineUnit {
    unsigned version = 4;
    bool dwarf64 = false;
    std::vector<std::string> dirs;
    struct File {
        std::string name;
        unsigned dir;
    };
    std::vector<File> files;
    std::string program;  // from LineOps
    unsigned min_inst = 1;
    int line_base = -5;
    unsigned line_range = 14;
    unsigned opcode_base = 13;
    unsigned max_ops = 1;
    bool paths_only = false;  // version 5: file entries of a path alone

    std::string build(bool big) const;
};

// Line program opcodes.
struct LineOps {
    Out o;
    explicit LineOps(bool big) : o(big) {}
    LineOps& set_address(std::uint64_t a, unsigned size) {
        o.u8(0).uleb(1 + size).u8(2).u(a, size);
        return *this;
    }
    LineOps& end_sequence() {
        o.u8(0).uleb(1).u8(1);
        return *this;
    }
    LineOps& copy() {
        o.u8(1);
        return *this;
    }
    LineOps& advance_pc(std::uint64_t n) {
        o.u8(2).uleb(n);
        return *this;
    }
    LineOps& advance_line(std::int64_t n) {
        o.u8(3).sleb(n);
        return *this;
    }
    LineOps& set_file(std::uint64_t f) {
        o.u8(4).uleb(f);
        return *this;
    }
    LineOps& negate_stmt() {
        o.u8(6);
        return *this;
    }
    // Line and address advance in one byte (line base -5, range 14, base 13).
    LineOps& special(int line, unsigned address) {
        o.u8(static_cast<unsigned>(line + 5) + 14 * address + 13);
        return *this;
    }
    std::string bytes() const { return o.bytes; }
};

// A variable of static storage (DW_TAG_variable): its names, whether it is
// external, and its one address (DW_OP_addr).
struct Variable {
    std::string name;
    std::string linkage_name;
    std::uint64_t address = 0;
    bool external = false;
};

// A function of a unit (DW_TAG_subprogram): its names (none where empty),
// where its code starts and its size, given as the size or as the end
// address.
struct Function {
    std::string name;
    std::string linkage_name;
    std::uint64_t low = 0;
    std::uint64_t size = 0;
    bool high_as_address = false;
    // Its names in another DIE that DW_AT_abstract_origin points to, as
    // an out-of-line copy of an inlined function has them.
    bool names_by_origin = false;
    // With either of these, a DIE with DW_AT_external and children.
    bool external = false;
    std::vector<Variable> statics = {};
};

// A .debug_info unit whose first DIE gives the compilation directory and the
// line program's offset, after some attributes of other forms; the
// functions and variables are its children. With a name, the first DIE
// names the unit's file too.
std::string info_unit(unsigned version, bool dwarf64, bool big, unsigned address_size, const std::string& compdir,
                      std::uint64_t stmt_list, const std::vector<Function>& functions = {},
                      const std::vector<Variable>& variables = {}, const std::string& name = {});
// The abbreviation table info_unit refers to, at offset 0.
std::string info_abbrev();

}  // namespace elfb
