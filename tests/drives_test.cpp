// The drive operations of the system the tests run on, not the test
// drives: the current drive, and the current directory's text at the bound
// of the 161-byte work area.
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "shared/path.h"

namespace fs = std::filesystem;

namespace {

constexpr int DriveC = 3;

// Moves into a new directory whose own path has `length` characters, and
// back out again (removing it) when it goes.
class DirectoryOfLength {
public:
    explicit DirectoryOfLength(std::size_t length) : home_(fs::current_path()) {
        std::string tmpl = (fs::canonical(fs::temp_directory_path()) / "nmtonoi-drives-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp failed");
        base_ = tmpl;
        fs::path dir = base_;
        while (dir.string().size() < length) {
            std::size_t left = length - dir.string().size() - 1;  // less the slash
            dir /= std::string(left < 100 ? left : 100, 'd');
        }
        fs::create_directories(dir);
        fs::current_path(dir);
        path_ = dir.string();
    }
    ~DirectoryOfLength() {
        std::error_code ec;
        fs::current_path(home_, ec);
        fs::remove_all(base_, ec);
    }
    const std::string& path() const { return path_; }

private:
    fs::path home_;
    fs::path base_;
    std::string path_;
};

// The text the drive operation gives for the current directory /a/b:
// "C:\a\b".
std::string as_drive_text(std::string path) {
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return "C:" + path;
}

TEST(RealDrives, TheCurrentDriveIsC) {
    std::uint16_t drive = 0;
    nmtonoi::_dos_getdrive(&drive);
    EXPECT_EQ(DriveC, drive);
}

TEST(RealDrives, CurrentDirectoryTextFitsUpTo160Characters) {
    for (std::size_t text_length : {159u, 160u, 161u}) {
        SCOPED_TRACE(text_length);
        DirectoryOfLength dir(text_length - 2);  // "C:" comes in front of the path
        const std::string want = as_drive_text(dir.path());
        ASSERT_EQ(text_length, want.size());
        unsigned char area[nmtonoi::WorkSize + 8];
        std::memset(area, '#', sizeof area);
        unsigned char* got = nmtonoi::_getdcwd(DriveC, area, static_cast<int>(nmtonoi::WorkSize));
        if (text_length < nmtonoi::WorkSize) {
            ASSERT_EQ(area, got);
            EXPECT_EQ(want, reinterpret_cast<const char*>(area));
        } else {
            EXPECT_EQ(nullptr, got);
            EXPECT_EQ(std::string(sizeof area, '#'), std::string(reinterpret_cast<char*>(area), sizeof area));
        }
        // Only C: is there.
        EXPECT_EQ(nullptr, nmtonoi::_getdcwd(DriveC + 1, area, static_cast<int>(nmtonoi::WorkSize)));
    }
}

TEST(RealDrives, RelativePathResolvesWhileTheWorkTextFits) {
    // The current directory, a backslash and "x": 160 characters fit the
    // work area, 161 do not.
    for (std::size_t text_length : {158u, 159u}) {
        SCOPED_TRACE(text_length);
        DirectoryOfLength dir(text_length - 2);
        unsigned char full[256] = {};
        const auto* source = reinterpret_cast<const unsigned char*>("x");
        unsigned char* got = nmtonoi::_fullpath(full, source, 255);
        if (text_length + 2 <= nmtonoi::WorkSize - 1) {
            ASSERT_EQ(full, got);
            EXPECT_EQ(as_drive_text(dir.path()) + "\\x", reinterpret_cast<const char*>(full));
        } else {
            EXPECT_EQ(nullptr, got);
        }
    }
}

}  // namespace
