// Fuzz target for the conversion: the input is a listing, read through the
// real text layer and converted piece by piece as the driver does, into a
// command file in memory. The drives are the unit tests' fakes (C: current
// with WORK, D: with TOOLS), so that what a relative path resolves to, and
// so any finding, does not depend on where the fuzzer was started.
//
// Checked for every input: each line read, the fields of every line (also
// against a plain byte-by-byte scan), and the command file as a whole.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

#include "fake_drives.h"
#include "listing/listing.h"
#include "plain_scan.h"
#include "require.h"
#include "shared/text_reader.h"
#include "shared/text_writer.h"

namespace {

using namespace nmtonoi;

// The listing and the command file live in memory, named by their
// descriptors under /proc, so that the real text layer can open them by
// name without a disk in the way: the fuzzer runs several times faster.
struct MemoryFile {
    int fd = -1;
    std::string path;
};
MemoryFile listing_file;
MemoryFile commands_file;

MemoryFile memory_file(const char* name) {
    MemoryFile m;
    m.fd = memfd_create(name, MFD_CLOEXEC);
    require(m.fd >= 0, "harness: no memory file", name);
    m.path = "/proc/self/fd/" + std::to_string(m.fd);
    return m;
}

void write_file(const MemoryFile& m, const std::uint8_t* data, std::size_t size) {
    require(ftruncate(m.fd, 0) == 0, "harness: cannot empty", m.path.c_str());
    for (std::size_t done = 0; done < size;) {
        ssize_t n = pwrite(m.fd, data + done, size - done, static_cast<off_t>(done));
        require(n > 0, "harness: cannot write", m.path.c_str());
        done += static_cast<std::size_t>(n);
    }
}

std::string read_file(const MemoryFile& m) {
    std::string bytes;
    char chunk[4096];
    ssize_t n;
    while ((n = pread(m.fd, chunk, sizeof chunk, static_cast<off_t>(bytes.size()))) > 0)
        bytes.append(chunk, static_cast<std::size_t>(n));
    return bytes;
}

// All that the reads of a listing may deliver: its bytes up to the first
// 0x1A, without a single CR.
std::string text_of(const std::uint8_t* data, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size && data[i] != 0x1A; ++i)
        if (data[i] != '\r')
            text += static_cast<char>(data[i]);
    return text;
}

// One line: no CR, an LF only as its last byte, and a NUL after it when it
// has none.
void check_line(const unsigned char* line, std::size_t n) {
    require(n > 0, "an empty line delivered");
    const void* lf = std::memchr(line, '\n', n);
    require(!lf || lf == line + n - 1, "an LF inside a line");
    require(lf || line[n] == 0, "a last line without its NUL");
    require(!std::memchr(line, '\r', n), "a CR delivered");
}

// A field is terminated within its capacity, so at most capacity - 1
// characters, and holds none of the bytes that end it.
void check_field(const unsigned char* field, std::size_t capacity, unsigned char separator, const char* name) {
    auto* nul = static_cast<const unsigned char*>(std::memchr(field, 0, capacity));
    require(nul != nullptr, "a field not terminated within its capacity", name);
    std::string_view text(reinterpret_cast<const char*>(field), static_cast<std::size_t>(nul - field));
    require(text.find('\n') == std::string_view::npos, "an LF in a field", name);
    require(text.find(static_cast<char>(separator)) == std::string_view::npos, "a field holds its own separator", name);
    if (separator == ' ')
        require(text.find('\t') == std::string_view::npos, "a TAB in a field ended by blanks", name);
}

// A field that is the line's own text lies within the line and holds none
// of the bytes that end it.
void check_view(std::string_view field, const unsigned char* line, std::size_t n, unsigned char separator,
                const char* name) {
    auto* at = reinterpret_cast<const unsigned char*>(field.data());
    require(field.empty() || (at >= line && at + field.size() <= line + n), "a field outside its line", name);
    require(field.find('\n') == std::string_view::npos, "an LF in a field", name);
    require(field.find('\0') == std::string_view::npos, "a NUL in a field", name);
    require(field.find(static_cast<char>(separator)) == std::string_view::npos, "a field holds its own separator", name);
    if (separator == ' ')
        require(field.find('\t') == std::string_view::npos, "a TAB in a field ended by blanks", name);
}

