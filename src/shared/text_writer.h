// Text files written: each LF put out as CR LF, lines built in place in
// the file's buffer, and a large output written behind the converter.
#pragma once

#include <cstddef>
#include <vector>

#include "shared/text_file.h"

namespace nmtonoi {

// Where WritesBehind, an output larger than its buffer is written by a
// thread of its own, one full buffer while the next one fills, so that
// the system's copy of the data costs the run no time of its own.
inline constexpr bool WritesBehind =
#ifdef _WIN32
    false;
#else
    true;
#endif

struct WriteBehind;

// An open text file being written. The buffer is part of the file, so
// nothing is allocated while it is written, except room for the commands
// of a line longer than the buffer, in `spill`.
struct TextWriter : FileHandle {
    std::size_t len = 0;  // bytes of wbuf filled
    unsigned char buf[TextBufSize + LinePad];
    // The buffer being filled: buf, or one of the others of the thread
    // that writes behind, once there is one.
    unsigned char* wbuf = buf;
    bool spilled = false;  // the room text_space gave is in spill
    std::vector<unsigned char> spill;
    WriteBehind* behind = nullptr;
    bool behind_tried = false;  // whether to write behind has been decided
};

// The command file.
extern TextWriter fout;

// Creates a file for writing, or empties it if it exists.
bool text_create(TextWriter& f, const char* name);

// Writes n bytes, each LF as CR LF. After a failure further writes are
// dropped and f.failed stays set.
void text_write(TextWriter& f, const unsigned char* s, std::size_t n);
void text_puts(TextWriter& f, const char* s);

// Hands what is buffered to the system, and waits for any write behind to
// end. False when that or an earlier write failed.
bool text_flush(TextWriter& f);

// Flushes and closes. False when anything failed, before or now.
bool text_close(TextWriter& f);

// The bytes that end each line of a file written.
inline constexpr unsigned char LineEnd[] = {'\r', '\n'};

unsigned char* text_space_spilled(TextWriter& f, std::size_t n);
void text_commit_spilled(TextWriter& f, const unsigned char* end);

// Makes the buffer empty for more lines: hands the full one to the thread
// that writes behind (started on the first call, where WritesBehind), or
// writes it. False after a failure, of this write or any before it.
bool text_make_room(TextWriter& f);

// Room for n bytes at the end of the buffer, to be filled with whole lines
// built in place, each ended by text_end_line, and handed back with
// text_commit. Room for more than the buffer holds, for the commands of a
// rare very long line, is on the heap. Null after a failure. Inline:
// every command of the output goes through these.
inline unsigned char* text_space(TextWriter& f, std::size_t n) {
    if (f.len + n > TextBufSize && !text_make_room(f))
        return nullptr;
    if (n > TextBufSize) [[unlikely]]
        return text_space_spilled(f, n);
    return f.failed ? nullptr : f.wbuf + f.len;
}
// Ends the line built up to `end` in the room of text_space and returns
// where the next one begins.
inline unsigned char* text_end_line(unsigned char* end) {
    for (unsigned char c : LineEnd)
        *end++ = c;
    return end;
}
inline void text_commit(TextWriter& f, const unsigned char* end) {
    if (f.spilled) [[unlikely]]
        text_commit_spilled(f, end);
    else
        f.len = static_cast<std::size_t>(end - f.wbuf);
}

}  // namespace nmtonoi
