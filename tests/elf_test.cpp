// The ELF route on small ELF files built byte by byte: what it writes for
// symbols and line rows, and every kind of file it must refuse.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture.h"
#include "debugger_model.h"
#include "elf/cursor.h"
#include "elf/elf.h"
#include "shared/body.h"
#include "elf_builder.h"
#include "same_bytes.h"

namespace {

using namespace elfb;
using nmtonoi::ElfResult;

struct Converted {
    ElfResult result;
    // Everything written while converting. On a refusal this is whatever was written before
    // ReadElf returned, and the refusal cases expect it to be empty.
    std::string body;
    std::string why;  // the reason of a refusal
};

// Reads the bytes as an ELF image and writes its program's commands only when ReadElf returns Ok.
// The Capture is made first, so the body returned is exactly the text written during this one
// call.
Converted convert_elf(const std::string& bytes) {
    Capture capture;
    nmtonoi::ElfImage image;
    std::string why;
    ElfResult result =
        nmtonoi::ReadElf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), image, why);
    // On a refusal WriteBody is never called. The captured text is still returned, so a case can
    // check that a refusal wrote nothing at all.
    if (result != ElfResult::Ok)
        return {result, capture.take(), why};
    nmtonoi::WriteBody(image.program);
    // take() hands over what WriteBody wrote. That same text is compared with BodySize just below
    // and then returned.
    std::string body = capture.take();
    // Whatever a file states, the writer's count is what it writes.
    EXPECT_EQ(body.size(), nmtonoi::BodySize(image.program));
    return {result, body, why};
}

// Section numbers of the usual image.
constexpr std::uint16_t Text = 1, Data = 2, Bss = 3, Rodata = 4;

// What goes into an image: its class, byte order, symbols, and the line
// units with the compilation directory of each.
struct Plan {
    // Picks the 64-bit class. The address operands of set_address and the address size of the info
    // units follow it, 8 bytes instead of 4.
    bool wide = false;
    // Writes the image, its line units and its info units most significant byte first.
    bool big = false;
    // The ELF machine number. The Thumb-bit cases use 40 and set it against 62, where an odd
    // function address stays odd.
    std::uint16_t machine = 40;
    // Start of .text, which is 0x100 bytes long. By default rows and symbols from 0x1000 to 0x10ff
    // lie in code and 0x1100 does not.
    std::uint64_t text_addr = 0x1000;
    std::vector<Symbol> symbols;
    std::vector<LineUnit> units;
    std::vector<std::string> compdirs;  // one per unit; none: no .debug_info
    std::vector<std::vector<Function>> functions;  // of each unit, where given
    std::vector<std::vector<Variable>> variables;  // of each unit, where given
    std::vector<std::string> unit_names;           // of each unit, where given
    // The version of every .debug_info unit made. Each line unit carries its own version in its
    // LineUnit.
    unsigned info_version = 4;
    // Appended after the four usual sections and the debug ones. With no units and no compilation
    // directories, the first extra section is number 5, which is what the symbol cases' Tdata to
    // Stab constants assume.
    std::vector<Section> extra;  // after the usual ones
};

// Builds the image in a fixed order: the four usual sections, .debug_line, .debug_info and
// .debug_abbrev, then the extras. The section numbers the tests hard-code depend on this order.
Elf make(const Plan& s) {
    Elf e;
    e.wide = s.wide;
    e.big = s.big;
    e.machine = s.machine;
    // This order gives Text 1, Data 2, Bss 3 and Rodata 4. .bss has no file bytes, only a size of
    // 0x100, so 0x3000 to 0x30ff is allocated but not code.
    e.sections = {
        {".text", SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, s.text_addr, std::string(0x100, '\0')},
        {".data", SHT_PROGBITS, SHF_ALLOC | SHF_WRITE, 0x2000, std::string(0x10, '\0')},
        {".bss", SHT_NOBITS, SHF_ALLOC | SHF_WRITE, 0x3000, {}, 0x100},
        {".rodata", SHT_PROGBITS, SHF_ALLOC, 0x4000, std::string(0x10, '\0')},
    };
    std::string line, info;
    // Each unit's info unit is made before its line bytes are appended. line.size() is therefore
    // the offset of this unit's line program in .debug_line, the stmt_list its info unit points
    // at; for the second of two units this is the first unit's length.
    for (std::size_t i = 0; i < s.units.size(); ++i) {
        // Units past the end of compdirs get line rows but no info unit. With compdirs empty no
        // .debug_info or .debug_abbrev is written, which is what the "no unit" path case relies
        // on.
        if (i < s.compdirs.size())
            info += info_unit(s.info_version, false, s.big, s.wide ? 8 : 4, s.compdirs[i], line.size(),
                              i < s.functions.size() ? s.functions[i] : std::vector<Function>{},
                              i < s.variables.size() ? s.variables[i] : std::vector<Variable>{},
                              i < s.unit_names.size() ? s.unit_names[i] : std::string{});
        line += s.units[i].build(s.big);
    }
    // A Plan without units has no .debug_line at all, so an image made only of symbols has no line
    // section for the reader to find.
    if (!line.empty())
        e.sections.push_back({".debug_line", SHT_PROGBITS, 0, 0, line});
    if (!info.empty()) {
        // .debug_abbrev is only added together with .debug_info, because the info units are read
        // through its abbreviations.
        e.sections.push_back({".debug_info", SHT_PROGBITS, 0, 0, info});
        e.sections.push_back({".debug_abbrev", SHT_PROGBITS, 0, 0, info_abbrev()});
    }
    // The extra sections keep the order given, so their numbers run on from the last section
    // above.
    e.sections.insert(e.sections.end(), s.extra.begin(), s.extra.end());
    e.symbols = s.symbols;
    return e;
}

// A unit of one file, main.c in the compilation directory, whose program
// is ops. Version 5 numbers files from 0 and has directory 0 in the table.
LineUnit unit(unsigned version, const std::string& ops) {
    LineUnit u;
    u.version = version;
    // Version 5 numbers files from 0 and version 4 from 1, so file 2 is util.h in inc in both
    // shapes: files[2] in version 5 and files[1] in version 4.
    if (version >= 5) {
        // Directory 0 differs from every compilation directory the cases give. The expected FILE
        // paths use the unit's comp_dir, so taking this entry for directory 0 would change them.
        u.dirs = {"/not/the/unit/dir", "inc"};
        // Files 0 and 1 are both main.c in directory 0. As a result, set_file(1) names main.c in
        // version 5 just as it does in version 4.
        u.files = {{"main.c", 0}, {"main.c", 0}, {"util.h", 1}};
    } else {
        u.dirs = {"inc"};
        u.files = {{"main.c", 0}, {"util.h", 1}};
    }
    u.program = ops;
    return u;
}

// Formats an address as the body writes it: 0x, then lower-case hex of eight digits for 32-bit
// images or sixteen for 64-bit ones. For example, 0x1000 becomes 0x00001000 or 0x0000000000001000.
std::string hex(std::uint64_t a, bool wide) {
    char b[32];
    std::snprintf(b, sizeof b, wide ? "0x%016llx" : "0x%08llx", static_cast<unsigned long long>(a));
    return b;
}

// ---------------------------------------------------------------------------

TEST(ElfRoute, ClassesByteOrdersAndDwarfVersions) {
    // The cases cover both classes, both byte orders and DWARF 2 to 5, sixteen in all. Only
    // version 4 in a 64-bit image also uses the 64-bit DWARF format.
    struct Case {
        bool wide, big;
        unsigned version;
        bool dwarf64;
    };
    std::vector<Case> cases;
    for (bool wide : {false, true})
        for (bool big : {false, true})
            for (unsigned v : {2u, 3u, 4u, 5u})
                cases.push_back({wide, big, v, v == 4 && wide});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wide ? "ELF64 " : "ELF32 ") + (c.big ? "big " : "little ") + "DWARF " +
                     std::to_string(c.version) + (c.dwarf64 ? " 64-bit" : ""));
        // The set_address operand has the width of the image class's addresses.
        unsigned word = c.wide ? 8 : 4;
        LineOps ops(c.big);
        ops.set_address(0x1000, word).advance_line(9).copy();  // 10 at 0x1000
        ops.special(1, 4);                                     // 11 at 0x1004
        ops.special(0, 2);                                     // 11 again: no LINE
        ops.set_file(2).special(5, 2);                         // util.h 16 at 0x1008
        ops.set_file(1).special(-5, 2);                        // main.c 11 at 0x100a
        ops.negate_stmt().special(1, 2).negate_stmt();         // not a statement
        ops.advance_pc(6).special(1, 0);                       // 13 at 0x1012
        // The end row at 0x1022 is not written: the expected body has no LINE for it.
        ops.advance_pc(0x10).end_sequence();
        Plan s;
        s.wide = c.wide;
        s.big = c.big;
        s.units = {unit(c.version, ops.bytes())};
        s.units[0].dwarf64 = c.dwarf64;
        // From this compilation directory, main.c becomes C:/proj/main.c and util.h in inc becomes
        // C:/proj/inc/util.h.
        s.compdirs = {"C:/proj"};
        s.info_version = c.version;
        // main's size of 0x20 puts its ENDF at 0x101f, its last byte. counter in .bss gets a DEF
        // without %code, written after all the code.
        s.symbols = {
            {"main", 0x1000, 0x20, STB_GLOBAL, STT_FUNC, Text},
            {"counter", 0x3000, 4, STB_GLOBAL, STT_OBJECT, Bss},
        };
        auto a = [&](std::uint64_t x) { return hex(x, c.wide); };
        Converted r = convert_elf(make(s).build());
        EXPECT_EQ(ElfResult::Ok, r.result);
        EXPECT_EQ("FILE C:/proj/main.c\r\n"
                  "FUNCTION main C:" + a(0x1000) + "\r\nDEF main " + a(0x1000) + " %code\r\n"
                  "LINE 10. C:" + a(0x1000) + "\r\n"
                  "LINE 11. C:" + a(0x1004) + "\r\n"
                  "FILE C:/proj/inc/util.h\r\n"
                  "LINE 16. C:" + a(0x1008) + "\r\n"
                  "FILE C:/proj/main.c\r\n"
                  "LINE 11. C:" + a(0x100a) + "\r\n"
                  "LINE 13. C:" + a(0x1012) + "\r\n"
                  "ENDF C:" + a(0x101f) + "\r\n"
                  "DEF counter " + a(0x3000) + "\r\n",
                  r.body);
    }
}

