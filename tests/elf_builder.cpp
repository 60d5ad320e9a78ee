/*
 * Serializes test descriptions of ELF files and DWARF sections into bytes. Elf::build asks
 * all_sections for the null section, the caller's sections, any generated .symtab, .strtab and
 * .symtab_shndx, and .shstrtab last. It then names them, lays their data at 8-byte boundaries
 * after the header and appends the section header table. compressed and zdebug wrap zlib output in
 * an ELF compression header or a .zdebug header. LineUnit::build writes one .debug_line unit.
 * info_unit writes one .debug_info unit using the abbreviation codes of info_abbrev's table, so
 * the two must change together.
 */
#include "elf_builder.h"

#include <stdexcept>

#include <zlib.h>

namespace elfb {

namespace {

// A section together with the file offset that build gives it during layout.
struct Laid {
    Section s;
    std::uint64_t offset = 0;
};

std::vector<Laid> all_sections(const Elf& e) {
    std::vector<Laid> all;
    // Index 0 is the null section; its empty name gives it name offset 0.
    all.push_back(Laid{});
    for (const Section& s : e.sections)
        all.push_back(Laid{s});
    if (e.with_symtab) {
        Out strtab{e.big};
        strtab.u8(0);
        Out symtab{e.big};
        // A symbol is 24 bytes in ELF64 and 16 in ELF32. The first symbol is the all-zero null
        // symbol.
        unsigned symsize = e.wide ? 24 : 16;
        symtab.raw(std::string(symsize, '\0'));
        std::uint32_t last_name = 0;
        // With tail_names the first symbol's name is stored once at offset 1, and every symbol
        // points inside it.
        const std::string longest = e.tail_names && !e.symbols.empty() ? e.symbols[0].name : std::string();
        if (e.tail_names)
            strtab.str(longest);
        for (std::size_t i = 0; i < e.symbols.size(); ++i) {
            const Symbol& y = e.symbols[i];
            std::uint32_t name = static_cast<std::uint32_t>(strtab.bytes.size());
            if (e.tail_names)
                name = static_cast<std::uint32_t>(1 + longest.size() - y.tail);
            else if (e.shared_names && i > 0 && e.symbols[i - 1].name == y.name)
                name = last_name;
            else
                strtab.str(y.name);
            last_name = name;
            // st_info holds the binding in its high four bits and the type in its low four.
            unsigned char info = static_cast<unsigned char>((y.bind << 4) | y.type);
            // Elf64_Sym orders its fields name, info, other, shndx, value, size, while Elf32_Sym
            // orders them name, value, size, info, other, shndx.
            if (e.wide)
                symtab.u32(name).u8(info).u8(0).u16(y.shndx).u64(y.value).u64(y.size);
            else
                symtab.u32(name).u32(y.value).u32(y.size).u8(info).u8(0).u16(y.shndx);
        }
        // .symtab takes index all.size() and .strtab the next one, which .symtab's sh_link must
        // name.
        std::uint32_t strndx = static_cast<std::uint32_t>(all.size() + 1);
        all.push_back(Laid{Section{".symtab", SHT_SYMTAB, 0, 0, symtab.bytes, 0, strndx, symsize}});
        if (e.compressed_strtab)
            all.push_back(Laid{Section{".strtab", SHT_STRTAB, SHF_COMPRESSED, 0, compressed(strtab.bytes, e.wide, e.big)}});
        else
            all.push_back(Laid{Section{".strtab", SHT_STRTAB, 0, 0, strtab.bytes}});
        if (!e.xindex.empty()) {
            Out x{e.big};
            x.u32(0);
            for (std::uint32_t i : e.xindex)
                x.u32(i);
            // One 32-bit section index per symbol, led by one for the null symbol. Its link,
            // strndx - 1, is .symtab.
            all.push_back(Laid{Section{".symtab_shndx", SHT_SYMTAB_SHNDX, 0, 0, x.bytes, 0, strndx - 1, 4}});
        }
    }
    // This entry must stay last, because build fills its bytes with the names of all sections, its
    // own included, and treats its index as e_shstrndx.
    all.push_back(Laid{Section{".shstrtab", SHT_STRTAB}});
    return all;
}

std::string deflated(const std::string& bytes) {
    // compressBound is zlib's worst case; compress lowers n to the length actually written, and
    // the buffer is trimmed to it.
    uLongf n = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(n, '\0');
    if (compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(bytes.data()),
                 static_cast<uLong>(bytes.size())) != Z_OK)
        throw std::runtime_error("zlib cannot compress");
    out.resize(n);
    return out;
}

}  // namespace

