// The mapped window of a large listing, and the SIGBUS that a page of it
// raises when the file shrinks under it.
#include "shared/mapped_window.h"

#include "shared/text_reader.h"

#ifndef _WIN32
#include <csignal>
#include <cstdint>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace nmtonoi {

#ifdef _WIN32

// Windows files are read the ordinary way.
void map_start(TextReader& f) {
    f.map.tried = true;
}
void map_next(TextReader&, bool) {}
void unmap(MappedWindow&) {}

#else

namespace {

// The bytes at a window's end that no line from it may end in: the
// search for a line's end looks at whole blocks of 64 bytes, and a scan of
// the line at its pad.
constexpr std::size_t MapTail = LinePad + 64;

// A file mapped for reading that shrinks meanwhile takes the pages past
// its new end with it, and a read of one of them raises SIGBUS. The run
// must not die of that: a page of zeros takes the vanished one's place,
// and map_next, finding the file shorter, fails the read. Only the listing
// on fin is ever mapped; any other SIGBUS ends the run, as it would have.
void zeros_for_vanished_page(int, siginfo_t* info, void*) {
    auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
    auto map = reinterpret_cast<std::uintptr_t>(fin.map.bytes);
    if (info->si_code == BUS_ADRERR && fin.map.bytes && addr >= map && addr - map < fin.map.len) {
        auto page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        auto page = addr & ~(page_size - 1);
        if (::mmap(reinterpret_cast<void*>(page), page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                   -1, 0) != MAP_FAILED)
            return;
    }
    ::signal(SIGBUS, SIG_DFL);
    ::raise(SIGBUS);
}

// Maps the window of the file fd, of `size` bytes, that begins with the
// page holding file offset `at`, where the next line begins. False when
// there is no line's room in it, or the system will not map it.
bool map_window(MappedWindow& w, int fd, unsigned long long at, unsigned long long size) {
    auto page = static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
    unsigned long long start = at - at % page;
    std::size_t len = size - start < MapWindow ? static_cast<std::size_t>(size - start) : MapWindow;
    if (at >= size || len < at - start + MapTail + 1)
        return false;
    // All pages at once: one call instead of a fault every few pages.
    void* m = ::mmap(nullptr, len, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, static_cast<off_t>(start));
    if (m == MAP_FAILED)
        return false;
    w.bytes = static_cast<const unsigned char*>(m);
    w.len = len;
    w.at = start;
    w.pos = static_cast<std::size_t>(at - start);
    w.end = len - MapTail;
    return true;
}

}  // namespace

void unmap(MappedWindow& w) {
    if (w.bytes)
        ::munmap(const_cast<unsigned char*>(w.bytes), w.len);
    w.bytes = nullptr;
}

void map_start(TextReader& f) {
    f.map.tried = true;
    // Only the input on fin is mapped, so that a SIGBUS is known for a
    // vanished page of it by its address alone.
    if (!ReadsInPlace || &f != &fin || f.failed || f.pos != 0 || (!f.raw && (f.len != 0 || f.atend)))
        return;
    struct stat st;
    off_t read_to = ::lseek(f.fd, 0, SEEK_CUR);
    if (read_to < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<unsigned long long>(st.st_size) < MapMin || st.st_size < read_to)
        return;
    struct sigaction act = {};
    act.sa_sigaction = zeros_for_vanished_page;
    act.sa_flags = SA_SIGINFO;
    sigemptyset(&act.sa_mask);
    if (::sigaction(SIGBUS, &act, nullptr) != 0)
        return;
    auto at = static_cast<unsigned long long>(read_to) - (f.raw ? f.len : 0);
    if (map_window(f.map, f.fd, at, static_cast<unsigned long long>(st.st_size))) {
        f.raw = false;
        f.len = 0;
        f.buf[0] = 0;
    }
}

void map_next(TextReader& f, bool rules) {
    MappedWindow& w = f.map;
    unsigned long long at = w.at + w.pos;
    unsigned long long mapped_to = w.at + w.len;
    unsigned long long last_start = w.at;
    unmap(w);
    struct stat st;
    if (::fstat(f.fd, &st) != 0 || static_cast<unsigned long long>(st.st_size) < mapped_to) {
        f.failed = true;  // pages of zeros may have stood for data
        return;
    }
    auto size = static_cast<unsigned long long>(st.st_size);
    if (!rules && at - at % static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE)) > last_start &&
        map_window(w, f.fd, at, size))
        return;
    if (::lseek(f.fd, static_cast<off_t>(at), SEEK_SET) < 0)
        f.failed = true;
}

#endif

}  // namespace nmtonoi
