// The debug file reader on small record texts: the model each gives (its
// rows, functions with scopes and ends, variables in their scopes), and
// the reason of every refusal.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cdb/cdb.h"
#include "shared/body.h"

namespace {

using nmtonoi::CdbProgram;
using nmtonoi::NoIndex;
using nmtonoi::Program;

std::string hex(std::uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
    return buf;
}

std::string file_of(const Program& p, std::uint32_t file) {
    return file == NoIndex ? "-" : std::string(p.files.at(file).name);
}

// The model as lines of text, in its own order:
//   row ADDRESS FILE LINE
//   global|static NAME START..END FILE     (END: "" when there is none)
//   var NAME ADDRESS global | in FILE | in FILE FUNCTION
std::string describe(const Program& p) {
    std::string out;
    for (const nmtonoi::LineRow& r : p.rows)
        out += "row " + hex(r.address) + " " + file_of(p, r.file) + " " + std::to_string(r.line) + "\n";
    for (const nmtonoi::ProgramFunction& f : p.functions)
        out += std::string(f.global ? "global " : "static ") + std::string(f.name) + " " + hex(f.address) + ".." +
               (f.has_end ? hex(f.last) : "") + " " + file_of(p, f.file) + "\n";
    for (const nmtonoi::ProgramVariable& v : p.variables) {
        out += "var " + std::string(v.name) + " " + hex(v.address);
        if (v.global)
            out += " global";
        else
            out += " in " + file_of(p, v.file) +
                   (v.function == NoIndex ? "" : " " + std::string(p.functions.at(v.function).name));
        out += "\n";
    }
    return out;
}

struct Read {
    bool ok;
    std::string model;  // describe(), when read
    std::string why;
};

Read read(const std::string& text, const std::string& folder = "") {
    CdbProgram out;
    std::string why;
    bool ok = nmtonoi::ReadCdb(text, folder, out, why);
    return {ok, ok ? describe(out.program) : "", why};
}

// Two modules as SDCC 4.2 writes them for the 8051 (type and assembler line
// records cut down to a few): the same static names in each, a global, a
// const table in the code segment, a function's static in each, a local in
// registers and a bit.
const char TwoModules[] =
    "M:m1\n"
    "F:Fm1$helper$0_0$0({2}DF,SI:S),C,0,0,0,0,0\n"
    "F:G$tick1$0_0$0({2}DF,SI:S),C,0,0,0,0,0\n"
    "F:G$main$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
    "T:Fm1$pt[({0}S:S$x$0_0$0({2}SI:S),Z,0,0)]\n"
    "S:Fm1$hidden_count$0_0$0({1}SC:U),E,0,0\n"
    "S:G$visible$0_0$0({2}SI:S),E,0,0\n"
    "S:Lm1.tick1$calls$1_0$4({2}SI:S),E,0,0\n"
    "S:Fm1$helper$0_0$0({2}DF,SI:S),C,0,0\n"
    "S:G$tick1$0_0$0({2}DF,SI:S),C,0,0\n"
    "S:G$tick2$0_0$0({2}DF,SI:S),C,0,0\n"
    "S:G$main$0_0$0({2}DF,SV:S),C,0,0\n"
    "S:G$table$0_0$0({4}DA4d,SC:U),D,0,0\n"
    "M:m2\n"
    "F:Fm2$helper$0_0$0({2}DF,SI:S),C,0,0,0,0,0\n"
    "F:G$tick2$0_0$0({2}DF,SI:S),C,0,0,0,0,0\n"
    "S:Fm2$hidden_count$0_0$0({1}SC:U),E,0,0\n"
    "S:Lm2.tick2$calls$1_0$4({2}SI:S),E,0,0\n"
    "S:Lm2.tick2$local$1_0$4({2}SI:S),R,0,0,[]\n"
    "S:G$flag$0_0$0({1}SB0$1:U),H,0,0\n"
    "S:Fm2$helper$0_0$0({2}DF,SI:S),C,0,0\n"
    "S:G$tick2$0_0$0({2}DF,SI:S),C,0,0\n"
    "L:Fm1$hidden_count$0_0$0:8\n"
    "L:G$visible$0_0$0:9\n"
    "L:Lm1.tick1$calls$1_0$4:B\n"
    "L:Fm2$hidden_count$0_0$0:D\n"
    "L:Lm2.tick2$calls$1_0$4:E\n"
    "L:A$m1$99:0\n"
    "L:C$m1.c$5$0_0$2:62\n"
    "L:Fm1$helper$0$0:62\n"
    "L:C$m1.c$7$1_0$2:66\n"
    "L:C$m1.c$9$1_0$2:81\n"
    "L:XFm1$helper$0$0:81\n"
    "L:C$m1.c$11$1_0$4:82\n"
    "L:C$m1.c$14$1_0$4:82\n"
    "L:G$tick1$0$0:82\n"
    "L:C$m1.c$16$1_0$4:93\n"
    "L:XG$tick1$0$0:93\n"
    "L:C$m1.c$20$1_0$8:94\n"
    "L:G$main$0$0:94\n"
    "L:C$m1.c$25$2_0$8:B4\n"
    "L:XG$main$0$0:B4\n"
    "L:C$m2.c$3$0_0$2:B5\n"
    "L:Fm2$helper$0$0:B5\n"
    "L:C$m2.c$7$1_0$2:C8\n"
    "L:XFm2$helper$0$0:C8\n"
    "L:C$m2.c$12$2_0$4:C9\n"
    "L:C$m2.c$9$1_0$4:C9\n"
    "L:G$tick2$0$0:C9\n"
    "L:C$m2.c$16$1_0$4:DF\n"
    "L:XG$tick2$0$0:DF\n"
    "L:G$table$0_0$0:E4\n";

TEST(CdbRoute, TwoModulesGiveEachNameInItsScope) {
    Read r = read(TwoModules);
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.model,
              // Rows by address; rows of one address in the file's order.
              "row 62 m1.c 5\n"
              "row 66 m1.c 7\n"
              "row 81 m1.c 9\n"
              "row 82 m1.c 11\n"
              "row 82 m1.c 14\n"
              "row 93 m1.c 16\n"
              "row 94 m1.c 20\n"
              "row b4 m1.c 25\n"
              "row b5 m2.c 3\n"
              "row c8 m2.c 7\n"
              "row c9 m2.c 12\n"
              "row c9 m2.c 9\n"
              "row df m2.c 16\n"
              "static helper 62..81 m1.c\n"
              "global tick1 82..93 m1.c\n"
              "global main 94..b4 m1.c\n"
              "static helper b5..c8 m2.c\n"
              "global tick2 c9..df m2.c\n"
              // The bit and the register local have no address; the table
              // in the code segment is data.
              "var hidden_count 8 in m1.c\n"
              "var visible 9 global\n"
              "var calls b in m1.c tick1\n"
              "var hidden_count d in m2.c\n"
              "var calls e in m2.c tick2\n"
              "var table e4 global\n");
}

