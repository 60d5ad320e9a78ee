// Abbreviation tables and the plans that read DIEs by them, after the
// DWARF standard, versions 2 to 5.
#include "elf/abbrev.h"

#include <algorithm>

namespace nmtonoi {

namespace {

enum Tag : std::uint32_t {
    DW_TAG_formal_parameter = 0x05,
    DW_TAG_member = 0x0d,
    DW_TAG_compile_unit = 0x11,
    DW_TAG_subprogram = 0x2e,
    DW_TAG_variable = 0x34,
    DW_TAG_partial_unit = 0x3c,
};

enum Attribute : std::uint64_t {
    DW_AT_location = 0x02,
    DW_AT_name = 0x03,
    DW_AT_stmt_list = 0x10,
    DW_AT_low_pc = 0x11,
    DW_AT_high_pc = 0x12,
    DW_AT_comp_dir = 0x1b,
    DW_AT_abstract_origin = 0x31,
    DW_AT_declaration = 0x3c,
    DW_AT_external = 0x3f,
    DW_AT_specification = 0x47,
    DW_AT_ranges = 0x55,
    DW_AT_linkage_name = 0x6e,
    DW_AT_str_offsets_base = 0x72,
    DW_AT_addr_base = 0x73,
    DW_AT_rnglists_base = 0x74,
    DW_AT_MIPS_linkage_name = 0x2007,
    DW_AT_GNU_addr_base = 0x2133,
};

// The slot an attribute of a DIE of the tag is kept in, or NoSlot.
Slot slot_of(std::uint32_t tag, std::uint64_t name) {
    switch (tag) {
    case DW_TAG_compile_unit:
    case DW_TAG_partial_unit:
        switch (name) {
        case DW_AT_name: return SlotName;
        case DW_AT_stmt_list: return SlotStmtList;
        case DW_AT_comp_dir: return SlotCompDir;
        case DW_AT_low_pc: return SlotLowPc;  // the base of its range lists
        case DW_AT_rnglists_base: return SlotRnglistsBase;
        case DW_AT_str_offsets_base: return SlotStrOffsetsBase;
        case DW_AT_addr_base:
        case DW_AT_GNU_addr_base: return SlotAddrBase;
        default: return NoSlot;
        }
    case DW_TAG_subprogram:
    case DW_TAG_variable:
    case DW_TAG_formal_parameter:
    case DW_TAG_member:
        switch (name) {
        case DW_AT_name: return SlotName;
        case DW_AT_linkage_name:
        case DW_AT_MIPS_linkage_name: return SlotLinkage;
        case DW_AT_external: return SlotExternal;
        case DW_AT_declaration: return SlotDeclaration;
        case DW_AT_abstract_origin: return tag == DW_TAG_member ? NoSlot : SlotOrigin;
        case DW_AT_specification: return tag == DW_TAG_member ? NoSlot : SlotSpecification;
        case DW_AT_low_pc: return tag == DW_TAG_subprogram ? SlotLowPc : NoSlot;
        case DW_AT_high_pc: return tag == DW_TAG_subprogram ? SlotHighPc : NoSlot;
        case DW_AT_ranges: return tag == DW_TAG_subprogram ? SlotRanges : NoSlot;
        case DW_AT_location: return tag == DW_TAG_variable || tag == DW_TAG_formal_parameter ? SlotLocation : NoSlot;
        default: return NoSlot;
        }
    default:
        return NoSlot;
    }
}

// A number of 32 bits, or one no table of this reader's names.
std::uint32_t narrow(std::uint64_t v) {
    return v <= 0xffffffffu ? static_cast<std::uint32_t>(v) : 0xffffffffu;
}

// Adds an attribute to the abbreviation's plan. A slot is kept once: a
// second attribute of that slot is stepped over like any other.
void plan(AbbrevTable& t, Abbrev& ab, std::uint16_t& kept, std::uint64_t name, std::uint64_t form,
          std::int64_t implicit) {
    Slot slot = slot_of(ab.tag, name);
    if (slot != NoSlot && !(kept & (1u << slot))) {
        kept = static_cast<std::uint16_t>(kept | (1u << slot));
        t.steps.push_back({narrow(form), slot, 0, 0, 0, 0, implicit});
        ++ab.count;
        return;
    }
    std::uint64_t bytes;
    unsigned addresses, offsets, ref_addrs;
    if (!VariableSize(form) && FixedSize(form, bytes, addresses, offsets, ref_addrs)) {
        if (bytes + addresses + offsets + ref_addrs == 0)
            return;  // no bytes, and nobody keeps it: no step at all
        // Runs of such values are one step.
        bool run = ab.count > 0 && t.steps.back().form == 0;
        if (!run) {
            t.steps.push_back({0, NoSlot, 0, 0, 0, 0, 0});
            ++ab.count;
        }
        PlanStep& s = t.steps.back();
        s.fixed += bytes;
        s.addresses += addresses;
        s.offsets += offsets;
        s.ref_addrs += ref_addrs;
        return;
    }
    // Of variable size, or unknown: read when a DIE is, which refuses an
    // unknown form only where one is used.
    t.steps.push_back({narrow(form), NoSlot, 0, 0, 0, 0, implicit});
    ++ab.count;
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
        Abbrev ab{code, narrow(tag), static_cast<std::uint32_t>(t.steps.size()), 0, children};
        std::uint16_t kept = 0;
        for (;;) {
            std::uint64_t name = a.uleb();
            std::uint64_t form = a.uleb();
            std::int64_t implicit = form == DW_FORM_implicit_const ? a.sleb() : 0;
            if (a.failed())
                return false;
            if (name == 0 && form == 0)
                break;
            plan(t, ab, kept, name, form, implicit);
        }
        t.abbrevs.push_back(ab);
    }
    // Codes are mostly 1, 2, 3 ... in order; sorted, any code is found by
    // a binary search.
    std::stable_sort(t.abbrevs.begin(), t.abbrevs.end(),
                     [](const Abbrev& x, const Abbrev& y) { return x.code < y.code; });
    return true;
}

}  // namespace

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