// A size of all ones means the real length. Any other value makes the header claim that
// uncompressed size instead. The header's alignment field is written as 1.
std::string compressed(const std::string& bytes, bool wide, bool big, std::uint32_t type, std::uint64_t size) {
    Out h{big};
    std::uint64_t n = size == ~std::uint64_t{0} ? bytes.size() : size;
    if (wide)
        h.u32(type).u32(0).u64(n).u64(1);
    else
        h.u32(type).u32(n).u32(1);
    return h.bytes + deflated(bytes);
}

std::string zdebug(const std::string& bytes, std::uint64_t size) {
    // The .zdebug header is "ZLIB" and a 64-bit size, always big-endian whatever the ELF's byte
    // order.
    Out h{true};
    h.raw("ZLIB").u64(size == ~std::uint64_t{0} ? bytes.size() : size);
    return h.bytes + deflated(bytes);
}

// The whole image is built and its e_shoff read back.
std::size_t Elf::shoff() const {
    std::string b = build();
    Out o{big};
    // e_shoff lies after e_ident, e_type, e_machine, e_version, e_entry, e_phoff.
    std::size_t at = wide ? 40 : 32;
    std::size_t n = wide ? 8 : 4;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v |= std::uint64_t{static_cast<unsigned char>(b[at + (big ? n - 1 - i : i)])} << (8 * i);
    return static_cast<std::size_t>(v);
}

std::string Elf::build() const {
    std::vector<Laid> all = all_sections(*this);
    std::string shstrtab(1, '\0');
    std::vector<std::uint32_t> names;
    for (const Laid& l : all) {
        // Unnamed sections, in practice the null section, point at the leading NUL rather than
        // adding an empty string.
        if (l.s.name.empty()) {
            names.push_back(0);
            continue;
        }
        names.push_back(static_cast<std::uint32_t>(shstrtab.size()));
        shstrtab += l.s.name;
        shstrtab += '\0';
    }
    all.back().s.bytes = shstrtab;

    std::size_t ehsize = wide ? 64 : 52;
    std::string data(ehsize, '\0');
    for (std::size_t i = 1; i < all.size(); ++i) {
        // Each section starts at a multiple of 8; after a 52-byte ELF32 header the first section
        // lands at 56.
        data.resize((data.size() + 7) & ~std::size_t{7}, '\0');
        all[i].offset = data.size();
        // A NOBITS section gets an offset but adds no bytes.
        if (all[i].s.type != SHT_NOBITS)
            data += all[i].s.bytes;
    }
    data.resize((data.size() + 7) & ~std::size_t{7}, '\0');
    std::uint64_t shoff = data.size();

    Out h{big};
    // e_ident holds the magic, class 2 for 64-bit or 1 for 32-bit, data 2 for big-endian or 1 for
    // little-endian, version 1, and 9 bytes of padding to reach 16.
    h.raw(std::string("\x7f" "ELF", 4)).u8(wide ? 2 : 1).u8(big ? 2 : 1).u8(1).raw(std::string(9, '\0'));
    unsigned word = wide ? 8 : 4;
    // After e_type and e_machine come e_version 1, e_entry 0, e_phoff 0, e_shoff and e_flags 0.
    h.u16(type).u16(machine).u32(1).u(0, word).u(0, word).u(shoff, word).u32(0);
    if (extended_numbering)
        h.u16(ehsize).u16(0).u16(0).u16(wide ? 64 : 40).u16(0).u16(0xffff);
    else
        h.u16(ehsize).u16(0).u16(0).u16(wide ? 64 : 40).u16(all.size()).u16(all.size() - 1);
    data.replace(0, ehsize, h.bytes);

    Out sh{big};
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Section& s = all[i].s;
        std::uint64_t size = s.type == SHT_NOBITS ? s.size : s.bytes.size();
        std::uint32_t link = s.link;
        if (i == 0) {
            size = extended_numbering ? all.size() : 0;
            link = extended_numbering ? static_cast<std::uint32_t>(all.size() - 1) : 0;
        }
        // Index 0 gets type 0 and offset 0. Every entry has sh_info 0 and sh_addralign 1.
        sh.u32(names[i]).u32(i == 0 ? 0 : s.type).u(s.flags, word).u(s.addr, word).u(i == 0 ? 0 : all[i].offset, word);
        sh.u(size, word).u32(link).u32(0).u(1, word).u(s.entsize, word);
    }
    return data + sh.bytes;
}

