// The driver: arguments, the output file's name, the order of the sections
// of the output, and the exit status. The conversion of each listing line
// is the listing module's, that of an ELF file the ELF module's.
#include "driver/driver.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cdb/cdb.h"
#include "elf/elf.h"
#include "listing/listing.h"
#include "shared/body.h"
#include "shared/console.h"
#include "shared/device_names.h"
#include "shared/file_id.h"
#include "shared/path.h"
#include "shared/sysio.h"
#include "shared/text_reader.h"
#include "shared/text_writer.h"
#include "usage.h"

namespace nmtonoi {

namespace {

constexpr std::size_t NamePartChars = 8;
// The longest derived name: 8 characters, a dot, the extension, the NUL.
constexpr std::size_t OutNameSize = 13;

// What the arguments after the input say. The values are used whole,
// straight from the command line: a path cut to fit a buffer would name
// some other file.
struct Options {
    const char* Sname = "";
    const char* Ename = "";
    const char* oname = nullptr;  // -o: the command file, as given
    bool o_without_name = false;  // -o last, with nothing after it
    std::vector<int> ignored;  // the arguments passed over, by index
};

// From the second argument on; a later option replaces an earlier one of
// its letter, and -S or -E with nothing after the letter cancels it. -o
// takes its file in the same argument or in the next one.
Options ScanOptions(int argc, char** argv) {
    Options o;
    for (int count = 2; count < argc; ++count) {
        const char* arg = argv[count];
        if (arg[0] == '-' && arg[1] == 'E') {
            o.Ename = arg + 2;
        } else if (arg[0] == '-' && arg[1] == 'S') {
            o.Sname = arg + 2;
        } else if (arg[0] == '-' && arg[1] == 'o') {
            if (arg[2])
                o.oname = arg + 2;
            else if (count + 1 < argc)
                o.oname = argv[++count];
            else
                o.o_without_name = true;
        } else {
            o.ignored.push_back(count);
        }
    }
    return o;
}

// A warning of the program's own, on standard error: it changes nothing
// else about the run.
void Warn(std::string_view text) {
    std::string line = "nmtonoi: warning: ";
    line.append(text);
    stderr_line(line.data(), line.size());
}

// Says which arguments were passed over, so that a start file written
// apart from its letter (-S s.noi) is not dropped without a word.
void WarnIgnored(char** argv, const Options& o) {
    for (int i : o.ignored) {
        std::string text = std::string("ignored argument: ") + argv[i];
        const char* before = argv[i - 1];
        if (i > 2 && (std::strcmp(before, "-S") == 0 || std::strcmp(before, "-E") == 0))
            text += std::string(" (the file follows ") + before + " with no blank: " + before + argv[i] + ")";
        else
            text += " (the options are -Sstart_file, -Eend_file and -o command_file)";
        Warn(text);
    }
}

// Shows the usage text on the console, each line followed by LF CR.
int Usage() {
    console_write(line_help, sizeof line_help - 1);
    console_write("\n\r", 2);
    return 2;
}

// The commands and options, asked for by name: on standard output, where
// a pager or a file can take it, each line ended as standard output ends
// lines.
int Help() {
    const char* line = help_text;
    for (const char* end; (end = std::strchr(line, '\n')) != nullptr; line = end + 1)
        stdout_line(line, static_cast<std::size_t>(end - line));
    stdout_line(line, std::strlen(line));
    return 0;
}

int Version() {
    stdout_line(version_text, sizeof version_text - 1);
    return 0;
}

bool Is(const char* arg, const char* a, const char* b) {
    return std::strcmp(arg, a) == 0 || std::strcmp(arg, b) == 0;
}

// Where the last component of a path begins: after the last slash or
// backslash, or else after a drive's colon in second place.
std::size_t LastComponent(const char* s, std::size_t n) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (is_path_separator(static_cast<unsigned char>(s[i])))
            start = i + 1;
    if (start == 0 && n >= 2 && s[1] == ':')
        start = 2;
    return start;
}

// How many bytes of the name part fit in max without cutting a UTF-8
// character: the cut moves back before a lead byte whose continuation
// bytes would fall behind it. Bytes that form no UTF-8 character (a
// single-byte code page's) are cut where they stand.
std::size_t WholeCharacters(const char* name, std::size_t len, std::size_t max) {
    for (std::size_t i = max; i-- > 0 && max - i < 4;) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if ((c & 0xC0) == 0x80)
            continue;  // a continuation byte: its lead byte is further back
        std::size_t need = c >= 0xF0 && c <= 0xF7 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (c >= 0xF8 || i + need <= max || i + need > len)
            return max;
        for (std::size_t k = i + 1; k < i + need; ++k)
            if ((static_cast<unsigned char>(name[k]) & 0xC0) != 0x80)
                return max;
        return i;
    }
    return max;
}

