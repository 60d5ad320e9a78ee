// The full-path rule against drives set up by the test: C: current with
// its directory WORK, D: with TOOLS, no E:.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "fake_drives.h"
#include "shared/path.h"

namespace {

constexpr const char* Fails = nullptr;

// The full path of source, or null when the rule fails. A failure must
// leave the destination as it was.
const char* fullpath(const std::string& source, std::uint16_t limit = 255) {
    static unsigned char dest[512];
    std::memset(dest, '#', sizeof dest);
    dest[sizeof dest - 1] = 0;
    if (nmtonoi::_fullpath(dest, reinterpret_cast<const unsigned char*>(source.c_str()), limit))
        return reinterpret_cast<const char*>(dest);
    EXPECT_EQ(std::string(sizeof dest - 1, '#'), reinterpret_cast<const char*>(dest)) << source;
    return Fails;
}

struct PathCase {
    const char* source;
    const char* full;  // null: fails
};

void check(const PathCase* begin, const PathCase* end) {
    for (auto c = begin; c != end; ++c) {
        const char* got = fullpath(c->source);
        if (!c->full)
            EXPECT_EQ(nullptr, got) << c->source << " gave " << got;
        else
            EXPECT_STREQ(c->full, got) << c->source;
    }
}

TEST(FullPath, WorkedExamples) {
    reset_fake_drives();
    const PathCase cases[] = {
        {"C:/proj/hello.c", "C:/proj/hello.c"},
        {"c:/proj/x.c", "c:/proj/x.c"},
        {"C:/proj/../lib/x.c", "C:/lib/x.c"},
        {"C:/proj/./x.c", "C:/proj/x.c"},
        {"C:/proj/a/..", "C:/proj"},
        {"C:/a/..", "C:\\"},
        {"/", "C:\\"},
        {"C:/../x.c", Fails},
        {"C:/proj/../../x.c", Fails},
        {"C:/proj/", "C:/proj"},
        {"C:/proj//", "C:/proj/"},
        {"C://x", "C://x"},
        {"C:/a/.../b", "C:/a/.../b"},
        {"C:/a/.x", "C:/a/.x"},
        {"usr/src/x.c", "C:\\WORK\\usr/src/x.c"},
        {"c:src/x.c", "C:\\WORK\\src/x.c"},
        {"D:src/x.c", "D:\\TOOLS\\src/x.c"},
        {"E:src/x.c", Fails},
        {"E:/src/x.c", "E:/src/x.c"},
        {"./src/x.c", "C:\\WORK/src/x.c"},
        {"../src/x.c", "C:/src/x.c"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(FullPath, MoreOfTheRule) {
    reset_fake_drives();
    const PathCase cases[] = {
        {"C:\\proj\\..\\x.c", "C:\\x.c"},
        {"C:\\proj/..\\x.c", "C:\\x.c"},  // the separator after ".." takes the place
        {"C:/proj\\../x.c", "C:/x.c"},
        {"C:/a/x./y", "C:/a/x./y"},
        {"C:/a/.", "C:/a"},
        {"C:/.", "C:\\"},
        {"C:\\", "C:\\"},
        {"C:/", "C:\\"},
        {"C:", "C:\\WORK"},
        {"d:", "D:\\TOOLS"},
        {"", "C:\\WORK"},
        {"..", "C:\\"},
        {"../..", Fails},
        {"1:/x", "C:\\WORK\\1:/x"},   // not a drive letter
        {"C:/a/b/../../c", "C:/c"},
        {"C:/a//..", "C:/a"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(FullPath, RootCurrent) {
    reset_fake_drives();
    fake_drives.dirs[3] = "C:\\";
    const PathCase cases[] = {
        {"x/y.c", "C:\\x/y.c"},
        {"../x.c", Fails},
        {"", "C:\\"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(FullPath, OtherCurrentDrive) {
    reset_fake_drives();
    fake_drives.current = 4;
    const PathCase cases[] = {
        {"x.c", "D:\\TOOLS\\x.c"},
        {"/x.c", "D:/x.c"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(FullPath, Limits) {
    reset_fake_drives();
    // A result of 7 characters needs 8 bytes.
    EXPECT_STREQ("C:/a.cc", fullpath("C:/a.cc", 8));
    EXPECT_EQ(nullptr, fullpath("C:/a.cc", 7));

    // The work text may hold 160 characters, not 161; the result can be
    // shorter than the work text, but the work text is what is bounded.
    std::string at160 = "C:/" + std::string(157, 'a');
    EXPECT_STREQ(at160.c_str(), fullpath(at160, 512));
    EXPECT_EQ(nullptr, fullpath(at160 + "a", 512));
    EXPECT_EQ(nullptr, fullpath("C:/" + std::string(170, 'a') + "/..", 512));
    // A full work text that ends in a colon still gets the root's backslash:
    // the result is one character longer than the work area's 160.
    std::string colon160 = "C:/" + std::string(156, 'a') + ":";
    EXPECT_STREQ((colon160 + "\\").c_str(), fullpath(colon160, 162));
    EXPECT_EQ(nullptr, fullpath(colon160, 161));
    // The same with a current directory in front.
    std::string rel = std::string(160 - std::strlen("C:\\WORK\\"), 'r');
    EXPECT_NE(nullptr, fullpath(rel, 512));
    EXPECT_EQ(nullptr, fullpath(rel + "r", 512));

    // The separator after the current directory counts toward the 160.
    std::string dir159 = "C:\\" + std::string(156, 'd');
    fake_drives.dirs[3] = dir159.c_str();
    EXPECT_STREQ(dir159.c_str(), fullpath(""));
    EXPECT_EQ(nullptr, fullpath("x"));
    std::string dir160 = dir159 + "d";
    fake_drives.dirs[3] = dir160.c_str();
    EXPECT_EQ(nullptr, fullpath(""));
    std::string dir161 = dir160 + "d";
    fake_drives.dirs[3] = dir161.c_str();
    EXPECT_EQ(nullptr, fullpath(""));
    EXPECT_STREQ("C:/x", fullpath("C:/x"));  // a path from the root needs no directory
}

}  // namespace

namespace {

TEST(PrependDirectory, OneSeparatorBetweenTheParts) {
    struct Case {
        const char* left;
        const char* path;
        const char* joined;
    };
    const Case cases[] = {
        {"C:/proj", "a.c", "C:/proj/a.c"},
        {"C:/proj/", "a.c", "C:/proj/a.c"},
        {"C:\\proj\\", "a.c", "C:\\proj\\a.c"},
        {"/", "a.c", "/a.c"},
        {"src", "a.c", "src/a.c"},
        {"", "a.c", "a.c"},
        // Only the left part's end counts: a separator that starts the
        // right part is the caller's to see (an absolute path is not joined).
        {"C:/proj//", "a.c", "C:/proj//a.c"},
    };
    for (const Case& c : cases) {
        std::string p = c.path;
        nmtonoi::PrependDirectory(p, c.left);
        EXPECT_EQ(c.joined, p) << c.left << " + " << c.path;
    }
}

}  // namespace