std::string LineUnit::build(bool big) const {
    unsigned offset_size = dwarf64 ? 8 : 4;
    Out head{big};
    head.u8(min_inst);
    // The maximum operations per instruction field exists only from version 4 on. Earlier versions
    // go straight to default_is_stmt, written as 1.
    if (version >= 4)
        head.u8(max_ops);  // maximum operations per instruction
    head.u8(1).u8(static_cast<unsigned char>(line_base)).u8(line_range).u8(opcode_base);
    // These are the operand counts of standard opcodes 1 to 12. Any higher opcode that opcode_base
    // allows is declared with one operand.
    static const unsigned char lengths[] = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1};
    for (unsigned i = 1; i < opcode_base; ++i)
        head.u8(i <= 12 ? lengths[i - 1] : 1);
    if (version < 5) {
        for (const std::string& d : dirs)
            head.str(d);
        head.u8(0);
        for (const File& f : files)
            head.str(f.name).uleb(f.dir).uleb(0).uleb(0);
        head.u8(0);
    } else {
        // Version 5 declares one directory entry format, the path as an inline string.
        head.u8(1).uleb(1).uleb(0x08);  // DW_LNCT_path, DW_FORM_string
        head.uleb(dirs.size());
        for (const std::string& d : dirs)
            head.str(d);
        if (paths_only) {
            head.u8(1).uleb(1).uleb(0x08);
            head.uleb(files.size());
            for (const File& f : files)
                head.str(f.name);
        } else {
            // path as a string, directory index as udata, and an MD5 to step over
            head.u8(3).uleb(1).uleb(0x08).uleb(2).uleb(0x0f).uleb(5).uleb(0x1e);
            head.uleb(files.size());
            for (const File& f : files)
                head.str(f.name).uleb(f.dir).raw(std::string(16, '\x5a'));
        }
    }
    Out body{big};
    body.u16(version);
    if (version >= 5)
        body.u8(offset_size).u8(0);
    // header_length counts the bytes from after itself to the end of the file table, so the
    // program begins right after it.
    body.u(head.bytes.size(), offset_size).raw(head.bytes).raw(program);
    Out unit{big};
    // DWARF64 is marked by 0xffffffff followed by a 64-bit length. In both forms the length
    // excludes the length field itself.
    if (dwarf64)
        unit.u32(0xffffffff).u64(body.bytes.size());
    else
        unit.u32(body.bytes.size());
    return unit.bytes + body.bytes;
}

std::string info_abbrev() {
    Out a;
    // code 1: DW_TAG_compile_unit, no children
    a.uleb(1).uleb(0x11).u8(0);
    a.uleb(0x25).uleb(0x08);  // DW_AT_producer, string
    a.uleb(0x13).uleb(0x0b);  // DW_AT_language, data1
    a.uleb(0x11).uleb(0x01);  // DW_AT_low_pc, addr
    a.uleb(0x12).uleb(0x06);  // DW_AT_high_pc, data4
    a.uleb(0x55).uleb(0x0a);  // DW_AT_ranges as a block1, any form will do
    a.uleb(0x1b).uleb(0x08);  // DW_AT_comp_dir, string
    a.uleb(0x10).uleb(0x06);  // DW_AT_stmt_list, data4
    a.uleb(0x3c).uleb(0x19);  // DW_AT_declaration, flag_present
    a.uleb(0).uleb(0);
    // code 2: the same with children
    std::string first = a.bytes.substr(3);
    a.uleb(2).uleb(0x11).u8(1).raw(first);
    // codes 3 and 4: DW_TAG_subprogram, names, low_pc, high_pc as a size or
    // as an address
    for (unsigned code : {3u, 4u}) {
        a.uleb(code).uleb(0x2e).u8(0);
        a.uleb(0x03).uleb(0x08);  // DW_AT_name, string
        a.uleb(0x6e).uleb(0x08);  // DW_AT_linkage_name, string
        a.uleb(0x11).uleb(0x01);  // DW_AT_low_pc, addr
        // Code 3 gives high_pc as a data4 size and code 4 as an address.
        a.uleb(0x12).uleb(code == 3 ? 0x06 : 0x01);
        a.uleb(0).uleb(0);
    }
    // code 5: DW_TAG_subprogram without a name
    a.uleb(5).uleb(0x2e).u8(0);
    a.uleb(0x11).uleb(0x01).uleb(0x12).uleb(0x06).uleb(0).uleb(0);
    // code 6: the abstract DW_TAG_subprogram, names only; code 7: its
    // concrete copy, DW_AT_abstract_origin as a ref4, low_pc, high_pc
    a.uleb(6).uleb(0x2e).u8(0).uleb(0x03).uleb(0x08).uleb(0x6e).uleb(0x08).uleb(0).uleb(0);
    a.uleb(7).uleb(0x2e).u8(0).uleb(0x31).uleb(0x13).uleb(0x11).uleb(0x01).uleb(0x12).uleb(0x06).uleb(0).uleb(0);
    // code 8: DW_TAG_subprogram with children: names, low_pc, high_pc as a
    // size, DW_AT_external as a flag
    a.uleb(8).uleb(0x2e).u8(1).uleb(0x03).uleb(0x08).uleb(0x6e).uleb(0x08).uleb(0x11).uleb(0x01);
    a.uleb(0x12).uleb(0x06).uleb(0x3f).uleb(0x0c).uleb(0).uleb(0);
    // code 9: DW_TAG_variable: names, DW_AT_external, DW_AT_location as an
    // exprloc
    a.uleb(9).uleb(0x34).u8(0).uleb(0x03).uleb(0x08).uleb(0x6e).uleb(0x08).uleb(0x3f).uleb(0x0c);
    a.uleb(0x02).uleb(0x18).uleb(0).uleb(0);
    // code 10: code 2 with DW_AT_name, a string, first
    a.uleb(10).uleb(0x11).u8(1).uleb(0x03).uleb(0x08).raw(first);
    // A zero code ends the table.
    a.uleb(0);
    return a.bytes;
}

