// What the person sees of the run: messages on standard output, the usage
// text on the console, and the standard streams made safe.
#include "shared/console.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include <fcntl.h>
#include <sys/stat.h>

#include "shared/sysio.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace nmtonoi {

void text_message(const char* text, const char* arg, const char* why) {
#ifdef _WIN32
    _setmode(1, _O_BINARY);
#endif
    // A few bytes at a time in their written form: LF as CR LF.
    unsigned char out[256];
    std::size_t n = 0;
    auto put = [&](unsigned char c) {
        if (n + 2 > sizeof out) {
            write_all(1, out, n);
            n = 0;
        }
        if (c == '\n')
            out[n++] = '\r';
        out[n++] = c;
    };
    put('\n');
    for (const char* s : {text, arg, *why ? ": " : "", why})
        for (; *s; ++s)
            put(static_cast<unsigned char>(*s));
    write_all(1, out, n);
}

namespace {

// A line on a standard stream, ended as the system's text streams end it.
void standard_line(int fd, const char* s, std::size_t n) {
#ifdef _WIN32
    static constexpr unsigned char End[] = {'\r', '\n'};
    _setmode(fd, _O_BINARY);
#else
    static constexpr unsigned char End[] = {'\n'};
#endif
    if (write_all(fd, reinterpret_cast<const unsigned char*>(s), n))
        write_all(fd, End, sizeof End);
}

}  // namespace

void stdout_line(const char* s, std::size_t n) {
    standard_line(1, s, n);
}

void stderr_line(const char* s, std::size_t n) {
    standard_line(2, s, n);
}

#ifdef _WIN32

void standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) != -1 && _get_osfhandle(fd) != -2)
            continue;
        int nul = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (nul >= 0 && nul != fd) {
            _dup2(nul, fd);
            _close(nul);
        }
    }
}

void console_write(const char* s, std::size_t n) {
    HANDLE h = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    bool opened = h != INVALID_HANDLE_VALUE;
    if (!opened)
        h = GetStdHandle(STD_ERROR_HANDLE);
    DWORD done;
    while (n > 0 && WriteFile(h, s, static_cast<DWORD>(n), &done, nullptr) && done > 0) {
        s += done;
        n -= done;
    }
    if (opened)
        CloseHandle(h);
}

#else

void standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
    // Messages are advice to the person; the command file must not be
    // lost because nobody reads them any more.
    std::signal(SIGPIPE, SIG_IGN);
    // A limit on the size of files makes a write past it fail, as a full
    // disk would, where the run can say so, instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
}

void console_write(const char* s, std::size_t n) {
    // The usage text is for the person at the terminal; without one (a
    // service, CI) standard error is the nearest thing that is not stdout.
    int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    write_all(fd >= 0 ? fd : 2, reinterpret_cast<const unsigned char*>(s), n);
    if (fd >= 0)
        ::close(fd);
}

#endif

}  // namespace nmtonoi
