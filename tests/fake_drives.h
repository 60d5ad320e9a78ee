// Drives for unit tests: a current drive and a current directory text per
// drive that a test sets, in place of the system's.
#pragma once

#include <cstdint>

struct FakeDrives {
    std::uint16_t current = 3;       // C:
    const char* dirs[27] = {};       // by drive number; null: no such drive
};

// The drives the next _fullpath sees. Reset by reset_fake_drives().
extern FakeDrives fake_drives;

// C: current with its directory WORK, D: with TOOLS, no other drive.
void reset_fake_drives();
