// DOS text files over binary I/O. The rules for CR, LF and 0x1A are ours on
// every system; a C library's text mode differs from them.
#include "shared/platform.h"

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <new>
#include <stdexcept>

#include "shared/fastbytes.h"
#include "shared/sysio.h"
#include "shared/write_behind.h"

#ifndef _WIN32
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace nmtonoi {

TextFile fin;
TextFile fout;

namespace {

// The bytes a peek reads at first.
constexpr std::size_t PeekBytes = 4096;

// Reads what fits after the bytes held, up to `most` bytes of the buffer,
// as they come from the file. Returns the bytes read; 0 when the file has
// ended (atend) or the read failed (failed).
std::size_t read_raw(TextFile& f, std::size_t most = TextBufSize) {
    long n;
    do
        n = sys_read(f.fd, f.buf + f.len, most - f.len);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        f.failed = true;
    else if (n == 0)
        f.atend = true;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// Applies the text rules to the n raw bytes that follow the bytes held,
// and holds what is left of them: a 0x1A cuts them and ends the file, and
// every CR goes. One pass finds both; a NUL is put after the data, where
// a scan of the last line stops.
void text_rules(TextFile& f, std::size_t n) {
    unsigned char* w = f.buf + f.len;
    unsigned char* end = w + n;
    std::size_t at = fast::find_either(w, n, '\r', 0x1A);
    w += at;
    // Slide each run between CRs down over the CRs before it, up to a 0x1A.
    for (unsigned char* r = w; r < end;) {
        if (*r == 0x1A) {
            f.atend = true;
            break;
        }
        ++r;  // past the CR
        std::size_t run = fast::find_either(r, static_cast<std::size_t>(end - r), '\r', 0x1A);
        std::memmove(w, r, run);
        w += run;
        r += run;
    }
    f.len = static_cast<std::size_t>(w - f.buf);
    f.buf[f.len] = 0;
}

// Reads the next chunk after the bytes held, under the text rules. False
// when nothing more came.
bool fill(TextFile& f) {
    if (f.atend || f.failed)
        return false;
    std::size_t n = read_raw(f);
    if (n > 0)
        text_rules(f, n);
    return n > 0;
}

// The text rules for a chunk that a peek read and left as it stood.
void peeked_text_rules(TextFile& f) {
    f.raw = false;
    std::size_t n = f.len - f.pos;
    f.len = f.pos;
    text_rules(f, n);
}

// Reads the rest of f's data onto the end of out, raw. A regular file's
// rest goes into room made for it at once; whatever comes after that (a
// file still growing, one of the system's own files that says it is
// empty, a pipe) comes a buffer at a time.
bool read_rest(TextFile& f, std::vector<unsigned char>& out) {
    unsigned long long left = 0;
    if (bytes_left(f.fd, left)) {
        if (left > out.max_size() - out.size())
            throw std::length_error("no room for the file");
        std::size_t got = out.size();
        out.resize(got + static_cast<std::size_t>(left));
        long long k = read_up_to(f.fd, out.data() + got, static_cast<std::size_t>(left));
        if (k < 0)
            return false;
        if (static_cast<unsigned long long>(k) < left) {
            out.resize(got + static_cast<std::size_t>(k));
            return true;
        }
    }
    for (;;) {
        long long k = read_up_to(f.fd, f.buf, TextBufSize);
        if (k < 0)
            return false;
        if (k == 0)
            return true;
        out.insert(out.end(), f.buf, f.buf + k);
    }
}

void put_raw(TextFile& f, const unsigned char* s, std::size_t n) {
    if (f.len + n > TextBufSize && !text_make_room(f))
        return;
    if (n >= TextBufSize) {
        // Straight out, after what is written behind.
        if (text_flush(f) && !write_all(f.fd, s, n))
            f.failed = true;
        return;
    }
    std::memcpy(f.wbuf + f.len, s, n);
    f.len += n;
}

// How far ahead of the line being read its bytes are asked for: the
// system's file data is far from the processor on first touch, and the
// processor's own read-ahead stops at each page.
constexpr std::size_t PrefetchAhead = 4096;

#ifdef _WIN32

// Windows files are read the ordinary way.
void map_start(TextFile& f) {
    f.map_tried = true;
}
void map_next(TextFile&, bool) {}
void unmap(TextFile&) {}

#else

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
    auto map = reinterpret_cast<std::uintptr_t>(fin.map);
    if (info->si_code == BUS_ADRERR && fin.map && addr >= map && addr - map < fin.map_len) {
        auto page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        auto page = reinterpret_cast<std::uintptr_t>(info->si_addr) & ~(page_size - 1);
        if (::mmap(reinterpret_cast<void*>(page), page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                   -1, 0) != MAP_FAILED)
            return;
    }
    ::signal(SIGBUS, SIG_DFL);
    ::raise(SIGBUS);
}

void unmap(TextFile& f) {
    if (f.map)
        ::munmap(const_cast<unsigned char*>(f.map), f.map_len);
    f.map = nullptr;
}

// Maps the window of f's file, of `size` bytes, that begins with the page
// holding file offset `at`, where the next line begins. False when there is
// no line's room in it, or the system will not map it.
bool map_window(TextFile& f, unsigned long long at, unsigned long long size) {
    auto page = static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
    unsigned long long start = at - at % page;
    std::size_t len = size - start < MapWindow ? static_cast<std::size_t>(size - start) : MapWindow;
    if (at >= size || len < at - start + MapTail + 1)
        return false;
    // All pages at once: one call instead of a fault every few pages.
    void* m = ::mmap(nullptr, len, PROT_READ, MAP_PRIVATE | MAP_POPULATE, f.fd, static_cast<off_t>(start));
    if (m == MAP_FAILED)
        return false;
    f.map = static_cast<const unsigned char*>(m);
    f.map_len = len;
    f.map_at = start;
    f.map_pos = static_cast<std::size_t>(at - start);
    f.map_end = len - MapTail;
    return true;
}

// Maps the file's first window when text_line starts on a large regular
// file with nothing held but, perhaps, a peek's raw bytes, which the
// mapping holds too.
void map_start(TextFile& f) {
    f.map_tried = true;
    // Only the input on fin is mapped, so that a SIGBUS is known for a
    // vanished page of it by its address alone.
    if (!ReadsInPlace || &f != &fin || f.writing || f.failed || f.pos != 0 || (!f.raw && (f.len != 0 || f.atend)))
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
    if (map_window(f, at, static_cast<unsigned long long>(st.st_size))) {
        f.raw = false;
        f.len = 0;
        f.buf[0] = 0;
    }
}

// The line at map_pos has no LF in the window: the next window takes it
// up, or, where the text rules are needed (rules) or no window would hold
// more of the line, the file is read the ordinary way from that line on.
void map_next(TextFile& f, bool rules) {
    unsigned long long at = f.map_at + f.map_pos;
    unsigned long long mapped_to = f.map_at + f.map_len;
    unsigned long long last_start = f.map_at;
    unmap(f);
    struct stat st;
    if (::fstat(f.fd, &st) != 0 || static_cast<unsigned long long>(st.st_size) < mapped_to) {
        f.failed = true;  // pages of zeros may have stood for data
        return;
    }
    auto size = static_cast<unsigned long long>(st.st_size);
    if (!rules && at - at % static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE)) > last_start &&
        map_window(f, at, size))
        return;
    if (::lseek(f.fd, static_cast<off_t>(at), SEEK_SET) < 0)
        f.failed = true;
}