TEST(CdbRoute, SourceNamesAreRelativeToTheFolderGiven) {
    CdbProgram out;
    std::string why;
    ASSERT_TRUE(nmtonoi::ReadCdb("M:m\nL:C$m.c$1$0_0$1:10\nL:C$other.c$2$0_0$1:20\n", "build/", out, why)) << why;
    ASSERT_EQ(out.program.files.size(), 2u);
    for (const nmtonoi::SourceName& f : out.program.files) {
        EXPECT_EQ(f.compdir, "build/");
        EXPECT_EQ(f.dir, "");
    }
    EXPECT_EQ(out.program.files[0].name, "m.c");
    EXPECT_EQ(out.program.files[1].name, "other.c");
    EXPECT_FALSE(out.program.wide);
}

TEST(CdbRoute, AddressSpacesDecideWhatIsAVariable) {
    struct Case {
        const char* space;
        bool written;
    };
    const Case cases[] = {
        {"E", true},   // internal RAM
        {"F", true},   // external RAM
        {"G", true},   // internal RAM, indirectly addressed
        {"P", true},   // paged external RAM
        {"D", true},   // code segment: data all the same
        {"C", true},
        {"R", false},  // registers
        {"A", false},  // stacks
        {"B", false},
        {"H", false},  // bits: a bit number, no byte's address
        {"J", false},
        {"I", false},  // a special function register
    };
    for (const Case& c : cases) {
        std::string text = std::string("M:m\nS:G$v$0_0$0({1}SC:U),") + c.space + ",0,0\nL:G$v$0_0$0:1F\n";
        Read r = read(text);
        ASSERT_TRUE(r.ok) << c.space << ": " << r.why;
        EXPECT_EQ(r.model, c.written ? "var v 1f global\n" : "") << c.space;
    }
}

