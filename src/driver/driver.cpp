// The driver: arguments, the output file's name, the order of the sections
// of the output, and the exit status. The conversion of each listing line
// is the listing module's.
#include "driver/driver.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cdb/cdb.h"
#include "elf/elf.h"
#include "listing/listing.h"
#include "shared/body.h"
#include "shared/path.h"
#include "shared/platform.h"
#include "shared/sysio.h"
#include "usage.h"

namespace nmtonoi {

namespace {

constexpr std::size_t NamePartChars = 8;
// The longest output name: 8 characters, a dot, the extension, the NUL.
constexpr std::size_t OutNameSize = 13;

// The start and end files that the options name. The values are used
// whole, straight from the command line: a path cut to fit a buffer would
// name some other file.
struct Options {
    const char* Sname = "";
    const char* Ename = "";
};

// From the second argument on; a later option replaces an earlier one of
// its letter, and one with nothing after the letter cancels it.
Options ScanOptions(int argc, char** argv) {
    Options o;
    for (int count = 2; count < argc; ++count) {
        const char* arg = argv[count];
        if (arg[0] == '-' && arg[1] == 'E')
            o.Ename = arg + 2;
        else if (arg[0] == '-' && arg[1] == 'S')
            o.Sname = arg + 2;
    }
    return o;
}

// Shows the usage text on the console, each line followed by LF CR.
int Usage() {
    console_write(line_help, sizeof line_help - 1);
    console_write("\n\r", 2);
    return 2;
}

// The usage text asked for by name: on standard output, where a pager or
// a file can take it, each line ended as standard output ends lines.
int Help() {
    const char* line = line_help;
    for (const char* sep; (sep = std::strstr(line, "\n\r")) != nullptr; line = sep + 2)
        stdout_line(line, static_cast<std::size_t>(sep - line));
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

// The derived name may be one of the run's inputs (hello.noi converted in
// its own folder, or named as a start file); creating it would destroy
// that file before it is read.
bool NamesInput(const char* outname, const char* listing, const Options& o) {
    FileId out, in;
    if (!file_id(outname, out))
        return false;
    for (const char* name : {listing, o.Sname, o.Ename})
        if (*name && file_id(name, in) && same_file(out, in))
            return true;
    return false;
}

// Closes an input. False, with the message shown, when a read of it
// failed: what was converted or copied of it is then incomplete.
bool CloseInput(TextFile& f, const char* name) {
    bool failed = f.failed;
    text_close(f);
    if (failed)
        Message("Cannot read input file: ", name);
    return !failed;
}

// Ends the run: the command file is closed and any failure to write it is
// reported, since a short command file must not pass for a good one.
int Finish(int status, const char* outname) {
    if (!text_close(fout)) {
        Message("Cannot write output file: ", outname);
        return 1;
    }
    return status;
}

}  // namespace

void Message(const char* text, const char* arg, const char* why) {
    text_message(text, arg, why);
}

int OpenFile_O(const char* name, const char* mode) {
    (void)mode;  // always "wt": created or emptied, written as text
    if (text_create(fout, name))
        return 0;
    Message("Cannot open output file: ", name);
    return 1;
}

int OpenFile_I(const char* name, const char* mode, TextFile& f) {
    (void)mode;  // always "rt": read as text
    if (text_open(f, name))
        return 0;
    Message("Cannot open input file: ", name);
    return 1;
}

void GetNewName(char* name, const char* s, const char* newext) {
    // Leading blanks go; the rest counts whole, however long the path.
    while (*s == ' ')
        ++s;
    std::size_t n = std::strlen(s);
    // The last component: after the last slash or backslash, or else after
    // a drive's colon in second place.
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (is_path_separator(static_cast<unsigned char>(s[i])))
            start = i + 1;
    if (start == 0 && n >= 2 && s[1] == ':')
        start = 2;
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
    auto owned = std::make_unique<TextFile>();
    TextFile& file = *owned;
    if (OpenFile_I(ifilename, "rt", file))
        return 1;
    // Copying the command file into itself would feed on its own output.
    FileId in, out;
    if (file_id(file, in) && file_id(fout, out) && same_file(in, out)) {
        text_close(file);
        Message("Cannot copy the output file into itself: ", ifilename);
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

// Converts the open listing, line by line. Returns 1 after its message
// when reading it failed.
int ConvertListing(const char* name, Fields& fields, RunState& state) {
    text_puts(fout, "CLEARLINEINFO Y\n");
    const unsigned char* line;
    std::size_t n;
    while (!fout.failed && text_line(fin, line, n))
        ConvertLine(fields, state, line, n);
    return CloseInput(fin, name) ? 0 : 1;
}

// Whether the file just opened on fin is an ELF file, by its first bytes
// as they stand; a listing's conversion then takes them as text.
bool StartsAsElf() {
    return text_peek(fin, sizeof ElfMagic) >= sizeof ElfMagic &&
           std::memcmp(fin.buf, ElfMagic, sizeof ElfMagic) == 0;
}

// The ELF route's input, read whole from fin and checked before the
// command file is touched, so a file that is refused leaves it as it was.
// The image points into bytes, which must outlive it. Returns 1 after its
// message.
int ReadElfInput(const char* name, std::vector<unsigned char>& bytes, ElfImage& image) {
    const char* const no_room = "the file does not fit in memory";
    RestRead read = text_read_rest(fin, bytes);
    text_close(fin);
    if (read != RestRead::Ok) {
        Message("Cannot read input file: ", name, read == RestRead::TooLarge ? no_room : "");
        return 1;
    }
    std::string why;
    ElfResult result;
    try {
        result = ReadElf(bytes.data(), bytes.size(), image, why);
    } catch (const std::bad_alloc&) {
        result = ElfResult::Unreadable;
        why = no_room;
    }
    switch (result) {
    case ElfResult::NotLinked:
        Message("Cannot convert an object file that is not linked: ", name);
        return 1;
    case ElfResult::Unreadable:
        Message("Cannot read input file: ", name, why.c_str());
        return 1;
    case ElfResult::Ok:
        break;
    }
    return 0;
}

// Whether the file just opened on fin is a debug file: its first line is
// a module record.
bool StartsAsDebugFile() {
    return StartsAsCdb(fin.buf, text_peek(fin, 2));
}

// The debug file route's input, read whole from fin and checked before the
// command file is touched, as an ELF file is. Its source names are in the
// folder the file lies in; for input that is no file there (a pipe, or a
// link such as /dev/stdin), in the current folder. The program points into
// bytes and folder, which must outlive it. Returns 1 after its message.
int ReadDebugInput(const char* name, std::vector<unsigned char>& bytes, std::string& folder, CdbProgram& program) {
    const char* const no_room = "the file does not fit in memory";
    unsigned long long size;
    if (bytes_left(fin.fd, size) && !is_symbolic_link(name))
        folder = SourceFolder(name);
    RestRead read = text_read_rest(fin, bytes);
    text_close(fin);
    if (read != RestRead::Ok) {
        Message("Cannot read input file: ", name, read == RestRead::TooLarge ? no_room : "");
        return 1;
    }
    std::string why;
    bool ok;
    try {
        ok = ReadCdb({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, folder, program, why);
    } catch (const std::bad_alloc&) {
        ok = false;
        why = no_room;
    }
    if (!ok)
        Message("Cannot read input file: ", name, why.c_str());
    return ok ? 0 : 1;
}

}  // namespace

int Run(int argc, char** argv) {
    standard_streams();
    Fields fields{};
    RunState state{};

    if (argc < 2 || argv[1][0] == '?')
        return Usage();
    if (Is(argv[1], "--help", "-h"))
        return Help();
    if (Is(argv[1], "--version", "-V"))
        return Version();

    const char* listing = argv[1];
    GetNewName(reinterpret_cast<char*>(srbuf), listing, "noi");
    char outname[OutNameSize];
    std::memcpy(outname, srbuf, sizeof outname);
    // On Windows such a name is a device: the commands would go to a
    // serial port or nowhere. Nothing may be opened before this test.
    if (HasDeviceNames && is_device_name(outname)) {
        Message("Cannot open output file: ", outname);
        return 1;
    }

    // The options are taken before the command file is created, so that a
    // start or end file of that name is known and kept; the scan has no
    // effect of its own.
    const Options options = ScanOptions(argc, argv);
    if (NamesInput(outname, listing, options)) {
        Message("Cannot overwrite input file: ", outname);
        return 1;
    }

    // The input is opened once, whatever it is (a pipe cannot be read
    // twice), and its first bytes choose the route. An ELF file is read
    // and checked whole before the command file is created.
    const bool opened = text_open(fin, listing);
    const bool elf = opened && StartsAsElf();
    std::vector<unsigned char> elf_bytes;
    ElfImage image;
    if (elf && ReadElfInput(listing, elf_bytes, image))
        return 1;
    // So is a debug file.
    const bool debug = opened && !elf && StartsAsDebugFile();
    std::vector<unsigned char> debug_bytes;
    std::string folder;
    CdbProgram debug_program;
    if (debug && ReadDebugInput(listing, debug_bytes, folder, debug_program))
        return 1;

    if (OpenFile_O(outname, "wt"))
        return 1;
    int status = 0;
    if (*options.Sname && copyoutfile(options.Sname) == CopyIncomplete)
        status = 1;
    if (fout.failed)
        return Finish(1, outname);

    if (!opened) {
        Message("Cannot open input file: ", listing);
        return Finish(1, outname);
    }
    if (elf || debug) {
        text_puts(fout, "CLEARLINEINFO Y\n");
        WriteBody(elf ? image.program : debug_program.program);
    } else if (ConvertListing(listing, fields, state)) {
        return Finish(1, outname);
    }
    if (fout.failed)
        return Finish(1, outname);

    if (*options.Ename && copyoutfile(options.Ename) == CopyIncomplete)
        status = 1;
    return Finish(status, outname);
}

}  // namespace nmtonoi
