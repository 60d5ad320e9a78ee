// The file names that Windows takes for devices.
#pragma once

namespace nmtonoi {

// Whether Windows takes a file of this name for a device: the part before
// the first dot (blanks at its end aside) is CON, PRN, AUX, NUL, COM1 to
// COM9 or LPT1 to LPT9, in any letter case. A pure rule, so it can be
// checked anywhere.
bool is_device_name(const char* name);

// Whether this system has such device names; elsewhere they are ordinary
// file names.
#ifdef _WIN32
inline constexpr bool HasDeviceNames = true;
#else
inline constexpr bool HasDeviceNames = false;
#endif

}  // namespace nmtonoi
