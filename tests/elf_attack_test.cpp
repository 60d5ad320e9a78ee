// The ELF route on files made to cost a reader more than their size, each
// at two sizes: what they convert to, and the counts that show the work
// bounded. Their times are the benchmark's (bench/bench_elf_attacks.py).
#include <string>

#include <gtest/gtest.h>

#include "capture.h"
#include "elf/abbrev.h"
#include "elf/elf.h"
#include "shared/body.h"
#include "elf_attacks.h"
#include "elf_builder.h"

namespace {

struct Converted {
    nmtonoi::ElfResult result;
    std::string body;
    std::size_t files;  // in the image
};

Converted convert_elf(const std::string& bytes) {
    Capture capture;
    nmtonoi::ElfImage image;
    std::string why;
    auto result = nmtonoi::ReadElf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), image, why);
    EXPECT_EQ(nmtonoi::ElfResult::Ok, result) << why;
    if (result != nmtonoi::ElfResult::Ok)
        return {result, capture.take(), image.program.files.size()};
    nmtonoi::WriteBody(image.program);
    std::string body = capture.take();
    // The writer's count is what it writes.
    EXPECT_EQ(body.size(), nmtonoi::BodySize(image.program));
    return {result, body, image.program.files.size()};
}

std::size_t count(const std::string& body, const std::string& word) {
    std::size_t n = 0;
    for (std::size_t at = body.find(word); at != std::string::npos; at = body.find(word, at + 1))
        n += at == 0 || body[at - 1] == '\n';
    return n;
}

TEST(ElfAttack, UnitsOfTheLastAbbreviationOfALongTable) {
    for (std::size_t n : {300u, 600u}) {
        SCOPED_TRACE(n);
        EXPECT_EQ("FILE C:/p/a.c\r\nFUNCTION f C:0x00001000\r\nDEF f 0x00001000 %code\r\nLINE 1. C:0x00001000\r\n"
                  "ENDF C:0x00001001\r\n",
                  convert_elf(elfb::AttackAbbrevUnits(n)).body);
    }
}

TEST(ElfAttack, AttributesOfNoBytesCostNoSteps) {
    // n units of n DIEs, each of n attributes of no bytes: the steps grow
    // with the DIEs, not with the DIEs times their attributes.
    std::uint64_t steps[2];
    std::size_t sizes[2];
    const std::size_t n[2] = {200, 400};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(n[i]);
        std::string bytes = elfb::AttackEmptyAttributes(n[i]);
        Capture capture;
        nmtonoi::ElfImage image;
        std::string why;
        ASSERT_EQ(nmtonoi::ElfResult::Ok,
                  nmtonoi::ReadElf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), image, why))
            << why;
        nmtonoi::WriteBody(image.program);
        EXPECT_EQ("FILE C:/p/a.c\r\nFUNCTION f C:0x00001000\r\nDEF f 0x00001000 %code\r\nLINE 1. C:0x00001000\r\n"
                  "ENDF C:0x00001001\r\n",
                  capture.take());
        steps[i] = image.die_steps;
        sizes[i] = bytes.size();
    }
    // Twice the units of twice the DIEs: four times the DIEs and the
    // bytes, and four times the steps; n times that read attribute by
    // attribute. A DIE of one byte takes a step for each value kept of
    // it, a few at most.
    EXPECT_LE(steps[1], 5 * steps[0]);
    EXPECT_LE(steps[1], 16 * sizes[1]);
    EXPECT_GE(sizes[1], 3 * sizes[0]);
}

TEST(ElfAttack, EachAbbreviationTableIsParsedOnce) {
    // A table of n abbreviations; units may point anywhere into it.
    elfb::Out a;
    std::vector<std::size_t> starts;
    for (std::size_t code = 1; code <= 1000; ++code) {
        starts.push_back(a.bytes.size());
        a.uleb(code).uleb(0x34).u8(0).uleb(0x03).uleb(0x08).uleb(0).uleb(0);
    }
    a.uleb(0);
    nmtonoi::Bytes section{reinterpret_cast<const unsigned char*>(a.bytes.data()), a.bytes.size()};
    nmtonoi::Fault fault;
    nmtonoi::AbbrevTables tables(section, false, fault);
    const nmtonoi::AbbrevTable* first = tables.at(0);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(1000u, first->abbrevs.size());
    EXPECT_EQ(first, tables.at(0));
    EXPECT_EQ(1000u, first->find(1000)->code);
    // Tables inside each other: each parse runs to the table's end, so
    // after twice the section's bytes the file is refused.
    bool refused = false;
    for (std::size_t i = 1; i < starts.size() && !refused; ++i)
        refused = tables.at(starts[i]) == nullptr;
    EXPECT_TRUE(refused);
    EXPECT_EQ(".debug_abbrev: the units' abbreviation tables overlap", fault.why);
}

TEST(ElfAttack, ManyDiscardedSequencesAtZero) {
    for (std::size_t n : {500u, 1000u}) {
        SCOPED_TRACE(n);
        EXPECT_EQ("FILE C:/p/a.c\r\nFUNCTION f C:0x00000000\r\nDEF f 0x00000000 %code\r\nLINE 1. C:0x00000000\r\n"
                  "ENDF C:0x00000001\r\n",
                  convert_elf(elfb::AttackSequencesAtZero(n)).body);
    }
}

