// The system's file calls in one form on both systems.
#include "shared/sysio.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace nmtonoi {

#ifdef _WIN32
int sys_open_read(const char* name) {
    // Binary and not inherited, matching the POSIX branch's O_CLOEXEC.
    return _open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
int sys_create(const char* name) {
    return _open(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

long sys_read(int fd, unsigned char* p, std::size_t n) {
    return _read(fd, p, static_cast<unsigned>(n));
}
namespace {
// Kept local to this file, where write_all calls it.
long sys_write(int fd, const unsigned char* p, std::size_t n) {
    return _write(fd, p, static_cast<unsigned>(n));
}
}  // namespace
int sys_close(int fd) { return _close(fd); }
bool is_directory(int fd) {
    struct _stat64 st;
    return _fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR;
}
bool is_symbolic_link(const char*) {
    return false;
}
bool bytes_left(int fd, unsigned long long& left) {
    struct _stat64 st;
    if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)
        return false;
    // The current offset must lie within the size, or the remaining count would wrap.
    long long at = _lseeki64(fd, 0, SEEK_CUR);
    if (at < 0 || at > st.st_size)
        return false;
    left = static_cast<unsigned long long>(st.st_size - at);
    return true;
}
#else
int sys_open_read(const char* name) {
    return ::open(name, O_RDONLY | O_CLOEXEC);
}
int sys_create(const char* name) {
    return ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}
long sys_read(int fd, unsigned char* p, std::size_t n) { return ::read(fd, p, n); }
namespace {
long sys_write(int fd, const unsigned char* p, std::size_t n) { return ::write(fd, p, n); }
}  // namespace
int sys_close(int fd) { return ::close(fd); }
bool is_directory(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}
bool is_symbolic_link(const char* name) {
    struct stat st;
    return ::lstat(name, &st) == 0 && S_ISLNK(st.st_mode);
}
bool bytes_left(int fd, unsigned long long& left) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    // Checked like the Windows branch: an offset beyond st_size means no count.
    if (at < 0 || at > st.st_size)
        return false;
    left = static_cast<unsigned long long>(st.st_size - at);
    return true;
}
#endif

// Reads whole chunks until n bytes arrive or the data ends; a failure after some bytes arrived
// still returns -1, and those bytes are lost to the caller.
long long read_up_to(int fd, unsigned char* p, std::size_t n) {
    // Neither system reads more than about 2 GiB in one call.
    constexpr std::size_t MaxCall = std::size_t{1} << 30;
    std::size_t got = 0;
    while (got < n) {
        // Each request is capped at MaxCall, so n of 2.5 GiB asks for 1 GiB, 1 GiB, then 0.5 GiB.
        long k = sys_read(fd, p + got, n - got < MaxCall ? n - got : MaxCall);
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0)
            return -1;
        // End of data: the count so far, short of n, or 0 for an empty rest.
        if (k == 0)
            break;
        got += static_cast<std::size_t>(k);
    }
    return static_cast<long long>(got);
}

// Repeats writes until every byte is out; a signal interrupting a write is retried.
bool write_all(int fd, const unsigned char* p, std::size_t n) {
    while (n > 0) {
        long k = sys_write(fd, p, n);
        if (k < 0 && errno == EINTR)
            continue;
        // A zero count for a nonzero request counts as failure, since repeating it could loop
        // forever.
        if (k <= 0)
            return false;
        // After a short write of 100 of 300 bytes, p moves 100 on and n drops to 200 for the next
        // call.
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

}  // namespace nmtonoi
