/*
 * Stands in for the system's drive calls using fake_drives: _dos_getdrive reports its current
 * drive, and _getdcwd copies a drive's directory text.
 */
#include "fake_drives.h"

#include <cstring>

#include "shared/path.h"

FakeDrives fake_drives;

void reset_fake_drives() {
    fake_drives = FakeDrives{};
    fake_drives.dirs[3] = "C:\\WORK";
    fake_drives.dirs[4] = "D:\\TOOLS";
}

namespace nmtonoi {

void _dos_getdrive(std::uint16_t* drive) {
    *drive = fake_drives.current;
}

unsigned char* _getdcwd(int drive, unsigned char* area, int size) {
    if (drive < 1 || drive > 26 || !fake_drives.dirs[drive])
        return nullptr;
    std::size_t n = std::strlen(fake_drives.dirs[drive]);
    // The text and its terminator must fit: "C:\WORK" has n 7, so size must be 8 or more.
    if (n >= static_cast<std::size_t>(size))
        return nullptr;
    std::memcpy(area, fake_drives.dirs[drive], n + 1);
    return area;
}

}  // namespace nmtonoi