TEST(ElfAttack, SwitchesBetweenFilesOfOneLongPath) {
    for (std::size_t n : {2000u, 4000u}) {
        SCOPED_TRACE(n);
        Converted r = convert_elf(elfb::AttackFileSwitches(n));
        EXPECT_EQ(1u, count(r.body, "FILE "));
        EXPECT_EQ(n, count(r.body, "LINE "));
        // Both entries were added to the image, one path written once.
        EXPECT_EQ(2u, r.files);
    }
}

TEST(ElfAttack, AFileListOfManyEntries) {
    for (std::size_t n : {20000u, 40000u}) {
        SCOPED_TRACE(n);
        Converted r = convert_elf(elfb::AttackFileList(n));
        EXPECT_EQ("FILE C:/p/a\r\nLINE 1. C:0x00001000\r\n", r.body);
        // Only the entry a row uses takes room in the image.
        EXPECT_EQ(1u, r.files);
    }
}

TEST(ElfAttack, LongNamesAreWrittenWhole) {
    // n symbols of one name of 5,000 bytes at n addresses (an Arm
    // function's lowest bit dropped: n / 2 of them), and n rows of one
    // file under a compilation directory of 30,000 bytes.
    const std::string name(5000, 'f');
    const std::string path = "C:/" + std::string(30000, 'd') + "/a.c";
    for (std::size_t n : {100u, 200u}) {
        SCOPED_TRACE(n);
        Converted r = convert_elf(elfb::AttackLongNames(n));
        EXPECT_EQ(n / 2, count(r.body, "FUNCTION " + name + " C:0x0000"));
        EXPECT_EQ(n / 2, count(r.body, "DEF " + name + " 0x0000"));
        EXPECT_EQ(n, count(r.body, "LINE "));
        EXPECT_EQ(0u, r.body.find("FILE " + path + "\r\nFUNCTION " + name + " C:0x00001000\r\n"));
        EXPECT_EQ(1u, count(r.body, "FILE "));
    }
}

// The program an ELF file states, read whole.
nmtonoi::ElfImage read_elf(const std::string& bytes) {
    nmtonoi::ElfImage image;
    std::string why;
    EXPECT_EQ(nmtonoi::ElfResult::Ok,
              nmtonoi::ReadElf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), image, why))
        << why;
    return image;
}

TEST(ElfAttack, CommandFilesManyTimesTheirInputAreRefused) {
    // A FILE of 4,000 bytes for three bytes of line program, one of
    // 100,000 bytes for nine, a DEF of 4,000 bytes for sixteen of symbol
    // table: written while the command
    // file stays within 64 MiB, refused before it is written beyond that
    // and beyond 64 times the input.
    struct Case {
        const char* what;
        std::string (*attack)(std::size_t);
        std::size_t n;
        std::string word;  // the command each step writes
        std::string why;   // empty where it is written
    };
    const Case cases[] = {
        {"path switches", elfb::AttackPathSwitches, 500, "FILE ", ""},
        {"path switches", elfb::AttackPathSwitches, 1000, "FILE ", ""},
        {"path switches", elfb::AttackPathSwitches, 20000, "", "it would write 77 MiB of commands from 64 KiB"},
        {"path switches", elfb::AttackPathSwitches, 40000, "", "it would write 154 MiB of commands from 122 KiB"},
        {"many long paths", elfb::AttackManyLongPaths, 250, "FILE ", ""},
        {"many long paths", elfb::AttackManyLongPaths, 500, "FILE ", ""},
        {"many long paths", elfb::AttackManyLongPaths, 2000, "", "it would write 191 MiB of commands from 127 KiB"},
        {"many long paths", elfb::AttackManyLongPaths, 8000, "", "it would write 764 MiB of commands from 215 KiB"},
        {"shared name", elfb::AttackSharedName, 500, "DEF ", ""},
        {"shared name", elfb::AttackSharedName, 1000, "DEF ", ""},
        {"shared name", elfb::AttackSharedName, 20000, "", "it would write 77 MiB of commands from 318 KiB"},
        {"shared name", elfb::AttackSharedName, 40000, "", "it would write 154 MiB of commands from 630 KiB"},
        {"tail names", [](std::size_t n) { return elfb::AttackTailNames(n, false); }, 250, "DEF ", ""},
        {"tail names", [](std::size_t n) { return elfb::AttackTailNames(n, false); }, 500, "DEF ", ""},
        {"tail names", [](std::size_t n) { return elfb::AttackTailNames(n, false); }, 4000, "",
         "it would write 191 MiB of commands from 161 KiB"},
        {"tail names at one address", [](std::size_t n) { return elfb::AttackTailNames(n, true); }, 500, "DEF ",
         ""},
        {"tail names at one address", [](std::size_t n) { return elfb::AttackTailNames(n, true); }, 16000, "",
         "it would write 764 MiB of commands from 349 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.n));
        const std::string bytes = c.attack(c.n);
        nmtonoi::ElfImage image = read_elf(bytes);
        std::string why;
        EXPECT_EQ(c.why.empty(), nmtonoi::BodyFits(image.program, bytes.size(), why));
        EXPECT_EQ(c.why, why);
        if (!c.why.empty())
            continue;
        Capture capture;
        nmtonoi::WriteBody(image.program);
        const std::string body = capture.take();
        EXPECT_EQ(c.n, count(body, c.word));
        EXPECT_EQ(body.size(), nmtonoi::BodySize(image.program));
        EXPECT_GT(body.size(), 100 * bytes.size());
    }
}

}  // namespace
