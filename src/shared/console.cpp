// What the person sees of the run, and what the run asks of the system
// about files besides their bytes: messages on standard output, the
// usage text on the console, the standard streams made safe, who a file
// is, and which names are devices.
#include "shared/platform.h"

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

#ifdef _WIN32

namespace {
bool handle_id(HANDLE h, FileId& id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info))
        return false;
    id.volume = info.dwVolumeSerialNumber;
    id.index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}
}  // namespace

bool file_id(const char* name, FileId& id) {
    HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    bool ok = handle_id(h, id);
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return ok;
}

bool file_id(const TextFile& f, FileId& id) {
    return handle_id(reinterpret_cast<HANDLE>(_get_osfhandle(f.fd)), id);
}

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

namespace {
void stat_id(const struct stat& st, FileId& id) {
    id.volume = static_cast<unsigned long long>(st.st_dev);
    id.index = static_cast<unsigned long long>(st.st_ino);
}
}  // namespace

bool file_id(const char* name, FileId& id) {
    struct stat st;
    if (::stat(name, &st) != 0)
        return false;
    stat_id(st, id);
    return true;
}

bool file_id(const TextFile& f, FileId& id) {
    struct stat st;
    if (::fstat(f.fd, &st) != 0)
        return false;
    stat_id(st, id);
    return true;
}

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

bool same_file(const FileId& a, const FileId& b) {
    return a.volume == b.volume && a.index == b.index;
}

}  // namespace nmtonoi