void check_fields(const Fields& f, const unsigned char* line, std::size_t n) {
    check_field(f.Addrbuf_t, AddrbufTSize, ' ', "Addrbuf_t");
    check_field(f.Code, CodeSize, ' ', "Code");
    check_view(f.Symbol, line, n, ' ', "Symbol");
    check_view(f.Direct, line, n, '/', "Direct");
    check_view(f.File, line, n, ':', "File");
    check_field(f.Line, LineSize, ' ', "Line");
    require(std::memchr(f.Addrbuf, 0, AddrbufSize) != nullptr, "Addrbuf not terminated within its capacity");
    std::string address = "0x" + std::string(reinterpret_cast<const char*>(f.Addrbuf_t));
    require(address == reinterpret_cast<const char*>(f.Addrbuf), "Addrbuf is not 0x and the address");
}

// The line scan cuts fields from bit masks where it can; it must leave the
// same fields, and the scan at the same place, as the plain rule, one byte
// at a time, on the same line.
void check_against_plain(const Fields& f, const unsigned char* line) {
    const unsigned char* plain_end;
    require(plain_scan(line, &plain_end) == six(f), "the line scan disagrees with the plain rule");
    require(iptr == plain_end, "the line scan stopped elsewhere than the plain rule");
}

// Every line of the command file is one command, ending in CR LF. A CR can
// stand nowhere else: reading took every CR out of the listing.
void check_commands(const std::string& out, std::size_t listing_lines) {
    static constexpr std::string_view words[] = {"FILE ", "DEF ", "FUNCTION ", "LINE "};
    std::size_t lines = 0;
    for (std::size_t start = 0; start < out.size(); ++lines) {
        std::size_t lf = out.find('\n', start);
        require(lf != std::string::npos, "a command without a line end");
        require(lf > start && out[lf - 1] == '\r', "an LF without a CR before it");
        std::string_view line(out.data() + start, lf - 1 - start);
        require(line.find('\r') == std::string_view::npos, "a CR inside a command");
        bool known = false;
        for (auto word : words)
            known = known || line.substr(0, word.size()) == word;
        require(known, "a line that is no command", std::string(line).c_str());
        start = lf + 1;
    }
    // FILE, FUNCTION and DEF are the most that one line writes.
    require(lines <= 3 * listing_lines, "more commands than the lines can give");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    listing_file = memory_file("listing.nl");
    commands_file = memory_file("listing.noi");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    write_file(listing_file, data, size);
    reset_fake_drives();
    require(text_create(fout, commands_file.path.c_str()), "harness: cannot create", commands_file.path.c_str());
    require(text_open(fin, listing_file.path.c_str()), "harness: cannot open", listing_file.path.c_str());

    Fields fields;
    RunState state{};
    std::string text;
    std::size_t lines = 0;
    bool ended = false;  // a line came without LF: the data ended there
    const unsigned char* line;
    std::size_t n;
    while (text_line(fin, line, n)) {
        check_line(line, n);
        require(!ended, "a line without LF before the end");
        ended = line[n - 1] != '\n';
        text.append(reinterpret_cast<const char*>(line), n);
        ++lines;

        // Every field must be written afresh: one that kept this filler
        // would have no terminator.
        std::memset(fields.Addrbuf_t, 0xA5, sizeof fields.Addrbuf_t);
        std::memset(fields.Code, 0xA5, sizeof fields.Code);
        std::memset(fields.Line, 0xA5, sizeof fields.Line);
        std::memset(fields.Addrbuf, 0xA5, sizeof fields.Addrbuf);
        fields.Symbol = fields.Direct = fields.File = "stale";
        std::string before(reinterpret_cast<const char*>(line), n + 1);
        ConvertLine(fields, state, line);
        require(before == std::string(reinterpret_cast<const char*>(line), n + 1), "the conversion changed the line");
        check_fields(fields, line, n);
        check_against_plain(fields, line);
    }
    require(!fin.failed, "reading the listing failed");
    require(!text_line(fin, line, n), "a line after the end");
    text_close(fin);

    require(text == text_of(data, size), "the pieces are not the listing's text");
    require(text_close(fout), "writing the command file failed");
    check_commands(read_file(commands_file), lines);
    return 0;
}
