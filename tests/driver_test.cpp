// The command file's name, derived from the listing's path.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "driver/driver.h"
#include "shared/device_names.h"

namespace {

std::string new_name(const std::string& path) {
    char name[13 + 8];
    std::memset(name, '#', sizeof name);
    nmtonoi::GetNewName(name, path.c_str(), "noi");
    return name;
}

TEST(GetNewName, NamesTheCommandFileAfterTheListing) {
    const struct {
        std::string path;
        std::string name;
    } cases[] = {
        // The README's examples.
        {"C:/proj/hello.nl", "hello.noi"},
        {"verylongname.nl", "verylong.noi"},
        {"hello.world.nl", "hello.wo.noi"},
        {"..\\list\\hello", "hello.noi"},
        {"board_rev_a.nl", "board_re.noi"},
        {"board_rev_b.nl", "board_re.noi"},
        // The name part is cut to 8 characters, letter case as written.
        {"abcdefgh.nl", "abcdefgh.noi"},
        {"abcdefghi.nl", "abcdefgh.noi"},
        {"Hello.NL", "Hello.noi"},
        // Only the last component counts; dots before it play no part.
        {"my.dir/hello", "hello.noi"},
        {"a/b\\c.nl", "c.noi"},
        {"firmware.elf.nl", "firmware.noi"},
        {"a.b.c.d", "a.b.c.noi"},
        {"name.", "name.noi"},
        // Dot components and names that are all extension.
        {".", ".noi"},
        {"..", ".noi"},
        {"x/..", ".noi"},
        {"x/...", "...noi"},
        {".profile", ".noi"},
        {"dir/", ".noi"},
        {"", ".noi"},
        // A drive's colon in second place ends the directory part; a colon
        // anywhere else is an ordinary character.
        {"c:name.nl", "name.noi"},
        {"D:\\fw\\out\\image.nl", "image.noi"},
        {"abcd:name.nl", "abcd:nam.noi"},
        // Leading blanks go, a TAB does not.
        {"   hello.nl", "hello.noi"},
        {"\thello.nl", "\thello.noi"},
        // A long path counts whole, wherever a cut at 80 would have fallen.
        {std::string(79, 'x') + "/hello.nl", "hello.noi"},
        {"/var/lib/builder/workspace/product-x/firmware-builds/release/output/cortex-m4/app/firmware.nl",
         "firmware.noi"},
        {std::string(500, 'd') + "/" + std::string(300, 'n') + ".nl", "nnnnnnnn.noi"},
        // No UTF-8 character is cut in two: its lead byte goes with it.
        {"abcdefg\xc3\xa4.nl", "abcdefg.noi"},
        {"abcdef\xc3\xa4.nl", "abcdef\xc3\xa4.noi"},
        {"abcdef\xe2\x82\xac.nl", "abcdef.noi"},
        {"abcdefg\xe2\x82\xac.nl", "abcdefg.noi"},
        {"abcdef\xe0\xa4\x85.nl", "abcdef.noi"},
        {"abcde\xe2\x82\xac.nl", "abcde\xe2\x82\xac.noi"},
        {"abcdefg\xf0\x9f\x98\x80.nl", "abcdefg.noi"},
        {"abcde\xf0\x9f\x98\x80.nl", "abcde.noi"},
        {"abcd\xf0\x9f\x98\x80x.nl", "abcd\xf0\x9f\x98\x80.noi"},
        {"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4.nl", "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4.noi"},
        // Bytes that form no UTF-8 character are cut where they stand: a
        // single-byte code page's letters, a lead byte without its
        // continuation bytes, continuation bytes without a lead byte.
        {"abcdefg\xe9h.nl", "abcdefg\xe9.noi"},
        {"abcdefg\xe9\xe9.nl", "abcdefg\xe9.noi"},
        {"abcdefg\xc3x.nl", "abcdefg\xc3.noi"},
        {"abcdefg\xe2\x82x.nl", "abcdefg\xe2.noi"},
        {"abcdefg\xc3", "abcdefg\xc3.noi"},
        {"abcdefg\xa4\xa4.nl", "abcdefg\xa4.noi"},
        {"abcdefg\xf8\x80\x80.nl", "abcdefg\xf8.noi"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.name, new_name(c.path)) << c.path;
}

TEST(DeviceNames, TheNamesWindowsTakesForDevices) {
    const struct {
        const char* name;
        bool device;
    } cases[] = {
        {"nul.noi", true},     {"NUL.noi", true},     {"aux.noi", true},      {"Con.noi", true},
        {"prn.noi", true},     {"com1.noi", true},    {"COM9.noi", true},     {"lpt1.noi", true},
        {"lpt9.noi", true},    {"nul", true},         {"nul.x.noi", true},    {"nul .noi", true},
        {"com0.noi", false},   {"lpt0.noi", false},   {"console.noi", false}, {"nul_.noi", false},
        {"anul.noi", false},   {"com10.noi", false},  {".noi", false},        {"nu.noi", false},
        {" nul.noi", false},   {"auxx.noi", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.device, nmtonoi::is_device_name(c.name)) << c.name;
}

}  // namespace