TEST(CdbRoute, NamesWithoutARecordOfTheirOwn) {
    struct Case {
        const char* what;
        const char* text;
        const char* model;
    };
    const Case cases[] = {
        // The Z80 port writes no S record for data in the code segment.
        {"a const table and a function's const static",
         "M:m1\nF:G$many$0_0$0({2}DF,SI:S),C,0,2,0,0,0\n"
         "L:G$many$0$0:241\nL:G$table$0_0$0:21F\nL:Lm1.many$t$1_0$11:294\n",
         "global many 241.. m1.c\nvar table 21f global\nvar t 294 in m1.c many\n"},
        // A function declared only (an S record of a function's type, no
        // F record) is no variable.
        {"a function declared here, defined nowhere",
         "M:m1\nS:G$ext$0_0$0({2}DF,SI:S),C,0,0\nL:G$ext$0$0:40\nL:G$ext$0_0$0:40\n", ""},
        // A function's static whose function has no start is the file's.
        {"a static of a function without code",
         "M:m1\nF:Fm1$gone$0_0$0({2}DF,SI:S),C,0,0,0,0,0\nL:Lm1.gone$n$1_0$4:8\n", "var n 8 in m1.c\n"},
        // ... and so is one whose function of that name is another module's.
        {"a static named after another module's function",
         "M:m1\nF:G$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0\nM:m2\nL:G$f$0$0:100\nL:Lm2.f$n$1_0$4:8\n",
         "global f 100.. m1.c\nvar n 8 in m2.c\n"},
        // A global function's static, in a module of another file name.
        {"a static of a global function",
         "M:m1\nF:G$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0\nL:G$f$0$0:100\nL:Lm1.f$n$1_0$4:8\n",
         "global f 100.. m1.c\nvar n 8 in m1.c f\n"},
    };
    for (const Case& c : cases) {
        Read r = read(c.text);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.why;
        EXPECT_EQ(r.model, c.model) << c.what;
    }
}

TEST(CdbRoute, AModulesSourceFile) {
    struct Case {
        const char* what;
        const char* text;
        const char* model;
    };
    const Case cases[] = {
        {"named by its lines", "M:m1\nF:Fm1$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0\nL:C$m1.c$3$0_0$1:10\nL:Fm1$f$0$0:10\n",
         "row 10 m1.c 3\nstatic f 10.. m1.c\n"},
        // A static function of a header: its lines are the header's, its
        // scope the module's file.
        {"lines in a header only",
         "M:m1\nF:Fm1$twice$0_0$0({2}DF,SI:S),C,0,0,0,0,0\nL:C$h.h$1$0_0$2:6D\nL:Fm1$twice$0$0:6D\n",
         "row 6d h.h 1\nstatic twice 6d.. m1.c\n"},
        {"another extension", "M:m1\nS:Fm1$n$0_0$0({1}SC:U),E,0,0\nL:C$m1.C$3$0_0$1:10\nL:Fm1$n$0_0$0:8\n",
         "row 10 m1.C 3\nvar n 8 in m1.C\n"},
        {"a module with data only", "M:data\nS:Fdata$n$0_0$0({1}SC:U),E,0,0\nL:Fdata$n$0_0$0:8\n",
         "var n 8 in data.c\n"},
        // A module's name may hold a dot; the function's scope is after
        // the last one.
        {"a module name with a dot",
         "M:my.mod\nF:G$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0\nL:G$f$0$0:20\nL:Lmy.mod.f$n$1_0$4:8\n",
         "global f 20.. my.mod.c\nvar n 8 in my.mod.c f\n"},
    };
    for (const Case& c : cases) {
        Read r = read(c.text);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.why;
        EXPECT_EQ(r.model, c.model) << c.what;
    }
}

TEST(CdbRoute, FunctionEnds) {
    struct Case {
        const char* what;
        const char* text;
        const char* model;
    };
    const Case cases[] = {
        {"one instruction", "M:m\nF:G$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0\nL:G$f$0$0:30\nL:XG$f$0$0:30\n",
         "global f 30..30 m.c\n"},
        {"none: a tail jump ends it", "M:m\nF:G$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0\nL:G$f$0$0:30\n",
         "global f 30.. m.c\n"},
        // A naked function's end label falls after its last byte, on the
        // next function's start.
        {"at the next function's start",
         "M:o\nF:G$naked$0_0$0({2}DF,SV:S),C,0,0,0,0,0\nF:Fo$unused$0_0$0({2}DF,SI:S),C,0,0,0,0,0\n"
         "L:G$naked$0$0:62\nL:Fo$unused$0$0:63\nL:XG$naked$0$0:63\nL:XFo$unused$0$0:77\n",
         "global naked 62..62 o.c\nstatic unused 63..77 o.c\n"},
        {"past the next function's start",
         "M:o\nF:G$a$0_0$0({2}DF,SV:S),C,0,0,0,0,0\nF:G$b$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
         "L:G$b$0$0:70\nL:XG$b$0$0:78\nL:G$a$0$0:62\nL:XG$a$0$0:75\n",
         "global a 62..6f o.c\nglobal b 70..78 o.c\n"},
        {"a start written twice", "M:m\nF:G$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0\nL:G$f$0$0:30\nL:G$f$0$0:30\nL:XG$f$0$0:31\n",
         "global f 30..31 m.c\n"},
        {"an end before the start in the file",
         "M:m\nF:G$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0\nL:XG$f$0$0:34\nL:G$f$0$0:30\n", "global f 30..34 m.c\n"},
    };
    for (const Case& c : cases) {
        Read r = read(c.text);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.why;
        EXPECT_EQ(r.model, c.model) << c.what;
    }
}

