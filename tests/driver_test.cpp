// The command file's name, derived from the listing's path.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "driver/driver.h"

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
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.name, new_name(c.path)) << c.path;
}

}  // namespace
