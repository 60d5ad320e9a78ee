// The conversion of listing lines: the six fields of the line scan, the
// line number, and the commands the records and source files call for.
#include <array>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string_view>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture.h"
#include "listing/listing.h"
#include "plain_scan.h"
#include "same_bytes.h"
#include "shared/text_file.h"

namespace {

using Six = SixFields;

std::string text(const unsigned char* s) {
    return reinterpret_cast<const char*>(s);
}

// A line as text_line gives it: a NUL after it, and the pad after that.
std::vector<unsigned char> padded(const std::string& line, unsigned char stale = 0) {
    std::vector<unsigned char> bytes(line.size() + 1 + nmtonoi::LinePad, stale);
    std::memcpy(bytes.data(), line.c_str(), line.size() + 1);
    return bytes;
}

// Scans one line.
Six scan(const std::string& line) {
    using namespace nmtonoi;
    Capture capture;  // resets the globals
    std::vector<unsigned char> buf = padded(line);
    iptr = buf.data();
    Fields f;
    std::memset(static_cast<void*>(&f), 'X', sizeof f);  // no field may keep what it held
    LineScan(f);
    return six(f);
}

struct ScanCase {
    const char* name;
    std::string line;
    Six fields;
};

TEST(LineScan, CutsTheLineIntoSixFields) {
    const ScanCase cases[] = {
        {"complete line", "00001234 T main\tC:/proj/hello.c:12\n",
         {"00001234", "T", "main", "C:", "proj/hello.c", "12"}},
        {"no location", "00001234 T main\n", {"00001234", "T", "main", "", "", ""}},
        {"location without a slash", "00001234 T main\thello.c:12\n",
         {"00001234", "T", "main", "hello.c:12", "", ""}},
        {"backslashes", "00001234 T main\tC:\\proj\\hello.c:12\n",
         {"00001234", "T", "main", "C:\\proj\\hello.c:12", "", ""}},
        {"location from the root", "00001234 T main\t/proj/hello.c:12\n",
         {"00001234", "T", "main", "proj", "hello.c", "12"}},
        {"undefined symbol shifts left", "         U printf\n", {"U", "p", "rintf", "", "", ""}},
        {"16-character address fits", "0000000000001234 T main\tC:/proj/hello.c:12\n",
         {"0000000000001234", "T", "main", "C:", "proj/hello.c", "12"}},
        {"17-character address", "00000000000012345 T main\tC:/proj/hello.c:12\n",
         {"0000000000001234", "5", "T", "main\tC:", "proj/hello.c", "12"}},
        {"15-character address fits", "000000000001234 T main\n", {"000000000001234", "T", "main", "", "", ""}},
        {"line end only", "\n", {"", "", "", "", "", ""}},
        {"blanks and TABs only", " \t \t\n", {"", "", "", "", "", ""}},
        {"empty line without LF", "", {"", "", "", "", "", ""}},
        {"separators ahead and between are skipped", " \t00001234 \t T\t\t main\tC:/a.c:1\n",
         {"00001234", "T", "main", "C:", "a.c", "1"}},
        {"TAB and blank swapped", "00001234\tT\tmain C:/a.c:1\n", {"00001234", "T", "main", "C:", "a.c", "1"}},
        {"two separators before the location", "00001234 T main\t\tC:/a.c:1\n",
         {"00001234", "T", "main", "\tC:", "a.c", "1"}},
        {"blank inside the name", "00001234 T operator new\tC:/a.c:1\n",
         {"00001234", "T", "operator", "new\tC:", "a.c", "1"}},
        {"two-character type", "00001234 Tx main\tC:/a.c:1\n", {"00001234", "T", "x", "main\tC:", "a.c", "1"}},
        {"long line number keeps 15", "00001234 t x\tC:/a.c:12345678901234567890\n",
         {"00001234", "t", "x", "C:", "a.c", "123456789012345"}},
        {"text after the line number is ignored", "00001234 t x\tC:/a.c:12 (discriminator 3)\n",
         {"00001234", "t", "x", "C:", "a.c", "12"}},
        {"slash and colon inside the first fields", "00:1/2 T a/b:c\tC:/a.c:1\n",
         {"00:1/2", "T", "a/b:c", "C:", "a.c", "1"}},
        {"last line without LF", "00001234 t x\tC:/a.c:7", {"00001234", "t", "x", "C:", "a.c", "7"}},
        {"further slashes and colons", "1 t x\tC:/p/q:r.c:9:4\n", {"1", "t", "x", "C:", "p/q", "r.c:9:4"}},
        {"bytes above 127 are ordinary", "1 T \xe4\xf6\tC:/\xfc.c:2\n", {"1", "T", "\xe4\xf6", "C:", "\xfc.c", "2"}},
        {"no blank in the first 64 bytes", std::string(70, 'a') + "\tC:/a.c:1\n",
         {std::string(16, 'a'), "a", std::string(53, 'a'), "C:", "a.c", "1"}},
        {"long symbol, location past 64 bytes", "1 T " + std::string(70, 's') + "\tC:/a.c:1\n",
         {"1", "T", std::string(70, 's'), "C:", "a.c", "1"}},
        {"long location", "1 T main\tC:/" + std::string(90, 'f') + ".c:77\n",
         {"1", "T", "main", "C:", std::string(90, 'f') + ".c", "77"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fields, scan(c.line)) << c.name;
}

// A line shaped like a listing's, each part now and then of a length or
// form that a field's room, a separator, the line end or the end of the
// first 64 bytes makes a case of.
std::string listing_like(std::mt19937& rng) {
    auto some = [&](std::size_t most, char c) { return std::string(rng() % (most + 1), c); };
    auto sep = [&](const char* choice) { return std::string(1, choice[rng() % std::strlen(choice)]); };
    auto one_of = [&](std::initializer_list<std::size_t> most) { return most.begin()[rng() % most.size()]; };
    std::string line = (rng() % 8 ? "" : some(3, ' ')) + some(rng() % 4 ? 8 : 18, 'a') + sep(" \t") +
                       some(rng() % 4 ? 1 : 3, 't') + sep(" \t") + some(one_of({12, 24, 80}), 's');
    if (rng() % 4) {
        line += sep(" \t") + (rng() % 3 ? "" : some(2, '/')) + (rng() % 2 ? "C:" : some(one_of({4, 30}), 'd')) +
                "/" + some(one_of({12, 30, 70}), 'f') + sep("::/.") + some(rng() % 4 ? 5 : 18, '7') +
                (rng() % 8 ? "" : sep(" \t") + some(4, 'z'));
    }
    return line + (rng() % 8 ? "\n" : "");
}

// The line scan takes its fields from masks of the line's first bytes
// where it can, and field by field elsewhere; it must agree with the plain
// rule on every line, whatever the lengths, separators and line ends, and
// wherever the line runs past the stretch the masks cover. GetNextPars,
// with any room, must agree with it too.
TEST(LineScan, AgreesWithThePlainRuleOnAnyLine) {
    using namespace nmtonoi;
    Capture capture;
    std::mt19937 rng(1404);
    const char pieces[] = "ab:/ \t\t  //::\n";
    for (int round = 0; round < 40000; ++round) {
        std::size_t len = rng() % 8 ? rng() % 250 : rng() % 700;
        std::string line;
        if (round % 2) {
            line = listing_like(rng);
            len = line.size();
        }
        while (line.size() < len) {
            unsigned r = rng() % 20;
            if (r < 12)
                line += static_cast<char>('a' + rng() % 26);
            else if (r < 19)
                line += pieces[rng() % (sizeof pieces - 1)];
            else
                line.append(rng() % 40, 'x');  // a long field
        }
        line.resize(len);
        // Stale bytes past the end, which must never count.
        std::vector<unsigned char> buf = padded(line, rng() % 2 ? 'q' : ' ');

        const unsigned char* plain_end;
        const Six want = plain_scan(buf.data(), &plain_end);
        Fields fast{};
        iptr = buf.data();
        LineScan(fast);
        ASSERT_EQ(want, six(fast)) << "line: " << line;
        ASSERT_EQ(plain_end - buf.data(), iptr - buf.data()) << "line: " << line;

        // GetNextPars field after field, each with a room of its own.
        const unsigned char* p = buf.data();
        iptr = buf.data();
        for (int field = 0; field < 6; ++field) {
            auto bufsize = static_cast<std::uint16_t>(2 + rng() % (rng() % 2 ? 20 : 300));
            unsigned char pcar = " /:"[rng() % 3];
            std::string expected = plain_field(p, bufsize, pcar);
            std::vector<unsigned char> out(bufsize, 'X');
            ASSERT_EQ(expected.empty() ? 0 : 1, GetNextPars(out.data(), bufsize, pcar)) << "line: " << line;
            ASSERT_EQ(expected, text(out.data())) << "line: " << line;
            ASSERT_EQ(p - buf.data(), iptr - buf.data()) << "line: " << line;
        }
    }
}

// A line of any length: Symbol, Direct and File whole, the other fields
// cut at their capacities as in a short line.
TEST(LineScan, LongLineKeepsItsLongFieldsWhole) {
    const std::string s1000(1000, 's'), d300(300, 'd'), f600(600, 'f');
    const ScanCase cases[] = {
        {"long symbol", "00001234 T " + s1000 + "\tC:/a.c:12\n", {"00001234", "T", s1000, "C:", "a.c", "12"}},
        {"long folder and file", "1 t x\t" + d300 + "/" + f600 + ":7\n", {"1", "t", "x", d300, f600, "7"}},
        {"long address and number cut", std::string(20, 'a') + " T " + s1000 + "\t/f:" + std::string(20, '9') + "\n",
         {std::string(16, 'a'), "a", "aaa", "T " + s1000 + "\t", "f", std::string(15, '9')}},
        {"NUL ends the fields", std::string("1 B x\0", 7) + s1000 + "\tC:/a.c:1\n", {"1", "B", "x", "", "", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fields, scan(c.line)) << c.name;
}

TEST(GetNextPars, FieldFullLeavesTheRestForTheNextCall) {
    using namespace nmtonoi;
    Capture capture;
    std::strcpy(reinterpret_cast<char*>(srbuf), "abcdef ghi");
    iptr = srbuf;
    unsigned char small[4];
    EXPECT_EQ(1, GetNextPars(small, sizeof small, ' '));
    EXPECT_EQ("abc", text(small));
    EXPECT_EQ(srbuf + 3, iptr);  // "d" was not consumed
    EXPECT_EQ(1, GetNextPars(small, sizeof small, ' '));
    EXPECT_EQ("def", text(small));
    EXPECT_EQ(srbuf + 7, iptr);  // the blank after a field goes with it
    EXPECT_EQ(1, GetNextPars(small, sizeof small, ' '));
    EXPECT_EQ("ghi", text(small));
    EXPECT_EQ(0, GetNextPars(small, sizeof small, ' '));
    EXPECT_EQ("", text(small));
}

TEST(Atoi16, ReadsLikeAtoiModulo65536) {
    const struct {
        const char* in;
        unsigned out;
    } cases[] = {
        {"12", 12}, {"012", 12}, {"+12", 12}, {"12abc", 12}, {"65548", 12}, {"-1", 65535},
        {"abc", 0}, {"", 0}, {"\v\f12", 12}, {"- 1", 0}, {"+-1", 0}, {"65535", 65535},
        {"65536", 0}, {"999999999999999", 999999999999999ull % 65536}, {"-65536", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, nmtonoi::atoi16(reinterpret_cast<const unsigned char*>(c.in))) << c.in;
}

// The line number of a converted line is read its own way where the
// number is a usual one; it must agree with atoi16 on whatever the field
// holds, and be left alone when the field is empty.
TEST(LineNumber, AgreesWithAtoi16OnAnyField) {
    using namespace nmtonoi;
    Capture capture;
    std::mt19937 rng(65536);
    const char others[] = "+-x:9";
    for (int round = 0; round < 20000; ++round) {
        std::string number = rng() % 8 ? "" : std::string(1, others[rng() % (sizeof others - 1)]);
        number.append(rng() % 16, '0');
        for (auto& c : number)
            if (c == '0')
                c = static_cast<char>('0' + rng() % 10);
        if (rng() % 4 == 0)
            number += others[rng() % (sizeof others - 1)];
        // A B line, which writes its command whatever its number.
        std::vector<unsigned char> line = padded("1 B v\tC:/a.c:" + number + "\n");
        const Six fields = plain_scan(line.data());
        RunState st{};
        st.cLine = 4321;
        Fields f;
        ConvertLine(f, st, line.data());
        const auto* Line = reinterpret_cast<const unsigned char*>(fields[5].c_str());
        EXPECT_EQ(fields[5].empty() ? 4321 : atoi16(Line), st.cLine) << "Line: " << number;
    }
}

struct ConvertCase {
    const char* name;
    std::string listing;
    std::string commands;
};

void check(const ConvertCase* begin, const ConvertCase* end) {
    for (auto c = begin; c != end; ++c)
        EXPECT_BYTES(c->commands, convert(c->listing)) << c->name;
}

TEST(RecordStep, WritesTheCommandsOfEachTypeLetter) {
    const ConvertCase cases[] = {
        {"B with and without a line", "00002000 B counter\tC:/a.c:3\n00002004 B other\n",
         "FILE C:/a.c\r\nDEF counter 0x00002000\r\nDEF other 0x00002004\r\n"},
        {"T with a line", "00001234 T main\tC:/proj/hello.c:12\n",
         "FILE C:/proj/hello.c\r\nFUNCTION main C:0x00001234\r\nDEF main 0x00001234 %code\r\n"},
        {"T without a line writes nothing", "00001234 T main\n", ""},
        {"t writes LINE with the line text", "00001240 t x\tC:/a.c:13\n", "FILE C:/a.c\r\nLINE 13. C:0x00001240\r\n"},
        {"t with the text 012", "1 t x\tC:/a.c:012\n2 t y\tC:/a.c:12\n", "FILE C:/a.c\r\nLINE 012. C:0x1\r\n"},
        {"other letters write nothing", "1 D d\n2 d d\n3 b b\n4 W w\n5 U u\n6 r r\n7 A a\n", ""},
        {"empty Code writes nothing", "1\n", ""},
        {"15-character address written whole", "000000000001234 B big\n", "DEF big 0x000000000001234\r\n"},
        {"64-bit program's address", "0000000000401126 T main\tC:/p/main.c:3\n0000000000404028 B count\n",
         "FILE C:/p/main.c\r\nFUNCTION main C:0x0000000000401126\r\nDEF main 0x0000000000401126 %code\r\n"
         "DEF count 0x0000000000404028\r\n"},
        // Cut at 16 characters: the 17th becomes the type letter.
        {"17-character address", "00000000004011260 B v\n", ""},
        {"mixed-case hexadecimal address", "ABCdef01 B upper\n", "DEF upper 0xABCdef01\r\n"},
        // Undefined symbols have blanks for an address: the letter lands in
        // the address field, and no command may carry it as one. The
        // location still names its file.
        {"undefined symbols write no record",
         "         U Bfoo\n         w Tfoo\tC:/a.c:6\n         v tbar\tC:/a.c:7\n         U printf\n",
         "FILE C:/a.c\r\n"},
        {"addresses that are not hexadecimal", "0x1234 B v\n12g4 T f\tC:/a.c:5\n", "FILE C:/a.c\r\n"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(RecordStep, LineRepeatsAreJudgedAgainstTheLastLineWritten) {
    const ConvertCase cases[] = {
        {"first t line 0 writes nothing", "1 t x\tC:/a.c:0\n2 t y\tC:/a.c:abc\n", "FILE C:/a.c\r\n"},
        {"12 and 12", "1 t x\tC:/a.c:12\n2 t y\tC:/a.c:12\n", "FILE C:/a.c\r\nLINE 12. C:0x1\r\n"},
        {"12, 13 and 12", "1 t x\tC:/a.c:12\n2 t y\tC:/a.c:13\n3 t z\tC:/a.c:12\n",
         "FILE C:/a.c\r\nLINE 12. C:0x1\r\nLINE 13. C:0x2\r\nLINE 12. C:0x3\r\n"},
        {"a new file resets the repeat test", "1 t x\tC:/a.c:12\n2 t y\tC:/b.c:12\n3 t z\tC:/b.c:12\n",
         "FILE C:/a.c\r\nLINE 12. C:0x1\r\nFILE C:/b.c\r\nLINE 12. C:0x2\r\n"},
        {"files A, B, A at one number", "1 t x\tC:/a.c:5\n2 t y\tC:/b.c:5\n3 t z\tC:/a.c:5\n",
         "FILE C:/a.c\r\nLINE 5. C:0x1\r\nFILE C:/b.c\r\nLINE 5. C:0x2\r\nFILE C:/a.c\r\nLINE 5. C:0x3\r\n"},
        {"T does not move the number compared with", "1 t x\tC:/a.c:7\n2 T f\tC:/a.c:9\n3 t y\tC:/a.c:9\n",
         "FILE C:/a.c\r\nLINE 7. C:0x1\r\nFUNCTION f C:0x2\r\nDEF f 0x2 %code\r\nLINE 9. C:0x3\r\n"},
        {"an undefined t line writes no LINE and leaves the number",
         "1 t x\tC:/a.c:12\n         U ty\tC:/a.c:13\n2 t z\tC:/a.c:13\n",
         "FILE C:/a.c\r\nLINE 12. C:0x1\r\nLINE 13. C:0x2\r\n"},
        {"B and T between do not reset it", "1 t x\tC:/a.c:12\n2 T f\tC:/a.c:12\n3 B v\tC:/a.c:40\n4 t y\tC:/a.c:12\n",
         "FILE C:/a.c\r\nLINE 12. C:0x1\r\nFUNCTION f C:0x2\r\nDEF f 0x2 %code\r\nDEF v 0x3\r\n"},
        {"T with the last LINE's number still writes", "1 t x\tC:/a.c:7\n2 T f\tC:/a.c:7\n3 t y\tC:/a.c:8\n",
         "FILE C:/a.c\r\nLINE 7. C:0x1\r\nFUNCTION f C:0x2\r\nDEF f 0x2 %code\r\nLINE 8. C:0x3\r\n"},
        {"65548 repeats 12", "1 t x\tC:/a.c:12\n2 t y\tC:/a.c:65548\n", "FILE C:/a.c\r\nLINE 12. C:0x1\r\n"},
        {"a line without a number keeps cLine", "1 t x\tC:/a.c:5\n2 B v\n3 t y\tC:/a.c:5\n",
         "FILE C:/a.c\r\nLINE 5. C:0x1\r\nDEF v 0x2\r\n"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(SourceFileStep, NamesEachNewSourceFileOnce) {
    const ConvertCase cases[] = {
        {"A, B, A", "1 t x\tC:/a.c:1\n2 t y\tC:/b.c:2\n3 t z\tC:/a.c:3\n",
         "FILE C:/a.c\r\nLINE 1. C:0x1\r\nFILE C:/b.c\r\nLINE 2. C:0x2\r\nFILE C:/a.c\r\nLINE 3. C:0x3\r\n"},
        {"a run from one file", "1 t x\tC:/a.c:1\n2 t y\tC:/a.c:2\n3 T f\tC:/a.c:3\n",
         "FILE C:/a.c\r\nLINE 1. C:0x1\r\nLINE 2. C:0x2\r\nFUNCTION f C:0x3\r\nDEF f 0x3 %code\r\n"},
        {"Direct alone differs", "1 B v\tC:/x.c:1\n2 B w\tD:/x.c:1\n", "FILE C:/x.c\r\nDEF v 0x1\r\nDEF w 0x2\r\n"},
        {"letter case differs", "1 B v\tC:/proj/Hello.c:1\n2 B w\tC:/proj/hello.c:1\n",
         "FILE C:/proj/Hello.c\r\nDEF v 0x1\r\nFILE C:/proj/hello.c\r\nDEF w 0x2\r\n"},
        {"a file whose name begins the one before", "1 B v\tC:/a.cpp:1\n2 B w\tC:/a.c:1\n",
         "FILE C:/a.cpp\r\nDEF v 0x1\r\nFILE C:/a.c\r\nDEF w 0x2\r\n"},
        {"no location leaves cFile", "1 B v\tC:/a.c:1\n2 B w\n3 B x\tC:/a.c:2\n",
         "FILE C:/a.c\r\nDEF v 0x1\r\nDEF w 0x2\r\nDEF x 0x3\r\n"},
        {"a letter that writes nothing still names its file", "1 d v\tC:/a.c:1\n", "FILE C:/a.c\r\n"},
        {"resolved against the current directory", "1 B v\t/usr/src/x.c:4\n", "FILE C:\\WORK\\usr/src/x.c\r\nDEF v 0x1\r\n"},
        {"dot components go", "1 B v\tC:/proj/../lib/./x.c:4\n", "FILE C:/lib/x.c\r\nDEF v 0x1\r\n"},
        {"no such drive: the joined path", "1 B v\tE:src/x.c:4\n", "FILE E:src/x.c\r\nDEF v 0x1\r\n"},
        {"above the root: the joined path", "1 B v\tC:/../x.c:4\n2 B w\tC:/../x.c:5\n",
         "FILE C:/../x.c\r\nDEF v 0x1\r\nDEF w 0x2\r\n"},
        {"a failure after a success does not repeat the old path", "1 B v\tC:/a.c:1\n2 B w\tC:/../b.c:1\n",
         "FILE C:/a.c\r\nDEF v 0x1\r\nFILE C:/../b.c\r\nDEF w 0x2\r\n"},
        // Files named again: each as it was resolved before, by its whole
        // location, a drive of its own included.
        {"named again on another drive", "1 B v\tC:/a/x.c:1\n2 B w\tD:/b.c:1\n3 B y\tE:/a/x.c:1\n",
         "FILE C:/a/x.c\r\nDEF v 0x1\r\nFILE D:/b.c\r\nDEF w 0x2\r\nFILE E:/a/x.c\r\nDEF y 0x3\r\n"},
        {"six files in turn, twice", [] {
             std::string l;
             for (int round = 0; round < 2; ++round)
                 for (char n = '1'; n <= '6'; ++n)
                     l += std::string("1 B a\tC:/p/./") + n + ".c:1\n";
             return l;
         }(),
         [] {
             std::string c;
             for (int round = 0; round < 2; ++round)
                 for (char n = '1'; n <= '6'; ++n)
                     c += std::string("FILE C:/p/") + n + ".c\r\nDEF a 0x1\r\n";
             return c;
         }()},
        {"unresolved, named again", "1 B v\tE:src/x.c:1\n2 B w\tC:/a.c:1\n3 B y\tE:src/x.c:1\n",
         "FILE E:src/x.c\r\nDEF v 0x1\r\nFILE C:/a.c\r\nDEF w 0x2\r\nFILE E:src/x.c\r\nDEF y 0x3\r\n"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(SourceFileStep, HundredsOfFilesNamedAgainAreNamedAsBefore) {
    // Many more files than a few, in an order of no pattern, so that files
    // named before are looked for among many: folders that end alike (and
    // differ only earlier in the path), a file written with and without a
    // dot component, one resolved against the current directory and one
    // that cannot be resolved. Each is named as the rule names it.
    struct File {
        std::string location, named;
    };
    std::vector<File> files;
    for (int i = 0; i < 700; ++i) {
        std::string n = std::to_string(i);
        switch (i % 5) {
        case 0:
            files.push_back({"C:/p" + n + "/common/name.c", "C:/p" + n + "/common/name.c"});
            break;
        case 1:
            files.push_back({"C:/q/" + n + "/./x.c", "C:/q/" + n + "/x.c"});
            break;
        case 2:
            files.push_back({"C:/q/" + n + "/x.c", "C:/q/" + n + "/x.c"});
            break;
        case 3:
            files.push_back({"/src/" + n + ".c", "C:\\WORK\\src/" + n + ".c"});
            break;
        default:
            files.push_back({"E:src/" + n + ".c", "E:src/" + n + ".c"});
            break;
        }
    }
    std::mt19937 rng(5);
    std::string listing, expected;
    std::size_t last = files.size();
    for (int line = 0; line < 6000; ++line) {
        std::size_t f = rng() % files.size();
        if (f == last)
            continue;
        last = f;
        listing += "1 B v\t" + files[f].location + ":1\n";
        expected += "FILE " + files[f].named + "\r\nDEF v 0x1\r\n";
    }
    EXPECT_BYTES(expected, convert(listing));
    // Every path in one set: the two entries there are told apart by their
    // whole text, and replaced in turn.
    EXPECT_BYTES(expected, convert(listing, nmtonoi::KnownFiles([](std::string_view) { return std::size_t{3}; })));
}

// Two entries to a set, each told apart from the other and from a path it
// begins or that begins it, the one used longer ago replaced first.
TEST(KnownFiles, PathsOfOneSetAreToldApartWholeAndReplacedInTurn) {
    using nmtonoi::KnownFiles;
    KnownFiles known([](std::string_view) { return std::size_t{7}; }, 1);
    std::string_view path;
    auto found = [&](std::string_view joined) { return known.find(joined, path) ? std::string(path) : "-"; };
    EXPECT_EQ("-", found("C:/x/a.cpp")) << "nothing is known at first";
    EXPECT_EQ("P1", known.put("C:/x/a.cpp", "P1"));
    EXPECT_EQ("-", found("C:/x/a.c")) << "a path that begins a known one";
    EXPECT_EQ("-", found("C:/x/a.cppp")) << "a path that a known one begins";
    EXPECT_EQ("P1", found("C:/x/a.cpp"));
    EXPECT_EQ("P2", known.put("C:/x/a.c", "P2"));
    EXPECT_EQ("P1", found("C:/x/a.cpp"));
    EXPECT_EQ("P2", found("C:/x/a.c"));
    // a.cpp was used longer ago than a.c, and makes way.
    EXPECT_EQ("P3", known.put("C:/x/b.c", "P3"));
    EXPECT_EQ("-", found("C:/x/a.cpp"));
    EXPECT_EQ("P2", found("C:/x/a.c"));
    EXPECT_EQ("P3", found("C:/x/b.c"));
    // A joined path too long for an entry is not kept.
    const std::string long_path(KnownFiles::PathSize, 'p');
    EXPECT_EQ("P4", known.put(long_path, "P4"));
    EXPECT_EQ("-", found(long_path));
    EXPECT_EQ("P2", found("C:/x/a.c"));
}

TEST(ConvertLine, LongLinesAreConvertedWhole) {
    const std::string name(5000, 'n');
    const std::string folder(300, 'd');
    EXPECT_EQ("FILE C:/" + folder + "/x.c\r\nFUNCTION " + name + " C:0x10\r\nDEF " + name + " 0x10 %code\r\n" +
                  "FILE C:/" + folder + "/y.c\r\nLINE 9. C:0x14\r\nFILE C:/" + folder + "/x.c\r\n" + "DEF " +
                  name + " 0x18\r\n",
              convert("10 T " + name + "\tC:/" + folder + "/x.c:8\n14 t y\tC:/" + folder + "/y.c:9\n18 B " + name +
                      "\tC:/" + folder + "/x.c:3"));
}

// A symbol longer than the command file's buffer: its FUNCTION and DEF in
// room of their own, after lines that nearly fill the buffer.
TEST(ConvertLine, SymbolLongerThanTheBufferIsWrittenWhole) {
    const std::string name(nmtonoi::TextBufSize + 4000, 'n');
    std::string listing, expected = "FILE C:/a.c\r\n";
    for (int i = 0; i < 20000; ++i) {
        listing += "2 B v" + std::to_string(i) + "\tC:/a.c:1\n";
        expected += "DEF v" + std::to_string(i) + " 0x2\r\n";
    }
    listing += "10 T " + name + "\tC:/a.c:8\n11 B w\n";
    expected += "FUNCTION " + name + " C:0x10\r\nDEF " + name + " 0x10 %code\r\nDEF w 0x11\r\n";
    EXPECT_BYTES(expected, convert(listing));
}

TEST(SourceFileStep, LongFileNamesAreJoinedWhole) {
    // A joined path past the full-path rule's work area is written as joined.
    std::string dirs;
    while (dirs.size() < 200)
        dirs += "directory/";
    std::string listing = "1 B v\tC:/" + dirs + "x.c:1\n";
    EXPECT_EQ("FILE C:/" + dirs + "x.c\r\nDEF v 0x1\r\n", convert(listing));
}

}  // namespace