#endif

void reset(TextFile& f, int fd, bool owned, bool writing) {
    f.fd = fd;
    f.owned = owned;
    f.writing = writing;
    f.atend = false;
    f.failed = false;
    f.raw = false;
    f.spilled = false;
    f.pos = 0;
    f.len = 0;
    f.buf[0] = 0;
    f.wbuf = f.buf;
    f.behind_tried = false;
    f.map = nullptr;
    f.map_tried = false;
}

// Delivers the piece at f.pos when it ends with its LF in the buffer,
// found and copied in one pass. Returns 0 for any other piece, which the
// caller then takes the ordinary way.
std::size_t copy_line(TextFile& f, unsigned char* dst, std::size_t max) {
    // The copy may look at as many bytes as dst holds; all are in the buffer.
    if (f.pos == f.len || TextBufSize - f.pos < max + 1)
        return 0;
    std::size_t limit = f.len - f.pos < max ? f.len - f.pos : max;  // the LF must come before
    std::size_t used = fast::copy_line(dst, max + 1, f.buf + f.pos, limit);
    f.pos += used;
    return used;
}

}  // namespace

bool text_open(TextFile& f, const char* name) {
    int fd = sys_open_read(name);
    if (fd < 0)
        return false;
    // Reading a directory on POSIX opens fine and fails later; refuse it here
    // so it is reported like any file that cannot be opened.
    if (is_directory(fd)) {
        sys_close(fd);
        return false;
    }
    reset(f, fd, true, false);
    return true;
}