namespace {

void variable(Out& body, const Variable& v, unsigned address_size) {
    body.uleb(9).str(v.name).str(v.linkage_name).u8(v.external ? 1 : 0);
    // The exprloc's length is the DW_OP_addr byte plus the address, for example 5 with 4-byte
    // addresses.
    body.uleb(1 + address_size).u8(0x03).u(v.address, address_size);  // DW_OP_addr
}

}  // namespace

std::string info_unit(unsigned version, bool dwarf64, bool big, unsigned address_size, const std::string& compdir,
                      std::uint64_t stmt_list, const std::vector<Function>& functions,
                      const std::vector<Variable>& variables, const std::string& name) {
    unsigned offset_size = dwarf64 ? 8 : 4;
    Out body{big};
    body.u16(version);
    // Version 5 puts unit_type 1 (DW_UT_compile) and the address size before the abbreviation
    // offset; earlier versions put the offset first.
    if (version >= 5)
        body.u8(1).u8(address_size).u(0, offset_size);
    else
        body.u(0, offset_size).u8(address_size);
    // A unit with functions or variables needs code 2, which has children. A named unit uses code
    // 10, which always has children, so it too is closed below.
    const bool children = !functions.empty() || !variables.empty();
    if (!name.empty())
        body.uleb(10).str(name);
    else
        body.uleb(children ? 2 : 1);
    // These are the values of code 1's attributes in their order: producer, language, low_pc, a
    // data4 high_pc, then a ranges block1 of length 2 with two bytes. comp_dir and stmt_list
    // follow. stmt_list is always 4 bytes, as its data4 form requires, and declaration takes no
    // bytes.
    body.str("GNU C").u8(12).u(0x1000, address_size).u32(0x10).u8(2).u16(0xBEEF);
    body.str(compdir).u32(stmt_list);
    for (const Variable& v : variables)
        variable(body, v, address_size);
    for (const Function& f : functions) {
        // An external function, or one with statics, uses code 8, whose children are its statics,
        // ended by a 0.
        if (f.external || !f.statics.empty()) {
            body.uleb(8).str(f.name).str(f.linkage_name).u(f.low, address_size).u32(f.size).u8(f.external ? 1 : 0);
            for (const Variable& v : f.statics)
                variable(body, v, address_size);
            body.u8(0);
            continue;
        }
        if (f.names_by_origin) {
            // A ref4 counts from the unit's start, which lies 4 length bytes, or 12 in DWARF64,
            // before the body. With a 32-bit unit and 40 body bytes so far, the origin is 44.
            std::uint64_t origin = (dwarf64 ? 12 : 4) + body.bytes.size();
            body.uleb(6).str(f.name).str(f.linkage_name);
            body.uleb(7).u32(origin).u(f.low, address_size).u32(f.size);
            continue;
        }
        // A function with neither name uses code 5, which has no name attributes.
        if (f.name.empty() && f.linkage_name.empty()) {
            body.uleb(5).u(f.low, address_size).u32(f.size);
            continue;
        }
        body.uleb(f.high_as_address ? 4 : 3).str(f.name).str(f.linkage_name).u(f.low, address_size);
        if (f.high_as_address)
            body.u(f.low + f.size, address_size);
        else
            body.u32(f.size);
    }
    if (children || !name.empty())
        body.u8(0);
    Out unit{big};
    if (dwarf64)
        unit.u32(0xffffffff).u64(body.bytes.size());
    else
        unit.u32(body.bytes.size());
    return unit.bytes + body.bytes;
}

}  // namespace elfb