// The command file: the one -o names, or the name derived from the
// input's, in the current directory.
std::string OutputName(const char* input, const Options& o) {
    if (o.oname)
        return o.oname;
    char derived[OutNameSize];
    GetNewName(derived, input, "noi");
    return derived;
}

// The command file may be one of the run's inputs (hello.noi converted in
// its own folder, or named as a start file); creating it would destroy
// that file before it is read.
bool NamesInput(const std::string& outname, const char* input, const Options& o) {
    FileId out, in;
    if (!file_id(outname.c_str(), out))
        return false;
    for (const char* name : {input, o.Sname, o.Ename})
        if (*name && file_id(name, in) && same_file(out, in))
            return true;
    return false;
}

// Whether the command file may be created: not a device (on Windows such
// a name would send the commands to a serial port or nowhere) and none of
// the inputs. Nothing is opened before this test.
bool MayCreate(const std::string& outname, const char* input, const Options& o) {
    const char* last = outname.c_str() + LastComponent(outname.c_str(), outname.size());
    if (HasDeviceNames && is_device_name(last)) {
        text_message("Cannot open output file: ", outname.c_str());
        return false;
    }
    if (NamesInput(outname, input, o)) {
        text_message("Cannot overwrite input file: ", outname.c_str());
        return false;
    }
    return true;
}

// Closes an input. False, with the message shown, when a read of it
// failed: what was converted or copied of it is then incomplete.
bool CloseInput(TextReader& f, const char* name) {
    bool failed = f.failed;
    std::string why = read_failure(f);
    text_close(f);
    if (failed)
        text_message("Cannot read input file: ", name, why.c_str());
    return !failed;
}

// Ends the run: the command file is closed and any failure to write it is
// reported, since a short command file must not pass for a good one.
int Finish(int status, const std::string& outname) {
    if (!text_close(fout)) {
        text_message("Cannot write output file: ", outname.c_str());
        return 1;
    }
    return status;
}

}  // namespace

int OpenFile_O(const char* name, const char* mode) {
    (void)mode;  // always "wt": created or emptied, written as text
    if (text_create(fout, name))
        return 0;
    text_message("Cannot open output file: ", name);
    return 1;
}

int OpenFile_I(const char* name, const char* mode, TextReader& f) {
    (void)mode;  // always "rt": read as text
    if (text_open(f, name))
        return 0;
    text_message("Cannot open input file: ", name);
    return 1;
}

void GetNewName(char* name, const char* s, const char* newext) {
    // Leading blanks go; the rest counts whole, however long the path.
    while (*s == ' ')
        ++s;
    std::size_t n = std::strlen(s);
    std::size_t start = LastComponent(s, n);
    const char* last = s + start;
    std::size_t lastlen = n - start;

    std::size_t namelen = 0;
    bool dots = (lastlen == 1 && last[0] == '.') || (lastlen == 2 && last[0] == '.' && last[1] == '.');
    if (!dots) {
        namelen = lastlen;
        for (std::size_t i = lastlen; i-- > 0;)
            if (last[i] == '.') {
                namelen = i;
                break;
            }
    }
    if (namelen > NamePartChars)
        namelen = WholeCharacters(last, namelen, NamePartChars);
    std::memcpy(name, last, namelen);
    name[namelen] = '.';
    std::strcpy(name + namelen + 1, newext);
}

int copyoutfile(const char* ifilename) {
    // A file of its own, as the listing may be open on fin already; on the
    // heap, as its buffer is too large for a thread's stack to take lightly.
    auto owned = std::make_unique<TextReader>();
    TextReader& file = *owned;
    if (OpenFile_I(ifilename, "rt", file))
        return 1;
    // Copying the command file into itself would feed on its own output.
    FileId in, out;
    if (file_id(file, in) && file_id(fout, out) && same_file(in, out)) {
        text_close(file);
        text_message("Cannot copy the output file into itself: ", ifilename);
        return 1;
    }
    std::size_t n;
    unsigned char last = '\n';
    // The count, not the NUL, says how much was read: a NUL byte in the
    // user's file is copied like any other.
    while (!fout.failed && (n = text_read(file, srbuf, SrbufSize - 1)) > 0) {
        text_write(fout, srbuf, n);
        last = srbuf[n - 1];
    }
    // A last line without its line end would run into the command after it.
    if (last != '\n')
        text_puts(fout, "\n");
    return CloseInput(file, ifilename) ? 0 : CopyIncomplete;
}

