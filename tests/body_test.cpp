// The body writer on programs made by hand, as any route may hand them
// over: the bytes it writes, and what the debugger's scopes make of them.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture.h"
#include "debugger_model.h"
#include "same_bytes.h"
#include "shared/body.h"
#include "shared/commands.h"

namespace {

using nmtonoi::LineRow;
using nmtonoi::NoIndex;
using nmtonoi::Program;
using nmtonoi::ProgramFunction;
using nmtonoi::ProgramSymbol;
using nmtonoi::ProgramVariable;

std::string body_of(const Program& p) {
    Capture capture;
    nmtonoi::WriteBody(p);
    return capture.take();
}

// Files 0 and 1: C:/p/a.c and C:/p/b.c.
Program two_files() {
    Program p;
    p.files = {{"C:/p", "", "a.c"}, {"C:/p", "", "b.c"}};
    return p;
}

ProgramFunction fn(const char* name, std::uint64_t address, std::uint64_t last, bool global, std::uint32_t file) {
    return {name, address, last, true, global, file};
}

TEST(Body, ScopesInAddressOrder) {
    struct Case {
        const char* what;
        Program program;
        std::string body;
    };
    std::vector<Case> cases;
    {
        // A global and a static function, each ended after its last LINE
        // and before anything at a higher address.
        Program p = two_files();
        p.rows = {{0x100, 0, 3}, {0x104, 0, 4}, {0x110, 1, 7}, {0x120, 1, 9}};
        p.functions = {fn("main", 0x100, 0x10f, true, 0), fn("helper", 0x110, 0x11f, false, 1)};
        cases.push_back({"a global and a static function", p,
                         "FILE C:/p/a.c\r\nFUNCTION main C:0x00000100\r\nDEF main 0x00000100 %code\r\n"
                         "LINE 3. C:0x00000100\r\nLINE 4. C:0x00000104\r\nENDF C:0x0000010f\r\n"
                         "FILE C:/p/b.c\r\nSFUNC helper C:0x00000110\r\nDEFS helper 0x00000110\r\n"
                         "LINE 7. C:0x00000110\r\nENDF C:0x0000011f\r\nLINE 9. C:0x00000120\r\n"});
    }
    {
        // The statics after the code, whatever their addresses: of a file
        // with no function current, of a function with it current again
        // (global and static ones), two of one function under one
        // FUNCTION, a global anywhere.
        Program p = two_files();
        p.rows = {{0x100, 0, 3}, {0x110, 1, 7}};
        p.functions = {fn("main", 0x100, 0x10f, true, 0), fn("helper", 0x110, 0x11f, false, 1)};
        p.variables = {
            {"count", 0x20, false, 0, NoIndex},  // below the code, as in an 8051's data
            {"calls", 0x24, false, 0, 0},
            {"depth", 0x28, false, 0, 0},
            {"calls", 0x2c, false, 1, 1},
            {"total", 0x30, true, 1, NoIndex},
            {"count", 0x34, false, 1, NoIndex},
        };
        cases.push_back({"statics of files and of functions", p,
                         "FILE C:/p/a.c\r\nFUNCTION main C:0x00000100\r\nDEF main 0x00000100 %code\r\n"
                         "LINE 3. C:0x00000100\r\nENDF C:0x0000010f\r\n"
                         "FILE C:/p/b.c\r\nSFUNC helper C:0x00000110\r\nDEFS helper 0x00000110\r\n"
                         "LINE 7. C:0x00000110\r\nENDF C:0x0000011f\r\n"
                         "FILE C:/p/a.c\r\nDEFS count 0x00000020\r\n"
                         "FUNCTION main\r\nDEFS calls 0x00000024\r\nDEFS depth 0x00000028\r\nENDF\r\n"
                         "FILE C:/p/b.c\r\nSFUNC helper\r\nDEFS calls 0x0000002c\r\nENDF\r\n"
                         "DEF total 0x00000030\r\nDEFS count 0x00000034\r\n"});
    }
    {
        // A function without an end stays current; a static of a file
        // after it is named with none current.
        Program p = two_files();
        p.rows = {{0x100, 0, 3}};
        p.symbols = {{0x100, "start", ProgramSymbol::Function}};
        p.variables = {{"flag", 0x20000000, false, 0, NoIndex}};
        cases.push_back({"a file's static after a function without an end", p,
                         "FILE C:/p/a.c\r\nFUNCTION start C:0x00000100\r\nDEF start 0x00000100 %code\r\n"
                         "LINE 3. C:0x00000100\r\nENDF\r\nDEFS flag 0x20000000\r\n"});
    }
    {
        // A static of a function that has no code of its own, or whose
        // name cannot be written, is its file's; one of no file writes
        // nothing, nor does a static function of no file.
        Program p = two_files();
        p.rows = {{0x100, 0, 3}};
        p.functions = {fn("has space", 0x100, 0x10f, true, 0), fn("lost", 0x110, 0x11f, false, NoIndex)};
        p.variables = {{"a", 0x200, false, 0, 0}, {"b", 0x204, false, NoIndex, NoIndex}, {"c", 0x208, false, 1, 1}};
        cases.push_back({"statics of functions never started", p,
                         "FILE C:/p/a.c\r\nLINE 3. C:0x00000100\r\nDEFS a 0x00000200\r\n"
                         "FILE C:/p/b.c\r\nDEFS c 0x00000208\r\n"});
    }
    {
        // At one address: the functions and symbols by their names' bytes
        // after the FILE of the first that has one, then the row's FILE.
        // A label names code inside a function; a symbol held twice is
        // written once.
        Program p = two_files();
        p.rows = {{0x100, 1, 5}, {0x104, 0, 6}};
        p.functions = {fn("f", 0x100, 0x107, true, 0)};
        p.symbols = {{0x100, "B", ProgramSymbol::Label},
                     {0x104, "loop", ProgramSymbol::Label},
                     {0x104, "loop", ProgramSymbol::Label}};
        cases.push_back({"several things at one address", p,
                         "FILE C:/p/a.c\r\nDEF B 0x00000100 %code\r\nFUNCTION f C:0x00000100\r\n"
                         "DEF f 0x00000100 %code\r\nFILE C:/p/b.c\r\nLINE 5. C:0x00000100\r\n"
                         "FILE C:/p/a.c\r\nDEF loop 0x00000104 %code\r\nLINE 6. C:0x00000104\r\n"
                         "ENDF C:0x00000107\r\n"});
    }
    {
        // The rows alone decide which LINE repeats its line: a FILE that a
        // scope writes between two rows of one file and line is no reason
        // for a second LINE, and the FILE back is then not needed.
        Program p = two_files();
        p.rows = {{0x100, 0, 5}, {0x104, 0, 5}, {0x108, 0, 6}};
        p.functions = {fn("g", 0x104, 0x105, false, 1)};
        cases.push_back({"a scope's FILE between rows of one line", p,
                         "FILE C:/p/a.c\r\nLINE 5. C:0x00000100\r\n"
                         "FILE C:/p/b.c\r\nSFUNC g C:0x00000104\r\nDEFS g 0x00000104\r\nENDF C:0x00000105\r\n"
                         "FILE C:/p/a.c\r\nLINE 6. C:0x00000108\r\n"});
    }
    {
        // 16 digits; the last function ends where the code does.
        Program p = two_files();
        p.wide = true;
        p.functions = {fn("f", 0x400000, 0x40001f, true, 0)};
        p.symbols = {{0x600000, "data", ProgramSymbol::Data}};
        cases.push_back({"64-bit addresses", p,
                         "FILE C:/p/a.c\r\nFUNCTION f C:0x0000000000400000\r\nDEF f 0x0000000000400000 %code\r\n"
                         "ENDF C:0x000000000040001f\r\nDEF data 0x0000000000600000\r\n"});
    }
    {
        // Code and data in one space: all in one address order, a static
        // between functions named with none current, a function's static
        // below its function's code after the code.
        Program p = two_files();
        p.one_space = true;
        p.rows = {{0x100, 0, 3}, {0x200, 1, 7}};
        p.functions = {fn("main", 0x100, 0x10f, true, 0), fn("helper", 0x200, 0x20f, false, 1)};
        p.variables = {{"depth", 0x80, false, 0, 0}, {"table", 0x180, false, 0, NoIndex}, {"calls", 0x300, false, 0, 0}};
        p.symbols = {{0x180, "_sdata", ProgramSymbol::Data}};
        cases.push_back({"code and data in one space", p,
                         "FILE C:/p/a.c\r\nFUNCTION main C:0x00000100\r\nDEF main 0x00000100 %code\r\n"
                         "LINE 3. C:0x00000100\r\nENDF C:0x0000010f\r\n"
                         "DEF _sdata 0x00000180\r\nDEFS table 0x00000180\r\n"
                         "FILE C:/p/b.c\r\nSFUNC helper C:0x00000200\r\nDEFS helper 0x00000200\r\n"
                         "LINE 7. C:0x00000200\r\nENDF C:0x0000020f\r\n"
                         "FILE C:/p/a.c\r\nFUNCTION main\r\nDEFS calls 0x00000300\r\nENDF\r\n"
                         // below its function's code: after the code
                         "FUNCTION main\r\nDEFS depth 0x00000080\r\nENDF\r\n"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string body = body_of(c.program);
        EXPECT_EQ(c.body, body);
        // The count, by the writer's own rules, is what it writes.
        EXPECT_EQ(body.size(), nmtonoi::BodySize(c.program));
        debugger_model::CommandFile model;
        std::string error;
        EXPECT_TRUE(model.read(body, error)) << error;
    }
}

TEST(Body, EachNameResolvesInItsScope) {
    // An 8051's program as a debug file gives it: code from 0, its data
    // from 8 in a space of its own, two files each with a static function
    // helper, a static count and a function's static calls.
    Program p = two_files();
    p.rows = {{0x0, 0, 10}, {0x20, 0, 20}, {0x40, 1, 10}, {0x60, 1, 20}};
    p.functions = {fn("helper", 0x0, 0x1f, false, 0), fn("main", 0x20, 0x3f, true, 0),
                   fn("helper", 0x40, 0x5f, false, 1), fn("tick", 0x60, 0x7f, true, 1)};
    p.variables = {{"count", 0x08, false, 0, NoIndex}, {"calls", 0x09, false, 0, 1},
                   {"count", 0x0a, false, 1, NoIndex}, {"calls", 0x0b, false, 1, 3},
                   {"shared", 0x0c, true, 1, NoIndex}};
    std::string body = body_of(p);
    debugger_model::CommandFile f;
    std::string error;
    ASSERT_TRUE(f.read(body, error)) << error << "\n" << body;
    const std::string a = "C:/p/a.c", b = "C:/p/b.c";
    const auto* main = f.global_function("main");
    const auto* tick = f.global_function("tick");
    const auto* helper_a = f.file_function(a, "helper");
    const auto* helper_b = f.file_function(b, "helper");
    ASSERT_TRUE(main && tick && helper_a && helper_b) << body;
    struct Case {
        const char* name;
        std::string file;
        const debugger_model::Function* in;
        std::optional<std::uint64_t> want;
    } cases[] = {
        {"helper", a, main, 0x0},        {"helper", b, tick, 0x40},      {"count", a, main, 0x08},
        {"count", a, helper_a, 0x08},    {"count", b, tick, 0x0a},       {"calls", a, main, 0x09},
        {"calls", a, helper_a, std::nullopt}, {"calls", b, tick, 0x0b}, {"calls", b, helper_b, std::nullopt},
        {"shared", a, main, 0x0c},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, f.resolve(c.name, c.file, c.in)) << c.name << " from " << c.file << "\n" << body;
    for (const auto* fn : {main, tick, helper_a, helper_b})
        EXPECT_TRUE(fn->has_end) << fn->name;
    EXPECT_EQ(0x1fu, helper_a->end);
    EXPECT_EQ(0x7fu, tick->end);
}

TEST(Body, LongTextsAreWrittenWholeAndCountedAndBounded) {
    // Each kind of command that can carry a long text, many times: the
    // count is what is written, the bound is never below it.
    const std::string dir = "C:/" + std::string(10000, 'd');
    const std::string name(20000, 'n');
    struct Case {
        const char* what;
        Program program;
        std::string first;  // the body's first command
    };
    std::vector<Case> cases;
    {
        // The rows switch files at each row, a FILE each time.
        Program p;
        p.files = {{dir, "", "a.c"}, {dir, "", "b.c"}};
        for (std::uint32_t i = 0; i < 100; ++i)
            p.rows.push_back({0x100 + 2 * i, i % 2, i + 1});
        cases.push_back({"rows switching files", p, "FILE " + dir + "/a.c\r\n"});
    }
    {
        // One path from texts of its own in each file, and many paths
        // under one directory, ending in a separator: counted from their
        // parts as they are written.
        static const std::string again = dir, slashed = dir + "/";
        Program p;
        p.files = {{dir, "", "a.c"}, {again, "", "a.c"}, {"", again, "a.c"}, {"C:/p", "", "/abs.c"}};
        static std::vector<std::string> names;
        for (std::uint32_t i = 0; i < 20; ++i)
            names.push_back("f" + std::to_string(i));
        for (const std::string& name : names)
            p.files.push_back({"", slashed, name});
        for (std::uint32_t i = 0; i < 100; ++i)
            p.rows.push_back({0x100 + 2 * i, i % 24, i + 1});
        cases.push_back({"one path from other texts, many under one directory", p, "FILE " + dir + "/a.c\r\n"});
    }
    {
        // Functions of one long name, each ended; a static function's FILE
        // between a global's rows.
        Program p;
        p.files = {{dir, "", "a.c"}, {dir, "", "b.c"}};
        for (std::uint32_t i = 0; i < 50; ++i) {
            p.functions.push_back(fn(name.c_str(), 0x100 + 0x10 * i, 0x107 + 0x10 * i, i % 2 == 0, i % 2));
            p.rows.push_back({0x100 + 0x10 * i, 0, i + 1});
        }
        cases.push_back({"functions of a long name", p,
                         "FILE " + dir + "/a.c\r\nFUNCTION " + name + " C:0x00000100\r\n"});
    }
    {
        // Statics of a function of a long name, each between two globals,
        // so that each makes the function current again; a short path,
        // so that the FILE commands the bound allows hide nothing.
        Program p;
        p.files = {{"C:/p", "", "a.c"}};
        p.functions = {fn(name.c_str(), 0x100, 0x10f, false, 0)};
        for (std::uint32_t i = 0; i < 100; ++i)
            p.variables.push_back({i % 2 ? "g" : "s", 0x1000 + 4 * i, i % 2 == 1, 0, i % 2 ? NoIndex : 0});
        cases.push_back({"statics made current again", p, "FILE C:/p/a.c\r\nSFUNC " + name + " C:"});
    }
    {
        // Symbols of a long name: functions, labels, data.
        Program p;
        for (std::uint32_t i = 0; i < 60; ++i)
            p.symbols.push_back({0x100 + 4 * i, name, static_cast<ProgramSymbol::Kind>(i % 3)});
        cases.push_back({"symbols of a long name", p, "FUNCTION " + name + " C:0x00000104\r\n"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string body = body_of(c.program);
        EXPECT_BYTES(c.first, body.substr(0, c.first.size()));
        EXPECT_EQ(body.size(), nmtonoi::BodySize(c.program));
        EXPECT_GE(nmtonoi::BodyBound(c.program), body.size());
    }
}

TEST(Body, FitsWithinSixtyFourTimesItsInputOrSixtyFourMiB) {
    // 64 data symbols of one name, each DEF of 1 MiB: 64 MiB; one more
    // of 18 bytes is past 64 MiB. The bound from the counts alone is past
    // it either way, so the count decides.
    constexpr std::uint64_t MiB = 1 << 20;
    const std::string name(MiB - 17, 'n');
    Program exactly;
    for (std::uint32_t i = 0; i < 64; ++i)
        exactly.symbols.push_back({0x100 + 4 * i, name, ProgramSymbol::Data});
    Program over = exactly;
    over.symbols.push_back({0x1000, "x", ProgramSymbol::Data});
    ASSERT_EQ(64 * MiB, nmtonoi::BodySize(exactly));
    ASSERT_EQ(64 * MiB + 18, nmtonoi::BodySize(over));
    ASSERT_GT(nmtonoi::BodyBound(exactly), 64 * MiB);
    struct Case {
        const char* what;
        const Program& program;
        std::uint64_t input;
        std::string why;  // empty where it fits
    } cases[] = {
        {"64 MiB from a small input", exactly, 1000, ""},
        {"past 64 MiB from a small input", over, 1000, "it would write 65 MiB of commands from 1 KiB"},
        {"past 64 MiB and 64 times an input of 1 MiB", over, MiB,
         "it would write 65 MiB of commands from 1024 KiB"},
        {"within 64 times an input of a byte more", over, MiB + 1, ""},
        {"small from a small input", two_files(), 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        EXPECT_EQ(c.why.empty(), nmtonoi::BodyFits(c.program, c.input, why));
        EXPECT_EQ(c.why, why);
    }
}

TEST(Names, OrderedByTheirBytesAndTailsOfOneStringByLength) {
    // Byte order for every two names but those that agree in their first
    // NameOrderBytes: tails of one long string, entered at places of their
    // own, are ordered by length, each compare looking at no more bytes.
    const std::size_t k = nmtonoi::NameOrderBytes;
    const std::string string = std::string(k + 500, 'v') + "B";
    const std::string_view whole = string;
    const std::string other = std::string(k + 10, 'v') + "ww";  // a string of its own
    struct Case {
        std::string_view a, b;
        bool before;
    } cases[] = {
        {"abc", "abd", true},
        {"abd", "abc", false},
        {"ab", "abc", true},
        {"abc", "abc", false},
        {whole.substr(0, 3), whole.substr(0, 7), true},            // one start, by length
        {whole.substr(100), whole.substr(10), true},               // tails of one string: the shorter first
        {whole.substr(10), whole.substr(100), false},
        {whole.substr(10), whole.substr(10), false},
        {"vvvw", whole.substr(10), false},                         // apart within the first bytes: byte order
        {whole.substr(10), "vvvw", true},
        {other, whole.substr(400), true},                          // agree in k bytes: by length,
        {whole.substr(400), other, false},                         // though "B" is before "w"
        {std::string_view(other).substr(0, k + 11), whole.substr(490), false},  // one length: byte order
        {whole.substr(490), std::string_view(other).substr(0, k + 11), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a.substr(0, 8)) + "... " + std::to_string(c.a.size()) + " against " +
                     std::string(c.b.substr(0, 8)) + "... " + std::to_string(c.b.size()));
        EXPECT_EQ(c.before, nmtonoi::NameBefore(c.a, c.b));
    }
}

TEST(Names, EachByteOfALongNameIsLookedAtOnce) {
    // Entries at places of their own in one long string: each answer is
    // Writable's, whatever order they come in, and the string's bytes are
    // looked at once however many entries there are.
    std::string string(20000, 'v');
    string[5000] = ' ';
    const std::string_view whole = string;
    for (std::size_t n : {500u, 2000u}) {
        SCOPED_TRACE(n);
        nmtonoi::WritableTexts writable;
        for (std::size_t i = 0; i < n; ++i) {
            std::string_view tail = whole.substr((i * 7919) % 19000);
            EXPECT_EQ(nmtonoi::Writable(tail, false), writable(tail, false));
            EXPECT_EQ(nmtonoi::Writable(tail, true), writable(tail, true));
        }
        EXPECT_EQ(nmtonoi::Writable(whole, true), writable(whole, true));
        // Names stop at the blank from above, paths look at every byte.
        EXPECT_EQ(15000u + 20000u, writable.looked());
    }
}

}  // namespace
