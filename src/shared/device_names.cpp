// The file names that Windows takes for devices, as a rule of names alone.
#include "shared/device_names.h"

#include <cstddef>

namespace nmtonoi {

bool is_device_name(const char* name) {
    std::size_t n = 0;
    while (name[n] && name[n] != '.')
        ++n;
    while (n > 0 && name[n - 1] == ' ')
        --n;
    auto upper = [&](std::size_t i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
    };
    auto is = [&](const char* word) {
        for (std::size_t i = 0; i < 3; ++i)
            if (upper(i) != word[i])
                return false;
        return true;
    };
    if (n == 3)
        return is("CON") || is("PRN") || is("AUX") || is("NUL");
    return n == 4 && (is("COM") || is("LPT")) && name[3] >= '1' && name[3] <= '9';
}

}  // namespace nmtonoi
