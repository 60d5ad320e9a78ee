// Fuzz target for the ELF route: the input is an ELF file held in memory.
// It is read, and when it reads, its body is written into a command file
// in memory through the real text layer. The drives are the unit tests'
// fakes, so a relative source path resolves the same wherever the fuzzer
// runs.
//
// Every refusal must say why. Checked for every input that reads: the
// image points only into the input or its own inflated sections, its
// symbols and rows are in address order, every row, function and variable
// names a file, function or variable of the image, and every line of the
// command file is one command ending in CR LF.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "elf/elf.h"
#include "require.h"
#include "shared/body.h"
#include "written_body.h"

namespace {

using namespace nmtonoi;

bool within(const std::uint8_t* p, std::size_t n, const std::uint8_t* data, std::size_t size) {
    return p >= data && p + n <= data + size;
}

const ElfImage* checked = nullptr;

void check_inside(std::string_view s, const std::uint8_t* data, std::size_t size, const char* what) {
    auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    bool inside = s.empty() || within(p, s.size(), data, size);
    for (const std::vector<unsigned char>& section : checked->inflated)
        inside = inside || within(p, s.size(), section.data(), section.size());
    require(inside, "a name outside the input", what);
}

void check_image(const ElfImage& image, const std::uint8_t* data, std::size_t size) {
    checked = &image;
    const Program& p = image.program;
    for (const ProgramSymbol& s : p.symbols) {
        require(!s.name.empty(), "a symbol without a name");
        check_inside(s.name, data, size, "symbol");
    }
    require(std::is_sorted(p.symbols.begin(), p.symbols.end(),
                           [](const ProgramSymbol& a, const ProgramSymbol& b) {
                               return a.address != b.address ? a.address < b.address : a.name < b.name;
                           }),
            "symbols out of order");
    for (const ProgramFunction& f : p.functions) {
        check_inside(f.name, data, size, "function");
        require(f.file == NoIndex || f.file < p.files.size(), "a function of no file");
        require(!f.has_end || f.last >= f.address, "a function that ends before it starts");
    }
    for (const ProgramVariable& v : p.variables) {
        check_inside(v.name, data, size, "variable");
        require(v.file == NoIndex || v.file < p.files.size(), "a variable of no file");
        require(v.function == NoIndex || v.function < p.functions.size(), "a static of no function");
    }
    for (const SourceName& f : p.files) {
        check_inside(f.compdir, data, size, "compilation directory");
        check_inside(f.dir, data, size, "directory");
        check_inside(f.name, data, size, "file name");
    }
    for (const LineRow& r : p.rows) {
        require(r.file < p.files.size(), "a row of no file");
        require(r.line != 0, "a row of line 0");
    }
    require(std::is_sorted(p.rows.begin(), p.rows.end(),
                           [](const LineRow& a, const LineRow& b) { return a.address < b.address; }),
            "rows out of order");
}

void check_commands(const std::string& out) {
    static constexpr std::string_view words[] = {"FILE ", "DEF ", "DEFS ", "FUNCTION ", "SFUNC ", "LINE ", "ENDF"};
    for (std::size_t start = 0; start < out.size();) {
        std::size_t lf = out.find('\n', start);
        require(lf != std::string::npos, "a command without a line end");
        require(lf > start && out[lf - 1] == '\r', "an LF without a CR before it");
        std::string_view line(out.data() + start, lf - 1 - start);
        require(line.find('\r') == std::string_view::npos, "a CR inside a command");
        require(std::any_of(std::begin(words), std::end(words),
                            [&](std::string_view w) { return line.substr(0, w.size()) == w; }),
                "a line that is no command", std::string(line).c_str());
        start = lf + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ElfImage image;
    std::string why;
    ElfResult result = ReadElf(data, size, image, why);
    bool elf = size >= 4 && std::equal(ElfMagic, ElfMagic + 4, data);
    require(elf || result == ElfResult::Unreadable, "a file without the magic was read");
    require(result != ElfResult::Unreadable || !why.empty(), "a refusal without its reason");
    if (result != ElfResult::Ok)
        return 0;
    check_image(image, data, size);

    // A command file of many times the input is refused before it is
    // written, as the driver does; one that fits is as large as counted.
    if (!BodyFits(image.program, size, why)) {
        require(!why.empty(), "a refusal of the size without its reason");
        return 0;
    }
    const std::string commands = WrittenBody(image.program, "");
    require(commands.size() == BodySize(image.program), "the command file is not the size counted");
    check_commands(commands);
    return 0;
}
