// Text files, standard output and the console, the way the converter needs
// them on every system: DOS text over binary I/O, with our own rules.
#pragma once

#include <cstddef>
#include <vector>

#include "shared/fastbytes.h"

namespace nmtonoi {

// Read-ahead or write-behind buffer of one open text file: large enough
// that the calls into the system cost little beside the copying itself.
inline constexpr std::size_t TextBufSize = std::size_t{1} << 18;
// Readable bytes after every line that text_line hands out: a scan may
// look at whole blocks past the line's end without testing for it.
inline constexpr std::size_t LinePad = 128;

// A regular file of at least MapMin bytes is read in place, MapWindow
// bytes of it mapped at a time, where ReadsInPlace; a smaller one is read,
// as a mapping would cost more than it saves.
inline constexpr bool ReadsInPlace =
#ifdef _WIN32
    false;
#else
    // Where the processor's block compares find a line's end and the bytes
    // that need the text rules in one pass: the plain searches cost more
    // than the reads they would save.
    fast::BlockMasks;
#endif
inline constexpr unsigned long long MapMin = 4 * TextBufSize;
inline constexpr std::size_t MapWindow = 4 * TextBufSize;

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

// An open text file. Reading drops every CR and stops for good at a 0x1A
// byte; writing puts out each LF as CR LF. The buffer is part of the file,
// so nothing is allocated while it is used, except for a line longer than
// the buffer, which is held whole in `spill`: memory grows with the longest
// such line only.
struct TextFile {
    int fd = -1;
    bool owned = false;   // we opened fd and must close it
    bool writing = false;
    bool atend = false;   // no more data will come from fd
    bool failed = false;  // a read or write failed; the file is done with
    bool raw = false;     // buf holds a peeked chunk the text rules have not touched
    bool spilled = false; // the room text_space gave is in spill (writing)
    std::size_t pos = 0;  // next byte of buf to deliver (reading)
    std::size_t len = 0;  // bytes held in buf; a NUL follows them (reading)
    unsigned char buf[TextBufSize + LinePad];
    std::vector<unsigned char> spill;
    // Writing: the buffer being filled, buf or the second buffer of the
    // thread that writes behind, once there is one.
    unsigned char* wbuf = buf;
    WriteBehind* behind = nullptr;
    bool behind_tried = false;  // whether to write behind has been decided
    // Lines of a large regular file come straight from where the system
    // holds its data, a window of it mapped at a time, for as long as
    // they need none of the text rules; the rest comes through buf.
    const unsigned char* map = nullptr;
    std::size_t map_len = 0;       // bytes mapped, from file offset map_at
    unsigned long long map_at = 0;
    std::size_t map_pos = 0;       // the next line, in the mapping
    std::size_t map_end = 0;       // a line from the mapping ends before this
    bool map_tried = false;        // text_line has looked whether to map
};

// The two streams of the run: the input being read (a start file, the
// listing or ELF file, an end file, one at a time) and the command file.
extern TextFile fin;
extern TextFile fout;

// Who a file is: two paths or streams name the same file when these agree.
struct FileId {
    unsigned long long volume = 0;
    unsigned long long index = 0;
};

// Opens an existing file for reading; a directory is refused.
bool text_open(TextFile& f, const char* name);
// Creates a file for writing, or empties it if it exists.
bool text_create(TextFile& f, const char* name);

// Reads the next piece of a line into dst: up to and including its LF, at
// most max bytes, then a NUL. Returns the bytes delivered; 0 when the data
// has ended or a read failed (see f.failed). At the end dst is left as it
// was; a read that fails part way through a piece may have changed it.
std::size_t text_read(TextFile& f, unsigned char* dst, std::size_t max);

// Reads the first bytes of a file just opened into its buffer as they
// stand, before any text rule: at least `want` of them (at most
// TextBufSize) unless the data ends or a read fails first. Returns how many
// f.buf now holds. The next text_read applies the text rules to them, as
// to any chunk it reads.
std::size_t text_peek(TextFile& f, std::size_t want);

enum class RestRead { Ok, Failed, TooLarge };

// Reads, raw, what a peek holds and everything after it to the end, into
// out. A file of known size is read in one piece into room of that size;
// anything else (a pipe) into room that grows. TooLarge when the bytes do
// not fit in memory. The file has nothing more to give afterwards.
RestRead text_read_rest(TextFile& f, std::vector<unsigned char>& out);

// The next whole line, however long: its bytes up to and with its LF, n
// of them at line. A last line without an LF has a NUL after it. LinePad
// readable bytes follow the line either way. The line stays where it is until the
// next read of f. False when the data has ended or a read failed (see
// f.failed). The lines of a large regular file may be read in place (see
// TextFile); a file that shrinks meanwhile makes the read fail.
bool text_line(TextFile& f, const unsigned char*& line, std::size_t& n);

// Writes n bytes, each LF as CR LF. After a failure further writes are
// dropped and f.failed stays set.
void text_write(TextFile& f, const unsigned char* s, std::size_t n);
void text_puts(TextFile& f, const char* s);
void text_puts(TextFile& f, const unsigned char* s);

// Hands what is buffered to the system, and waits for any write behind to
// end. False when that or an earlier write failed.
bool text_flush(TextFile& f);

// The bytes that end each line of a file written.
inline constexpr unsigned char LineEnd[] = {'\r', '\n'};

unsigned char* text_space_spilled(TextFile& f, std::size_t n);
void text_commit_spilled(TextFile& f, const unsigned char* end);

// Makes the buffer empty for more lines: hands the full one to the thread
// that writes behind (started on the first call, where WritesBehind), or
// writes it. False after a failure, of this write or any before it.
bool text_make_room(TextFile& f);

// Room for n bytes at the end of the buffer, to be filled with whole lines
// built in place, each ended by text_end_line, and handed back with
// text_commit. Room for more than the buffer holds, for the commands of a
// rare very long line, is on the heap. Null after a failure. Inline:
// every command of the output goes through these.
inline unsigned char* text_space(TextFile& f, std::size_t n) {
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
inline void text_commit(TextFile& f, const unsigned char* end) {
    if (f.spilled) [[unlikely]]
        text_commit_spilled(f, end);
    else
        f.len = static_cast<std::size_t>(end - f.wbuf);
}

// Flushes (when writing) and closes. False when anything failed, before or now.
bool text_close(TextFile& f);

// The identity of a named file, or of an open one; false when it has none.
bool file_id(const char* name, FileId& id);
bool file_id(const TextFile& f, FileId& id);
bool same_file(const FileId& a, const FileId& b);

// Writes a message to standard output as text: a line end, then text and
// arg, then ": " and why when why is not empty, and no line end after
// them. A message is advice to the person, so a failed write is let go.
void text_message(const char* text, const char* arg, const char* why = "");

// Makes the standard streams safe to use before any file is opened: each
// of descriptors 0, 1 and 2 that is closed is opened on the null device,
// so that no file the run opens can take its number, and a reader that
// has gone away makes a write fail instead of ending the process.
void standard_streams();

// Writes the bytes to the console as they stand, never to standard output.
// Without a terminal they go to standard error.
void console_write(const char* s, std::size_t n);

// Writes n bytes and a line end to standard output, as the system's text
// streams end a line there: LF, or CR LF on Windows. A failed write is let
// go, as for a message.
void stdout_line(const char* s, std::size_t n);
// The same on standard error, for the program's own warnings.
void stderr_line(const char* s, std::size_t n);

// Whether Windows takes a file of this name for a device: the part before
// the first dot (blanks at its end aside) is CON, PRN, AUX, NUL, COM1 to
// COM9 or LPT1 to LPT9, in any letter case. A pure rule, so it can be
// checked anywhere.
bool is_device_name(const char* name);

// Whether this system has such device names; elsewhere they are ordinary
// file names.
#ifdef _WIN32
inline constexpr bool HasDeviceNames = true;
#else
inline constexpr bool HasDeviceNames = false;
#endif

}  // namespace nmtonoi