// Sections after the usual ones in the symbol cases.
constexpr std::uint16_t Tdata = 5, Tbss = 6, InitArray = 7, Stab = 8;
// SHT_INIT_ARRAY, SHF_TLS and STT_TLS take the values the ELF standard gives them. They are used
// only by the extra sections and symbols below.
constexpr std::uint32_t SHT_INIT_ARRAY = 14;
constexpr std::uint64_t SHF_TLS = 0x400;
constexpr unsigned STT_TLS = 6;

TEST(ElfRoute, GlobalFunctionsAndDataGiveCommands) {
    // A function of the symbol table alone ends where its size says.
    const std::string fn = "FUNCTION f C:0x00001010\r\nDEF f 0x00001010 %code\r\nENDF C:0x00001013\r\n";
    const std::string label = "FUNCTION f C:0x00001010\r\nDEF f 0x00001010 %code\r\n";
    // Each case is one symbol, the machine it is read for, and the exact commands expected for it.
    struct Case {
        const char* what;
        Symbol symbol;
        std::uint16_t machine;
        std::string commands;
    };
    // The expected bodies spell out the rules. A symbol writes commands only when it is global,
    // named in a form a command can carry, and lies in an allocated section that is not
    // thread-local. In code it is a function, elsewhere data.
    const std::vector<Case> cases = {
        {"global function", {"f", 0x1010, 4, STB_GLOBAL, STT_FUNC, Text}, 62, fn},
        {"global without type in code", {"f", 0x1010, 0, STB_GLOBAL, STT_NOTYPE, Text}, 62, label},
        // An indirect function's value is its resolver's.
        {"global indirect function", {"f", 0x1010, 4, STB_GLOBAL, 10, Text}, 62, ""},
        {"global object in code", {"f", 0x1010, 4, STB_GLOBAL, STT_OBJECT, Text}, 62, fn},
        // Data: every allocated section but code, whatever its type.
        {"global in .bss", {"b", 0x3010, 4, STB_GLOBAL, STT_OBJECT, Bss}, 62, "DEF b 0x00003010\r\n"},
        {"global in .data", {"d", 0x2000, 4, STB_GLOBAL, STT_OBJECT, Data}, 62, "DEF d 0x00002000\r\n"},
        {"global read-only", {"r", 0x4000, 4, STB_GLOBAL, STT_OBJECT, Rodata}, 62, "DEF r 0x00004000\r\n"},
        {"global in .init_array", {"i", 0x5100, 4, STB_GLOBAL, STT_OBJECT, InitArray}, 62, "DEF i 0x00005100\r\n"},
        {"linker's label in .data", {"_edata", 0x2010, 0, STB_GLOBAL, STT_NOTYPE, Data}, 62,
         "DEF _edata 0x00002010\r\n"},
        {"not allocated", {"n", 0x10, 0, STB_GLOBAL, STT_NOTYPE, Stab}, 62, ""},
        // Thread-local: the value is an offset in each thread's block.
        {"thread-local, initialised", {"t", 0x4, 4, STB_GLOBAL, STT_TLS, Tdata}, 62, ""},
        {"thread-local, zero", {"t", 0x8, 4, STB_GLOBAL, STT_TLS, Tbss}, 62, ""},
        {"label in a thread-local section", {"t", 0x5000, 0, STB_GLOBAL, STT_NOTYPE, Tdata}, 62, ""},
        {"thread-local in .data", {"t", 0x2000, 4, STB_GLOBAL, STT_TLS, Data}, 62, ""},
        // Locals and weak ones: a DEF names one global.
        {"local function", {"f", 0x1010, 4, STB_LOCAL, STT_FUNC, Text}, 62, ""},
        {"local in .data", {"d", 0x2000, 4, STB_LOCAL, STT_OBJECT, Data}, 62, ""},
        {"local in .bss", {"b", 0x3010, 4, STB_LOCAL, STT_OBJECT, Bss}, 62, ""},
        {"local read-only", {"r", 0x4000, 4, STB_LOCAL, STT_OBJECT, Rodata}, 62, ""},
        {"weak function", {"f", 0x1010, 4, STB_WEAK, STT_FUNC, Text}, 62, ""},
        {"weak in .bss", {"b", 0x3010, 4, STB_WEAK, STT_OBJECT, Bss}, 62, ""},
        {"weak in .data", {"d", 0x2000, 4, STB_WEAK, STT_OBJECT, Data}, 62, ""},
        {"undefined", {"u", 0, 0, STB_GLOBAL, STT_FUNC, 0}, 62, ""},
        {"absolute", {"a", 0x1010, 0, STB_GLOBAL, STT_NOTYPE, 0xfff1}, 62, ""},
        {"common", {"c", 0x1010, 4, STB_GLOBAL, STT_OBJECT, 0xfff2}, 62, ""},
        {"section symbol", {"s", 0x1000, 0, STB_GLOBAL, STT_SECTION, Text}, 62, ""},
        {"data section's symbol", {"s", 0x2000, 0, STB_GLOBAL, STT_SECTION, Data}, 62, ""},
        {"file symbol", {"x.c", 0, 0, STB_GLOBAL, STT_FILE, Text}, 62, ""},
        {"empty name", {"", 0x1010, 4, STB_GLOBAL, STT_FUNC, Text}, 62, ""},
        // A name that would split the command or end its line.
        {"blank in the name", {"a b", 0x1010, 4, STB_GLOBAL, STT_FUNC, Text}, 62, ""},
        {"line end in the name", {"a\r\nLINE", 0x1010, 4, STB_GLOBAL, STT_FUNC, Text}, 62, ""},
        {"blank in a data name", {"a b", 0x2000, 4, STB_GLOBAL, STT_OBJECT, Data}, 62, ""},
        {"control byte in a data name", {"a\tb", 0x4000, 4, STB_GLOBAL, STT_OBJECT, Rodata}, 62, ""},
        // Names of any length, whole: one that ends within the first look
        // into the string table, one just past it, one far past it; a
        // long one with a blank is no more a name than a short one.
        {"data name of 4,095 bytes", {std::string(4095, 'n'), 0x2000, 4, STB_GLOBAL, STT_OBJECT, Data}, 62,
         "DEF " + std::string(4095, 'n') + " 0x00002000\r\n"},
        {"data name of 4,096 bytes", {std::string(4096, 'n'), 0x2000, 4, STB_GLOBAL, STT_OBJECT, Data}, 62,
         "DEF " + std::string(4096, 'n') + " 0x00002000\r\n"},
        {"function name of 100,000 bytes", {std::string(100000, 'f'), 0x1010, 4, STB_GLOBAL, STT_FUNC, Text}, 62,
         "FUNCTION " + std::string(100000, 'f') + " C:0x00001010\r\nDEF " + std::string(100000, 'f') +
             " 0x00001010 %code\r\nENDF C:0x00001013\r\n"},
        {"long name with a blank at its end", {std::string(5000, 'n') + " ", 0x2000, 4, STB_GLOBAL, STT_OBJECT, Data},
         62, ""},
        // Arm's Thumb bit: functions only, Arm only.
        {"Thumb function", {"f", 0x1011, 4, STB_GLOBAL, STT_FUNC, Text}, 40, fn},
        {"odd label on Arm", {"g", 0x1011, 0, STB_GLOBAL, STT_NOTYPE, Text}, 40,
         "FUNCTION g C:0x00001011\r\nDEF g 0x00001011 %code\r\n"},
        {"odd function elsewhere", {"g", 0x1011, 4, STB_GLOBAL, STT_FUNC, Text}, 62,
         "FUNCTION g C:0x00001011\r\nDEF g 0x00001011 %code\r\nENDF C:0x00001014\r\n"},
    };
    // Each case gets a fresh image holding that symbol alone. Without units there is no FILE or
    // LINE, so the symbol's commands are the whole body.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plan s;
        s.machine = c.machine;
        s.symbols = {c.symbol};
        // .tdata and .tbss carry SHF_TLS, .init_array has a type of its own, and .stab lacks
        // SHF_ALLOC. They become sections 5 to 8, matching Tdata to Stab.
        s.extra = {
            {".tdata", SHT_PROGBITS, SHF_ALLOC | SHF_WRITE | SHF_TLS, 0x5000, std::string(0x10, '\0')},
            {".tbss", SHT_NOBITS, SHF_ALLOC | SHF_WRITE | SHF_TLS, 0x5010, {}, 0x10},
            {".init_array", SHT_INIT_ARRAY, SHF_ALLOC | SHF_WRITE, 0x5100, std::string(8, '\0')},
            {".stab", SHT_PROGBITS, 0, 0, std::string(0x20, '\0')},
        };
        Converted r = convert_elf(make(s).build());
        EXPECT_EQ(ElfResult::Ok, r.result);
        EXPECT_BYTES(c.commands, r.body);
    }
}