TEST(CdbRoute, LinesOfEveryShape) {
    struct Case {
        const char* what;
        const char* text;
        const char* model;
    };
    const Case cases[] = {
        {"CR LF line ends and no LF at the end", "M:m\r\nL:C$m.c$3$0_0$1:10\r\nL:C$m.c$4$0_0$1:12",
         "row 10 m.c 3\nrow 12 m.c 4\n"},
        {"lower-case and padded hexadecimal", "M:m\nL:C$m.c$3$0_0$1:00000000ffffffff\nL:C$m.c$4$0_0$1:a\n",
         "row a m.c 4\nrow ffffffff m.c 3\n"},
        {"a file name with a dollar and a blank", "M:m\nL:C$a$b c.c$7$0_0$1:10\n", "row 10 a$b c.c 7\n"},
        {"line 0 states no line", "M:m\nL:C$m.c$0$0_0$1:10\nL:C$m.c$2$0_0$1:12\n", "row 12 m.c 2\n"},
        {"blank lines, types, assembler lines and records of other kinds",
         "M:m\n\nT:Fm$s[({0}S:S$a$0_0$0({1}SC:U),Z,0,0)]\nL:A$m$12:10\nZ:whatever\n\r\nL:C$m.c$3$0_0$1:10\n",
         "row 10 m.c 3\n"},
    };
    for (const Case& c : cases) {
        Read r = read(c.text);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.why;
        EXPECT_EQ(r.model, c.model) << c.what;
    }
}

TEST(CdbRoute, RefusesWhatIsNoDebugFile) {
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"", "a file without a module record"},
        {"L:C$m.c$3$0_0$1:10\n", "line 1: a record before the first module record"},
        {"M:m\nhello\n", "line 2: a line that is no record"},
        {"M:m\nm:x\n", "line 2: a line that is no record"},
        {"M:m\n\nL\n", "line 3: a line that is no record"},
        {"M:\n", "line 1: a module record without a name"},
        {"M:m\nF:G$f$0_0$0\n", "line 2: a function record without its type"},
        {"M:m\nF:Lm.g$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n", "line 2: a function record in a function's scope"},
        {"M:m\nS:G$v$0_0$0({1}SC:U)\n", "line 2: a symbol record without its address space"},
        {"M:m\nS:G$v$0_0$0({1}SC:U),EE,0,0\n", "line 2: a symbol record without its address space"},
        {"M:m\nS:G$v$0_0$0,E,0,0\n", "line 2: a symbol record without its type"},
        {"M:m\nS:G$v$0_0({1}SC:U),E,0,0\n", "line 2: a name without its scope, level and block"},
        {"M:m\nS:G$$0_0$0({1}SC:U),E,0,0\n", "line 2: a symbol without a name"},
        {"M:m\nS:Q$v$0_0$0({1}SC:U),E,0,0\n", "line 2: a scope that is neither global, a module's nor a function's"},
        {"M:m\nS:F$v$0_0$0({1}SC:U),E,0,0\n", "line 2: a scope that is neither global, a module's nor a function's"},
        {"M:m\nS:Lm$v$0_0$0({1}SC:U),E,0,0\n", "line 2: a scope that is neither global, a module's nor a function's"},
        {"M:m\nL:G$a b$0_0$0:8\n", "line 2: a name with a blank or a control character"},
        {"M:m\nL:G$v$0_0$0\n", "line 2: a linker record without an address"},
        {"M:m\nL:G$v$0_0$0:\n", "line 2: a linker record without an address"},
        {"M:m\nL:G$v$0_0$0:8G\n", "line 2: an address that is not hexadecimal"},
        {"M:m\nL:G$v$0_0$0:0x8\n", "line 2: an address that is not hexadecimal"},
        {"M:m\nL:G$v$0_0$0: 8\n", "line 2: an address that is not hexadecimal"},
        {"M:m\nL:G$v$0_0$0:100000000\n", "line 2: an address of more than 32 bits"},
        {"M:m\nL:A$m$12:1x\n", "line 2: an address that is not hexadecimal"},
        {"M:m\nL:C$m.c$3$0_0:10\n", "line 2: a line record without its file, line, level and block"},
        {"M:m\nL:C$$3$0_0$1:10\n", "line 2: a line record without its file"},
        {"M:m\nL:C$m\tc$3$0_0$1:10\n", "line 2: a file name with a control character"},
        {"M:m\nL:C$m.c$3a$0_0$1:10\n", "line 2: a line number that is not decimal"},
        {"M:m\nL:C$m.c$$0_0$1:10\n", "line 2: a line number that is not decimal"},
        {"M:m\nL:C$m.c$4294967296$0_0$1:10\n", "line 2: a line number of more than 32 bits"},
        {"M:m\nL:Q$v$0_0$0:8\n", "line 2: a linker record of an unknown kind"},
        {"M:m\nF:G$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0\nL:XG$f$0$0:30\n", "line 3: an end without a start"},
        // An end of a name that is no function's has no start either.
        {"M:m\nL:G$v$0_0$0:8\nL:XG$v$0_0$0:30\n", "line 3: an end without a start"},
        {"M:m\nF:G$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0\nL:G$f$0$0:30\nL:XG$f$0$0:2F\n",
         "line 4: a function that ends before it starts"},
        {"M:m\nF:G$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0\nL:G$f$0$0:30\nL:G$f$0$0:40\n", "line 4: a function that starts twice"},
        {"M:m\nF:G$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0\nL:G$f$0$0:30\nL:XG$f$0$0:31\nL:XG$f$0$0:32\n",
         "line 5: a function that ends twice"},
    };
    for (const Case& c : cases) {
        Read r = read(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.why, c.why) << c.text;
    }
}

