// The units of .debug_info and the walk over their DIEs, after the DWARF
// standard, versions 2 to 5.
#include "elf/dwarf_units.h"

#include <algorithm>
#include <string>

#include "elf/ranges.h"

namespace nmtonoi {

namespace {

enum Tag : std::uint32_t {
    DW_TAG_formal_parameter = 0x05,
    DW_TAG_member = 0x0d,
    DW_TAG_subprogram = 0x2e,
    DW_TAG_variable = 0x34,
};

constexpr unsigned DW_UT_compile = 1, DW_UT_type = 2, DW_UT_partial = 3, DW_UT_skeleton = 4,
                   DW_UT_split_compile = 5, DW_UT_split_type = 6;

constexpr unsigned char DW_OP_addr = 0x03, DW_OP_addrx = 0xa1, DW_OP_GNU_addr_index = 0xfb;

bool valid_address_size(unsigned n) {
    return n >= 1 && n <= 8;
}

// The address of an address value: in place, or by its index in the
// unit's part of .debug_addr. False where it has none.
bool address_of(const FormValue& v, const DwarfSections& s, const CompileUnit& u, std::uint64_t& address) {
    if (v.kind == FormValue::Address) {
        address = v.number;
        return true;
    }
    return v.kind == FormValue::AddressIndex && AddressAt(s, u, v.number, address);
}

// Reads the unit header and the first DIE of the unit into `unit`.
bool read_unit(Cursor& u, std::size_t end, const DwarfSections& s, UnitFormat f, AbbrevTables& abbrevs, Fault& fault,
               CompileUnit& unit) {
    u.context = "the unit ends inside its header";
    unit.start = u.pos - (f.offset_size == 8 ? 12 : 4);
    unit.end = end;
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
    unit.format = f;
    u.context = "the unit ends inside a DIE";
    std::size_t first = u.pos;
    std::uint64_t code = u.uleb();
    if (u.failed())
        return false;
    if (code == 0) {
        unit.rest = end;  // a unit without DIEs
        return true;
    }
    const AbbrevTable* table = abbrevs.at(abbrev_offset);
    if (!table)
        return false;
    u.pos = first;
    DieValues die;
    std::uint64_t steps = 0;
    if (!ReadDie(u, *table, f, die, steps))
        return false;
    unit.abbrevs = table;
    // Children, if any, follow; else the rest of the unit is padding.
    unit.rest = die.children ? u.pos : end;
    if (die.has(SlotStmtList) && die.value[SlotStmtList].kind == FormValue::Number) {
        unit.has_stmt = true;
        unit.stmt_list = die.value[SlotStmtList].number;
    }
    if (die.has(SlotStrOffsetsBase) && die.value[SlotStrOffsetsBase].kind == FormValue::Number)
        unit.str_offsets = {true, die.value[SlotStrOffsetsBase].number};
    if (die.has(SlotAddrBase) && die.value[SlotAddrBase].kind == FormValue::Number) {
        unit.has_addr_base = true;
        unit.addr_base = die.value[SlotAddrBase].number;
    }
    if (die.has(SlotRnglistsBase) && die.value[SlotRnglistsBase].kind == FormValue::Number) {
        unit.has_rnglists_base = true;
        unit.rnglists_base = die.value[SlotRnglistsBase].number;
    }
    // Its low address may be given by an index, and the table's base after
    // it.
    if (die.has(SlotLowPc) && !address_of(die.value[SlotLowPc], s, unit, unit.base))
        unit.base = 0;
    // One in a supplementary file (after dwz) is not ours to read: the
    // unit is taken as without one. The base may come after the directory
    // in the DIE, so the text is looked up once the whole DIE is read.
    if (die.has(SlotCompDir) && die.value[SlotCompDir].kind != FormValue::None &&
        !TextOf(die.value[SlotCompDir], s, f, unit.str_offsets, fault, unit.compdir))
        return false;
    if (die.has(SlotName) && die.value[SlotName].kind != FormValue::None) {
        Fault ignored;  // a unit without a name of its own still has lines
        TextOf(die.value[SlotName], s, f, unit.str_offsets, ignored, unit.name);
    }
    return true;
}

// The one address of a location that is nothing but DW_OP_addr or
// DW_OP_addrx: a variable of static storage.
bool static_location(const FormValue& v, const DwarfSections& s, const CompileUnit& u, std::uint64_t& address) {
    if (v.kind != FormValue::Block || v.text.empty())
        return false;
    Bytes bytes{reinterpret_cast<const unsigned char*>(v.text.data()), v.text.size()};
    Cursor c{bytes, 1, u.format.big};
    const unsigned char op = bytes.data[0];
    FormValue where;
    if (op == DW_OP_addr)
        where = {FormValue::Address, 0, c.uint(u.format.address_size), {}};
    else if (op == DW_OP_addrx || op == DW_OP_GNU_addr_index)
        where = {FormValue::AddressIndex, 0, c.uleb(), {}};
    else
        return false;
    return !c.failed() && c.left() == 0 && address_of(where, s, u, address);
}

std::string_view text_of(const DieValues& die, Slot slot, const DwarfSections& s, const CompileUnit& u) {
    std::string_view text;
    if (die.has(slot)) {
        Fault ignored;  // a name that cannot be read names nothing
        TextOf(die.value[slot], s, u.format, u.str_offsets, ignored, text);
    }
    return text;
}

// The DIE a reference leads to, as an offset in .debug_info; 0 for none.
std::uint64_t reference(const DieValues& die, Slot slot, const CompileUnit& u) {
    if (!die.has(slot) || die.value[slot].kind != FormValue::Number || !IsUnitReference(die.value[slot].form))
        return 0;
    std::uint64_t v = die.value[slot].number;
    return die.value[slot].form == DW_FORM_ref_addr ? v : u.start + v;
}

bool flag(const DieValues& die, Slot slot) {
    return die.has(slot) && die.value[slot].kind == FormValue::Number && die.value[slot].number != 0;
}

// The entity a DIE gives, if any; `around` is the nearest function around
// it, NoIndex for none.
bool entity_of(const DieValues& die, std::uint32_t around, bool in_abstract, const DwarfSections& s,
               const CompileUnit& u, std::uint32_t unit, std::uint64_t offset, RangeLists& lists,
               std::vector<CodeRange>& pieces, DwarfEntity& e) {
    if (die.tag != DW_TAG_subprogram && die.tag != DW_TAG_variable && die.tag != DW_TAG_formal_parameter &&
        die.tag != DW_TAG_member)
        return false;
    e = DwarfEntity{};
    bool declaration = flag(die, SlotDeclaration);
    switch (die.tag) {
    case DW_TAG_subprogram:
        e.kind = DwarfEntity::Function;
        if (die.has(SlotLowPc) && address_of(die.value[SlotLowPc], s, u, e.address)) {
            e.has_address = true;
            std::uint64_t high;
            const FormValue& h = die.value[SlotHighPc];
            if (die.has(SlotHighPc) && h.kind == FormValue::Number && h.number > 0) {
                e.has_end = e.address + h.number > e.address;
                e.last = e.address + h.number - 1;
            } else if (die.has(SlotHighPc) && address_of(h, s, u, high) && high > e.address) {
                e.has_end = true;
                e.last = high - 1;
            }
        } else if (die.has(SlotRanges) && lists.Read(die.value[SlotRanges], u, pieces)) {
            // Code in pieces: the first is taken for the whole until the
            // names show which piece the function starts at.
            e.has_address = e.has_end = true;
            e.address = pieces.front().begin;
            e.last = pieces.front().end - 1;
            if (pieces.size() > 1)
                e.parts = static_cast<std::uint32_t>(std::min<std::size_t>(pieces.size(), NoIndex));
        }
        break;
    case DW_TAG_variable:
    case DW_TAG_formal_parameter:
        e.kind = DwarfEntity::Variable;
        e.has_address = die.has(SlotLocation) && static_location(die.value[SlotLocation], s, u, e.address);
        if (!e.has_address) {
            // Only a declaration, or a variable of a function's abstract
            // DIE, can give another its names and its place.
            if ((!declaration && !in_abstract) || die.tag != DW_TAG_variable)
                return false;
            e.kind = DwarfEntity::Declaration;
        }
        break;
    case DW_TAG_member:
        if (!declaration)
            return false;
        e.kind = DwarfEntity::Declaration;  // a class's static member
        break;
    default:
        return false;
    }
    e.offset = offset;
    e.unit = unit;
    e.name = text_of(die, SlotName, s, u);
    e.linkage = text_of(die, SlotLinkage, s, u);
    e.has_external = die.has(SlotExternal);
    e.external = flag(die, SlotExternal);
    e.ref = reference(die, SlotOrigin, u);
    if (e.ref == 0)
        e.ref = reference(die, SlotSpecification, u);
    e.in_function = around != NoIndex;
    e.function = around;
    // A DIE that names nothing and places nothing gives nothing: kept, a
    // file of one-byte DIEs would take many times its size.
    return e.has_address || !e.name.empty() || !e.linkage.empty() || e.ref != 0;
}

bool walk_unit(const DwarfSections& s, const CompileUnit& u, std::uint32_t unit, RangeLists& lists, Fault& fault,
               DwarfEntities& out) {
    Cursor c{Bytes{s.info.data, u.end}, u.rest, u.format.big, false, &fault, ".debug_info",
             "the unit ends inside a DIE"};
    // For each DIE whose children are being read, the unit's first among
    // them: the nearest function around those children.
    std::vector<std::uint32_t> levels;
    if (u.rest < u.end)
        levels.push_back(NoIndex);
    DieValues die;
    DwarfEntity e;
    std::vector<CodeRange> pieces;
    // Null entries end lists of children; past the last the unit may hold
    // padding.
    while (c.left() > 0) {
        std::size_t offset = c.pos;
        if (!ReadDie(c, *u.abbrevs, u.format, die, out.steps))
            return false;
        if (die.tag == 0) {
            if (!levels.empty())
                levels.pop_back();
            continue;
        }
        const std::uint32_t around = levels.empty() ? NoIndex : levels.back();
        std::uint32_t self = NoIndex;
        const bool in_abstract = around != NoIndex && !out.entities[around].has_address;
        if (entity_of(die, around, in_abstract, s, u, unit, offset, lists, pieces, e)) {
            if (out.entities.size() >= NoIndex - 1) {
                c.fail("more functions and variables than this reader holds");
                return false;
            }
            // A function in pieces: they are in `pieces`.
            if (e.parts > 0) {
                if (out.parts.size() >= NoIndex - pieces.size()) {
                    c.fail("more functions and variables than this reader holds");
                    return false;
                }
                e.first_part = static_cast<std::uint32_t>(out.parts.size());
                out.parts.insert(out.parts.end(), pieces.begin(), pieces.end());
            }
            self = static_cast<std::uint32_t>(out.entities.size());
            out.entities.push_back(e);
        }
        if (die.children)
            levels.push_back(die.tag == DW_TAG_subprogram ? self : around);
    }
    return true;
}

// The entity whose DIE is at offset, or null.
const DwarfEntity* at_offset(const std::vector<DwarfEntity>& all, std::uint64_t offset) {
    auto it = std::lower_bound(all.begin(), all.end(), offset,
                               [](const DwarfEntity& e, std::uint64_t o) { return e.offset < o; });
    return it != all.end() && it->offset == offset ? &*it : nullptr;
}

// A concrete copy of an inlined function, a definition of a declared one
// or of a class's static member takes what it lacks from the DIE it
// points to, and that one perhaps from another.
void inherit(std::vector<DwarfEntity>& all) {
    for (DwarfEntity& e : all) {
        const DwarfEntity* from = &e;
        for (int hop = 0; hop < 4 && from->ref != 0; ++hop) {
            from = at_offset(all, from->ref);
            if (!from)
                break;
            if (e.name.empty())
                e.name = from->name;
            if (e.linkage.empty())
                e.linkage = from->linkage;
            if (!e.has_external && from->has_external) {
                e.has_external = true;
                e.external = from->external;
            }
        }
    }
}

// The DIE at the end of an entity's chain of references.
std::uint64_t root_of(const std::vector<DwarfEntity>& all, const DwarfEntity& e) {
    std::uint64_t root = e.offset;
    const DwarfEntity* at = &e;
    for (int hop = 0; hop < 4 && at->ref != 0; ++hop) {
        at = at_offset(all, at->ref);
        if (!at)
            break;
        root = at->offset;
    }
    return root;
}

// A static belongs to the function its first DIE lies in: a concrete copy
// of it in an inlined function's body is still that function's. A
// function's static whose function is inlined belongs to the function's
// out-of-line copy, where it has one; where it has none, to no function.
void place_statics(std::vector<DwarfEntity>& all) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> copies;  // root, copy with code
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].kind == DwarfEntity::Function && all[i].has_address)
            copies.emplace_back(root_of(all, all[i]), static_cast<std::uint32_t>(i));
    std::stable_sort(copies.begin(), copies.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (DwarfEntity& e : all) {
        if (e.kind != DwarfEntity::Variable)
            continue;
        if (e.ref != 0) {
            const DwarfEntity* origin = at_offset(all, root_of(all, e));
            if (origin && origin != &e && origin->kind != DwarfEntity::Function) {
                e.function = origin->function;
                e.in_function = origin->in_function;
            }
        }
        if (e.function == NoIndex || all[e.function].has_address)
            continue;
        std::uint64_t root = root_of(all, all[e.function]);
        auto it = std::lower_bound(copies.begin(), copies.end(), root,
                                   [](const auto& c, std::uint64_t r) { return c.first < r; });
        e.function = it != copies.end() && it->first == root ? it->second : NoIndex;
    }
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

bool ReadCompileUnits(const DwarfSections& s, bool big, AbbrevTables& abbrevs, Fault& fault,
                      std::vector<CompileUnit>& units) {
    for (std::size_t offset = 0; offset < s.info.size;) {
        UnitFormat f;
        Cursor u;
        CompileUnit unit;
        if (!UnitAt(s.info, ".debug_info", offset, big, fault, f, u, offset) ||
            !read_unit(u, offset, s, f, abbrevs, fault, unit))
            return false;
        units.push_back(unit);
    }
    return true;
}

std::vector<std::uint32_t> UnitsByProgram(const std::vector<CompileUnit>& units) {
    std::vector<std::uint32_t> order;
    for (std::size_t i = 0; i < units.size(); ++i)
        if (units[i].has_stmt)
            order.push_back(static_cast<std::uint32_t>(i));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return units[a].stmt_list < units[b].stmt_list; });
    return order;
}