// Two line units and five symbols. Three symbols share 0x1000, and two rows from different units
// share 0x1010.
TEST(ElfRoute, MergedInAddressOrder) {
    // At one address: FILE, the symbols by their names' bytes, then LINE.
    // Rows of one address keep their table order across units.
    LineOps first(false);
    first.set_address(0x1010, 4).advance_line(4).copy().advance_pc(2).end_sequence();  // 5 at 0x1010
    LineOps second(false);
    second.set_address(0x1000, 4).advance_line(6).copy();  // 7 at 0x1000
    second.special(1, 0x10).advance_pc(2).end_sequence();  // 8 at 0x1010
    Plan s;
    s.units = {unit(4, first.bytes()), unit(4, second.bytes())};
    // The second unit's file 1 is renamed to other.c so the body shows which unit each row comes
    // from.
    s.units[1].files[0].name = "other.c";
    s.compdirs = {"C:/p", "C:/p"};
    // The symbols are listed out of order, so the body's order must come from address and name,
    // not from the table.
    s.symbols = {
        {"b", 0x1000, 0, STB_GLOBAL, STT_FUNC, Text},
        {"a_", 0x1000, 0, STB_GLOBAL, STT_FUNC, Text},
        {"B", 0x1000, 0, STB_GLOBAL, STT_FUNC, Text},
        {"z", 0x3000, 0, STB_GLOBAL, STT_OBJECT, Bss},
        {"before", 0x0ff0, 0, STB_GLOBAL, STT_FUNC, Text},
    };
    // .text now spans 0xf80 to 0x107f, which puts "before" at 0xff0 inside code.
    s.text_addr = 0xf80;
    auto fn = [](const std::string& n, const std::string& a) {
        return "FUNCTION " + n + " C:" + a + "\r\nDEF " + n + " " + a + " %code\r\n";
    };
    Converted r = convert_elf(make(s).build());
    EXPECT_EQ(ElfResult::Ok, r.result);
    // At 0x1000 the names sort by byte value: B (0x42), then a_, then b. The rows at 0x1010 follow
    // table order, main.c's before other.c's, each with its own FILE. z in .bss comes last.
    EXPECT_EQ(fn("before", "0x00000ff0") + "FILE C:/p/other.c\r\n" + fn("B", "0x00001000") + fn("a_", "0x00001000") +
                  fn("b", "0x00001000") +
                  "LINE 7. C:0x00001000\r\n"
                  "FILE C:/p/main.c\r\nLINE 5. C:0x00001010\r\n"
                  "FILE C:/p/other.c\r\nLINE 8. C:0x00001010\r\n"
                  "DEF z 0x00003000\r\n",
              r.body);
}

