// One listing line of `nm -l -n` turned into debugger commands: the line
// scan, the line number and address text, the source file step and the
// record step, with the buffers and run state they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "shared/path.h"
#include "shared/text_file.h"

namespace nmtonoi {

// Capacities in bytes, terminator included. Text that does not fit is cut.
inline constexpr std::size_t SrbufSize = 250;  // one read: 249 characters at most
// A 64-bit program's addresses have 16 hexadecimal digits.
inline constexpr std::uint16_t AddrbufTSize = 17;
inline constexpr std::uint16_t CodeSize = 2;
inline constexpr std::uint16_t LineSize = 16;
inline constexpr std::size_t AddrbufSize = 19;  // "0x", 16 characters, NUL
// The capacities of Symbol, Direct and File for a GetNextPars call. No line
// of ShortLineChars characters or fewer reaches them, so a line scan keeps
// these three fields whole, however long the line, and a line that short
// gets the fields of six GetNextPars calls.
inline constexpr std::uint16_t SymbolSize = 255;
inline constexpr std::uint16_t DirectSize = 255;
inline constexpr std::uint16_t FileSize = 255;
inline constexpr std::size_t ShortLineChars = SrbufSize - 1;
inline constexpr std::size_t CFileSize = 255;
inline constexpr std::size_t TempSize = 512;  // Direct "/" File of a short line

// The line buffer (the output file's name, the pieces of start and end
// files) and the scan cursor of the listing line being converted.
extern unsigned char srbuf[SrbufSize];
extern unsigned char* iptr;

// The fields of one listing line, rebuilt for every line. Symbol, Direct
// and File are the line's own text, where it lies: the line stays in
// place, with LinePad readable bytes after it, while it is converted.
struct Fields {
    unsigned char Addrbuf_t[AddrbufTSize];
    unsigned char Code[CodeSize];
    std::string_view Symbol;
    std::string_view Direct;
    std::string_view File;
    unsigned char Line[LineSize];
    unsigned char Addrbuf[AddrbufSize];
};

// Source files named by FILE commands before: for each, the joined path it
// was named by and the path the command carried. Real listings go back and
// forth between their files, some hundreds of them in a large program, so
// naming one again needs no resolution. The entries are kept by a set that
// the joined path gives, two to a set, the one used longer ago replaced
// first; a joined path or a path too long for an entry is not kept.
class KnownFiles {
public:
    static constexpr std::size_t Sets = 256;
    static constexpr std::size_t PathSize = WorkSize;  // room of an entry, with the NUL
    // The set of a joined path, below Sets.
    using SetFunction = std::size_t (*)(std::string_view joined);
    // By the path's length and its last 16 bytes: the paths of one program
    // share their first folders.
    static std::size_t usual_set(std::string_view joined);

    // The entries' room is taken once `after` paths have been put: a small
    // program's few files need no table.
    KnownFiles() : KnownFiles(usual_set) {}
    explicit KnownFiles(SetFunction set, std::size_t after = 64) : set_(set), after_(after) {}

    // The path a FILE command named for this joined path before, if it is
    // known; the other entry of its set is then the one to replace next.
    bool find(std::string_view joined, std::string_view& path);

    // Keeps the path a FILE command names for a joined path, in place of
    // the entry of its set used longer ago, and returns the path as kept,
    // which stays until the next put.
    std::string_view put(std::string_view joined, std::string_view path);

private:
    struct Text {
        unsigned char joined[PathSize];
        unsigned char path[PathSize];
    };
    SetFunction set_;
    std::size_t after_;
    std::size_t puts_ = 0;
    std::uint16_t joined_len_[2 * Sets] = {};  // 0: the entry is empty
    std::uint16_t path_len_[2 * Sets] = {};
    std::uint8_t older_[Sets] = {};  // the entry of each set to replace next
    std::unique_ptr<Text[]> text_;
};

// What one listing line leaves for the next; all empty or 0 at the start.
struct RunState {
    // The File text of the last FILE command, whole: its first cFileLen
    // bytes. The room is taken once, before the first line, with a block
    // to spare for compares a block at a time; only a File longer than any
    // before it takes more.
    std::vector<unsigned char> cFile = std::vector<unsigned char>(CFileSize + 16);
    std::size_t cFileLen = 0;
    std::uint16_t cLine = 0;  // line number of the current line
    std::uint16_t sLine = 0;  // line number of the last LINE command
    KnownFiles known;
};

// Takes the next field from iptr into optr (bufsize bytes with the NUL),
// ended by pcar, or also by TAB when pcar is a blank. Returns 1 when the
// field got a character, 0 when it is empty. The text at iptr ends at an
// LF or a NUL, and LinePad bytes after that must be readable.
unsigned char GetNextPars(unsigned char* optr, std::uint16_t bufsize, unsigned char pcar);

// Cuts the line at iptr into the six fields, as six GetNextPars calls
// would with Symbol, Direct and File never cut, and leaves iptr where the
// sixth call would leave it. The line ends at its LF or a NUL, and LinePad
// bytes after that must be readable.
void LineScan(Fields& f);

// Decimal text to a line number the way atoi reads it, modulo 65536.
std::uint16_t atoi16(const unsigned char* s);

// The line scan, the line number and address text, the source file step
// and the record step, in their order, for the listing line at line (as
// text_line gives it: ended by its LF, or by a NUL, with LinePad readable
// bytes after that). The commands go to fout.
void ConvertLine(Fields& f, RunState& st, const unsigned char* line);

}  // namespace nmtonoi
