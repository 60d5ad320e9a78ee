// The units of .debug_info and their abbreviation tables, after the DWARF
// standard, versions 2 to 5.
#include "elf/dwarf_units.h"

#include <algorithm>

namespace nmtonoi {

namespace {

constexpr std::uint64_t DW_TAG_subprogram = 0x2e;

constexpr std::uint64_t DW_AT_name = 0x03, DW_AT_stmt_list = 0x10, DW_AT_low_pc = 0x11, DW_AT_high_pc = 0x12,
                        DW_AT_comp_dir = 0x1b, DW_AT_abstract_origin = 0x31, DW_AT_specification = 0x47,
                        DW_AT_linkage_name = 0x6e, DW_AT_str_offsets_base = 0x72,
                        DW_AT_addr_base = 0x73, DW_AT_MIPS_linkage_name = 0x2007, DW_AT_GNU_addr_base = 0x2133;

constexpr unsigned DW_UT_compile = 1, DW_UT_type = 2, DW_UT_partial = 3, DW_UT_skeleton = 4,
                   DW_UT_split_compile = 5, DW_UT_split_type = 6;

bool valid_address_size(unsigned n) {
    return n >= 1 && n <= 8;
}

// A number of 32 bits, or one no table of this reader's names.
std::uint32_t narrow(std::uint64_t v) {
    return v <= 0xffffffffu ? static_cast<std::uint32_t>(v) : 0xffffffffu;
}

// Parses the table at offset up to the code 0 that ends it.
bool parse_table(Cursor& a, AbbrevTable& t) {
    for (;;) {
        std::uint64_t code = a.uleb();
        if (a.failed())
            return false;
        if (code == 0)
            break;
        std::uint64_t tag = a.uleb();
        bool children = a.u8() != 0;
        Abbrev ab{code, narrow(tag), static_cast<std::uint32_t>(t.attributes.size()), 0, children};
        for (;;) {
            std::uint64_t name = a.uleb();
            std::uint64_t form = a.uleb();
            std::int64_t implicit = form == DW_FORM_implicit_const ? a.sleb() : 0;
            if (a.failed())
                return false;
            if (name == 0 && form == 0)
                break;
            t.attributes.push_back({narrow(name), narrow(form), implicit});
            ++ab.count;
        }
        t.abbrevs.push_back(ab);
    }
    // Codes are mostly 1, 2, 3 ... in order; sorted, any code is found by
    // a binary search.
    std::stable_sort(t.abbrevs.begin(), t.abbrevs.end(),
                     [](const Abbrev& x, const Abbrev& y) { return x.code < y.code; });
    return true;
}

// The address of an address value: in place, or by its index in the
// unit's part of .debug_addr.
bool address_of(const FormValue& v, const DwarfSections& s, const CompileUnit& u, Fault& fault,
                std::uint64_t& address) {
    if (v.kind == FormValue::Address) {
        address = v.number;
        return true;
    }
    const unsigned size = u.format.address_size;
    if (!u.has_addr_base || u.addr_base > s.addr.size || v.number >= (s.addr.size - u.addr_base) / size) {
        fault.set(".debug_addr: an address index past the table");
        return false;
    }
    Cursor c{s.addr, static_cast<std::size_t>(u.addr_base + v.number * size), u.format.big};
    address = c.uint(size);
    return true;
}

}  // namespace

bool UnitAt(Bytes section, const char* where, std::size_t offset, bool big, Fault& fault, UnitFormat& f,
            Cursor& unit, std::size_t& next) {
    Cursor c{section, offset, big, false, &fault, where, "the unit's length is cut short"};
    std::uint64_t length = c.u32();
    f.big = big;
    f.offset_size = 4;
    if (length == 0xffffffffu) {
        length = c.u64();
        f.offset_size = 8;
    } else if (length >= 0xfffffff0u) {
        c.fail("a reserved unit length");
        return false;
    }
    if (c.failed())
        return false;
    if (length > c.left()) {
        c.pos = offset;
        c.fail("the unit is longer than its section");
        return false;
    }
    next = c.pos + static_cast<std::size_t>(length);
    unit = c.window(length, "the unit ends early");
    return !unit.failed();
}

const Abbrev* AbbrevTable::find(std::uint64_t code) const {
    if (code - 1 < abbrevs.size() && abbrevs[code - 1].code == code)
        return &abbrevs[code - 1];
    auto it = std::lower_bound(abbrevs.begin(), abbrevs.end(), code,
                               [](const Abbrev& a, std::uint64_t c) { return a.code < c; });
    return it != abbrevs.end() && it->code == code ? &*it : nullptr;
}

const AbbrevTable* AbbrevTables::at(std::uint64_t offset) {
    auto found = tables_.find(offset);
    if (found != tables_.end())
        return found->second.get();
    Cursor a{section_, static_cast<std::size_t>(offset), big_, false, &fault_, ".debug_abbrev",
             "the abbreviation table ends early"};
    if (offset >= section_.size) {
        a.pos = 0;
        a.fail("a unit's abbreviation table is past the section");
        return nullptr;
    }
    auto t = std::make_unique<AbbrevTable>();
    if (!parse_table(a, *t))
        return nullptr;
    parsed_ += a.pos - offset;
    if (parsed_ > 2 * std::uint64_t{section_.size} + 4096) {
        fault_.set(".debug_abbrev: the units' abbreviation tables overlap");
        return nullptr;
    }
    return tables_.emplace(offset, std::move(t)).first->second.get();
}

namespace {

// Reads the unit header and the first DIE of the unit; adds what it says
// about a line program to units.
bool read_unit(Cursor& u, std::size_t end, const DwarfSections& s, UnitFormat f, AbbrevTables& abbrevs, Fault& fault,
               std::vector<CompileUnit>& units) {
    u.context = "the unit ends inside its header";
    const std::size_t start = u.pos - (f.offset_size == 8 ? 12 : 4);
    f.version = u.u16();
    if (u.failed())
        return false;
    if (f.version < 2 || f.version > 5) {
        u.pos -= 2;
        u.fail("unit version " + std::to_string(f.version) + " is not supported");
        return false;
    }
    std::uint64_t abbrev_offset;
    if (f.version == 5) {
        unsigned type = u.u8();
        f.address_size = u.u8();
        abbrev_offset = u.uint(f.offset_size);
        if (type == DW_UT_skeleton || type == DW_UT_split_compile)
            u.skip(8);  // dwo_id
        else if (type == DW_UT_type || type == DW_UT_split_type)
            u.skip(8 + f.offset_size);  // signature and type offset
        else if (type != DW_UT_compile && type != DW_UT_partial)
            u.fail("an unknown unit type");
    } else {
        abbrev_offset = u.uint(f.offset_size);
        f.address_size = u.u8();
    }
    if (u.failed())
        return false;
    if (!valid_address_size(f.address_size)) {
        u.fail("an address size of " + std::to_string(f.address_size) + " bytes");
        return false;
    }
    std::size_t dies = u.pos;
    u.context = "the unit ends inside a DIE";
    std::uint64_t code = u.uleb();
    if (u.failed())
        return false;
    if (code == 0)
        return true;  // a unit without DIEs
    const AbbrevTable* table = abbrevs.at(abbrev_offset);
    if (!table)
        return false;
    const Abbrev* ab = table->find(code);
    if (!ab) {
        u.fail("a DIE of an abbreviation its table does not have");
        return false;
    }

    bool has_stmt = false, has_dir = false;
    CompileUnit unit{};
    FormValue dir;
    for (std::uint32_t i = 0; i < ab->count; ++i) {
        const AbbrevAttribute& at = table->attributes[ab->first + i];
        FormValue v = ReadForm(u, at.form, at.implicit, f);
        if (u.failed())
            return false;
        if (at.name == DW_AT_stmt_list && v.kind == FormValue::Number) {
            has_stmt = true;
            unit.stmt_list = v.number;
        } else if (at.name == DW_AT_comp_dir && v.kind != FormValue::None) {
            // One in a supplementary file (after dwz) is not ours to read:
            // the unit is taken as without one.
            has_dir = true;
            dir = v;
        } else if (at.name == DW_AT_str_offsets_base && v.kind == FormValue::Number) {
            unit.str_offsets = {true, v.number};
        } else if ((at.name == DW_AT_addr_base || at.name == DW_AT_GNU_addr_base) && v.kind == FormValue::Number) {
            unit.has_addr_base = true;
            unit.addr_base = v.number;
        }
    }
    if (!has_stmt)
        return true;
    // The base may come after the directory in the DIE, so the text is
    // looked up once the whole DIE is read.
    if (has_dir && !TextOf(dir, s, f, unit.str_offsets, fault, unit.compdir))
        return false;
    unit.format = f;
    unit.abbrevs = table;
    unit.start = start;
    unit.dies = dies;
    unit.end = end;
    units.push_back(unit);
    return true;
}

}  // namespace

bool ReadCompileUnits(const DwarfSections& s, bool big, AbbrevTables& abbrevs, Fault& fault,
                      std::vector<CompileUnit>& units) {
    for (std::size_t offset = 0; offset < s.info.size;) {
        UnitFormat f;
        Cursor u;
        if (!UnitAt(s.info, ".debug_info", offset, big, fault, f, u, offset) ||
            !read_unit(u, offset, s, f, abbrevs, fault, units))
            return false;
    }
    std::stable_sort(units.begin(), units.end(),
                     [](const CompileUnit& a, const CompileUnit& b) { return a.stmt_list < b.stmt_list; });
    return true;
}

const CompileUnit* UnitOfProgram(const std::vector<CompileUnit>& units, std::uint64_t offset) {
    auto it = std::lower_bound(units.begin(), units.end(), offset,
                               [](const CompileUnit& d, std::uint64_t o) { return d.stmt_list < o; });
    return it != units.end() && it->stmt_list == offset ? &*it : nullptr;
}

namespace {

// What one DIE says that the search for functions at 0 needs.
struct DieFacts {
    std::uint64_t tag = 0;
    FormValue low, high, name, linkage;
    bool has_origin = false;
    std::uint64_t origin = 0;  // the DIE it takes its names from, in .debug_info
};

// Reads the DIE at the cursor. False with the fault when it cannot be
// read; `tag` 0 for a null entry.
bool read_die(Cursor& u, const CompileUnit& unit, DieFacts& die) {
    die = DieFacts{};
    std::uint64_t code = u.uleb();
    if (u.failed())
        return false;
    if (code == 0)
        return true;
    const Abbrev* ab = unit.abbrevs->find(code);
    if (!ab) {
        u.fail("a DIE of an abbreviation its table does not have");
        return false;
    }
    die.tag = ab->tag;
    for (std::uint32_t i = 0; i < ab->count; ++i) {
        const AbbrevAttribute& at = unit.abbrevs->attributes[ab->first + i];
        FormValue v = ReadForm(u, at.form, at.implicit, unit.format);
        if (u.failed())
            return false;
        if (ab->tag != DW_TAG_subprogram)
            continue;
        if (at.name == DW_AT_low_pc)
            die.low = v;
        else if (at.name == DW_AT_high_pc)
            die.high = v;
        else if (at.name == DW_AT_name)
            die.name = v;
        else if (at.name == DW_AT_linkage_name || at.name == DW_AT_MIPS_linkage_name)
            die.linkage = v;
        else if ((at.name == DW_AT_abstract_origin || at.name == DW_AT_specification) && v.kind == FormValue::Number &&
                 at.form >= DW_FORM_ref_addr && at.form <= DW_FORM_ref_udata) {
            // Offsets from the unit's start, or from the section's for
            // DW_FORM_ref_addr.
            die.has_origin = true;
            die.origin = at.form == DW_FORM_ref_addr ? v.number : unit.start + v.number;
        }
    }
    return true;
}

// The function's names; a name that cannot be read names no symbol, and
// the function counts as one without a symbol. A concrete copy of an
// inlined function, or a definition of a declared one, takes its names
// from the DIE it points to, and that one perhaps from another.
void names_of(const DwarfSections& s, const CompileUnit& unit, const DieFacts& die, FunctionAtZero& fn) {
    Fault ignored;
    if (die.name.kind != FormValue::None)
        TextOf(die.name, s, unit.format, unit.str_offsets, ignored, fn.name);
    if (die.linkage.kind != FormValue::None)
        TextOf(die.linkage, s, unit.format, unit.str_offsets, ignored, fn.linkage_name);
    DieFacts at = die;
    for (int hop = 0; hop < 2 && fn.name.empty() && fn.linkage_name.empty() && at.has_origin; ++hop) {
        if (at.origin < unit.dies || at.origin >= unit.end)
            return;  // in another unit: not followed
        Cursor c{Bytes{s.info.data, unit.end}, static_cast<std::size_t>(at.origin), unit.format.big, false, &ignored};
        if (!read_die(c, unit, at) || at.tag != DW_TAG_subprogram)
            return;
        if (at.name.kind != FormValue::None)
            TextOf(at.name, s, unit.format, unit.str_offsets, ignored, fn.name);
        if (at.linkage.kind != FormValue::None)
            TextOf(at.linkage, s, unit.format, unit.str_offsets, ignored, fn.linkage_name);
    }
}

}  // namespace

bool FunctionsAtZero(const DwarfSections& s, const CompileUnit& unit, Fault& fault,
                     std::vector<FunctionAtZero>& functions) {
    Cursor u{Bytes{s.info.data, unit.end}, unit.dies, unit.format.big, false, &fault, ".debug_info",
             "the unit ends inside a DIE"};
    // Null entries end lists of children; past the last the unit may hold
    // padding.
    while (u.left() > 0) {
        DieFacts die;
        if (!read_die(u, unit, die))
            return false;
        if (die.tag != DW_TAG_subprogram ||
            (die.low.kind != FormValue::Address && die.low.kind != FormValue::AddressIndex))
            continue;
        std::uint64_t address;
        if (!address_of(die.low, s, unit, fault, address))
            return false;
        if (address != 0)
            continue;
        FunctionAtZero fn;
        if (die.high.kind == FormValue::Number) {
            fn.has_end = true;
            fn.end = die.high.number;  // a size, from the start at 0
        } else if (die.high.kind == FormValue::Address || die.high.kind == FormValue::AddressIndex) {
            fn.has_end = address_of(die.high, s, unit, fault, fn.end);
            if (!fn.has_end)
                return false;
        }
        names_of(s, unit, die, fn);
        functions.push_back(fn);
    }
    return true;
}

}  // namespace nmtonoi
