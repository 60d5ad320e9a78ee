// Whole reads and writes over the system's raw calls.
#include "shared/sysio.h"

#include <cerrno>

namespace nmtonoi {

long read_some(int fd, unsigned char* p, std::size_t n) {
    long k;
    do
        k = sys_read(fd, p, n);
    while (k < 0 && errno == EINTR);
    return k;
}

long long read_up_to(int fd, unsigned char* p, std::size_t n) {
    // Neither system reads more than about 2 GiB in one call.
    constexpr std::size_t MaxCall = std::size_t{1} << 30;
    std::size_t got = 0;
    while (got < n) {
        long k = read_some(fd, p + got, n - got < MaxCall ? n - got : MaxCall);
        if (k < 0)
            return -1;
        if (k == 0)
            break;
        got += static_cast<std::size_t>(k);
    }
    return static_cast<long long>(got);
}

bool write_all(int fd, const unsigned char* p, std::size_t n) {
    constexpr std::size_t MaxCall = std::size_t{1} << 30;
    while (n > 0) {
        long k = sys_write(fd, p, n < MaxCall ? n : MaxCall);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

}  // namespace nmtonoi