bool ReadDie(Cursor& c, const AbbrevTable& table, const UnitFormat& f, DieValues& die, std::uint64_t& steps) {
    die.tag = 0;
    die.children = false;
    die.present = 0;
    // Most codes take a byte.
    std::uint64_t code;
    if (c.pos < c.bytes.size && c.bytes.data[c.pos] < 0x80 && !c.failed()) {
        code = c.bytes.data[c.pos++];
    } else {
        code = c.uleb();
        if (c.failed())
            return false;
    }
    if (code == 0)
        return true;
    const Abbrev* ab = table.find(code);
    if (!ab) {
        c.fail("a DIE of an abbreviation its table does not have");
        return false;
    }
    die.tag = ab->tag;
    die.children = ab->children;
    const std::uint64_t ref_addr = f.version <= 2 ? f.address_size : f.offset_size;
    const PlanStep* s = table.steps.data() + ab->first;
    for (const PlanStep* end = s + ab->count; s < end; ++s) {
        ++steps;
        if (s->form == 0) {
            // The counts come from the section's bytes and are at most 8
            // times its size each: the sum does not wrap.
            c.skip(s->fixed + s->addresses * f.address_size + s->offsets * f.offset_size + s->ref_addrs * ref_addr);
        } else if (s->slot == NoSlot) {
            ReadForm(c, s->form, s->implicit, f);
        } else {
            die.value[s->slot] = ReadForm(c, s->form, s->implicit, f);
            die.present = static_cast<std::uint16_t>(die.present | (1u << s->slot));
        }
        if (c.failed())
            return false;
    }
    return true;
}

}  // namespace nmtonoi
