// Text files read: a piece of a line at a time into the caller's buffer,
// a whole line in place, or the raw bytes to the end. Reading drops every
// CR and stops for good at a 0x1A byte.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "shared/mapped_window.h"
#include "shared/text_file.h"

namespace nmtonoi {

// The longest line that text_line delivers, its LF aside. No real listing
// comes near it (a C++ name runs to tens of KiB); a line without end, as a
// device of zeros gives, must not take all the memory there is.
inline constexpr std::size_t MaxLineBytes = std::size_t{16} << 20;

// The bytes of a line longer than the read buffer, held whole in room that
// grows by an eighth at a time, in place where the system can move pages
// instead of bytes: a long line takes about its own length of memory.
class LineSpill {
public:
    LineSpill() = default;
    LineSpill(LineSpill&& other) noexcept;
    LineSpill& operator=(LineSpill&& other) noexcept;
    ~LineSpill();

    unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }
    void clear() { size_ = 0; }
    // Adds the n bytes at p. False, with nothing added, when there is no
    // memory for them.
    bool append(const unsigned char* p, std::size_t n);
    // Puts a NUL and `pad` more zeros after the bytes, which they do not
    // count. False when there is no memory for them.
    bool terminate(std::size_t pad);

private:
    bool reserve(std::size_t n);
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t room_ = 0;
};

// Why text_line failed, where the system's read did not.
enum class LineFault { None, TooLong, NoRoom };

// An open text file being read. The buffer is part of the file, so nothing
// is allocated while it is read, except for a line longer than the buffer,
// which is held whole in `spill`: memory grows with the longest such line
// only.
struct TextReader : FileHandle {
    bool atend = false;   // no more data will come from fd
    bool raw = false;     // buf holds a peeked chunk the text rules have not touched
    std::size_t pos = 0;  // next byte of buf to deliver
    std::size_t len = 0;  // bytes held in buf; a NUL follows them
    unsigned char buf[TextBufSize + LinePad];
    LineSpill spill;
    std::size_t lines = 0;  // the lines text_line has delivered
    LineFault line_fault = LineFault::None;
    // Lines of a large regular file come straight from the window, for as
    // long as they need none of the text rules; the rest comes through buf.
    MappedWindow map;
};

// The input being read: a start file, the listing or ELF file, an end
// file, one at a time.
extern TextReader fin;

// Opens an existing file for reading; a directory is refused.
bool text_open(TextReader& f, const char* name);

// Reads the next piece of a line into dst: up to and including its LF, at
// most max bytes, then a NUL. Returns the bytes delivered; 0 when the data
// has ended or a read failed (see f.failed). At the end dst is left as it
// was; a read that fails part way through a piece may have changed it.
std::size_t text_read(TextReader& f, unsigned char* dst, std::size_t max);

// Reads the first bytes of a file just opened into its buffer as they
// stand, before any text rule: at least `want` of them (at most
// TextBufSize) unless the data ends or a read fails first. Returns how many
// f.buf now holds. The next read applies the text rules to them, as to any
// chunk it reads.
std::size_t text_peek(TextReader& f, std::size_t want);

enum class RestRead { Ok, Failed, TooLarge };

// Reads, raw, what a peek holds and everything after it to the end, into
// out. A file of known size is read in one piece into room of that size;
// anything else (a pipe) into room that grows. TooLarge when the bytes do
// not fit in memory. The file has nothing more to give afterwards.
RestRead text_read_rest(TextReader& f, std::vector<unsigned char>& out);

// The next whole line, however long: its bytes up to and with its LF, n
// of them at line. A last line without an LF has a NUL after it. LinePad
// readable bytes follow the line either way. The line stays where it is
// until the next read of f. False when the data has ended or a read failed
// (see f.failed). The lines of a large regular file may be read in place
// (see MappedWindow); a file that shrinks meanwhile makes the read fail,
// and so does a line longer than MaxLineBytes, or one that memory cannot
// hold (see f.line_fault).
bool text_line(TextReader& f, const unsigned char*& line, std::size_t& n);

// Why a read of f failed, for the message that reports it: empty where the
// system's read failed and says no more.
std::string read_failure(const TextReader& f);

// Closes the file. False when a read of it failed, or the close does.
bool text_close(TextReader& f);

}  // namespace nmtonoi
