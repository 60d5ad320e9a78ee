// Range lists, after the DWARF standard: .debug_ranges of versions 2 to 4,
// .debug_rnglists of version 5.
#include "elf/ranges.h"

#include <algorithm>

namespace nmtonoi {

namespace {

// The form whose value is an index into the offsets of .debug_rnglists, not an offset into the
// section itself.
constexpr std::uint64_t DW_FORM_rnglistx = 0x23;

// Each entry of a version 5 range list begins with one byte of these kinds.
enum RangeListEntry : std::uint8_t {
    DW_RLE_end_of_list = 0x00,
    DW_RLE_base_addressx = 0x01,
    DW_RLE_startx_endx = 0x02,
    DW_RLE_startx_length = 0x03,
    DW_RLE_offset_pair = 0x04,
    DW_RLE_base_address = 0x05,
    DW_RLE_start_end = 0x06,
    DW_RLE_start_length = 0x07,
};

// Addresses are of the unit's size: sums wrap there.
std::uint64_t address_mask(unsigned size) {
    // For size 4 this gives 0xffffffff; a size of 8 or more takes all ones, since shifting a
    // 64-bit value by 64 would be undefined.
    return size >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1;
}

struct Collect {
    std::uint64_t mask;
    std::vector<CodeRange>& out;

    // Both ends are masked before comparing, so a range whose end wraps past the address size
    // (4-byte base 0xfffffff0, end 0x100000010 masked to 0x10) is dropped as empty.
    void add(std::uint64_t begin, std::uint64_t end) {
        begin &= mask;
        end &= mask;
        if (begin < end)
            out.push_back({begin, end});
    }
};

// Pairs of addresses, offsets from the base; a pair of zeros ends the
// list, a first address of all ones sets the base.
bool read_ranges(Cursor& c, const CompileUnit& u, Collect& to) {
    const unsigned size = u.format.address_size;
    std::uint64_t base = u.base;
    for (;;) {
        const std::uint64_t begin = c.uint(size), end = c.uint(size);
        if (c.failed())
            return false;
        // The end pair is tested before the base selection, so a pair of zeros ends the list even
        // when the base is nonzero.
        if (begin == 0 && end == 0)
            return true;
        // The mask is all ones of the address size, so it also serves as the marker of a base
        // selection entry.
        if (begin == to.mask)
            base = end;
        else
            to.add(base + begin, base + end);
    }
}

// Only the offset pairs use the base, which starts at the unit's base and changes only by the two
// base entries; indexed entries go through AddressAt.
bool read_rnglist(Cursor& c, const DwarfSections& s, const CompileUnit& u, Collect& to) {
    const unsigned size = u.format.address_size;
    std::uint64_t base = u.base;
    for (;;) {
        const std::uint8_t kind = c.u8();
        std::uint64_t a = 0, b = 0, x = 0, y = 0;
        switch (kind) {
        case DW_RLE_end_of_list:
            return !c.failed();
        case DW_RLE_base_addressx:
            a = c.uleb();
            if (c.failed() || !AddressAt(s, u, a, base))
                return false;
            break;
        case DW_RLE_startx_endx:
            a = c.uleb();
            b = c.uleb();
            if (c.failed() || !AddressAt(s, u, a, x) || !AddressAt(s, u, b, y))
                return false;
            to.add(x, y);
            break;
        case DW_RLE_startx_length:
            a = c.uleb();
            b = c.uleb();
            if (c.failed() || !AddressAt(s, u, a, x))
                return false;
            to.add(x, x + b);
            break;
        case DW_RLE_offset_pair:
            a = c.uleb();
            b = c.uleb();
            // No check here: the failed cursor is caught after the switch.
            to.add(base + a, base + b);
            break;
        case DW_RLE_base_address:
            base = c.uint(size);
            break;
        case DW_RLE_start_end:
            x = c.uint(size);
            y = c.uint(size);
            to.add(x, y);
            break;
        case DW_RLE_start_length:
            x = c.uint(size);
            b = c.uleb();
            to.add(x, x + b);
            break;
        // An unknown kind fails the list, since its length cannot be known.
        default:
            return false;
        }
        if (c.failed())
            return false;
    }
}

}  // namespace

// Each Read spends the bytes its list took from this budget; once it is spent every Read fails,
// which bounds the work of many attributes that name the same lists.
RangeLists::RangeLists(const DwarfSections& s)
    : s_(s), budget_(2 * (std::uint64_t{s.ranges.size} + s.rnglists.size) + 4096) {}

bool RangeLists::Read(const FormValue& v, const CompileUnit& u, std::vector<CodeRange>& out) {
    out.clear();
    if (v.kind != FormValue::Number || budget_ == 0)
        return false;
    std::uint64_t offset = v.number;
    bool five = u.format.version >= 5;
    if (v.form == DW_FORM_rnglistx) {
        // An index into the offsets that follow the header of the unit's
        // part of .debug_rnglists, each from that part's base.
        const unsigned width = u.format.offset_size;
        const std::size_t size = s_.rnglists.size;
        // The offsets fill the rest of the section: 100 bytes after the base with width 4 allow
        // indices 0 to 24.
        if (!u.has_rnglists_base || u.rnglists_base > size || v.number >= (size - u.rnglists_base) / width)
            return false;
        Cursor at{s_.rnglists, static_cast<std::size_t>(u.rnglists_base + v.number * width), u.format.big};
        offset = u.rnglists_base + at.uint(width);
        // An offset that wraps the sum below the base is refused.
        if (at.failed() || offset < u.rnglists_base)
            return false;
        five = true;
    }
    const Bytes& section = five ? s_.rnglists : s_.ranges;
    if (offset >= section.size)
        return false;
    Cursor c{section, static_cast<std::size_t>(offset), u.format.big};
    Collect to{address_mask(u.format.address_size), out};
    const bool whole = five ? read_rnglist(c, s_, u, to) : read_ranges(c, u, to);
    // The position is clamped to the section and the charge to the budget left, so the budget
    // never wraps below zero.
    budget_ -= std::min<std::uint64_t>(budget_, std::min(c.pos, section.size) - offset);
    // A list that fails part-way gives no ranges, not those read before the fault.
    if (!whole)
        out.clear();
    return !out.empty();
}

}  // namespace nmtonoi
