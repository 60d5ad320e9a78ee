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
#include "shared/platform.h"

namespace nmtonoi {

// Capacities in bytes, terminator included. Text that does not fit is cut.
inline constexpr std::size_t SrbufSize = 250;  // one read: 249 characters at most
// The longest listing line, its LF aside, whose fields fit in Fields: no
// field can be longer than the line. A longer line is converted whole
// with LongFields.
inline constexpr std::size_t ShortLineChars = SrbufSize - 1;
// A 64-bit program's addresses have 16 hexadecimal digits.
inline constexpr std::uint16_t AddrbufTSize = 17;
inline constexpr std::uint16_t CodeSize = 2;
inline constexpr std::uint16_t SymbolSize = 255;
inline constexpr std::uint16_t DirectSize = 255;
inline constexpr std::uint16_t FileSize = 255;
inline constexpr std::uint16_t LineSize = 16;
inline constexpr std::size_t AddrbufSize = 19;  // "0x", 16 characters, NUL
inline constexpr std::size_t CFileSize = 255;
inline constexpr std::size_t TempSize = 512;  // Direct "/" File always fits

// The line buffer (the output file's name, the pieces of start and end
// files) and the scan cursor of the listing line being converted.
extern unsigned char srbuf[SrbufSize];
extern unsigned char* iptr;

// The fields of one listing line of at most ShortLineChars characters,
// rebuilt for every line.
struct Fields {
    unsigned char Addrbuf_t[AddrbufTSize];
    unsigned char Code[CodeSize];
    unsigned char Symbol[SymbolSize];
    unsigned char Direct[DirectSize];
    unsigned char File[FileSize];
    unsigned char Line[LineSize];
    unsigned char Addrbuf[AddrbufSize];
    std::size_t DirectLen;  // the characters in Direct, which the scan counts
    std::size_t FileLen;    // the characters in File, likewise
    // File as it lies in the line, which stays in place while the line is
    // converted: compared from there, not from the copy just stored.
    const unsigned char* FileAt;
};

// The fields of a longer line. Symbol, Direct and File are as long as the
// line makes them: they are the line's own text, which stays in place
// while the line is converted. The other fields keep their capacities.
struct LongFields {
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
// naming one again needs no resolution. The entries are kept by the joined
// path's hash, two to a set; a joined path too long for an entry is
// resolved every time.
inline constexpr std::size_t KnownFileSets = 256;
inline constexpr std::size_t KnownPathSize = WorkSize;
inline constexpr std::size_t KnownFilesAfter = 64;
struct KnownFileText {
    unsigned char joined[KnownPathSize];
    unsigned char path[KnownPathSize];
};
struct KnownFiles {
    std::uint16_t joined_len[2 * KnownFileSets] = {};  // 0: the entry is empty
    std::uint16_t path_len[2 * KnownFileSets] = {};
    std::uint8_t older[KnownFileSets] = {};  // the entry of each set to replace next
    // The texts, taken once the listing has needed KnownFilesAfter
    // resolutions: a small program's few files need no table.
    std::unique_ptr<KnownFileText[]> text;
    std::size_t resolved = 0;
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
// field got a character, 0 when it is empty.
unsigned char GetNextPars(unsigned char* optr, std::uint16_t bufsize, unsigned char pcar);

// Cuts the line at iptr into the six fields, as six GetNextPars calls
// would, and leaves iptr where the sixth call would leave it. The line
// ends at its LF or a NUL, and LinePad bytes after that must be readable.
void LineScan(Fields& f);

// The same for a line of any length; Symbol, Direct and File are cut from
// it whole.
void LineScan(LongFields& f);

// Decimal text to a line number the way atoi reads it, modulo 65536.
std::uint16_t atoi16(const unsigned char* s);

// Sets cLine from Line, when Line is not empty.
void LineNumber(const unsigned char (&Line)[LineSize], RunState& st);

// Builds Addrbuf: "0x" and Addrbuf_t.
void AddressText(unsigned char (&Addrbuf)[AddrbufSize], const unsigned char (&Addrbuf_t)[AddrbufTSize]);

// Writes "FILE path" when the line names a source file other than cFile.
void SourceFileStep(const Fields& f, RunState& st);
void SourceFileStep(const LongFields& f, RunState& st);

// Writes the DEF, FUNCTION or LINE commands the type letter calls for.
void RecordStep(const Fields& f, RunState& st);
void RecordStep(const LongFields& f, RunState& st);

// All of the above for the listing line of n bytes at line (its LF, if it
// has one, included), in their order. A line without an LF has a NUL
// after it, and LinePad readable bytes follow, as text_line gives them.
void ConvertLine(Fields& f, RunState& st, const unsigned char* line, std::size_t n);

}  // namespace nmtonoi