// Each case is one unit whose rows all fall outside code or carry no usable line or file. The body
// must be empty, without even a FILE.
TEST(ElfRoute, RowsOutsideCodeWriteNothing) {
    struct Case {
        const char* what;
        std::function<void(LineOps&)> ops;
    };
    // .text ends at 0x10ff, so 0x1100 is one past it. In the 64-bit tombstone cases, advance_pc
    // wraps past zero into code: ~0 + 0x1002 and ~1 + 0x1003 both give 0x1001, and those rows must
    // still be dropped.
    const std::vector<Case> cases = {
        {"past the code", [](LineOps& o) { o.set_address(0x1100, 4).copy().advance_pc(4).end_sequence(); }},
        {"in data", [](LineOps& o) { o.set_address(0x2000, 4).copy().advance_pc(4).end_sequence(); }},
        {"in .bss", [](LineOps& o) { o.set_address(0x3000, 4).copy().advance_pc(4).end_sequence(); }},
        {"discarded, at 0", [](LineOps& o) { o.set_address(0, 4).copy().advance_pc(4).end_sequence(); }},
        {"discarded, at a tombstone",
         [](LineOps& o) { o.set_address(0xffffffff, 4).copy().special(1, 4).advance_pc(4).end_sequence(); }},
        {"discarded, at a 64-bit tombstone past which rows wrap into the code",
         [](LineOps& o) { o.set_address(~0ull, 8).copy().advance_pc(0x1002).copy().advance_pc(4).end_sequence(); }},
        {"discarded, at the 64-bit tombstone -2",
         [](LineOps& o) { o.set_address(~1ull, 8).copy().advance_pc(0x1003).copy().advance_pc(4).end_sequence(); }},
        {"line 0", [](LineOps& o) { o.set_address(0x1000, 4).advance_line(-1).copy().advance_pc(4).end_sequence(); }},
        {"file 0 in version 4", [](LineOps& o) { o.set_address(0x1000, 4).set_file(0).copy().end_sequence(); }},
        {"file past the table", [](LineOps& o) { o.set_address(0x1000, 4).set_file(9).copy().end_sequence(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineOps o(false);
        // The case's opcodes fill a fresh program for a version 4 unit with compilation directory
        // C:/p.
        c.ops(o);
        Plan s;
        s.units = {unit(4, o.bytes())};
        s.compdirs = {"C:/p"};
        Converted r = convert_elf(make(s).build());
        EXPECT_EQ(ElfResult::Ok, r.result);
        EXPECT_EQ("", r.body);
    }
}

// Every unit's sequences are laid at address 0 with .text also starting there. Each case lists
// which first lines survive there.
TEST(ElfRoute, CodeAtAddressZero) {
    // The linker leaves the rows of discarded code at 0, where this code
    // begins too. A discarded function keeps its DIE at 0 but loses its
    // symbol: a sequence at 0 is real when a function of its unit at 0
    // has a symbol of code at 0 by its name, and no function at 0 of that
    // unit without one ends where it ends. A unit without functions at 0
    // (assembly) owns 0 when any symbol of code lies there.
    struct Unit {
        std::vector<std::pair<int, unsigned>> sequences;  // first line, length
        std::vector<Function> functions;
    };
    struct Case {
        const char* what;
        std::vector<Unit> units;
        std::vector<Symbol> symbols;
        std::vector<int> lines;  // the first lines of the sequences kept, in unit order
    };
    // f has the kept function's size, 0x10. local_f differs only in its binding, and vectors is a
    // label of size 0.
    const Symbol f = {"f", 0, 0x10, STB_GLOBAL, STT_FUNC, Text};
    const Symbol local_f = {"f", 0, 0x10, STB_LOCAL, STT_FUNC, Text};
    const Symbol vectors = {"vectors", 0, 0, STB_GLOBAL, STT_NOTYPE, Text};
    // gone spans 0x30 bytes and gone_same_size 0x10. Only the latter ends where a kept 0x10
    // function ends, which is what the same-size cases depend on.
    const Function kept = {"f", "", 0, 0x10}, gone = {"g", "", 0, 0x30}, gone_same_size = {"g", "", 0, 0x10};
    const std::vector<Case> cases = {
        {"a function and its symbol", {{{{5, 0x10}}, {kept}}}, {f}, {5}},
        {"its symbol is local", {{{{5, 0x10}}, {kept}}}, {local_f}, {5}},
        {"high_pc as an address", {{{{5, 0x10}}, {{"f", "", 0, 0x10, true}}}}, {f}, {5}},
        {"known by its linkage name", {{{{5, 0x10}}, {{"f", "_Z1fv", 0, 0x10}}}},
         {{"_Z1fv", 0, 0x10, STB_GLOBAL, STT_FUNC, Text}}, {5}},
        {"named by its abstract origin", {{{{5, 0x10}}, {{"f", "", 0, 0x10, false, true}}}}, {f}, {5}},
        {"a function without its symbol", {{{{5, 0x10}}, {kept}}}, {vectors}, {}},
        {"a function without a name", {{{{5, 0x10}}, {{"", "", 0, 0x10}}}}, {vectors}, {}},
        {"discarded first, then the kept one", {{{{40, 0x30}, {5, 0x10}}, {gone, kept}}}, {f}, {5}},
        {"the kept one, then discarded", {{{{5, 0x10}, {40, 0x30}}, {kept, gone}}}, {f}, {5}},
        {"a discarded one of the kept one's size", {{{{5, 0x10}, {40, 0x10}}, {kept, gone_same_size}}}, {f}, {}},
        {"assembly, a label at 0", {{{{5, 0x10}}, {}}}, {vectors}, {5}},
        {"assembly, no symbol at 0", {{{{5, 0x10}}, {}}}, {}, {}},
        {"assembly, an object of code at 0", {{{{5, 0x10}}, {}}}, {{"table", 0, 4, STB_LOCAL, STT_OBJECT, Text}}, {5}},
        // Start-up code built without -ffunction-sections, the rest with it:
        // a discarded function of the start-up code's size cannot take 0.
        {"assembly start-up, a discarded function of its size", {{{{5, 0x10}}, {}}, {{{40, 0x10}}, {gone_same_size}}},
         {vectors}, {5}},
        {"C start-up, a discarded function of its size",
         {{{{5, 0x10}}, {kept}}, {{{40, 0x10}}, {gone_same_size}}}, {f}, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plan s;
        // With .text at 0, address 0 lies inside code, so only the unit rules decide which
        // sequences are kept.
        s.text_addr = 0;
        for (const Unit& u : c.units) {
            LineOps o(false);
            for (auto [line, length] : u.sequences)
                o.set_address(0, 4).advance_line(line - 1).copy().special(1, 2).advance_pc(length - 2).end_sequence();
            // Units, compilation directories and function lists are pushed in step, so unit i gets
            // compdirs[i] and functions[i].
            s.units.push_back(unit(4, o.bytes()));
            s.compdirs.push_back("C:/p");
            s.functions.push_back(u.functions);
        }
        s.symbols = c.symbols;
        Converted r = convert_elf(make(s).build());
        ASSERT_EQ(ElfResult::Ok, r.result) << r.why;
        std::string lines;
        // The expected text is "LINE n. " for each kept first line, in unit order.
        for (int line : c.lines)
            lines += "LINE " + std::to_string(line) + ". ";
        std::string got;
        // Walks every LINE command and keeps only its "LINE n." part when its address is
        // 0x00000000. The rows at 2 are skipped, so only the first lines of sequences count.
        for (std::size_t at = r.body.find("LINE "); at != std::string::npos; at = r.body.find("LINE ", at + 1))
            if (r.body.compare(at + r.body.substr(at).find(" C:") + 3, 10, "0x00000000") == 0)
                got += r.body.substr(at, r.body.find(" C:", at) - at) + " ";
        EXPECT_EQ(lines, got) << r.body;
    }
}

TEST(ElfRoute, NamesAndScopesFromTheDwarf) {
    // One unit, main.c, its code at 0x1000. What the DWARF describes is
    // named by the symbol at its address that bears its name (or that
    // name and a compiler's suffix), and bound by that symbol.
    struct Case {
        const char* what;
        std::vector<Function> functions;
        std::vector<Variable> variables;
        std::vector<Symbol> symbols;
        std::string body;  // after the unit's file; the row at 0x1000 is "LINE 1"
    };
    const Symbol main_symbol = {"main", 0x1000, 0x10, STB_GLOBAL, STT_FUNC, Text};
    // A global main of size 0x10 described at 0x1000, so its ENDF lands at 0x100f.
    const Function main_function = {"main", "", 0x1000, 0x10, false, false, true};
    const std::string main_commands = "FUNCTION main C:0x00001000\r\nDEF main 0x00001000 %code\r\n";
    const std::string main_end = "ENDF C:0x0000100f\r\n";
    const std::string line = "LINE 1. C:0x00001000\r\n";
    // A symbol table with other symbols: without any, the DWARF alone names
    // what it describes.
    const Symbol anchor = {"anchor", 0x2000, 4, STB_GLOBAL, STT_OBJECT, Data};
    const std::string long_name(6000, 'h'), long_static(5000, 'c');
    // The DEF that anchor alone contributes, so a case whose DWARF item is dropped expects just
    // this after the row.
    const std::string anchor_def = "DEF anchor 0x00002000\r\n";
    const std::vector<Case> cases = {
        {"a static function and its end", {{"helper", "", 0x1010, 0x10}}, {},
         {{"helper", 0x1010, 0x10, STB_LOCAL, STT_FUNC, Text}},
         line + "SFUNC helper C:0x00001010\r\nDEFS helper 0x00001010\r\nENDF C:0x0000101f\r\n"},
        {"a clone of a global function is one of its file, by the clone's name",
         {{"scale", "", 0x1010, 0x10, false, false, true}}, {},
         {{"scale.constprop.0", 0x1010, 0x10, STB_LOCAL, STT_FUNC, Text}},
         line + "SFUNC scale.constprop.0 C:0x00001010\r\nDEFS scale.constprop.0 0x00001010\r\nENDF C:0x0000101f\r\n"},
        {"named through its abstract origin", {{"helper", "", 0x1010, 0x10, false, true}}, {},
         {{"helper", 0x1010, 0x10, STB_GLOBAL, STT_FUNC, Text}},
         line + "FUNCTION helper C:0x00001010\r\nDEF helper 0x00001010 %code\r\nENDF C:0x0000101f\r\n"},
        {"weak: another definition may take its place", {{"hook", "", 0x1010, 0x10, false, false, true}}, {},
         {{"hook", 0x1010, 0x10, STB_WEAK, STT_FUNC, Text}}, line},
        {"a global the linker gave no symbol placed nothing", {{"gone", "", 0x1010, 0x10, false, false, true}}, {},
         {anchor}, line + anchor_def},
        {"a global symbol inside a function is a label", {main_function}, {},
         {main_symbol, {"inner", 0x1004, 0, STB_GLOBAL, STT_NOTYPE, Text}},
         main_commands + line + "DEF inner 0x00001004 %code\r\n" + main_end},
        {"a global variable among the code is data", {}, {{"table", "", 0x1040, true}},
         {{"table", 0x1040, 8, STB_GLOBAL, STT_OBJECT, Text}}, line + "DEF table 0x00001040\r\n"},
        {"a static of the file", {main_function}, {{"count", "", 0x3000, false}},
         {main_symbol, {"count", 0x3000, 4, STB_LOCAL, STT_OBJECT, Bss}},
         main_commands + line + main_end + "DEFS count 0x00003000\r\n"},
        {"a function's static by its source name",
         {{"main", "", 0x1000, 0x10, false, false, true, {{"calls", "", 0x3004, false}}}}, {},
         {main_symbol, {"calls.2", 0x3004, 4, STB_LOCAL, STT_OBJECT, Bss}},
         main_commands + line + main_end + "FUNCTION main\r\nDEFS calls 0x00003004\r\nENDF\r\n"},
        {"a global variable without a symbol placed nothing", {}, {{"ghost", "", 0x3000, true}}, {anchor},
         line + anchor_def},
        // A table that places a variable's symbol in code, and calls it a
        // function, lies: the DWARF names the variable and its functions.
        {"a symbol table that lies", {{"sum", "", 0x1010, 0x10, false, false, true}}, {{"total", "", 0x3008, true}},
         {{"_total", 0x3008, 0, STB_GLOBAL, STT_FUNC, Text}, {"_sum", 0x1010, 0, STB_GLOBAL, STT_FUNC, Text}},
         line + "DEF _sum 0x00001010 %code\r\nFUNCTION sum C:0x00001010\r\nDEF sum 0x00001010 %code\r\n"
         "ENDF C:0x0000101f\r\nDEF total 0x00003008\r\n"},
        // Names of any length, whole: a static function and its static,
        // by a symbol's name and the DWARF's.
        {"a static function and its static, each of a long name",
         {{long_name, "", 0x1010, 0x10, false, false, false, {{long_static, "", 0x3004, false}}}}, {},
         {{long_name, 0x1010, 0x10, STB_LOCAL, STT_FUNC, Text}, {long_static + ".1", 0x3004, 4, STB_LOCAL, STT_OBJECT, Bss}},
         line + "SFUNC " + long_name + " C:0x00001010\r\nDEFS " + long_name + " 0x00001010\r\nENDF C:0x0000101f\r\n" +
             "SFUNC " + long_name + "\r\nDEFS " + long_static + " 0x00003004\r\nENDF\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineOps o(false);
        o.set_address(0x1000, 4).copy().advance_pc(2).end_sequence();
        Plan s;
        s.units = {unit(4, o.bytes())};
        s.compdirs = {"C:/p"};
        // The info unit's name is main.c, the same name the expected FILE path carries.
        s.unit_names = {"main.c"};
        // Each case's functions and variables go to the one unit.
        s.functions = {c.functions};
        s.variables = {c.variables};
        s.symbols = c.symbols;
        Converted r = convert_elf(make(s).build());
        ASSERT_EQ(ElfResult::Ok, r.result) << r.why;
        EXPECT_BYTES("FILE C:/p/main.c\r\n" + c.body, r.body);
        // The body must also read as a command file in the debugger model, so the nesting of
        // SFUNC, DEFS and ENDF is checked too, beyond the bytes.
        debugger_model::CommandFile model;
        std::string error;
        EXPECT_TRUE(model.read(r.body, error)) << error;
    }
}

TEST(ElfRoute, SourceFilePaths) {
    // The fake drives: C: current, with the directory WORK.
    struct Case {
        const char* what;
        std::string compdir;  // none: no .debug_info
        std::string dir;
        std::string name;
        std::string file;  // the FILE command's path; empty: nothing written
    };
    // When c.file is empty, the case expects nothing written, not even the LINE, because a path
    // containing a line end cannot be put in a FILE command.
    const std::vector<Case> cases = {
        {"all relative", "C:/proj", "src", "a.c", "C:/proj/src/a.c"},
        {"absolute directory", "C:/proj", "C:/lib", "a.c", "C:/lib/a.c"},
        {"absolute name", "C:/proj", "src", "D:/x/a.c", "D:/x/a.c"},
        {"name from the root", "C:/proj", "src", "/x/a.c", "C:/x/a.c"},
        {"backslash root", "C:/proj", "src", "\\x\\a.c", "C:\\x\\a.c"},
        {"relative compilation directory", "build", "src", "a.c", "C:\\WORK\\build/src/a.c"},
        {"no unit", "", "src", "a.c", "C:\\WORK\\src/a.c"},
        {"dot components go", "C:/proj/app", "../lib/.", "a.c", "C:/proj/lib/a.c"},
        {"a drive that does not exist", "E:proj", "src", "a.c", "E:proj/src/a.c"},
        {"a line end in the path", "C:/proj", "src", "a.c\nLINE 1. C:0x0", ""},
        // One separator between the parts, whichever ends in one.
        {"compilation directory ending in a slash", "C:/proj/", "src", "a.c", "C:/proj/src/a.c"},
        {"directory ending in a slash", "C:/proj", "src/", "a.c", "C:/proj/src/a.c"},
        {"both ending in a backslash", "C:\\proj\\", "src\\", "a.c", "C:\\proj\\src\\a.c"},
        {"the root as compilation directory", "C:/", "src", "a.c", "C:/src/a.c"},
        {"a blank in the compilation directory", "C:/my proj", "src", "a.c", "C:/my proj/src/a.c"},
        {"a lower-case drive letter", "c:/proj", "src", "a.c", "c:/proj/src/a.c"},
        {"an absolute name of a lower-case drive", "C:/proj", "src", "d:/x/a.c", "d:/x/a.c"},
        // Any length, whole; a line end in a long one still writes none.
        {"a compilation directory of 5,000 bytes", "C:/" + std::string(5000, 'p'), "src", "a.c",
         "C:/" + std::string(5000, 'p') + "/src/a.c"},
        {"parts of 5,000 bytes each", "C:/" + std::string(5000, 'p'), std::string(5000, 's'),
         std::string(5000, 'n'), "C:/" + std::string(5000, 'p') + "/" + std::string(5000, 's') + "/" +
                                     std::string(5000, 'n')},
        {"a line end in a long path", "C:/" + std::string(5000, 'p'), "src", "a.c\nLINE 1. C:0x0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineOps o(false);
        o.set_address(0x1000, 4).set_file(2).advance_line(2).copy().advance_pc(2).end_sequence();
        Plan s;
        s.units = {unit(4, o.bytes())};
        // The directory table holds only c.dir, which the replaced file names as directory 1.
        s.units[0].dirs = {c.dir};
        s.units[0].files[1] = {c.name, 1};
        // An empty compdir leaves the image without .debug_info, giving the "no unit" case.
        if (!c.compdir.empty())
            s.compdirs = {c.compdir};
        Converted r = convert_elf(make(s).build());
        EXPECT_EQ(ElfResult::Ok, r.result);
        EXPECT_BYTES(c.file.empty() ? "" : "FILE " + c.file + "\r\nLINE 3. C:0x00001000\r\n", r.body);
    }
}

TEST(ElfRoute, FileCommandsCompareTheDwarfPath) {
    // Two units naming one file write one FILE; two paths of one full path
    // write two, as the listing route does.
    LineOps a(false), b(false), c(false);
    a.set_address(0x1000, 4).advance_line(4).copy().advance_pc(2).end_sequence();
    b.set_address(0x1002, 4).advance_line(4).copy().advance_pc(2).end_sequence();
    c.set_address(0x1004, 4).advance_line(4).copy().special(2, 2).advance_pc(2).end_sequence();
    Plan s;
    s.units = {unit(4, a.bytes()), unit(4, b.bytes()), unit(4, c.bytes())};
    // The third unit's C:/p/. names the same place as C:/p with a different string.
    s.compdirs = {"C:/p", "C:/p", "C:/p/."};
    Converted r = convert_elf(make(s).build());
    EXPECT_EQ(ElfResult::Ok, r.result);
    EXPECT_EQ("FILE C:/p/main.c\r\nLINE 5. C:0x00001000\r\n"
              "FILE C:/p/main.c\r\nLINE 5. C:0x00001004\r\nLINE 7. C:0x00001006\r\n",
              r.body);
}

TEST(ElfRoute, WhatIsMissingIsLeftOut) {
    LineOps o(false);
    o.set_address(0x1000, 4).copy().advance_pc(2).end_sequence();
    const Symbol f = {"f", 0x1000, 2, STB_GLOBAL, STT_FUNC, Text};
    // f's size of 2 puts its ENDF at 0x1001.
    const std::string fn = "FUNCTION f C:0x00001000\r\nDEF f 0x00001000 %code\r\nENDF C:0x00001001\r\n";
    Plan lines_only;
    lines_only.units = {unit(4, o.bytes())};
    lines_only.compdirs = {"C:/p"};
    Elf e = make(lines_only);
    // Without the symbol table only the line rows are left to write.
    e.with_symtab = false;
    EXPECT_EQ("FILE C:/p/main.c\r\nLINE 1. C:0x00001000\r\n", convert_elf(e.build()).body);

    Plan symbols_only;
    symbols_only.symbols = {f};
    // With symbols and no line units, the body is f's commands alone, with no FILE.
    EXPECT_EQ(fn, convert_elf(make(symbols_only).build()).body);

    // A stripped image: most likely the wrong file was handed over.
    Elf nothing = make(Plan{});
    nothing.with_symtab = false;
    Converted r = convert_elf(nothing.build());
    // When neither part is present, the result is a refusal with a reason, not an empty body.
    EXPECT_EQ(ElfResult::Unreadable, r.result);
    EXPECT_EQ("it has no symbols and no line information", r.why);
}

// Declared here because the compression tests need the usual image before its definition among the
// refusals.
Plan usual();

TEST(ElfRoute, CompressedSectionsReadAsThePlainOnes) {
    // Every section the reader takes, compressed either way, in both
    // classes and byte orders: the same body as the plain file.
    for (bool wide : {false, true})
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::string(wide ? "ELF64 " : "ELF32 ") + (big ? "big" : "little"));
            Plan s;
            s.wide = wide;
            s.big = big;
            LineOps o(big);
            o.set_address(0x1000, wide ? 8 : 4).copy().special(1, 2).advance_pc(2).end_sequence();
            s.units = {unit(5, o.bytes())};
            s.info_version = 5;
            s.compdirs = {"C:/p"};
            s.symbols = {{"f", 0x1000, 2, STB_GLOBAL, STT_FUNC, Text}};
            Elf plain = make(s);
            // The plain image's body is the reference. It must not be empty, or the comparisons
            // below would prove nothing.
            Converted expected = convert_elf(plain.build());
            ASSERT_EQ(ElfResult::Ok, expected.result);
            ASSERT_NE("", expected.body);

            Elf elf = plain, gnu = plain;
            // The flag is set only on the copy compressed with section headers; the .zdebug copy
            // keeps a plain string table.
            elf.compressed_strtab = true;
            for (Section& sec : elf.sections)
                if (sec.name.starts_with(".debug_")) {
                    // Each .debug_ section gets a compression header for this class and byte
                    // order, plus SHF_COMPRESSED.
                    sec.bytes = compressed(sec.bytes, wide, big);
                    sec.flags |= SHF_COMPRESSED;
                }
            for (Section& sec : gnu.sections)
                if (sec.name.starts_with(".debug_")) {
                    // In the older form the bytes get zdebug's header and .debug_x is renamed
                    // .zdebug_x, with no flag set.
                    sec.bytes = zdebug(sec.bytes);
                    sec.name = ".z" + sec.name.substr(1);
                }
            for (const Elf& e : {elf, gnu}) {
                Converted r = convert_elf(e.build());
                EXPECT_EQ(ElfResult::Ok, r.result) << r.why;
                EXPECT_EQ(expected.body, r.body);
            }
        }
}

TEST(ElfRoute, CompressedSectionsThatDoNotInflateAreRefused) {
    // Index 4 is the first section after the four usual ones, which is .debug_line whenever the
    // Plan has units. The next line checks this.
    const std::string line = make(usual()).sections[4].bytes;  // .debug_line
    ASSERT_EQ(".debug_line", make(usual()).sections[4].name);
    // n is the plain length of .debug_line, the size an honest header claims.
    const std::size_t n = line.size();
    std::string corrupt = compressed(line, false, false);
    // 12 is the size of the 32-bit compression header, so byte 16 lies inside the deflated data.
    corrupt[12 + 4] ^= 0x55;  // inside the deflated blocks
    struct Case {
        const char* what;
        std::string bytes;
        bool gnu;
        std::string why;
    };
    // compressed takes the class and byte order, then the compression type (1 zlib, 2 zstd in the
    // ELF standard) and the size its header claims. In "cut short", the header and 8 bytes of the
    // stream are kept.
    const std::vector<Case> cases = {
        {"corrupt", corrupt, false, ".debug_line: the compressed data is corrupt"},
        {"cut short", compressed(line, false, false).substr(0, 12 + 8), false,
         ".debug_line: the compressed data is empty or cut short"},
        {"an empty stream", compressed(line, false, false, 1, 0).substr(0, 12), false,
         ".debug_line: the compressed data is empty or cut short"},
        {"an empty stream that claims bytes", compressed(line, false, false, 1, 40).substr(0, 12), false,
         ".debug_line: the compressed data is empty or cut short"},
        {"a byte more in the header", compressed(line, false, false, 1, n + 1), false,
         ".debug_line: it inflates to " + std::to_string(n) + " bytes, not the " + std::to_string(n + 1) +
             " its header gives"},
        {"a byte less in the header", compressed(line, false, false, 1, n - 1), false,
         ".debug_line: it inflates to " + std::to_string(n) + " bytes, not the " + std::to_string(n - 1) +
             " its header gives"},
        {"many bytes less in the header", compressed(line, false, false, 1, n - 9), false,
         ".debug_line: it inflates to more than the " + std::to_string(n - 9) + " bytes its header gives"},
        {"a size no stream of its length holds", compressed(line, false, false, 1, 0xF0000000u), false,
         ".debug_line: its header claims 4026531840 bytes, more than its " +
             std::to_string(compressed(line, false, false).size() - 12) + " compressed bytes can hold"},
        {"zstd", compressed(line, false, false, 2), false, "zstd-compressed debug sections are not supported"},
        {"the old way, corrupt", zdebug(line).substr(0, 12) + corrupt.substr(12), true,
         ".zdebug_line: the compressed data is corrupt"},
        {"the old way, a byte more in the header", zdebug(line, n + 1), true,
         ".zdebug_line: it inflates to " + std::to_string(n) + " bytes, not the " + std::to_string(n + 1) +
             " its header gives"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Elf e = make(usual());
        // Each case replaces only .debug_line's bytes, leaving the rest of the usual image as it
        // was.
        e.sections[4].bytes = c.bytes;
        // The older form is marked by its name, the newer by SHF_COMPRESSED.
        if (c.gnu)
            e.sections[4].name = ".zdebug_line";
        else
            e.sections[4].flags |= SHF_COMPRESSED;
        Converted r = convert_elf(e.build());
        EXPECT_EQ(ElfResult::Unreadable, r.result);
        EXPECT_EQ(c.why, r.why);
    }
}

// ---------------------------------------------------------------------------
// Refusals

std::string put32(std::string bytes, std::size_t at, std::uint32_t v) {
    // Writes v least significant byte first at offset at. Every image these tests patch is
    // little-endian.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return bytes;
}

// The usual image with one unit of lines, and a symbol.
Plan usual() {
    LineOps o(false);
    o.set_address(0x1000, 4).copy().special(1, 2).advance_pc(2).end_sequence();
    Plan s;
    s.units = {unit(4, o.bytes())};
    s.compdirs = {"C:/p"};
    // f covers 0x1000 and 0x1001, so it writes ENDF at 0x1001.
    s.symbols = {{"f", 0x1000, 2, STB_GLOBAL, STT_FUNC, Text}};
    return s;
}

// Where a section's bytes start in the built file: by its name among the
// sections given, or .symtab, which follows them.
std::size_t offset_at(const Elf& e, std::size_t index);

std::size_t offset_of(const Elf& e, const std::string& name) {
    // Section 0 is the null section, so given section i is number i+1 and .symtab is
    // sections.size()+1. An unknown name falls back to .symtab.
    std::size_t index = e.sections.size() + 1;
    // There is no break, so the last section of that name wins.
    for (std::size_t i = 0; i < e.sections.size(); ++i)
        if (e.sections[i].name == name)
            index = i + 1;
    return offset_at(e, index);
}

// Where the bytes of section `index` start.
std::size_t offset_at(const Elf& e, std::size_t index) {
    // Builds the whole file to read its header table, so each call costs one build.
    std::string bytes = e.build();
    // Each 32-bit section header is 40 bytes with sh_offset 16 bytes in. The result is right only
    // for ELF32 images.
    std::size_t h = e.shoff() + index * 40 + 16;
    std::uint32_t v = 0;
    // Reads the four bytes little-endian, the order put32 writes.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[h + i])) << (8 * i);
    return v;
}

// Lower-case hex without 0x, because the refusal messages print their own 0x before an offset.
std::string hex_of(std::size_t n) {
    char b[24];
    std::snprintf(b, sizeof b, "%zx", n);
    return b;
}

// Each case damages the usual image in one way. The check covers the result, the exact reason, and
// that nothing is written.
TEST(ElfRoute, RefusesFilesItCannotRead) {
    struct Case {
        const char* what;
        std::function<std::string()> bytes;
        ElfResult result;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"object file", [] { Elf e = make(usual()); e.type = 1; return e.build(); }, ElfResult::NotLinked, ""},
        {"core file", [] { Elf e = make(usual()); e.type = 4; return e.build(); }, ElfResult::Unreadable, "it is a core file, not a linked program"},
        {"no class", [] { std::string b = make(usual()).build(); b[4] = 3; return b; }, ElfResult::Unreadable, "ELF class 3 is unknown"},
        {"no byte order", [] { std::string b = make(usual()).build(); b[5] = 0; return b; }, ElfResult::Unreadable, "ELF byte order 0 is unknown"},
        {"section table past the end", [] {
             Elf e = make(usual());
             // Offset 32 is e_shoff in an ELF32 header. The table is made to begin exactly at the
             // file's end.
             return put32(e.build(), 32, static_cast<std::uint32_t>(e.build().size()));
         }, ElfResult::Unreadable, "the section header table at 0x" + hex_of(make(usual()).build().size()) + " lies past the end of the file"},
        {"more sections than the file holds", [] {
             std::string b = make(usual()).build();
             // Offset 48 is e_shnum, raised to 240. Such a table cannot fit between its start and
             // the file's end.
             b[48] = static_cast<char>(0xF0);
             return b;
         }, ElfResult::Unreadable, "the section header table at 0x" + hex_of(make(usual()).shoff()) + " runs past the end of the file"},
        {"section entries too small", [] {
             std::string b = make(usual()).build();
             // Offset 46 is e_shentsize. 40 is the size of one 32-bit section header, so 20 and 39
             // are both too small.
             b[46] = 20;
             return b;
         }, ElfResult::Unreadable, "section headers of 20 bytes, fewer than the 40 of one"},
        {"section entries one byte short", [] {
             std::string b = make(usual()).build();
             b[46] = 39;
             return b;
         }, ElfResult::Unreadable, "section headers of 39 bytes, fewer than the 40 of one"},
        {"a section ending one byte past the file", [] {
             Elf e = make(usual());
             std::string b = e.build();
             // The given sections are followed by .symtab, .strtab and .shstrtab, so
             // sections.size()+3 is the names section.
             std::size_t at = offset_at(e, e.sections.size() + 3);  // .shstrtab
             // Offset 20 in a section header is sh_size. One byte more than remains after the
             // section's start makes it end one byte past the file.
             return put32(b, e.shoff() + 40 * (e.sections.size() + 3) + 20,
                          static_cast<std::uint32_t>(b.size() - at + 1));
         }, ElfResult::Unreadable, "section " + std::to_string(make(usual()).sections.size() + 3) + " at 0x" +
             hex_of(offset_at(make(usual()), make(usual()).sections.size() + 3)) + ": its " +
             std::to_string(make(usual()).build().size() - offset_at(make(usual()), make(usual()).sections.size() + 3) + 1) +
             " bytes run past the end of the file"},
        {"section bytes past the end", [] {
             Elf e = make(usual());
             // The sh_size of .text becomes 0x10000, the 65536 bytes the message gives.
             return put32(e.build(), e.shoff() + 40 * Text + 20, 0x10000);
         }, ElfResult::Unreadable, "section 1 at 0x38: its 65536 bytes run past the end of the file"},
        {"names section out of range", [] {
             std::string b = make(usual()).build();
             // Offset 50 is e_shstrndx. The usual image has 11 sections: the null one, four usual
             // ones, three debug ones, .symtab, .strtab and .shstrtab.
             b[50] = 100;
             return b;
         }, ElfResult::Unreadable, "the section names are in section 100, past the 11 there are"},
        {"symbol size wrong", [] {
             Elf e = make(usual());
             std::size_t symtab = e.sections.size() + 1;
             // Offset 36 is sh_entsize. A 32-bit symbol entry is 16 bytes.
             return put32(e.build(), e.shoff() + 40 * symtab + 36, 12);
         }, ElfResult::Unreadable, ".symtab: symbols of 12 bytes, not 16"},
        {"symbol name past its strings", [] {
             Elf e = make(usual());
             // Entry 0 is the null symbol, so offset 16 holds symbol 1's st_name.
             return put32(e.build(), offset_of(e, ".symtab") + 16, 0x7000);
         }, ElfResult::Unreadable, ".symtab: the name of symbol 1 is not in its string table"},
        {"line unit longer than its section", [] {
             Elf e = make(usual());
             // The first four bytes of .debug_line are its first unit's length.
             return put32(e.build(), offset_of(e, ".debug_line"), 0x7000);
         }, ElfResult::Unreadable, ".debug_line at 0x0: the unit is longer than its section"},
        {"line header longer than its unit", [] {
             Elf e = make(usual());
             // In a 32-bit DWARF version 4 unit, the header length follows the 4-byte length and
             // the 2-byte version, at offset 6.
             return put32(e.build(), offset_of(e, ".debug_line") + 6, 0x7000);
         }, ElfResult::Unreadable, ".debug_line at 0xa: the header is longer than its unit"},
        {"extended opcode past its unit", [] {
             Plan s = usual();
             LineOps o(false);
             o.set_address(0x1000, 4).copy();
             // An extended opcode: 0, then a length of 0x40 that runs past the unit's end.
             s.units[0].program = o.bytes() + std::string("\0\x40\x02", 3);
             return make(s).build();
         }, ElfResult::Unreadable, ".debug_line at 0x40: the line program ends inside an opcode"},
        {"line table version 1", [] { Plan s = usual(); s.units[0].version = 1; return make(s).build(); },
         ElfResult::Unreadable, ".debug_line at 0x4: line table version 1 is not supported"},
        {"line table version 6", [] { Plan s = usual(); s.units[0].version = 6; return make(s).build(); },
         ElfResult::Unreadable, ".debug_line at 0x4: line table version 6 is not supported"},
        {"unit version 6", [] { Plan s = usual(); s.info_version = 6; return make(s).build(); },
         ElfResult::Unreadable, ".debug_info at 0x4: unit version 6 is not supported"},
        {"line range 0", [] { Plan s = usual(); s.units[0].line_range = 0; return make(s).build(); },
         ElfResult::Unreadable, ".debug_line at 0x10: a line range of 0"},
        {"unknown form", [] {
             Plan s = usual();
             Elf e = make(s);
             for (Section& sec : e.sections)
                 if (sec.name == ".debug_abbrev")
                     sec.bytes[4] = 0x7f;  // DW_AT_producer's form
             return e.build();
         }, ElfResult::Unreadable, ".debug_info at 0xc: unknown attribute form 0x7f"},
        {"compressed, of an unknown kind", [] {
             Elf e = make(usual());
             // SHF_COMPRESSED on plain bytes makes their first word read as a compression type.
             // The reason gives the number found there.
             for (Section& sec : e.sections)
                 if (sec.name == ".debug_line")
                     sec.flags |= SHF_COMPRESSED;
             return e.build();
         }, ElfResult::Unreadable, ".debug_line: compression type 64 is not supported"},
        {"compressed the old way, without its header", [] {
             Elf e = make(usual());
             for (Section& sec : e.sections)
                 if (sec.name == ".debug_line")
                     sec.name = ".zdebug_line";
             return e.build();
         }, ElfResult::Unreadable, ".zdebug_line: no \"ZLIB\" header"},
        {"a version 5 file list without paths", [] {
             Plan s = usual();
             s.units[0].version = 5;
             s.units[0].dirs = {"/d"};
             s.units[0].files = {{"a.c", 0}, {"a.c", 0}};
             std::string b = make(s).build();
             // The file format's first content type, DW_LNCT_path, becomes
             // DW_LNCT_size.
             std::size_t at = b.find(std::string("\x03\x01\x08\x02\x0f", 5));
             // at+1 is the byte of the first content type.
             b[at + 1] = 4;
             return b;
         }, ElfResult::Unreadable, ".debug_line at 0x2d: entries without a path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // c.bytes runs here, so each damaged image is built only when its case is reached.
        Converted r = convert_elf(c.bytes());
        EXPECT_EQ(c.result, r.result);
        EXPECT_EQ(c.why, r.why);
        // A refusal writes nothing.
        EXPECT_EQ("", r.body);
    }
}

TEST(ElfRoute, AStringThatRunsToItsSectionsEndIsRefusedForThat) {
    // Each string's bytes run to the end of the section that holds it,
    // with no NUL to end them there.
    auto strp_unit = [](const std::string& str, bool inline_string) {
        // A hand-built compile unit. Its abbreviation 1 holds only stmt_list and comp_dir, with
        // comp_dir inline or taken from .debug_str.
        Out abbrev;
        abbrev.uleb(1).uleb(0x11).u8(0);
        abbrev.uleb(0x10).uleb(0x06);                         // DW_AT_stmt_list, data4
        abbrev.uleb(0x1b).uleb(inline_string ? 0x08 : 0x0e);  // DW_AT_comp_dir, string or strp
        abbrev.uleb(0).uleb(0).uleb(0);
        Out body;
        // Version 4, abbreviation offset 0, address size 4, abbreviation code 1, stmt_list 0. The
        // comp_dir value starts at offset 16, the 0x10 the inline case's reason gives.
        body.u16(4).u32(0).u8(4).uleb(1).u32(0);
        if (inline_string)
            body.raw("C:/p");  // to the unit's end
        else
            body.u32(0);
        Out info;
        info.u32(body.bytes.size()).raw(body.bytes);
        Plan s = usual();
        // compdirs is cleared so make adds no info unit of its own, leaving only the one pushed
        // below.
        s.compdirs.clear();
        Elf e = make(s);
        e.sections.push_back({".debug_info", SHT_PROGBITS, 0, 0, info.bytes});
        e.sections.push_back({".debug_abbrev", SHT_PROGBITS, 0, 0, abbrev.bytes});
        // .debug_str is str alone, with no NUL after it.
        e.sections.push_back({".debug_str", SHT_PROGBITS, 0, 0, str});
        return e.build();
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::string why;
    };
    Elf symbols = make(usual());
    std::string cut = symbols.build();
    // .strtab comes after the sections and .symtab; the last name, f, loses
    // its NUL to the section's end.
    const std::size_t strtab = symbols.sections.size() + 2;
    const std::size_t header = symbols.shoff() + 40 * strtab;
    cut = put32(cut, header + 20, static_cast<std::uint32_t>(2));  // "\0f", without the NUL after f
    const std::vector<Case> cases = {
        {"a symbol's name", cut, ".symtab: the name of symbol 1 is not in its string table"},
        {"a string of .debug_str", strp_unit("C:/p", false), ".debug_str: no string at offset 0x0"},
        {"a long string of .debug_str", strp_unit(std::string(10000, 'p'), false),
         ".debug_str: no string at offset 0x0"},
        {"a string in place", strp_unit("", true), ".debug_info at 0x10: a string without its end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must be refused for the string, with the reason naming the section that holds
        // it.
        Converted r = convert_elf(c.bytes);
        EXPECT_EQ(ElfResult::Unreadable, r.result);
        EXPECT_EQ(c.why, r.why);
    }
}

TEST(StringTable, StringsOfAnyLengthByTheirOffsets) {
    // Strings that end inside the first look for their end and past it,
    // far past it, a look from inside a long string, and bytes that run to
    // the table's end without a NUL, near and far.
    const std::string x(4095, 'x'), y(4096, 'y'), z(10000, 'z'), w(5000, 'w');
    // "aa" at 0 with its NUL at 2, then x, y and z each followed by a NUL, and w, which runs to
    // the table's end with none.
    const std::string bytes = "aa" + std::string(1, '\0') + x + '\0' + y + '\0' + z + '\0' + w;
    // at_x is 3. Each following string starts one past the NUL that ends the one before it.
    const std::size_t at_x = 3, at_y = at_x + x.size() + 1, at_z = at_y + y.size() + 1, at_w = at_z + z.size() + 1;
    struct Case {
        const char* what;
        std::uint64_t offset;
        bool found;
        std::size_t size;  // of the string found, all of it the byte at offset
    };
    // at_z + 1000 leaves 9000 bytes before z's NUL, and at_z + 9990 leaves 10.
    const Case cases[] = {
        {"short", 0, true, 2},
        {"empty, at a NUL", 2, true, 0},
        {"4,095 bytes", at_x, true, 4095},
        {"4,096 bytes", at_y, true, 4096},
        {"10,000 bytes", at_z, true, 10000},
        {"inside a long string, far from its end", at_z + 1000, true, 9000},
        {"inside a long string, near its end", at_z + 9990, true, 10},
        {"no NUL, far from the end", at_w, false, 0},
        {"no NUL, near the end", at_w + 4990, false, 0},
        {"past the end", bytes.size(), false, 0},
    };
    // One table for all, so that each look meets what the others left.
    const nmtonoi::StringTable table({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string_view s;
        ASSERT_EQ(c.found, table.at(c.offset, s));
        if (!c.found)
            continue;
        EXPECT_EQ(c.size, s.size());
        // The view points into the table's own bytes, not at a copy.
        EXPECT_EQ(bytes.data() + c.offset, s.data());
        EXPECT_EQ(std::string(c.size, bytes[c.offset]), s);
    }
}

TEST(Cursor, LebBitsPastSixtyFourAreDropped) {
    // A LEB128 number may take more bytes than 64 bits need: the bits past
    // them go, and no shift of 64 or more puts them anywhere else.
    struct Case {
        std::string bytes;
        std::uint64_t uleb;
        std::int64_t sleb;
    };
    const std::string nine_more(9, '\x80');
    const std::vector<Case> cases = {
        {"\x02", 2, 2},
        {"\x7f", 0x7f, -1},
        {std::string(9, '\xff') + "\x01", ~std::uint64_t{0}, -1},
        {"\x82" + nine_more + "\x01", 2, 2},  // a bit at 70
        {"\x82" + nine_more + "\x41", 2, 2},  // a sign bit at 70 extends nothing
        {std::string(10, '\xff') + "\x7f", ~std::uint64_t{0}, -1},
    };
    for (const Case& c : cases) {
        nmtonoi::Bytes bytes{reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()};
        // Two cursors on the same bytes, one for each read, both starting at position 0.
        nmtonoi::Cursor u{bytes}, s{bytes};
        EXPECT_EQ(c.uleb, u.uleb()) << c.bytes.size() << " bytes";
        EXPECT_EQ(c.sleb, s.sleb()) << c.bytes.size() << " bytes";
        EXPECT_FALSE(u.failed() || s.failed());
        // Every byte is consumed, including the dropped high ones.
        EXPECT_EQ(c.bytes.size(), u.pos);
    }
}

TEST(ElfRoute, SectionsAndSymbolsNumberedTheExtendedWay) {
    // e_shnum 0 and e_shstrndx SHN_XINDEX, the real ones in section 0, and
    // a symbol whose section stands in SHT_SYMTAB_SHNDX.
    Converted plain = convert_elf(make(usual()).build());
    ASSERT_EQ(ElfResult::Ok, plain.result);
    Elf e = make(usual());
    e.extended_numbering = true;
    // 0xffff is SHN_XINDEX. The symbol's real section, Text, is taken from xindex.
    e.symbols[0].shndx = 0xffff;
    e.xindex = {Text};
    Converted r = convert_elf(e.build());
    EXPECT_EQ(ElfResult::Ok, r.result) << r.why;
    // The extended numbering must give exactly the plain image's body.
    EXPECT_EQ(plain.body, r.body);
}

TEST(ElfRoute, ACodeSectionInsideAnother) {
    // The inner one, listed later, must not cut the outer one short.
    LineOps o(false);
    o.set_address(0x1000, 4).copy().advance_pc(0xf0).special(1, 0).advance_pc(2).end_sequence();
    Plan s;
    s.units = {unit(4, o.bytes())};
    s.compdirs = {"C:/p"};
    // .text.inner spans 0x1040 to 0x104f, wholly inside .text.
    s.extra = {{".text.inner", SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, 0x1040, std::string(0x10, '\0')}};
    Converted r = convert_elf(make(s).build());
    EXPECT_EQ(ElfResult::Ok, r.result) << r.why;
    EXPECT_EQ("FILE C:/p/main.c\r\nLINE 1. C:0x00001000\r\nLINE 2. C:0x000010f0\r\n", r.body);
}

TEST(ElfRoute, LineProgramsOfOtherShapes) {
    struct Case {
        const char* what;
        unsigned opcode_base;
        unsigned min_inst;
        unsigned max_ops;
        std::function<void(LineOps&)> ops;
        // Each expected row is written as "line address|".
        std::string lines;
    };
    const std::vector<Case> cases = {
        // Two operations to an instruction of 4 bytes: the address moves
        // when the operation index wraps.
        {"max_ops 2", 13, 4, 2, [](LineOps& o) {
             o.set_address(0x1000, 4).copy();
             o.special(1, 1);           // 2 at 0x1000, operation 1
             o.special(1, 1);           // 3 at 0x1004, operation 0
             o.advance_pc(3);           // 0x1008, operation 1
             o.special(1, 1);           // 4 at 0x100c, operation 0
             o.o.u8(8);                 // const_add_pc: 17 operations, 0x102c, operation 1
             o.special(1, 0);           // 5 at 0x102c
             o.advance_pc(2).end_sequence();
         }, "1 0x00001000|2 0x00001000|3 0x00001004|4 0x0000100c|5 0x0000102c|"},
        // Opcode 13 is a standard opcode of one operand the reader does not
        // know; the header says how many to step over.
        {"opcode base 14", 14, 1, 1, [](LineOps& o) {
             o.set_address(0x1000, 4).advance_line(4).copy();
             // Opcode 13 with a LEB operand of 200, which takes two bytes. The row that follows
             // shows both bytes were stepped over.
             o.o.u8(13).uleb(200);
             // The expression implies a line base of -5 and a line range of 14: an adjusted opcode
             // of 6 + 28 = 34 gives line +1 and address +2, so the opcode is 48.
             o.o.u8((1 + 5) + 14 * 2 + 14);  // special: line +1, address +2
             o.advance_pc(2).end_sequence();
         }, "5 0x00001000|6 0x00001002|"},
        // Opcodes 10 to 12 are special ones under base 10.
        {"opcode base 10", 10, 1, 1, [](LineOps& o) {
             o.set_address(0x1000, 4).advance_line(20).copy();
             o.o.u8(12);                     // line -3
             o.o.u8((1 + 5) + 14 * 2 + 10);  // line +1, address +2
             o.advance_pc(2).end_sequence();
         }, "21 0x00001000|18 0x00001000|19 0x00001002|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LineOps o(false);
        c.ops(o);
        Plan s;
        s.units = {unit(4, o.bytes())};
        // These header fields are changed on the unit before make builds its bytes.
        s.units[0].opcode_base = c.opcode_base;
        s.units[0].min_inst = c.min_inst;
        s.units[0].max_ops = c.max_ops;
        s.compdirs = {"C:/p"};
        Converted r = convert_elf(make(s).build());
        ASSERT_EQ(ElfResult::Ok, r.result) << r.why;
        std::string lines;
        for (std::size_t at = r.body.find("LINE "); at != std::string::npos; at = r.body.find("LINE ", at + 1)) {
            std::size_t dot = r.body.find(". C:", at);
            // Takes the line number between "LINE " and ". C:" and the ten address characters
            // after it.
            lines += r.body.substr(at + 5, dot - at - 5) + " " + r.body.substr(dot + 4, 10) + "|";
        }
        EXPECT_EQ(c.lines, lines);
    }
}

TEST(ElfRoute, StringsByIndexThroughStrOffsets) {
    // A DWARF 5 unit naming its compilation directory by DW_FORM_strx1,
    // the index counted from DW_AT_str_offsets_base.
    auto build = [](unsigned index) {
        Out abbrev;
        abbrev.uleb(1).uleb(0x11).u8(0);
        abbrev.uleb(0x72).uleb(0x17);  // DW_AT_str_offsets_base, sec_offset
        abbrev.uleb(0x1b).uleb(0x25);  // DW_AT_comp_dir, strx1
        abbrev.uleb(0x10).uleb(0x17);  // DW_AT_stmt_list, sec_offset
        abbrev.uleb(0).uleb(0).uleb(0);
        Out body;
        // Version 5, unit type 1, address size 4, abbreviation offset 0, code 1, then
        // str_offsets_base 8, the strx1 index, and stmt_list 0.
        body.u16(5).u8(1).u8(4).u32(0).uleb(1).u32(8).u8(index).u32(0);
        Out info;
        info.u32(body.bytes.size()).raw(body.bytes);
        Out offsets;  // a header, then two entries
        // Unit length 12, version 5 and padding, then the offsets 1 and 8. Base 8 points past this
        // 8-byte header at the first entry.
        offsets.u32(12).u16(5).u16(0).u32(1).u32(8);
        // Offset 1 holds "/other" and offset 8 holds "C:/strx".
        std::string str = std::string("\0/other\0C:/strx\0", 16);
        LineOps o(false);
        o.set_address(0x1000, 4).set_file(1).copy().advance_pc(2).end_sequence();
        Plan s = usual();
        s.units = {unit(5, o.bytes())};
        s.compdirs.clear();
        Elf e = make(s);
        e.sections.push_back({".debug_info", SHT_PROGBITS, 0, 0, info.bytes});
        e.sections.push_back({".debug_abbrev", SHT_PROGBITS, 0, 0, abbrev.bytes});
        e.sections.push_back({".debug_str_offsets", SHT_PROGBITS, 0, 0, offsets.bytes});
        e.sections.push_back({".debug_str", SHT_PROGBITS, 0, 0, str});
        return convert_elf(e.build());
    };
    // Index 0 reads offset 1, /other, which takes the current drive C:. Index 1 reads C:/strx.
    // Index 2 would lie at 8 + 2 * 4 = 16, the section's end.
    Converted first = build(0), second = build(1), past = build(2);
    EXPECT_EQ(ElfResult::Ok, first.result) << first.why;
    EXPECT_NE(std::string::npos, first.body.find("FILE C:/other/main.c\r\n")) << first.body;
    EXPECT_EQ(ElfResult::Ok, second.result) << second.why;
    EXPECT_NE(std::string::npos, second.body.find("FILE C:/strx/main.c\r\n")) << second.body;
    EXPECT_EQ(ElfResult::Unreadable, past.result);
    EXPECT_EQ(".debug_str_offsets: string index 2 is past the table", past.why);
}

TEST(ElfRoute, IndexesFromTheFileAreCheckedBeforeUse) {
    // Found by the fuzz target: a names index without a section table, and
    // a symbol's extended section index without the table that holds it.
    std::string no_table = make(usual()).build();
    no_table = put32(no_table, 32, 0);  // e_shoff
    Converted r = convert_elf(no_table);
    EXPECT_EQ(ElfResult::Unreadable, r.result);
    EXPECT_EQ("it has no symbols and no line information", r.why);

    Plan s = usual();
    // No xindex is given, so no SHT_SYMTAB_SHNDX table holds this symbol's section.
    s.symbols[0].shndx = 0xffff;  // SHN_XINDEX
    r = convert_elf(make(s).build());
    EXPECT_EQ(ElfResult::Unreadable, r.result);
    EXPECT_EQ(".symtab: symbol 1 has its section in a SHT_SYMTAB_SHNDX table that does not hold it", r.why);
}

TEST(ElfRoute, TruncatedAnywhereIsUnreadable) {
    // The section table comes last, so every shorter file lies about it:
    // this covers a cut at each section's start and end and everywhere in
    // between, in both classes and byte orders.
    for (bool wide : {false, true})
        for (bool big : {false, true}) {
            Plan s = usual();
            s.wide = wide;
            s.big = big;
            LineOps o(big);
            o.set_address(0x1000, wide ? 8 : 4).copy().advance_pc(2).end_sequence();
            s.units = {unit(5, o.bytes())};
            s.info_version = 5;
            std::string bytes = make(s).build();
            // The whole file must read first, so any refusal below comes from the cut alone.
            ASSERT_EQ(ElfResult::Ok, convert_elf(bytes).result);
            // Every prefix from 0 bytes up to one byte short, each read straight through ReadElf
            // without writing anything.
            for (std::size_t n = 0; n < bytes.size(); ++n) {
                nmtonoi::ElfImage image;
                std::string why;
                std::string cut = bytes.substr(0, n);
                ASSERT_EQ(ElfResult::Unreadable,
                          nmtonoi::ReadElf(reinterpret_cast<const unsigned char*>(cut.data()), cut.size(), image, why))
                    << "cut to " << n << " of " << bytes.size() << " bytes";
                // Each refusal must carry a reason.
                ASSERT_FALSE(why.empty()) << "cut to " << n;
            }
        }
}

TEST(ElfRoute, SectionsCutShortInsideAWholeFile) {
    // Each debug section cut at each length, the file itself whole: a unit
    // cut short is refused, never read past.
    for (const char* name : {".debug_line", ".debug_info", ".debug_abbrev"}) {
        SCOPED_TRACE(name);
        Elf e = make(usual());
        std::string full;
        // The section's full bytes are kept, so each cut starts from them again.
        for (const Section& sec : e.sections)
            if (sec.name == name)
                full = sec.bytes;
        // The abbreviation table's last byte ends the table after the one
        // abbreviation used: without it the unit still reads.
        std::size_t whole = std::string(name) == ".debug_abbrev" ? full.size() - 1 : full.size();
        // Cuts run from 1 byte up; a length of 0 is not tried.
        for (std::size_t n = 1; n < whole; ++n) {
            for (Section& sec : e.sections)
                if (sec.name == name)
                    sec.bytes = full.substr(0, n);
            Converted r = convert_elf(e.build());
            EXPECT_EQ(ElfResult::Unreadable, r.result) << "cut to " << n;
            // Cut inside a unit, the reason names the section.
            EXPECT_NE(std::string::npos, r.why.find(name)) << "cut to " << n << ": " << r.why;
        }
    }
}

}  // namespace