namespace {

// The input, open on fin, and what its first bytes say it is. An ELF file
// or a debug file is read and checked whole before the command file is
// created, so a file that is refused leaves the command file as it was;
// its program points into the bytes and the folder kept here.
struct Input {
    const char* name;
    bool elf = false;
    bool debug = false;
    std::vector<unsigned char> bytes;
    ElfImage image;
    std::string folder;  // where a debug file's source names are
    CdbProgram debug_program;
};

// Whether the file just opened on fin is an ELF file, by its first bytes
// as they stand; a listing's conversion then takes them as text.
bool StartsAsElf() {
    return text_peek(fin, sizeof ElfMagic) >= sizeof ElfMagic &&
           std::memcmp(fin.buf, ElfMagic, sizeof ElfMagic) == 0;
}

// A whole input too large for the memory there is.
constexpr const char* NoRoom = "the file does not fit in memory";

// Refuses the input, with why it is refused. Returns 1.
int Refuse(const Input& in, const std::string& why) {
    text_message("Cannot read input file: ", in.name, why.c_str());
    return 1;
}

// Reads the rest of the input from fin into its bytes, and closes it.
// Returns 1 after its message.
int ReadWhole(Input& in) {
    RestRead read = text_read_rest(fin, in.bytes);
    text_close(fin);
    return read == RestRead::Ok ? 0 : Refuse(in, read == RestRead::TooLarge ? NoRoom : "");
}

// Reads the ELF file whole from fin and checks it, the size of its command
// file too. Returns 1 after its message.
int ReadElfInput(Input& in) {
    if (ReadWhole(in))
        return 1;
    std::string why;
    ElfResult result;
    try {
        result = ReadElf(in.bytes.data(), in.bytes.size(), in.image, why);
    } catch (const std::bad_alloc&) {
        result = ElfResult::Unreadable;
        why = NoRoom;
    }
    if (result == ElfResult::NotLinked) {
        text_message("Cannot convert an object file that is not linked: ", in.name);
        return 1;
    }
    if (result == ElfResult::Unreadable || !BodyFits(in.image.program, in.bytes.size(), why))
        return Refuse(in, why);
    if (in.image.program.rows.empty())
        Warn(std::string(in.name) +
             " has no DWARF line information, so no LINE is written (compile with -g, or -gdwarf-4 where -g "
             "gives stabs)");
    return 0;
}

// Whether the file just opened on fin is a debug file: its first line is
// a module record.
bool StartsAsDebugFile() {
    return StartsAsCdb(fin.buf, text_peek(fin, 2));
}

// Reads the debug file whole from fin and checks it, the size of its
// command file too. Its source names are in the folder the file lies in;
// for input that is no file there (a pipe, or a link such as /dev/stdin),
// in the current folder. Returns 1 after its message.
int ReadDebugInput(Input& in) {
    unsigned long long size;
    if (bytes_left(fin.fd, size) && !is_symbolic_link(in.name))
        in.folder = SourceFolder(in.name);
    if (ReadWhole(in))
        return 1;
    std::string why;
    bool ok;
    try {
        ok = ReadCdb({reinterpret_cast<const char*>(in.bytes.data()), in.bytes.size()}, in.folder,
                     in.debug_program, why);
    } catch (const std::bad_alloc&) {
        ok = false;
        why = NoRoom;
    }
    if (!ok || !BodyFits(in.debug_program.program, in.bytes.size(), why))
        return Refuse(in, why);
    return 0;
}

// Opens the input once, whatever it is (a pipe cannot be read twice), and
// lets its first bytes choose the route. A listing that cannot be opened
// ends the run before the command file is touched: a mistyped name must
// not cost the command file of the last good run. Returns 1 after the
// message.
int OpenInput(Input& in) {
    if (OpenFile_I(in.name, "rt"))
        return 1;
    in.elf = StartsAsElf();
    if (in.elf)
        return ReadElfInput(in);
    in.debug = StartsAsDebugFile();
    return in.debug ? ReadDebugInput(in) : 0;
}

// What the lines of a listing showed that tells a good listing from the
// wrong file or the output of the wrong nm. The first three are looked
// for only until all are seen, so a good listing pays a compare or two a
// line.
struct ListingFacts {
    bool listing_line = false;  // an address in hexadecimal, a type letter, a name
    bool function = false;      // a T or t line
    bool location = false;      // a source location after the name
    bool settled = false;       // all three seen
    bool mapping = false;       // an Arm mapping symbol: $a, $t or $d, or one of them with a suffix
};

bool IsHex(const unsigned char* s) {
    if (!*s)
        return false;
    for (; *s; ++s)
        if (!((*s >= '0' && *s <= '9') || (*s >= 'a' && *s <= 'f') || (*s >= 'A' && *s <= 'F')))
            return false;
    return true;
}

void NoteUnsettled(const Fields& f, ListingFacts& facts) {
    facts.listing_line = facts.listing_line || (IsHex(f.Addrbuf_t) && f.Code[0] && !f.Symbol.empty());
    facts.function = facts.function || f.Code[0] == 'T' || f.Code[0] == 't';
    facts.location = facts.location || !f.Direct.empty() || !f.File.empty();
    facts.settled = facts.listing_line && facts.function && facts.location;
}

void NoteDollar(std::string_view symbol, ListingFacts& facts) {
    std::string_view kind = symbol.substr(1, 1), after = symbol.substr(2, 1);
    facts.mapping = facts.mapping || ((kind == "a" || kind == "t" || kind == "d") && (after.empty() || after == "."));
}

void NoteLine(const Fields& f, ListingFacts& facts) {
    if (!facts.settled) [[unlikely]]
        NoteUnsettled(f, facts);
    if (!f.Symbol.empty() && f.Symbol[0] == '$') [[unlikely]]
        NoteDollar(f.Symbol, facts);
}

void WarnListing(const char* name, const ListingFacts& facts) {
    const std::string input = name;
    if (!facts.listing_line) {
        Warn(input + ": no line of it is a listing line of nm, so no command is written (is it an nm listing?)");
        return;
    }
    if (facts.function && !facts.location)
        Warn(input + ": no line of the listing holds a source location, so no FUNCTION or LINE is written "
                     "(was it made with nm -l?)");
    if (facts.mapping)
        Warn(input + ": the listing holds Arm mapping symbols ($t, $d), as an nm that does not know Arm lists "
                     "them, with the Thumb bit in function addresses (make it with the toolchain's nm, "
                     "e.g. arm-none-eabi-nm)");
}

// Converts the open listing, line by line. Returns 1 after its message
// when reading it failed. A function of its own in the optimised program:
// inlined into the run, the loop took a quarter more instructions a line.
[[gnu::noinline]] int ConvertListing(const char* name) {
    Fields fields{};
    RunState state{};
    ListingFacts facts;
    const unsigned char* line;
    std::size_t n;
    while (!fout.failed && text_line(fin, line, n)) {
        ConvertLine(fields, state, line);
        NoteLine(fields, facts);
    }
    if (!CloseInput(fin, name))
        return 1;
    WarnListing(name, facts);
    return 0;
}

// The generated commands, after the start file's lines. Returns 1 after
// a message when reading the listing failed.
int ConvertInput(const Input& in) {
    text_puts(fout, "CLEARLINEINFO Y\n");
    if (in.elf)
        WriteBody(in.image.program);
    else if (in.debug)
        WriteBody(in.debug_program.program);
    else
        return ConvertListing(in.name);
    return 0;
}

// Copies a start or end file; 1 when a read of it failed part way.
int CopyFrame(const char* name) {
    return *name && copyoutfile(name) == CopyIncomplete ? 1 : 0;
}

// The run's phases, in their order.
int RunPhases(int argc, char** argv) {
    standard_streams();
    if (argc < 2 || argv[1][0] == '?')
        return Usage();
    if (Is(argv[1], "--help", "-h"))
        return Help();
    if (Is(argv[1], "--version", "-V"))
        return Version();

    // The options are taken before anything is opened, so that a start or
    // end file of the command file's name is known and kept.
    const Options options = ScanOptions(argc, argv);
    if (options.o_without_name) {
        // A command line that cannot be run as it stands, like no
        // argument at all; said on standard error, where messages of the
        // program's own go.
        const char text[] = "nmtonoi: -o needs the name of the command file after it";
        stderr_line(text, sizeof text - 1);
        return 2;
    }
    WarnIgnored(argv, options);
    const std::string outname = OutputName(argv[1], options);
    if (!MayCreate(outname, argv[1], options))
        return 1;

    Input input;
    input.name = argv[1];
    if (OpenInput(input))
        return 1;

    if (OpenFile_O(outname.c_str(), "wt"))
        return 1;
    int status = CopyFrame(options.Sname);
    if (fout.failed || ConvertInput(input) || fout.failed)
        return Finish(1, outname);
    status |= CopyFrame(options.Ename);
    return Finish(status, outname);
}

}  // namespace

int Run(int argc, char** argv) {
    // Memory can run out anywhere (a limit on the process, a long line's
    // commands); the run then ends with what it wrote and says why.
    try {
        return RunPhases(argc, argv);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    text_message("Cannot read input file: ", argc > 1 ? argv[1] : "", "there is not enough memory");
    if (fout.fd >= 0)
        text_close(fout);
    return 1;
}

}  // namespace nmtonoi