TEST(CdbRoute, TheFirstBytesOfADebugFile) {
    auto starts = [](const char* s) {
        return nmtonoi::StartsAsCdb(reinterpret_cast<const unsigned char*>(s), std::strlen(s));
    };
    EXPECT_TRUE(starts("M:m1\n"));
    EXPECT_TRUE(starts("M:"));
    EXPECT_FALSE(starts("M"));
    EXPECT_FALSE(starts("m:m1\n"));
    EXPECT_FALSE(starts("00000062 T main\n"));
}

TEST(CdbRoute, TheFolderOfTheSourceNames) {
    struct Case {
        const char* input;
        const char* folder;
    };
    const Case cases[] = {
        {"fw.cdb", ""},
        {"build/fw.cdb", "build/"},
        {"/home/me/fw.cdb", "/home/me/"},
        {"/fw.cdb", "/"},
        {"C:\\fw\\out\\fw.cdb", "C:\\fw\\out\\"},
        {"C:fw.cdb", "C:."},
        {"a\\b/fw.cdb", "a\\b/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nmtonoi::SourceFolder(c.input), c.folder) << c.input;
}

TEST(CdbRoute, CommandFilesManyTimesTheirInputAreRefused) {
    // Line records that switch between two files in a folder of 4,000
    // bytes: a FILE of 4,000 bytes for each record of 22. Written while
    // the command file stays within 64 MiB; refused beyond that and 64
    // times the debug file.
    const std::string folder = "C:/" + std::string(3996, 'd') + "/";
    struct Case {
        std::size_t n;
        std::string why;  // empty where it fits
    } cases[] = {
        {1000, ""},
        {4000, ""},
        {20000, "it would write 77 MiB of commands from 476 KiB"},
        {40000, "it would write 154 MiB of commands from 972 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        std::string text = "M:m\n";
        for (std::size_t i = 0; i < c.n; ++i) {
            char record[64];
            std::snprintf(record, sizeof record, "L:C$%c.c$%zu$0_0$1:%zx\n", i % 2 ? 'b' : 'a', i + 1, 0x100 + 2 * i);
            text += record;
        }
        CdbProgram out;
        std::string why;
        ASSERT_TRUE(nmtonoi::ReadCdb(text, folder, out, why)) << why;
        ASSERT_EQ(c.n, out.program.rows.size());
        EXPECT_EQ(c.why.empty(), nmtonoi::BodyFits(out.program, text.size(), why));
        EXPECT_EQ(c.why, why);
        if (c.why.empty()) {
            EXPECT_GT(nmtonoi::BodySize(out.program), c.n * 4000);
        }
    }
}

}  // namespace