std::uint32_t UnitOfProgram(const std::vector<CompileUnit>& units, const std::vector<std::uint32_t>& by_program,
                            std::uint64_t offset) {
    auto it = std::lower_bound(by_program.begin(), by_program.end(), offset,
                               [&](std::uint32_t u, std::uint64_t o) { return units[u].stmt_list < o; });
    return it != by_program.end() && units[*it].stmt_list == offset ? *it : NoIndex;
}

bool AddressAt(const DwarfSections& s, const CompileUnit& u, std::uint64_t index, std::uint64_t& address) {
    const unsigned size = u.format.address_size;
    if (!u.has_addr_base || u.addr_base > s.addr.size || index >= (s.addr.size - u.addr_base) / size)
        return false;
    Cursor c{s.addr, static_cast<std::size_t>(u.addr_base + index * size), u.format.big};
    address = c.uint(size);
    return !c.failed();
}

bool WalkUnits(const DwarfSections& s, const std::vector<CompileUnit>& units, Fault& fault, DwarfEntities& out) {
    RangeLists lists(s);
    for (std::size_t i = 0; i < units.size(); ++i)
        if (units[i].abbrevs && !walk_unit(s, units[i], static_cast<std::uint32_t>(i), lists, fault, out))
            return false;
    inherit(out.entities);
    place_statics(out.entities);
    return true;
}

}  // namespace nmtonoi
