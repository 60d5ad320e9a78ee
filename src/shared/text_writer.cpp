// Text files written: the buffer filled with text or with lines built in
// place, and handed to the system, or to the thread that writes behind,
// when full.
#include "shared/text_writer.h"

#include <cstring>

#include "shared/sysio.h"
#include "shared/write_behind.h"

namespace nmtonoi {

TextWriter fout;

namespace {

// Writes n bytes straight to the file; a failure is the file's.
void write_out(TextWriter& f, const unsigned char* s, std::size_t n) {
    if (!write_all(f.fd, s, n))
        f.failed = true;
}

void put_raw(TextWriter& f, const unsigned char* s, std::size_t n) {
    if (f.len + n > TextBufSize && !text_make_room(f))
        return;
    if (n >= TextBufSize) {
        // Straight out, after what is written behind.
        if (text_flush(f))
            write_out(f, s, n);
        return;
    }
    std::memcpy(f.wbuf + f.len, s, n);
    f.len += n;
}

}  // namespace

bool text_create(TextWriter& f, const char* name) {
    int fd = sys_create(name);
    if (fd < 0)
        return false;
    f.fd = fd;
    f.owned = true;
    f.failed = false;
    f.len = 0;
    f.wbuf = f.buf;
    f.spilled = false;
    f.behind_tried = false;
    return true;
}

void text_write(TextWriter& f, const unsigned char* s, std::size_t n) {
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

void text_puts(TextWriter& f, const char* s) {
    text_write(f, reinterpret_cast<const unsigned char*>(s), std::strlen(s));
}

unsigned char* text_space_spilled(TextWriter& f, std::size_t n) {
    // The lines go straight out at the commit, after what is written behind.
    if (!text_flush(f))
        return nullptr;
    f.spill.resize(n);
    f.spilled = true;
    return f.spill.data();
}

void text_commit_spilled(TextWriter& f, const unsigned char* end) {
    f.spilled = false;
    // The buffer was flushed to make the room, so the lines go straight out.
    write_out(f, f.spill.data(), static_cast<std::size_t>(end - f.spill.data()));
}

bool text_make_room(TextWriter& f) {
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

bool text_flush(TextWriter& f) {
    if (f.failed || (f.behind && !wait_behind(f, 0)))
        return false;
    if (f.len > 0) {
        write_out(f, f.wbuf, f.len);
        f.len = 0;
    }
    return !f.failed;
}

bool text_close(TextWriter& f) {
    bool ok = text_flush(f);
    end_behind(f);
    if (f.owned && sys_close(f.fd) != 0)
        ok = false;
    f.fd = -1;
    f.owned = false;
    return ok;
}

}  // namespace nmtonoi
