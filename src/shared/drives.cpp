// The current drive and a drive's current directory on the system we run
// on. Windows has real drives; elsewhere the file system's root stands in
// for the root of C:, the only drive there is.
#include "shared/path.h"

#include <cstring>

#ifdef _WIN32
#include <direct.h>
#include <stdlib.h>
#else
#include <climits>
#include <unistd.h>
#endif

namespace nmtonoi {

#ifdef _WIN32

void _dos_getdrive(std::uint16_t* drive) {
    *drive = static_cast<std::uint16_t>(::_getdrive());
}

unsigned char* _getdcwd(int drive, unsigned char* area, int size) {
    char text[_MAX_PATH + 1];
    // Ask whether the drive is there at all before asking for its
    // directory: runtimes differ in how they answer for a missing drive.
    if (drive < 1 || drive > 26 || !(::_getdrives() & (1ul << (drive - 1))))
        return nullptr;
    if (!::_getdcwd(drive, text, sizeof text))
        return nullptr;
    std::size_t n = std::strlen(text);
    if (n >= static_cast<std::size_t>(size))
        return nullptr;
    std::memcpy(area, text, n + 1);
    if (area[0] >= 'a' && area[0] <= 'z')
        area[0] = static_cast<unsigned char>(area[0] - 'a' + 'A');
    return area;
}

#else

namespace {
constexpr int DriveC = 3;
}

void _dos_getdrive(std::uint16_t* drive) {
    *drive = DriveC;
}

unsigned char* _getdcwd(int drive, unsigned char* area, int size) {
    char cwd[PATH_MAX];
    if (drive != DriveC || !::getcwd(cwd, sizeof cwd) || cwd[0] != '/')
        return nullptr;
    // "C:\" and the directory below the root, its slashes turned round.
    std::size_t n = std::strlen(cwd) - 1;
    if (n + 3 >= static_cast<std::size_t>(size))
        return nullptr;
    area[0] = 'C';
    area[1] = ':';
    area[2] = '\\';
    for (std::size_t i = 0; i <= n; ++i)
        area[3 + i] = cwd[1 + i] == '/' ? '\\' : static_cast<unsigned char>(cwd[1 + i]);
    return area;
}

#endif

}  // namespace nmtonoi
