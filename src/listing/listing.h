// One listing line of `nm -l -n` turned into debugger commands: the line
// scan, the line number and address text, the source file step and the
// record step, with the buffers and run state they share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/path.h"
#include "shared/platform.h"

namespace nmtonoi {

// Capacities in bytes, terminator included. Text that does not fit is cut.
inline constexpr std::size_t SrbufSize = 250;  // one read: 249 characters at most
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

// The line buffer and its scan cursor.
extern unsigned char srbuf[SrbufSize];
extern unsigned char* iptr;

// The fields of the listing line in srbuf, rebuilt for every line.
struct Fields {
    unsigned char Addrbuf_t[AddrbufTSize];
    unsigned char Code[CodeSize];
    unsigned char Symbol[SymbolSize];
    unsigned char Direct[DirectSize];
    unsigned char File[FileSize];
    unsigned char Line[LineSize];
    unsigned char Addrbuf[AddrbufSize];
};

// What one listing line leaves for the next; all empty or 0 at the start.
struct RunState {
    unsigned char cFile[CFileSize];  // File of the last FILE command
    std::uint16_t cLine;             // line number of the current line
    std::uint16_t sLine;             // line number of the last LINE command
};

// Takes the next field from iptr into optr (bufsize bytes with the NUL),
// ended by pcar, or also by TAB when pcar is a blank. Returns 1 when the
// field got a character, 0 when it is empty.
unsigned char GetNextPars(unsigned char* optr, std::uint16_t bufsize, unsigned char pcar);

// Cuts the line in srbuf into the six fields, as six GetNextPars calls
// would. iptr must be at the start of srbuf; it is left where the sixth
// call would leave it.
void LineScan(Fields& f);

// Decimal text to a line number the way atoi reads it, modulo 65536.
std::uint16_t atoi16(const unsigned char* s);

// Sets cLine from Line, when Line is not empty.
void LineNumber(const Fields& f, RunState& st);

// Builds Addrbuf: "0x" and Addrbuf_t.
void AddressText(Fields& f);

// Writes "FILE path" when the line names a source file other than cFile.
void SourceFileStep(const Fields& f, RunState& st);

// Writes the DEF, FUNCTION or LINE commands the type letter calls for.
void RecordStep(const Fields& f, RunState& st);

// All of the above for the line in srbuf, in their order.
void ConvertLine(Fields& f, RunState& st);

}  // namespace nmtonoi
