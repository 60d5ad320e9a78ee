// The forms of attribute values, after the DWARF standard, versions 2 to
// 5, with the GNU extensions that real files carry.
#include "elf/dwarf_forms.h"

#include <string>

namespace nmtonoi {

namespace {

// The form codes this file switches on; DW_FORM_implicit_const, DW_FORM_ref_addr and
// DW_FORM_ref_udata are not here because the header declares them.
enum Form : std::uint64_t {
    DW_FORM_addr = 0x01,
    DW_FORM_block2 = 0x03,
    DW_FORM_block4 = 0x04,
    DW_FORM_data2 = 0x05,
    DW_FORM_data4 = 0x06,
    DW_FORM_data8 = 0x07,
    DW_FORM_string = 0x08,
    DW_FORM_block = 0x09,
    DW_FORM_block1 = 0x0a,
    DW_FORM_data1 = 0x0b,
    DW_FORM_flag = 0x0c,
    DW_FORM_sdata = 0x0d,
    DW_FORM_strp = 0x0e,
    DW_FORM_udata = 0x0f,
    DW_FORM_ref1 = 0x11,
    DW_FORM_ref2 = 0x12,
    DW_FORM_ref4 = 0x13,
    DW_FORM_ref8 = 0x14,
    DW_FORM_indirect = 0x16,
    DW_FORM_sec_offset = 0x17,
    DW_FORM_exprloc = 0x18,
    DW_FORM_flag_present = 0x19,
    DW_FORM_strx = 0x1a,
    DW_FORM_addrx = 0x1b,
    DW_FORM_ref_sup4 = 0x1c,
    DW_FORM_strp_sup = 0x1d,
    DW_FORM_data16 = 0x1e,
    DW_FORM_line_strp = 0x1f,
    DW_FORM_ref_sig8 = 0x20,
    DW_FORM_loclistx = 0x22,
    DW_FORM_rnglistx = 0x23,
    DW_FORM_ref_sup8 = 0x24,
    DW_FORM_strx1 = 0x25,
    DW_FORM_strx2 = 0x26,
    DW_FORM_strx3 = 0x27,
    DW_FORM_strx4 = 0x28,
    DW_FORM_addrx1 = 0x29,
    DW_FORM_addrx2 = 0x2a,
    DW_FORM_addrx3 = 0x2b,
    DW_FORM_addrx4 = 0x2c,
    DW_FORM_GNU_addr_index = 0x1f01,
    DW_FORM_GNU_str_index = 0x1f02,
    DW_FORM_GNU_ref_alt = 0x1f20,
    DW_FORM_GNU_strp_alt = 0x1f21,
};

// The value's form is left 0 here and filled in by ReadForm once the read is done.
FormValue number(std::uint64_t n) {
    return {FormValue::Number, 0, n, {}};
}

FormValue string_index(std::uint64_t n) {
    return {FormValue::Strx, 0, n, {}};
}

// An index into the unit's part of .debug_addr; the address itself is only found later, from the
// unit's DW_AT_addr_base.
FormValue address_index(std::uint64_t n) {
    return {FormValue::AddressIndex, 0, n, {}};
}

// The block's text points into the section's own bytes, so it lives as long as they do. When fewer
// than n bytes are left, the cursor fails and the value is of kind None.
FormValue block(Cursor& c, std::uint64_t n) {
    const unsigned char* p = c.take(n);
    if (!p)
        return {};
    return {FormValue::Block, 0, 0, {reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)}};
}

FormValue read_form(Cursor& c, std::uint64_t& form, std::int64_t implicit, const UnitFormat& f);

}  // namespace

// read_form takes the form by reference and replaces DW_FORM_indirect with the form it names, so
// the form recorded is the one the value was really read by; for example, indirect followed by
// 0x06 records DW_FORM_data4.
FormValue ReadForm(Cursor& c, std::uint64_t form, std::int64_t implicit, const UnitFormat& f) {
    FormValue v = read_form(c, form, implicit, f);
    v.form = static_cast<std::uint32_t>(form);
    return v;
}

// Forms whose length is only known by reading the value: a length prefix, LEB128 or a NUL.
// DW_FORM_indirect counts here because the form it names is read from the data.
bool VariableSize(std::uint64_t form) {
    switch (form) {
    case DW_FORM_block1:
    case DW_FORM_block2:
    case DW_FORM_block4:
    case DW_FORM_block:
    case DW_FORM_exprloc:
    case DW_FORM_string:
    case DW_FORM_sdata:
    case DW_FORM_udata:
    case DW_FORM_ref_udata:
    case DW_FORM_indirect:
    case DW_FORM_strx:
    case DW_FORM_addrx:
    case DW_FORM_loclistx:
    case DW_FORM_rnglistx:
    case DW_FORM_GNU_addr_index:
    case DW_FORM_GNU_str_index:
        return true;
    default:
        return false;
    }
}

