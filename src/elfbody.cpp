// The body of the ELF route's command file: the line rows and the symbols
// merged in address order, in the commands the listing route writes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "elf.h"
#include "listing.h"
#include "path.h"

namespace nmtonoi {

namespace {

bool is_absolute(std::string_view p) {
    return (!p.empty() && (p[0] == '/' || p[0] == '\\')) ||
           (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')));
}

// The name, under its directory where it is relative, and both under the
// compilation directory where still relative.
std::string joined(const SourceName& f) {
    std::string path(f.name);
    for (std::string_view above : {f.dir, f.compdir}) {
        if (is_absolute(path) || above.empty())
            continue;
        path.insert(0, 1, '/');
        path.insert(0, above);
    }
    return path;
}

// A path with a control byte would break its command's line.
bool plain_path(const std::string& p) {
    return std::none_of(p.begin(), p.end(), [](char c) { return static_cast<unsigned char>(c) < ' ' || c == 0x7F; });
}

void put(std::string_view s) {
    text_write(fout, reinterpret_cast<const unsigned char*>(s.data()), s.size());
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
    AddressText a(s.address, wide);
    if (s.code) {
        put("FUNCTION ");
        put(s.name);
        put(" C:");
        put(a.view());
        put("\nDEF ");
        put(s.name);
        put(" ");
        put(a.view());
        put(" %code\n");
    } else {
        put("DEF ");
        put(s.name);
        put(" ");
        put(a.view());
        put("\n");
    }
}

// The FILE and LINE repeat state: the path of the last FILE written and the
// line of the last LINE written since.
struct LineState {
    std::uint32_t file = UINT32_MAX;  // the file of the last row looked at
    bool nameable = false;            // whether that file's path can be written
    std::string path;                 // the DWARF path of the last FILE
    bool written = false;             // a FILE has been written
    bool has_line = false;
    std::uint32_t line = 0;
};

// FILE before a row of another source file. False when the row's file
// cannot be named, and then the row writes nothing.
bool file_step(const ElfImage& image, const LineRow& r, LineState& st) {
    if (r.file != st.file) {
        st.file = r.file;
        std::string p = joined(image.files[r.file]);
        st.nameable = !p.empty() && plain_path(p);
        if (st.nameable && (!st.written || p != st.path)) {
            unsigned char full[FullPathLimit];
            // A path that cannot be resolved is still the file's name.
            const unsigned char* source = reinterpret_cast<const unsigned char*>(p.c_str());
            const unsigned char* shown = _fullpath(full, source, FullPathLimit) ? full : source;
            put("FILE ");
            put(reinterpret_cast<const char*>(shown));
            put("\n");
            st.path = std::move(p);
            st.written = true;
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
    int n = std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(r.line));
    AddressText a(r.address, wide);
    put("LINE ");
    put(std::string_view(number, static_cast<std::size_t>(n)));
    put(". C:");
    put(a.view());
    put("\n");
}

}  // namespace

void WriteElfBody(const ElfImage& image) {
    const std::vector<ElfSymbol>& symbols = image.symbols;
    const std::vector<LineRow>& rows = image.rows;
    LineState st;
    std::size_t j = 0;
    for (const LineRow& r : rows) {
        while (j < symbols.size() && symbols[j].address < r.address)
            write_symbol(symbols[j++], image.wide);
        bool nameable = file_step(image, r, st);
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