bool text_create(TextFile& f, const char* name) {
    int fd = sys_create(name);
    if (fd < 0)
        return false;
    reset(f, fd, true, true);
    return true;
}

std::size_t text_peek(TextFile& f, std::size_t want) {
    if (want > TextBufSize)
        want = TextBufSize;
    // No more than a page, unless more is wanted: a large listing is read
    // in place after the peek, and its buffer need not be touched for it.
    const std::size_t most = want > PeekBytes ? want : PeekBytes;
    while (f.len < want && !f.atend && !f.failed)
        f.len += read_raw(f, most);
    f.raw = true;
    return f.len;
}

RestRead text_read_rest(TextFile& f, std::vector<unsigned char>& out) {
    RestRead result = RestRead::Failed;
    try {
        out.assign(f.buf + f.pos, f.buf + f.len);
        if (!f.failed && (f.atend || read_rest(f, out)))
            result = RestRead::Ok;
    } catch (const std::bad_alloc&) {
        result = RestRead::TooLarge;
    } catch (const std::length_error&) {
        result = RestRead::TooLarge;
    }
    if (result == RestRead::TooLarge)
        std::vector<unsigned char>().swap(out);
    f.pos = f.len = 0;
    f.raw = false;
    f.atend = true;
    f.failed = f.failed || result == RestRead::Failed;
    return result;
}

std::size_t text_read(TextFile& f, unsigned char* dst, std::size_t max) {
    if (f.raw)
        peeked_text_rules(f);
    if (std::size_t k = copy_line(f, dst, max))
        return k;
    std::size_t n = 0;
    while (n < max) {
        if (f.pos == f.len) {
            f.pos = f.len = 0;
            if (!fill(f))
                break;
            continue;
        }
        std::size_t take = f.len - f.pos;
        if (take > max - n)
            take = max - n;
        const unsigned char* src = f.buf + f.pos;
        auto* lf = static_cast<const unsigned char*>(std::memchr(src, '\n', take));
        if (lf)
            take = static_cast<std::size_t>(lf - src) + 1;
        std::memcpy(dst + n, src, take);
        n += take;
        f.pos += take;
        if (lf)
            break;
    }
    if (f.failed)
        return 0;
    if (n > 0)
        dst[n] = 0;
    return n;
}

namespace {

// A line longer than the buffer: held whole in f.spill, the part in the
// buffer first, then chunk after chunk up to its LF or the end.
bool spill_line(TextFile& f, const unsigned char*& line, std::size_t& n) {
    f.spill.assign(f.buf, f.buf + f.len);
    f.pos = f.len = 0;
    for (;;) {
        if (!fill(f)) {
            if (f.failed)
                return false;
            break;
        }
        auto* lf = static_cast<unsigned char*>(std::memchr(f.buf, '\n', f.len));
        std::size_t take = lf ? static_cast<std::size_t>(lf - f.buf) + 1 : f.len;
        f.spill.insert(f.spill.end(), f.buf, f.buf + take);
        f.pos = take;
        if (lf)
            break;
        f.pos = f.len = 0;
    }
    n = f.spill.size();
    f.spill.resize(n + 1 + LinePad);
    f.spill[n] = 0;
    line = f.spill.data();
    return true;
}

}  // namespace

