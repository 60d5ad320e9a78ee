// Range lists of DW_AT_ranges, read from hand-made sections of each kind.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "elf/ranges.h"

namespace nmtonoi {
namespace {

using Bytes8 = std::vector<unsigned char>;

struct Build {
    Bytes8 b;
    bool big = false;
    Build& u(std::uint64_t v, unsigned n) {
        for (unsigned i = 0; i < n; ++i) {
            const unsigned shift = 8 * (big ? n - 1 - i : i);
            b.push_back(static_cast<unsigned char>(shift < 64 ? v >> shift : 0));
        }
        return *this;
    }
    Build& byte(unsigned v) { return u(v, 1); }
    Build& uleb(std::uint64_t v) {
        do {
            unsigned char c = v & 0x7f;
            v >>= 7;
            b.push_back(static_cast<unsigned char>(c | (v ? 0x80 : 0)));
        } while (v);
        return *this;
    }
};

Bytes Of(const Bytes8& b) {
    return {b.data(), b.size()};
}

struct Case {
    const char* what;
    unsigned version;
    unsigned address_size;
    std::uint64_t unit_base;
    Bytes8 section;  // .debug_ranges for versions 2 to 4, else .debug_rnglists
    std::uint64_t value;
    std::vector<CodeRange> expected;  // none: the list gives nothing
};

constexpr std::uint64_t DW_FORM_sec_offset = 0x17;

std::vector<Case> Cases() {
    auto r4 = [] { return Build{}; };
    return {
        {"pairs from the unit's base", 4, 4, 0x1000,
         r4().u(0x10, 4).u(0x20, 4).u(0x40, 4).u(0x48, 4).u(0, 4).u(0, 4).b, 0,
         {{0x1010, 0x1020}, {0x1040, 0x1048}}},
        {"a base selected in the list; a pair starting at 0 is no end", 4, 4, 0x1000,
         r4().u(0xffffffff, 4).u(0x8000, 4).u(0, 4).u(4, 4).u(0, 4).u(0, 4).b, 0, {{0x8000, 0x8004}}},
        {"empty pairs left out", 3, 8, 0,
         r4().u(0x10, 8).u(0x10, 8).u(0x20, 8).u(0x30, 8).u(0, 8).u(0, 8).b, 0, {{0x20, 0x30}}},
        {"sums wrap at the address size", 4, 4, 0xfffffff0, r4().u(0x20, 4).u(0x30, 4).u(0, 4).u(0, 4).b, 0,
         {{0x10, 0x20}}},
        {"a list at its offset", 4, 4, 0, r4().u(1, 4).u(2, 4).u(0, 4).u(0, 4).u(0x50, 4).u(0x60, 4).u(0, 4).u(0, 4).b,
         16, {{0x50, 0x60}}},
        {"a list cut short gives nothing", 4, 4, 0, r4().u(0x10, 4).u(0x20, 4).u(0x30, 4).b, 0, {}},
        {"an offset past the section", 4, 4, 0, r4().u(0, 4).u(0, 4).b, 8, {}},
        {"version 5: offset pairs, base, start and end, start and length", 5, 4, 0x2000,
         r4().byte(4).uleb(0x10).uleb(0x18)       // offset_pair from the unit's base
             .byte(5).u(0x9000, 4)                 // base_address
             .byte(4).uleb(0).uleb(8)              // offset_pair from it
             .byte(6).u(0xa000, 4).u(0xa010, 4)    // start_end
             .byte(7).u(0xb000, 4).uleb(0x20)      // start_length
             .byte(0).b,
         0, {{0x2010, 0x2018}, {0x9000, 0x9008}, {0xa000, 0xa010}, {0xb000, 0xb020}}},
        {"version 5: an unknown entry gives nothing", 5, 4, 0, r4().byte(6).u(1, 4).u(2, 4).byte(9).byte(0).b, 0, {}},
        {"version 5: a list without its end gives nothing", 5, 4, 0, r4().byte(6).u(1, 4).u(2, 4).b, 0, {}},
    };
}

TEST(RangeLists, EachKindOfEntry) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        DwarfSections s;
        (c.version >= 5 ? s.rnglists : s.ranges) = Of(c.section);
        CompileUnit u;
        u.format.version = c.version;
        u.format.address_size = c.address_size;
        u.base = c.unit_base;
        RangeLists lists(s);
        std::vector<CodeRange> got;
        FormValue v{FormValue::Number, DW_FORM_sec_offset, c.value, {}};
        EXPECT_EQ(lists.Read(v, u, got), !c.expected.empty());
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].begin, c.expected[i].begin) << i;
            EXPECT_EQ(got[i].end, c.expected[i].end) << i;
        }
    }
}

