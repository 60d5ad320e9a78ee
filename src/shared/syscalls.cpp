// The system's raw file calls, one each, in one form on both systems.
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "shared/sysio.h"

namespace nmtonoi {

#ifdef _WIN32
// Binary mode keeps the Windows runtime from changing CR, LF or 0x1A bytes, so the text rules
// above see the file exactly as stored.
int sys_open_read(const char* name) {
    return _open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
int sys_create(const char* name) {
    return _open(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
long sys_read(int fd, unsigned char* p, std::size_t n) {
    // _read takes an unsigned int count, so n is narrowed here; read_up_to keeps each request at 1
    // GiB or less.
    return _read(fd, p, static_cast<unsigned>(n));
}
long sys_write(int fd, const unsigned char* p, std::size_t n) {
    return _write(fd, p, static_cast<unsigned>(n));
}
int sys_close(int fd) {
    return _close(fd);
}
bool is_directory(int fd) {
    struct _stat64 st;
    return _fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR;
}
// Windows links are not examined here, so every name counts as not a link.
bool is_symbolic_link(const char*) {
    return false;
}
bool bytes_left(int fd, unsigned long long& left) {
    struct _stat64 st;
    if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG)
        return false;
    // Seeking zero bytes from the current offset reports that offset; an offset past the size
    // gives false instead of a wrapped count, and size 1000 at offset 400 gives 600.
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
    // The process umask trims 0666, so a umask of 022 gives 0644.
    return ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}
long sys_read(int fd, unsigned char* p, std::size_t n) {
    return ::read(fd, p, n);
}
long sys_write(int fd, const unsigned char* p, std::size_t n) {
    return ::write(fd, p, n);
}
int sys_close(int fd) {
    return ::close(fd);
}
bool is_directory(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}
bool is_symbolic_link(const char* name) {
    struct stat st;
    // lstat examines the name itself rather than what it points to, so a link to a regular file
    // still counts.
    return ::lstat(name, &st) == 0 && S_ISLNK(st.st_mode);
}
bool bytes_left(int fd, unsigned long long& left) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0 || at > st.st_size)
        return false;
    left = static_cast<unsigned long long>(st.st_size - at);
    return true;
}
#endif

}  // namespace nmtonoi