bool text_line(TextFile& f, const unsigned char*& line, std::size_t& n) {
    if (!ReadsInPlace) {
        // The ordinary way only, below.
    } else if (!f.map_tried) {
        map_start(f);
    }
    while (ReadsInPlace && f.map) {
        const unsigned char* start = f.map + f.map_pos;
        std::size_t room = f.map_end - f.map_pos;
        fast::prefetch(start + PrefetchAhead);
        std::size_t end = fast::find_line_end(start, room);
        if (end < room && start[end] == '\n') [[likely]] {
            line = start;
            n = end + 1;
            f.map_pos += n;
            return true;
        }
        map_next(f, end < room);
    }
    if (f.raw)
        peeked_text_rules(f);
    std::size_t searched = 0;  // bytes of the line known to hold no LF
    for (;;) {
        unsigned char* start = f.buf + f.pos;
        std::size_t held = f.len - f.pos;
        // The buffer's pad lets the search look at whole blocks past the data.
        static_assert(LinePad >= 64);
        std::size_t lf = searched + fast::find_byte(start + searched, held - searched, '\n');
        if (lf < held) {
            line = start;
            n = lf + 1;
            f.pos += n;
            return true;
        }
        searched = held;
        if (f.failed)
            return false;
        if (f.atend) {
            // The last line, without an LF; the NUL after the data ends it.
            line = start;
            n = held;
            f.pos = f.len;
            return n > 0;
        }
        // The line goes on past the data held: it moves to the front of
        // the buffer, and the next chunk is read after it.
        if (f.pos > 0) {
            std::memmove(f.buf, start, held);
            f.pos = 0;
            f.len = held;
            f.buf[f.len] = 0;
        }
        if (f.len == TextBufSize)
            return spill_line(f, line, n);
        fill(f);
    }
}

unsigned char* text_space_spilled(TextFile& f, std::size_t n) {
    // The lines go straight out at the commit, after what is written behind.
    if (!text_flush(f))
        return nullptr;
    f.spill.resize(n);
    f.spilled = true;
    return f.spill.data();
}

void text_commit_spilled(TextFile& f, const unsigned char* end) {
    f.spilled = false;
    // The buffer was flushed to make the room, so the lines go straight out.
    if (!write_all(f.fd, f.spill.data(), static_cast<std::size_t>(end - f.spill.data())))
        f.failed = true;
}

void text_write(TextFile& f, const unsigned char* s, std::size_t n) {
    while (n > 0 && !f.failed) {
        auto* lf = static_cast<const unsigned char*>(std::memchr(s, '\n', n));
        if (!lf) {
            put_raw(f, s, n);
            return;
        }
        std::size_t run = static_cast<std::size_t>(lf - s);
        put_raw(f, s, run);
        put_raw(f, LineEnd, sizeof LineEnd);
        s = lf + 1;
        n -= run + 1;
    }
}

void text_puts(TextFile& f, const char* s) {
    text_write(f, reinterpret_cast<const unsigned char*>(s), std::strlen(s));
}

void text_puts(TextFile& f, const unsigned char* s) {
    text_write(f, s, std::strlen(reinterpret_cast<const char*>(s)));
}

bool text_make_room(TextFile& f) {
    if (f.failed)
        return false;
    if (f.len == 0)
        return true;
    if (!f.behind && (f.behind_tried || !start_behind(f))) {
        f.behind_tried = true;
        return text_flush(f);
    }
    if (!wait_behind(f, WriteBuffers - 2))
        return false;
    hand_behind(f);
    return true;
}

bool text_flush(TextFile& f) {
    if (f.failed || (f.behind && !wait_behind(f, 0)))
        return false;
    if (f.writing && f.len > 0) {
        if (!write_all(f.fd, f.wbuf, f.len))
            f.failed = true;
        f.len = 0;
    }
    return !f.failed;
}

bool text_close(TextFile& f) {
    unmap(f);
    bool ok = f.writing ? text_flush(f) : !f.failed;
    end_behind(f);
    ok = ok && !f.failed;
    if (f.owned && sys_close(f.fd) != 0)
        ok = false;
    f.fd = -1;
    f.owned = false;
    return ok;
}

}  // namespace nmtonoi