// Addresses by index in .debug_addr, and lists by index in the offsets
// after the header of the unit's part of .debug_rnglists; big-endian.
TEST(RangeLists, IndexedAddressesAndLists) {
    Build addr{{}, true};
    addr.u(0, 8).u(0x400000, 4).u(0x400100, 4).u(0x500000, 4);  // a header's 8 bytes, then the table
    Build lists{{}, true};
    lists.u(0, 12);  // the table's header, not read
    const std::uint64_t base = lists.b.size();
    lists.u(8, 4).u(8 + 6, 4);  // offsets of two lists from the base
    lists.byte(1).uleb(2).byte(4).uleb(0x10).uleb(0x20).byte(0);  // base_addressx, offset_pair
    lists.byte(2).uleb(0).uleb(1).byte(3).uleb(2).uleb(4).byte(0);  // startx_endx, startx_length
    DwarfSections s;
    s.addr = Of(addr.b);
    s.rnglists = Of(lists.b);
    CompileUnit u;
    u.format = {true, 4, 4, 5};
    u.has_addr_base = true;
    u.addr_base = 8;
    u.has_rnglists_base = true;
    u.rnglists_base = base;
    RangeLists reader(s);
    std::vector<CodeRange> got;
    constexpr std::uint32_t DW_FORM_rnglistx = 0x23;
    ASSERT_TRUE(reader.Read({FormValue::Number, DW_FORM_rnglistx, 0, {}}, u, got));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].begin, 0x500010u);
    EXPECT_EQ(got[0].end, 0x500020u);
    ASSERT_TRUE(reader.Read({FormValue::Number, DW_FORM_rnglistx, 1, {}}, u, got));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].begin, 0x400000u);
    EXPECT_EQ(got[0].end, 0x400100u);
    EXPECT_EQ(got[1].begin, 0x500000u);
    EXPECT_EQ(got[1].end, 0x500004u);
    // An index past the offsets, an address index past the table, a unit
    // without the bases.
    EXPECT_FALSE(reader.Read({FormValue::Number, DW_FORM_rnglistx, 9, {}}, u, got));
    CompileUnit bare = u;
    bare.has_addr_base = false;
    EXPECT_FALSE(reader.Read({FormValue::Number, DW_FORM_rnglistx, 1, {}}, bare, got));
    bare = u;
    bare.has_rnglists_base = false;
    EXPECT_FALSE(reader.Read({FormValue::Number, DW_FORM_rnglistx, 0, {}}, bare, got));
}

// DIEs that all name one long list: read whole a few times, then no more,
// whatever its length, so that the work stays linear in the input.
TEST(RangeLists, ListsSharedByManyDiesAreReadWithinABudget) {
    for (std::size_t entries : {10000u, 40000u}) {
        SCOPED_TRACE(entries);
        Build b;
        for (std::size_t i = 0; i < entries; ++i)
            b.u(2 * i, 4).u(2 * i + 1, 4);
        b.u(0, 4).u(0, 4);
        DwarfSections s;
        s.ranges = Of(b.b);
        CompileUnit u;
        u.format.version = 4;
        RangeLists reader(s);
        std::vector<CodeRange> got;
        int whole = 0;
        for (int die = 0; die < 100; ++die)
            whole += reader.Read({FormValue::Number, DW_FORM_sec_offset, 0, {}}, u, got);
        EXPECT_GE(whole, 2);
        EXPECT_LE(whole, 3);
    }
}

}  // namespace
}  // namespace nmtonoi