// All outputs are cleared first, so a false return leaves zeros. The size is bytes plus so many
// times the unit's address size, offset size and ref_addr size. For example, DW_FORM_strp in
// 64-bit DWARF gives offsets 1, which is 8 bytes.
bool FixedSize(std::uint64_t form, std::uint64_t& bytes, unsigned& addresses, unsigned& offsets, unsigned& ref_addrs) {
    bytes = 0;
    addresses = offsets = ref_addrs = 0;
    switch (form) {
    // These take no bytes: the value comes from the abbreviation or is simply present.
    case DW_FORM_flag_present:
    case DW_FORM_implicit_const:
        return true;
    case DW_FORM_addr:
        addresses = 1;
        return true;
    case DW_FORM_data1:
    case DW_FORM_ref1:
    case DW_FORM_flag:
    case DW_FORM_strx1:
    case DW_FORM_addrx1:
        bytes = 1;
        return true;
    case DW_FORM_data2:
    case DW_FORM_ref2:
    case DW_FORM_strx2:
    case DW_FORM_addrx2:
        bytes = 2;
        return true;
    case DW_FORM_strx3:
    case DW_FORM_addrx3:
        bytes = 3;
        return true;
    case DW_FORM_data4:
    case DW_FORM_ref4:
    case DW_FORM_ref_sup4:
    case DW_FORM_strx4:
    case DW_FORM_addrx4:
        bytes = 4;
        return true;
    case DW_FORM_data8:
    case DW_FORM_ref8:
    case DW_FORM_ref_sig8:
    case DW_FORM_ref_sup8:
        bytes = 8;
        return true;
    case DW_FORM_data16:
        bytes = 16;
        return true;
    case DW_FORM_strp:
    case DW_FORM_line_strp:
    case DW_FORM_sec_offset:
    case DW_FORM_strp_sup:
    case DW_FORM_GNU_ref_alt:
    case DW_FORM_GNU_strp_alt:
        offsets = 1;
        return true;
    // Counted apart from the offsets because its size is an address in DWARF 2 and an offset
    // afterwards.
    case DW_FORM_ref_addr:
        ref_addrs = 1;
        return true;
    // Variable-size forms and unknown ones alike give false.
    default:
        return false;
    }
}

// DW_FORM_ref_sig8 and the supplementary references are left out: they lead to no DIE of this
// section.
bool IsUnitReference(std::uint64_t form) {
    return form == DW_FORM_ref_addr || form == DW_FORM_ref1 || form == DW_FORM_ref2 || form == DW_FORM_ref4 ||
           form == DW_FORM_ref8 || form == DW_FORM_ref_udata;
}

