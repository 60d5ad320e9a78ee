// Attribute values of DWARF (versions 2 to 5) by their forms: the value of
// each form this reader needs, and the length of every other, so that a
// DIE or an entry of a file list can be stepped over whatever it holds.
#pragma once

#include <cstdint>
#include <string_view>

#include "elf/cursor.h"

namespace nmtonoi {

// The debug sections by name; an absent one is empty.
struct DwarfSections {
    Bytes info;
    Bytes abbrev;
    Bytes line;
    StringTable line_str;
    StringTable str;
    Bytes str_offsets;
    Bytes addr;
    Bytes ranges;    // DWARF 2 to 4
    Bytes rnglists;  // DWARF 5
};

// What the header of a unit says about the sizes of its fields.
struct UnitFormat {
    bool big = false;
    unsigned offset_size = 4;   // 4 for 32-bit DWARF, 8 for 64-bit
    unsigned address_size = 4;  // DW_FORM_addr
    unsigned version = 2;
};

constexpr std::uint64_t DW_FORM_implicit_const = 0x21;
// References to another DIE: from the section's start, then from the
// unit's (ref1, ref2, ref4, ref8, ref_udata).
constexpr std::uint64_t DW_FORM_ref_addr = 0x10, DW_FORM_ref_udata = 0x15;

// An attribute's value, as far as this reader cares: a number, an address
// in place or by its index in .debug_addr, a string in place, a string
// found elsewhere by an offset or an index, or a block's bytes (in text),
// with the form it was read by once DW_FORM_indirect is followed.
struct FormValue {
    enum Kind : std::uint8_t { None, Number, Address, AddressIndex, String, Strp, LineStrp, Strx, Block } kind = None;
    std::uint32_t form = 0;
    std::uint64_t number = 0;
    std::string_view text;
};

// The forms whose value has a size of its own: every other form's size
// is the unit's address or offset size, or fixed. Forms of no bytes
// (DW_FORM_flag_present, DW_FORM_implicit_const) count as fixed.
bool VariableSize(std::uint64_t form);
// The size of a value of a form that is not of variable size, as bytes
// and so many addresses, offsets and DW_FORM_ref_addr values; false for a
// form this reader does not know.
bool FixedSize(std::uint64_t form, std::uint64_t& bytes, unsigned& addresses, unsigned& offsets, unsigned& ref_addrs);
// A reference within the unit (DW_FORM_ref1 to ref8, ref_udata) or from
// the section's start (DW_FORM_ref_addr).
bool IsUnitReference(std::uint64_t form);

// Where a unit's DW_FORM_strx values find their offsets.
struct StrOffsets {
    bool known = false;
    std::uint64_t base = 0;
};

// Reads one value of the form. A form this reader does not know, or a
// value cut short, fails the cursor.
FormValue ReadForm(Cursor& c, std::uint64_t form, std::int64_t implicit, const UnitFormat& f);

// The text of a string value. False when it is no string, or when it
// points outside its section (then the fault says where).
bool TextOf(const FormValue& v, const DwarfSections& s, const UnitFormat& f, StrOffsets so, Fault& fault,
            std::string_view& out);

}  // namespace nmtonoi
