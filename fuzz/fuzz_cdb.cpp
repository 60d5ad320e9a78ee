// Fuzz target for the debug file route: the input is a debug file held in
// memory, its sources in a folder "src/". It is read, and when it reads,
// its body is written into a command file in memory through the real text
// layer and read back with the debugger's scopes (the tests' model). The
// drives are the unit tests' fakes, so a source path resolves the same
// wherever the fuzzer runs.
//
// Every refusal must name its record's line, or say that the file has no
// module at all. Checked for every input that reads: the model points only
// into the input, the folder or its own made names, its rows and functions
// are in address order, a function ends before the next one starts, every
// row, function and variable names a file or function of the model, and
// the command file is one command a line, ended by CR LF, that the
// debugger reads without breaking a scope rule.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cdb/cdb.h"
#include "debugger_model.h"
#include "require.h"
#include "shared/body.h"
#include "written_body.h"

namespace {

using namespace nmtonoi;

constexpr std::string_view Folder = "src/";

bool within(std::string_view s, std::string_view whole) {
    return s.empty() || (s.data() >= whole.data() && s.data() + s.size() <= whole.data() + whole.size());
}

void check_inside(std::string_view s, std::string_view text, const CdbProgram& out, const char* what) {
    bool inside = within(s, text) || within(s, Folder);
    for (const std::string& made : out.made)
        inside = inside || within(s, made);
    require(inside, "a name outside the input", what);
}

void check_refusal(const std::string& why, std::string_view text) {
    if (why == "a file without a module record")
        return;
    require(why.rfind("line ", 0) == 0, "a refusal without its line", why.c_str());
    std::size_t colon = why.find(": ");
    require(colon != std::string::npos && colon + 2 < why.size(), "a refusal without its reason", why.c_str());
    unsigned long line = std::stoul(why.substr(5, colon - 5));
    std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    require(line >= 1 && line <= lines, "a refusal of a line that is not there", why.c_str());
}

void check_program(const CdbProgram& out, std::string_view text) {
    const Program& p = out.program;
    require(!p.wide, "wide addresses");
    for (const SourceName& f : p.files) {
        require(f.compdir == Folder && f.dir.empty(), "a file outside the folder");
        require(!f.name.empty(), "a file without a name");
        check_inside(f.name, text, out, "file name");
    }
    for (const LineRow& r : p.rows) {
        require(r.file < p.files.size(), "a row of no file");
        require(r.line != 0, "a row of line 0");
    }
    require(std::is_sorted(p.rows.begin(), p.rows.end(),
                           [](const LineRow& a, const LineRow& b) { return a.address < b.address; }),
            "rows out of order");
    for (std::size_t i = 0; i < p.functions.size(); ++i) {
        const ProgramFunction& f = p.functions[i];
        check_inside(f.name, text, out, "function");
        require(f.file < p.files.size(), "a function of no file");
        require(!f.has_end || f.last >= f.address, "a function that ends before it starts");
        if (i + 1 < p.functions.size()) {
            const ProgramFunction& next = p.functions[i + 1];
            require(next.address >= f.address, "functions out of order");
            require(!f.has_end || next.address == f.address || f.last < next.address,
                    "a function that ends inside the next one");
        }
    }
    for (const ProgramVariable& v : p.variables) {
        check_inside(v.name, text, out, "variable");
        require(v.global || v.file < p.files.size(), "a static of no file");
        require(v.function == NoIndex || v.function < p.functions.size(), "a static of no function");
        require(!v.global || v.function == NoIndex, "a global of a function");
    }
}

void check_commands(const std::string& out) {
    static constexpr std::string_view words[] = {"CLEARLINEINFO Y", "FILE ", "DEF ",  "DEFS ",
                                                 "FUNCTION ",       "SFUNC ", "LINE ", "ENDF"};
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
    debugger_model::CommandFile file;
    std::string error;
    require(file.read(out, error), "a command file the debugger reads otherwise", error.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CdbProgram out;
    std::string why;
    if (!ReadCdb(text, Folder, out, why)) {
        check_refusal(why, text);
        return 0;
    }
    check_program(out, text);

    // A command file of many times the input is refused before it is
    // written, as the driver does; one that fits is as large as counted.
    if (!BodyFits(out.program, size, why)) {
        require(!why.empty(), "a refusal of the size without its reason");
        return 0;
    }
    const std::string commands = WrittenBody(out.program, "CLEARLINEINFO Y\n");
    require(commands.size() == 17 + BodySize(out.program), "the command file is not the size counted");
    check_commands(commands);
    return 0;
}