namespace {

FormValue read_form(Cursor& c, std::uint64_t& form, std::int64_t implicit, const UnitFormat& f) {
    // The loop only repeats for DW_FORM_indirect, which sets `form` to the next form and goes
    // round again.
    for (;;) {
        switch (form) {
        case DW_FORM_indirect:
            // Each step takes a byte at least, so a chain of them ends.
            form = c.uleb();
            if (c.failed())
                return {};
            continue;
        case DW_FORM_addr:
            // The address is read in the unit's address size, which read_unit has checked to lie
            // between 1 and 8 bytes.
            return {FormValue::Address, 0, c.uint(f.address_size), {}};
        case DW_FORM_block1:
            return block(c, c.u8());
        case DW_FORM_block2:
            return block(c, c.u16());
        case DW_FORM_block4:
            return block(c, c.u32());
        case DW_FORM_block:
        case DW_FORM_exprloc:
            return block(c, c.uleb());
        // A value wider than 64 bits is stepped over and kept as None.
        case DW_FORM_data16:
            c.skip(16);
            return {};
        case DW_FORM_data1:
        case DW_FORM_ref1:
        case DW_FORM_flag:
            return number(c.uint(1));
        case DW_FORM_data2:
        case DW_FORM_ref2:
            return number(c.uint(2));
        case DW_FORM_data4:
        case DW_FORM_ref4:
        case DW_FORM_ref_sup4:
            return number(c.uint(4));
        case DW_FORM_addrx1:
            return address_index(c.uint(1));
        case DW_FORM_addrx2:
            return address_index(c.uint(2));
        case DW_FORM_addrx3:
            return address_index(c.uint(3));
        case DW_FORM_addrx4:
            return address_index(c.uint(4));
        case DW_FORM_addrx:
            return address_index(c.uleb());
        case DW_FORM_data8:
        case DW_FORM_ref8:
        case DW_FORM_ref_sig8:
        case DW_FORM_ref_sup8:
            return number(c.uint(8));
        case DW_FORM_strx1:
            return string_index(c.uint(1));
        case DW_FORM_strx2:
            return string_index(c.uint(2));
        case DW_FORM_strx3:
            return string_index(c.uint(3));
        case DW_FORM_strx4:
            return string_index(c.uint(4));
        case DW_FORM_strx:
        case DW_FORM_GNU_str_index:
            return string_index(c.uleb());
        case DW_FORM_sdata:
            // The signed value is kept as its two's-complement bits; -1 becomes
            // 0xffffffffffffffff.
            return number(static_cast<std::uint64_t>(c.sleb()));
        case DW_FORM_udata:
        case DW_FORM_ref_udata:
        case DW_FORM_loclistx:
        case DW_FORM_rnglistx:
        case DW_FORM_GNU_addr_index:
            return number(c.uleb());
        case DW_FORM_string:
            return {FormValue::String, 0, 0, c.cstr()};
        case DW_FORM_strp:
            // Only the offset is kept; TextOf looks the string up in .debug_str when the text is
            // wanted.
            return {FormValue::Strp, 0, c.uint(f.offset_size), {}};
        case DW_FORM_line_strp:
            return {FormValue::LineStrp, 0, c.uint(f.offset_size), {}};
        case DW_FORM_sec_offset:
            return number(c.uint(f.offset_size));
        case DW_FORM_ref_addr:
            // DWARF 2 gave it the size of an address.
            return number(c.uint(f.version <= 2 ? f.address_size : f.offset_size));
        case DW_FORM_strp_sup:
        case DW_FORM_GNU_ref_alt:
        case DW_FORM_GNU_strp_alt:
            // Into a supplementary file this reader does not have.
            c.skip(f.offset_size);
            return {};
        case DW_FORM_flag_present:
            // Takes no bytes; the attribute's presence is its value.
            return number(1);
        case DW_FORM_implicit_const:
            // The constant comes from the abbreviation, not from the DIE's bytes.
            return number(static_cast<std::uint64_t>(implicit));
        default:
            // The form is spelled in hex only here, when the cursor fails; the value returned is
            // None.
            c.fail("unknown attribute form 0x" + [&] {
                char h[20];
                std::snprintf(h, sizeof h, "%llx", static_cast<unsigned long long>(form));
                return std::string(h);
            }());
            return {};
        }
    }
}

}  // namespace

// Resolves a string value to its text. A string in place is returned as it is, and an offset is
// looked up in .debug_str or .debug_line_str. An index first reads an offset from
// .debug_str_offsets at the unit's base, then looks that offset up in .debug_str.
bool TextOf(const FormValue& v, const DwarfSections& s, const UnitFormat& f, StrOffsets so, Fault& fault,
            std::string_view& out) {
    // Only a fault spells a number out: a name is looked up for every DIE
    // that has one.
    auto number = [](const char* format, std::uint64_t n) {
        char text[32];
        std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(n));
        return std::string(text);
    };
    switch (v.kind) {
    case FormValue::String:
        out = v.text;
        return true;
    case FormValue::Strp:
        if (s.str.at(v.number, out))
            return true;
        fault.set(".debug_str: no string at " + number("offset 0x%llx", v.number));
        return false;
    case FormValue::LineStrp:
        if (s.line_str.at(v.number, out))
            return true;
        fault.set(".debug_line_str: no string at " + number("offset 0x%llx", v.number));
        return false;
    case FormValue::Strx: {
        // DWARF gives an index no meaning without the unit's base, so it is refused rather than
        // read from offset 0.
        if (!so.known) {
            fault.set("a string index in a unit without DW_AT_str_offsets_base");
            return false;
        }
        // The index must name a whole entry after the base. For example, with a 32-byte table,
        // base 8 and 4-byte offsets, there are 6 entries, so index 6 is refused.
        if (so.base > s.str_offsets.size || v.number >= (s.str_offsets.size - so.base) / f.offset_size) {
            fault.set(".debug_str_offsets: string index " + number("%llu", v.number) + " is past the table");
            return false;
        }
        // This cursor has no fault record; the check above keeps the read inside the table.
        Cursor c{s.str_offsets, static_cast<std::size_t>(so.base + v.number * f.offset_size), f.big};
        std::uint64_t offset = c.uint(f.offset_size);
        if (s.str.at(offset, out))
            return true;
        fault.set(".debug_str: no string at " + number("offset 0x%llx", offset));
        return false;
    }
    // Numbers, addresses, blocks and None values name nothing.
    default:
        fault.set("a name that is no string");
        return false;
    }
}

}  // namespace nmtonoi
