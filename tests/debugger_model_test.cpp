// The tests' model of the debugger's scopes, on small command files whose
// resolution is known by hand: the other tests rely on it to judge the
// converter's scopes, so it must itself tell a right scope from a wrong one.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "debugger_model.h"

namespace {

using debugger_model::CommandFile;

// Two files, each with a static function helper and a static hidden_count;
// a global main; a function's static calls in tick, stated after the code
// by making tick current again.
const std::string Scoped =
    "CLEARLINEINFO Y\r\n"
    "FILE C:/p/m1.c\r\n"
    "SFUNC helper C:0x00000100\r\n"
    "DEFS helper 0x00000100\r\n"
    "LINE 3. C:0x00000100\r\n"
    "ENDF C:0x0000010f\r\n"
    "FUNCTION main C:0x00000110\r\n"
    "DEF main 0x00000110 %code\r\n"
    "LINE 9. C:0x00000110\r\n"
    "ENDF C:0x0000011f\r\n"
    "FILE C:/p/m2.c\r\n"
    "SFUNC helper C:0x00000120\r\n"
    "DEFS helper 0x00000120\r\n"
    "ENDF C:0x0000012f\r\n"
    "FUNCTION tick C:0x00000130\r\n"
    "DEF tick 0x00000130 %code\r\n"
    "ENDF C:0x0000013f\r\n"
    "DEF visible 0x20000000\r\n"
    "FILE C:/p/m1.c\r\n"
    "DEFS hidden_count 0x20000004\r\n"
    "FILE C:/p/m2.c\r\n"
    "DEFS hidden_count 0x20000008\r\n"
    "FUNCTION tick\r\n"
    "DEFS calls 0x2000000c\r\n"
    "ENDF\r\n";

TEST(DebuggerModel, NamesResolveInTheirOwnScopesOnly) {
    CommandFile f;
    std::string error;
    ASSERT_TRUE(f.read(Scoped, error)) << error;
    const auto* main = f.global_function("main");
    const auto* tick = f.global_function("tick");
    const auto* helper1 = f.file_function("C:/p/m1.c", "helper");
    const auto* helper2 = f.file_function("C:/p/m2.c", "helper");
    ASSERT_TRUE(main && tick && helper1 && helper2);
    EXPECT_EQ(0x11fu, main->end);
    EXPECT_EQ(0x12fu, helper2->end);

    struct Case {
        const char* name;
        const char* file;
        const debugger_model::Function* in;
        std::optional<std::uint64_t> want;
    } cases[] = {
        {"helper", "C:/p/m1.c", main, 0x100},
        {"helper", "C:/p/m2.c", tick, 0x120},
        {"hidden_count", "C:/p/m1.c", main, 0x20000004},
        {"hidden_count", "C:/p/m2.c", helper2, 0x20000008},
        {"calls", "C:/p/m2.c", tick, 0x2000000c},
        {"calls", "C:/p/m2.c", helper2, std::nullopt},  // another function's static
        {"calls", "C:/p/m1.c", main, std::nullopt},
        {"visible", "C:/p/m1.c", nullptr, 0x20000000},
        {"main", "C:/p/m2.c", tick, 0x110},
        {"helper", "C:/p/other.c", nullptr, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, f.resolve(c.name, c.file, c.in)) << c.name << " from " << c.file;
    ASSERT_EQ(2u, f.lines.size());
    EXPECT_EQ("C:/p/m1.c", f.lines[1].file);
    EXPECT_EQ(9u, f.lines[1].number);
}

TEST(DebuggerModel, RefusesWhatBreaksTheScopeRules) {
    struct Case {
        const char* text;
        const char* why;
    } cases[] = {
        {"ENDF C:0x10\r\n", "an ENDF without a current function"},
        {"FILE C:/a.c\r\nSFUNC f C:0x1\r\nENDF\r\nENDF\r\n", "an ENDF without a current function"},
        {"FUNCTION f\r\n", "a function made current that was never started"},
        {"FILE C:/a.c\r\nSFUNC f C:0x1\r\nENDF\r\nFILE C:/b.c\r\nSFUNC f\r\n",
         "a function made current that was never started"},
        {"DEFS x 0x10\r\n", "a DEFS with neither a current function nor a current file"},
        {"SFUNC f C:0x10\r\n", "an SFUNC without a current file"},
        {"FUNCTION f C:0x10\r\nFUNCTION f C:0x20\r\n", "a function started twice"},
        {"FUNCTION f C:0x10\r\nENDF C:0x11\r\nFUNCTION f\r\nENDF C:0x12\r\n", "a function ended twice"},
        {"LINE 3. C:0x10\r\n", "a LINE without a current file"},
        {"FILE C:/a.c\r\nLINE 3 C:0x10\r\n", "a malformed LINE"},
        {"DEF x 10\r\n", "a malformed DEF"},
        {"FUNCTION f 0x10\r\n", "a malformed FUNCTION"},
    };
    for (const Case& c : cases) {
        CommandFile f;
        std::string error;
        EXPECT_FALSE(f.read(c.text, error)) << c.text;
        EXPECT_NE(std::string::npos, error.find(c.why)) << error;
    }
}

}  // namespace
