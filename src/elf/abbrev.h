// The abbreviation tables of .debug_abbrev, each parsed once into a plan
// for each abbreviation: the steps that read one of its DIEs, the
// attributes this reader keeps picked out, the others stepped over a run
// at a time. An attribute of no bytes that nobody keeps takes no step, so
// a DIE costs steps in proportion to its bytes, whatever its
// abbreviation lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "elf/cursor.h"
#include "elf/dwarf_forms.h"

namespace nmtonoi {

// What the reader keeps of a DIE, by its slot.
enum Slot : std::uint8_t {
    SlotName,
    SlotLinkage,
    SlotLowPc,
    SlotHighPc,
    SlotExternal,
    SlotOrigin,         // DW_AT_abstract_origin
    SlotSpecification,  // DW_AT_specification
    SlotDeclaration,
    SlotLocation,
    SlotStmtList,
    SlotCompDir,
    SlotStrOffsetsBase,
    SlotAddrBase,
    SlotRanges,        // DW_AT_ranges
    SlotRnglistsBase,  // DW_AT_rnglists_base
    SlotCount,
    NoSlot = 0xff,
};

// One step of a plan: a value of a form, kept in a slot or stepped over,
// or (form 0) a run of values of fixed sizes stepped over at once, whose
// bytes are `fixed` and so many addresses, offsets and DW_FORM_ref_addr
// values of the unit.
struct PlanStep {
    std::uint32_t form;
    std::uint8_t slot;
    std::uint64_t fixed, addresses, offsets, ref_addrs;
    std::int64_t implicit;  // the value of DW_FORM_implicit_const
};

struct Abbrev {
    std::uint64_t code;
    std::uint32_t tag;
    std::uint32_t first;  // into AbbrevTable::steps
    std::uint32_t count;
    bool children;
};

struct AbbrevTable {
    std::vector<Abbrev> abbrevs;  // by code
    std::vector<PlanStep> steps;
    const Abbrev* find(std::uint64_t code) const;
};

// The tables by offset, each parsed the first time a unit asks for it.
// Tables that units place inside each other would be parsed again for
// each: a file whose tables overlap more than the section's size is
// refused, so the work stays linear.
class AbbrevTables {
public:
    AbbrevTables(Bytes section, bool big, Fault& fault) : section_(section), big_(big), fault_(fault) {}
    const AbbrevTable* at(std::uint64_t offset);

private:
    Bytes section_;
    bool big_;
    Fault& fault_;
    std::uint64_t parsed_ = 0;  // bytes parsed in all tables
    std::unordered_map<std::uint64_t, std::unique_ptr<AbbrevTable>> tables_;
};

// A DIE's kept values.
struct DieValues {
    std::uint32_t tag = 0;  // 0 for a null entry
    bool children = false;
    std::uint16_t present = 0;  // a bit for each slot
    FormValue value[SlotCount];

    bool has(Slot s) const { return present & (1u << s); }
};

// Reads the DIE at the cursor by its table's plan. False, with the fault on
// the cursor, when it cannot be read. `steps` counts the plan's steps
// taken, the work that the tests bound.
bool ReadDie(Cursor& c, const AbbrevTable& table, const UnitFormat& f, DieValues& die, std::uint64_t& steps);

}  // namespace nmtonoi
