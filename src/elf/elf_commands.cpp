// The body of the ELF route's command file: the line rows and the symbols
// merged in address order, in the commands the listing route writes.
#include "elf/elf_commands.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "elf/bytes.h"
#include "shared/commands.h"
#include "shared/path.h"

namespace nmtonoi {

namespace {

// A name or path longer than this writes no command: no debugger needs
// one, and a file made to repeat one would make a command file of
// gigabytes.
constexpr std::size_t MaxText = LongestText;

bool is_absolute(std::string_view p) {
    return (!p.empty() && (p[0] == '/' || p[0] == '\\')) ||
           (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')));
}

// The name, under its directory where it is relative, and both under the
// compilation directory where still relative. False when the path would
// be longer than MaxText: it is not built, so a file made of long names
// costs no more than its bytes.
bool joined(const SourceName& f, std::string& path) {
    path.assign(f.name);
    for (std::string_view above : {f.dir, f.compdir}) {
        if (is_absolute(path) || above.empty())
            continue;
        if (above.size() + 1 + path.size() > MaxText)
            return false;
        PrependDirectory(path, above);
    }
    return path.size() <= MaxText;
}

// A path with a control byte would break its command's line.
bool plain_path(const std::string& p) {
    return std::none_of(p.begin(), p.end(), [](char c) { return static_cast<unsigned char>(c) < ' ' || c == 0x7F; });
}

// Builds commands in room for two texts of at most MaxText bytes each.
template <class Build>
void write_command(Build build) {
    Command c{text_space(fout, 2 * MaxText + 2 * 19 + CommandWords)};
    if (!c.p)
        return;  // the write failure is on fout, for the driver to report
    build(c);
    text_commit(fout, c.p);
}

// "0x" and the address in lower-case hexadecimal, 8 or 16 digits.
struct AddressText {
    char text[19];
    std::size_t size;
    AddressText(std::uint64_t address, bool wide) {
        static constexpr char digits[] = "0123456789abcdef";
        std::size_t n = wide ? 16 : 8;
        text[0] = '0';
        text[1] = 'x';
        for (std::size_t i = 0; i < n; ++i)
            text[2 + i] = digits[(address >> (4 * (n - 1 - i))) & 0xF];
        size = 2 + n;
    }
    std::string_view view() const { return {text, size}; }
};

void write_symbol(const ElfSymbol& s, bool wide) {
    if (s.name.size() > MaxText)
        return;
    AddressText a(s.address, wide);
    write_command([&](Command& c) {
        if (s.code)
            FunctionCommand(c, s.name, a.view());
        else
            DefCommand(c, s.name, a.view());
    });
}

// The paths of the image's files, each found once: files of one path share
// a number, so a switch between two files is a comparison of numbers.
class FilePaths {
public:
    static constexpr std::uint32_t Unnamed = UINT32_MAX;

    explicit FilePaths(const ElfImage& image) : image_(image), path_of_(image.files.size(), Unknown) {}

    // The number of the file's path, or Unnamed when it cannot be written.
    std::uint32_t of(std::uint32_t file) {
        std::uint32_t& id = path_of_[file];
        if (id == Unknown) {
            std::string p;
            if (!joined(image_.files[file], p) || p.empty() || !plain_path(p)) {
                id = Unnamed;
            } else {
                auto [it, added] = ids_.emplace(std::move(p), static_cast<std::uint32_t>(paths_.size()));
                if (added) {
                    paths_.push_back(&it->first);
                    shown_.emplace_back();
                }
                id = it->second;
            }
        }
        return id;
    }
    // The path as FILE shows it, resolved by the full-path rule once.
    const std::string& shown(std::uint32_t id) {
        std::string& text = shown_[id];
        if (text.empty()) {
            const std::string& p = *paths_[id];
            unsigned char full[FullPathLimit];
            // A path that cannot be resolved is still the file's name.
            const unsigned char* source = reinterpret_cast<const unsigned char*>(p.c_str());
            text = reinterpret_cast<const char*>(_fullpath(full, source, FullPathLimit) ? full : source);
        }
        return text;
    }

private:
    static constexpr std::uint32_t Unknown = UINT32_MAX - 1;
    const ElfImage& image_;
    std::vector<std::uint32_t> path_of_;  // by file
    std::unordered_map<std::string, std::uint32_t> ids_;
    std::vector<const std::string*> paths_;  // by number
    std::vector<std::string> shown_;         // by number, once resolved
};

// The FILE and LINE repeat state: the path of the last FILE written and the
// line of the last LINE written since.
struct LineState {
    std::uint32_t file = UINT32_MAX;  // the file of the last row looked at
    bool nameable = false;            // whether that file's path can be written
    std::uint32_t path = FilePaths::Unnamed;  // the path of the last FILE
    bool has_line = false;
    std::uint32_t line = 0;
};

// FILE before a row of another source file. False when the row's file
// cannot be named, and then the row writes nothing.
bool file_step(FilePaths& paths, const LineRow& r, LineState& st) {
    if (r.file != st.file) {
        st.file = r.file;
        std::uint32_t id = paths.of(r.file);
        st.nameable = id != FilePaths::Unnamed;
        if (st.nameable && id != st.path) {
            write_command([&](Command& c) { FileCommand(c, paths.shown(id)); });
            st.path = id;
            st.has_line = false;
        }
    }
    return st.nameable;
}

void line_step(const LineRow& r, LineState& st, bool wide) {
    if (st.has_line && st.line == r.line)
        return;
    st.has_line = true;
    st.line = r.line;
    char number[16];
    char* end = std::to_chars(number, number + sizeof number, r.line).ptr;
    AddressText a(r.address, wide);
    write_command([&](Command& c) { LineCommand(c, std::string_view(number, static_cast<std::size_t>(end - number)), a.view()); });
}

}  // namespace

void WriteElfCommands(const ElfImage& image) {
    const std::vector<ElfSymbol>& symbols = image.symbols;
    const std::vector<LineRow>& rows = image.rows;
    LineState st;
    FilePaths paths(image);
    std::size_t j = 0;
    for (const LineRow& r : rows) {
        while (j < symbols.size() && symbols[j].address < r.address)
            write_symbol(symbols[j++], image.wide);
        bool nameable = file_step(paths, r, st);
        // The symbols of this address stand between the FILE and the LINE.
        while (j < symbols.size() && symbols[j].address == r.address)
            write_symbol(symbols[j++], image.wide);
        if (nameable)
            line_step(r, st, image.wide);
    }
    while (j < symbols.size())
        write_symbol(symbols[j++], image.wide);
}

}  // namespace nmtonoi
