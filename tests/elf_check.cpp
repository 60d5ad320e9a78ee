// Checks the ELF route on a real ELF file against the GNU tools, which
// decode it independently:
//   elf_check NMTONOI READELF NM ELF DIR
// In DIR (emptied first), nmtonoi converts ELF, and the listing `NM -l -n
// ELF` on the listing route.
// 1. The LINE commands are those the statement rows of `READELF
//    --debug-dump=decodedline` give: rows in sections of code, in address
//    order, each unless it repeats the line of the last LINE in its file.
// 2. Every FUNCTION and DEF command of the listing route is among the ELF
//    route's, but a thread-local symbol's: nm letters one B, and the ELF
//    route leaves out its value, which is no address.
// 3. The ELF route's DEF commands without %code are those of the symbols
//    that `NM -n ELF` letters D, G, R, S or B (global data), less the
//    thread-local ones of `READELF -s`: each of them is written, and none
//    of a local symbol (d, g, r, s, b).
// 4. The scopes, read from the command file by the tests' model of the
//    debugger, against the functions and statics that readelf's dump of
//    the DWARF and the symbol table give (dwarf_facts): every function
//    starts and ends where its DWARF says, in its unit's file when it is
//    static; every static resolves to its address from inside each
//    function of its unit (a function's static from inside its function)
//    and not from another unit's; every global to its address.
// 2 and 3 know that a global variable lying in a section of code is data:
// a DEF without %code, where nm letters it T and the listing route writes
// a FUNCTION.
// Prints what differs and ends with status 1, or 0 when all four hold.
//
//   elf_check scopes NMTONOI READELF ELF DIR
// checks 1 and 4 only, for a file whose symbol table the GNU tools cannot
// be taken at (one that places its symbols in the wrong sections).
//
//   elf_check at0 NMTONOI READELF ZERO MOVED OFFSET CODE_AT_0 DISCARDED DIR
// checks the rows at address 0 against a second build of the same
// firmware, MOVED, linked OFFSET bytes higher, where no real code lies at
// 0 and the row check above holds:
// 1. The FILE and LINE commands of ZERO are those of MOVED, each LINE's
//    address OFFSET lower.
// 2. ZERO writes a LINE at address 0 when CODE_AT_0 is 1, none when 0.
// 3. With DISCARDED 1, readelf shows ZERO's line table with more statement
//    rows at 0 or at a tombstone than MOVED has at OFFSET: the linker left
//    sequences of discarded code there, so the check proves something.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "debugger_model.h"
#include "dwarf_facts.h"
#include "shell.h"

namespace fs = std::filesystem;

namespace {

using shell::output_of;
using shell::quote;

// Runs nmtonoi with args in dir. A good firmware of any toolchain gives no
// warning: anything on its standard error fails the check.
void convert(const std::string& nmtonoi, const std::string& args, const std::string& dir) {
    output_of(quote(nmtonoi) + " " + args + " 2>nmtonoi-warnings.txt", dir);
    std::ifstream in(fs::path(dir) / "nmtonoi-warnings.txt", std::ios::binary);
    std::string warnings{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!warnings.empty())
        throw std::runtime_error("nmtonoi " + args + " warned:\n" + warnings);
}

std::vector<std::string> lines_of(const std::string& text, bool crlf) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (crlf && !line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Range {
    std::uint64_t begin, end;
};

// Sections with the flags A and X in `readelf -S -W`.
std::vector<Range> code_sections(const std::string& readelf, const std::string& elf, const std::string& dir) {
    static const std::regex row(R"(^\s*\[\s*\d+\]\s+(\S+)\s+(\S+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+[0-9a-f]+\s+(\S*)\s+\d+\s+\d+\s+\d+\s*$)");
    std::vector<Range> code;
    for (const std::string& line : lines_of(output_of(quote(readelf) + " -S -W " + quote(elf), dir), false)) {
        std::smatch m;
        if (std::regex_match(line, m, row) && m[5].str().find('A') != std::string::npos &&
            m[5].str().find('X') != std::string::npos) {
            std::uint64_t addr = std::stoull(m[3].str(), nullptr, 16);
            code.push_back({addr, addr + std::stoull(m[4].str(), nullptr, 16)});
        }
    }
    return code;
}

struct Row {
    std::uint64_t address;
    std::string file;
    unsigned line;
};

// The statement rows of the decoded line table, in table order.
std::vector<Row> statement_rows(const std::string& readelf, const std::string& elf, const std::string& dir) {
    // File name, line number, starting address, view (may be blank), and
    // an x for a statement row.
    static const std::regex row(R"(^(\S+)\s+(\d+)\s+(0x[0-9a-f]+|0)(\s+\d+)?\s+x\s*$)");
    std::vector<Row> rows;
    for (const std::string& line :
         lines_of(output_of(quote(readelf) + " -W --debug-dump=decodedline " + quote(elf), dir), false)) {
        std::smatch m;
        if (std::regex_match(line, m, row))
            rows.push_back({std::stoull(m[3].str(), nullptr, 0), m[1].str(), static_cast<unsigned>(std::stoul(m[2].str()))});
    }
    return rows;
}

// The names of the thread-local symbols in `readelf -s -W`.
std::set<std::string> thread_local_names(const std::string& readelf, const std::string& elf, const std::string& dir) {
    // Number, value, size, type, then the binding, visibility, section and
    // name.
    static const std::regex row(R"(^\s*\d+:\s+[0-9a-f]+\s+\S+\s+TLS\s.*\s(\S+)$)");
    std::set<std::string> names;
    for (const std::string& line : lines_of(output_of(quote(readelf) + " -s -W " + quote(elf), dir), false)) {
        std::smatch m;
        if (std::regex_match(line, m, row))
            names.insert(m[1].str());
    }
    return names;
}

// The DEF commands that nm's data symbols call for: global ones and local
// ones apart.
struct DataDefs {
    std::set<std::string> global, local;
};

DataDefs data_defs(const std::string& nm, const std::string& elf, const std::string& dir,
                   const std::set<std::string>& thread_local_ones) {
    static const std::regex row(R"(^([0-9a-f]+) ([DGRSBdgrsb]) (.+)$)");
    DataDefs defs;
    for (const std::string& line : lines_of(output_of(quote(nm) + " -n " + quote(elf), dir), false)) {
        std::smatch m;
        if (!std::regex_match(line, m, row))
            continue;
        const std::string name = m[3].str();
        // Names the ELF route cannot write: they would split the command.
        if (name.size() > 4096 || std::any_of(name.begin(), name.end(), [](char c) {
                return static_cast<unsigned char>(c) <= ' ' || c == 0x7F;
            }))
            continue;
        const std::string def = "DEF " + name + " 0x" + m[1].str();
        if (std::isupper(static_cast<unsigned char>(m[2].str()[0]))) {
            if (!thread_local_ones.count(name))
                defs.global.insert(def);
        } else {
            defs.local.insert(def);
        }
    }
    return defs;
}

char buffer[64];

std::string line_command(const Row& r, bool wide) {
    std::snprintf(buffer, sizeof buffer, wide ? "LINE %u. C:0x%016llx" : "LINE %u. C:0x%08llx", r.line,
                  static_cast<unsigned long long>(r.address));
    return buffer;
}

// The command file that nmtonoi makes of elf, converted in dir.
std::vector<std::string> converted(const std::string& nmtonoi, const std::string& elf, const fs::path& dir) {
    fs::create_directories(dir);
    fs::copy_file(elf, dir / "fw.elf", fs::copy_options::overwrite_existing);
    convert(nmtonoi, "fw.elf", dir.string());
    return lines_of(read_file(dir / "fw.noi"), true);
}

int check_at_0(char** argv) {
    const std::string nmtonoi = argv[2], readelf = argv[3];
    const std::string zero = fs::absolute(argv[4]).string(), moved = fs::absolute(argv[5]).string();
    const std::uint64_t offset = std::stoull(argv[6], nullptr, 0);
    const bool code_at_0 = std::string(argv[7]) == "1", discarded = std::string(argv[8]) == "1";
    const fs::path dir = argv[9];
    fs::remove_all(dir);
    int faults = 0;

    static const std::regex line_pattern(R"(^LINE (\d+)\. C:0x([0-9a-f]{8})$)");
    auto file_and_line = [&](const std::vector<std::string>& commands, std::uint64_t lower, std::size_t& at_0) {
        std::vector<std::string> kept;
        at_0 = 0;
        for (const std::string& c : commands) {
            std::smatch m;
            if (std::regex_match(c, m, line_pattern)) {
                Row r{std::stoull(m[2].str(), nullptr, 16) - lower, "", static_cast<unsigned>(std::stoul(m[1].str()))};
                at_0 += r.address == 0;
                kept.push_back(line_command(r, false));
            } else if (c.rfind("FILE ", 0) == 0) {
                kept.push_back(c);
            }
        }
        return kept;
    };
    std::size_t zero_at_0, moved_at_0;
    std::vector<std::string> a = file_and_line(converted(nmtonoi, zero, dir / "zero"), 0, zero_at_0);
    std::vector<std::string> b = file_and_line(converted(nmtonoi, moved, dir / "moved"), offset, moved_at_0);
    if (a != b) {
        ++faults;
        std::cerr << "FILE and LINE commands differ from those of the build at " << argv[6] << ": " << a.size()
                  << " written, " << b.size() << " expected\n";
        for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i)
            if ((i < a.size() ? a[i] : "") != (i < b.size() ? b[i] : "")) {
                std::cerr << "  first difference at " << i << ": written [" << (i < a.size() ? a[i] : "")
                          << "], expected [" << (i < b.size() ? b[i] : "") << "]\n";
                break;
            }
    }
    if ((zero_at_0 > 0) != code_at_0) {
        ++faults;
        std::cerr << zero_at_0 << " LINE commands at address 0, where " << (code_at_0 ? "some" : "none")
                  << " were expected\n";
    }
    auto rows_at = [&](const std::string& elf, std::uint64_t address) {
        std::size_t n = 0;
        for (const Row& r : statement_rows(readelf, elf, dir.string()))
            n += r.address == address || (address == 0 && (r.address == 0xffffffffu || r.address == 0xfffffffeu));
        return n;
    };
    std::size_t left = rows_at(zero, 0), real = rows_at(moved, offset);
    if (discarded && left <= real) {
        ++faults;
        std::cerr << "readelf shows " << left << " statement rows at 0 or a tombstone, " << real
                  << " at the moved start: no discarded code was left there\n";
    }
    std::cout << zero << ": " << a.size() << " FILE and LINE, " << zero_at_0 << " LINE at 0, " << left
              << " rows at 0 or a tombstone in readelf's table\n";
    return faults ? 1 : 0;
}

// 1. The LINE commands against readelf's statement rows in code.
int check_lines(const std::string& readelf, const std::string& elf, const std::string& dir,
                const std::vector<std::string>& elf_route, bool wide, std::size_t& count) {
    int faults = 0;
    std::vector<Range> code = code_sections(readelf, elf, dir);
    std::vector<Row> rows;
    for (const Row& r : statement_rows(readelf, elf, dir))
        if (r.line != 0 && std::any_of(code.begin(), code.end(), [&](const Range& c) {
                return r.address >= c.begin && r.address < c.end;
            }))
            rows.push_back(r);
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.address < b.address; });
    std::vector<std::string> expected;
    std::string file;
    unsigned last = 0;
    for (const Row& r : rows) {
        if (r.file != file) {
            file = r.file;
            last = 0;
        }
        if (r.line != last)
            expected.push_back(line_command(r, wide));
        last = r.line;
    }
    std::vector<std::string> actual;
    for (const std::string& l : elf_route)
        if (l.rfind("LINE ", 0) == 0)
            actual.push_back(l);
    if (actual != expected) {
        ++faults;
        std::cerr << "LINE commands differ from readelf's statement rows: " << actual.size() << " written, "
                  << expected.size() << " expected\n";
        for (std::size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
            std::string a = i < actual.size() ? actual[i] : "", e = i < expected.size() ? expected[i] : "";
            if (a != e) {
                std::cerr << "  first difference at " << i << ": written [" << a << "], expected [" << e << "]\n";
                break;
            }
        }
    }
    if (expected.empty()) {
        ++faults;
        std::cerr << "readelf gave no statement rows: the check would prove nothing\n";
    }
    count = actual.size();
    return faults;
}

std::string slashes(std::string p) {
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// 4. The scopes.
int check_scopes(const dwarf_facts::Facts& facts, const std::vector<std::string>& elf_route) {
    using debugger_model::CommandFile;
    int faults = 0;
    auto fault = [&](const std::string& what) {
        ++faults;
        std::cerr << what << "\n";
    };
    std::string text;
    for (const std::string& l : elf_route)
        text += l + "\r\n";
    CommandFile model;
    std::string error;
    if (!model.read(text, error)) {
        fault("the command file breaks the scope rules: " + error);
        return faults;
    }
    auto hex = [](std::uint64_t a) {
        char b[24];
        std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(a));
        return std::string(b);
    };

    // Each function where its DWARF says, and the file of its unit.
    const std::size_t units = facts.units.size();
    std::vector<const debugger_model::Function*> written(facts.functions.size(), nullptr);
    std::vector<std::string> unit_file(units);
    std::vector<std::vector<std::size_t>> of_unit(units);
    for (std::size_t i = 0; i < facts.functions.size(); ++i) {
        const dwarf_facts::Function& f = facts.functions[i];
        const debugger_model::Function* m = nullptr;
        if (f.global) {
            m = model.global_function(f.name);
        } else {
            for (const debugger_model::Function& g : model.functions)
                if (!g.global && g.name == f.name && g.start == f.low)
                    m = &g;
        }
        if (!m || m->start != f.low) {
            fault(std::string(f.global ? "global" : "static") + " function " + f.name + " at " + hex(f.low) +
                  " is not started there");
            continue;
        }
        if (f.has_end && (!m->has_end || m->end != f.last))
            fault("function " + f.name + " does not end at " + hex(f.last));
        written[i] = m;
        of_unit[f.unit].push_back(i);
        if (unit_file[f.unit].empty())
            unit_file[f.unit] = m->file;
        else if (unit_file[f.unit] != m->file && !f.global)
            fault("static function " + f.name + " is in " + m->file + ", not its unit's " + unit_file[f.unit]);
    }
    // A unit without functions: the FILE that ends in its path, the
    // compilation directory and its name joined, "." and ".." taken out.
    auto normalised = [](const std::string& compdir, const std::string& file) {
        std::string joined = slashes(file);
        bool absolute = !joined.empty() && (joined[0] == '/' || (joined.size() > 1 && joined[1] == ':'));
        if (!absolute && !compdir.empty())
            joined = slashes(compdir) + "/" + joined;
        std::vector<std::string> parts;
        std::istringstream in(joined);
        for (std::string part; std::getline(in, part, '/');) {
            if (part == "." || (part.empty() && !parts.empty()))
                continue;
            if (part == ".." && parts.size() > 1)
                parts.pop_back();
            else
                parts.push_back(part);
        }
        std::string out;
        for (std::size_t i = 0; i < parts.size(); ++i)
            out += (i ? "/" : "") + parts[i];
        return out;
    };
    for (std::size_t u = 0; u < units; ++u) {
        if (!unit_file[u].empty() || facts.units[u].name.empty())
            continue;
        std::string name = normalised(facts.units[u].compdir, facts.units[u].name), found;
        for (const std::string& f : model.files) {
            std::string p = slashes(f);
            if ((p == name || (p.size() > name.size() && p.compare(p.size() - name.size(), name.size(), name) == 0 &&
                               (name[0] == '/' || p[p.size() - name.size() - 1] == '/'))) &&
                found != f) {
                if (!found.empty()) {
                    found.clear();
                    break;
                }
                found = f;
            }
        }
        unit_file[u] = found;
    }

    // Where a name is looked up from: each written function of a unit, or
    // the unit's file alone where it has none.
    struct Place {
        std::size_t unit;
        const debugger_model::Function* in;
        std::size_t function;  // into facts.functions, or npos
    };
    std::vector<Place> places;
    for (std::size_t u = 0; u < units; ++u) {
        if (unit_file[u].empty())
            continue;
        if (of_unit[u].empty())
            places.push_back({u, nullptr, std::string::npos});
        for (std::size_t i : of_unit[u])
            if (written[i])
                places.push_back({u, written[i], i});
    }
    auto has_static = [&](std::size_t function, const std::string& name) {
        return std::any_of(facts.statics.begin(), facts.statics.end(), [&](const dwarf_facts::Static& s) {
            return s.scope == dwarf_facts::Static::Function && s.function == function && s.name == name;
        });
    };
    auto file_static = [&](std::size_t unit, const std::string& name) {
        return std::any_of(facts.statics.begin(), facts.statics.end(), [&](const dwarf_facts::Static& s) {
            return s.scope == dwarf_facts::Static::File && s.unit == unit && s.name == name;
        });
    };
    std::size_t checked = 0;
    auto expect = [&](const std::string& name, std::uint64_t address, const Place& p, bool resolves) {
        std::optional<std::uint64_t> got = model.resolve(name, unit_file[p.unit], p.in);
        ++checked;
        if ((got == address) != resolves)
            fault(name + (resolves ? " does not resolve to " : " resolves to ") + hex(address) + " from " +
                  (p.in ? p.in->name : std::string("outside any function")) + " in " + unit_file[p.unit] +
                  (got ? " (it resolves to " + hex(*got) + ")" : " (it resolves to nothing)"));
    };
    std::size_t globals = 0, file_statics = 0, function_statics = 0, static_functions = 0;
    for (const dwarf_facts::Static& s : facts.statics) {
        if (s.scope == dwarf_facts::Static::Global) {
            ++globals;
            auto g = model.globals.find(s.name);
            if (g == model.globals.end() || g->second != s.address)
                fault("global " + s.name + " is not defined at " + hex(s.address));
            continue;
        }
        if (unit_file[s.unit].empty()) {
            fault("static " + s.name + " at " + hex(s.address) + ": no FILE names its unit " + facts.units[s.unit].name);
            continue;
        }
        bool in_function = s.scope == dwarf_facts::Static::Function;
        (in_function ? function_statics : file_statics)++;
        if (in_function && !written[s.function]) {
            fault("static " + s.name + " of an unwritten function");
            continue;
        }
        for (const Place& p : places) {
            bool same_unit = p.unit == s.unit || unit_file[p.unit] == unit_file[s.unit];
            if (in_function) {
                if (p.function == s.function)
                    expect(s.name, s.address, p, true);
                else if (!(same_unit && file_static(s.unit, s.name)))
                    expect(s.name, s.address, p, false);
            } else if (same_unit) {
                if (p.function == std::string::npos || !has_static(p.function, s.name))
                    expect(s.name, s.address, p, true);
            } else {
                expect(s.name, s.address, p, false);
            }
        }
    }
    for (std::size_t i = 0; i < facts.functions.size(); ++i) {
        const dwarf_facts::Function& f = facts.functions[i];
        if (f.global || !written[i])
            continue;
        ++static_functions;
        for (const Place& p : places)
            expect(f.name, f.low, p, p.unit == f.unit || unit_file[p.unit] == unit_file[f.unit]);
    }
    std::cout << "scopes: " << facts.functions.size() << " functions (" << static_functions << " static), "
              << globals << " globals, " << file_statics << " statics of files, " << function_statics
              << " statics of functions, " << checked << " look-ups\n";
    return faults;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 10 && std::string(argv[1]) == "at0") {
        try {
            return check_at_0(argv);
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            return 1;
        }
    }
    const bool scopes_only = argc == 6 && std::string(argv[1]) == "scopes";
    if (argc != 6) {
        std::cerr << "usage: elf_check NMTONOI READELF NM ELF DIR\n"
                     "       elf_check scopes NMTONOI READELF ELF DIR\n";
        return 2;
    }
    char** a = scopes_only ? argv + 1 : argv;
    const std::string nmtonoi = a[1], readelf = a[2], nm = scopes_only ? "" : a[3];
    const std::string elf = fs::absolute(argv[4]).string(), dir = argv[5];
    try {
        fs::remove_all(dir);
        fs::create_directories(dir);
        const bool wide = read_file(elf).at(4) == 2;

        // The ELF route; the ELF file's name gives the command file's.
        convert(nmtonoi, quote(elf), dir);
        std::string name = fs::path(elf).stem().string().substr(0, 8) + ".noi";
        std::vector<std::string> elf_route = lines_of(read_file(fs::path(dir) / name), true);
        fs::rename(fs::path(dir) / name, fs::path(dir) / "elf-route.txt");

        std::size_t lines;
        int faults = check_lines(readelf, elf, dir, elf_route, wide, lines);
        const dwarf_facts::Facts facts = dwarf_facts::Read(readelf, elf, dir);
        faults += check_scopes(facts, elf_route);
        if (scopes_only) {
            std::cout << elf << ": " << lines << " LINE\n";
            return faults ? 1 : 0;
        }

        // The listing route on nm's listing of the same file.
        std::string listing = output_of(quote(nm) + " -l -n " + quote(elf), dir);
        std::ofstream(fs::path(dir) / "listing.nl", std::ios::binary) << listing;
        convert(nmtonoi, "listing.nl", dir);
        std::vector<std::string> listing_route = lines_of(read_file(fs::path(dir) / "listing.noi"), true);

        // Global variables in code: data, where nm and the listing call
        // them functions.
        std::set<std::string> code_data, data_in_code;
        const std::vector<Range> code = code_sections(readelf, elf, dir);
        for (const dwarf_facts::Symbol& s : facts.symbols)
            if (s.type == "OBJECT" && s.bind == "GLOBAL" && std::any_of(code.begin(), code.end(), [&](const Range& c) {
                    return s.value >= c.begin && s.value < c.end;
                })) {
                code_data.insert(s.name);
                char def[64];
                std::snprintf(def, sizeof def, wide ? " 0x%016llx" : " 0x%08llx",
                              static_cast<unsigned long long>(s.value));
                data_in_code.insert("DEF " + s.name + def);
            }

        // 2. The listing route's FUNCTION and DEF commands.
        const std::set<std::string> thread_local_ones = thread_local_names(readelf, elf, dir);
        std::set<std::string> elf_commands(elf_route.begin(), elf_route.end());
        std::size_t symbols = 0;
        for (const std::string& l : listing_route)
            if (l.rfind("FUNCTION ", 0) == 0 || l.rfind("DEF ", 0) == 0) {
                const std::size_t at = l.find(' ') + 1;
                const std::string symbol = l.substr(at, l.find(' ', at) - at);
                if (thread_local_ones.count(symbol))
                    continue;
                ++symbols;
                std::string wanted = l;
                if (code_data.count(symbol) && l.ends_with(" %code")) {
                    wanted = l.substr(0, l.size() - 6);  // DEF name address
                } else if (code_data.count(symbol) && l.rfind("FUNCTION ", 0) == 0) {
                    continue;
                }
                if (!elf_commands.count(wanted)) {
                    ++faults;
                    std::cerr << "the listing route's command is missing on the ELF route: " << wanted << "\n";
                }
            }
        if (symbols == 0) {
            ++faults;
            std::cerr << "the listing route wrote no FUNCTION or DEF: the check would prove nothing\n";
        }

        // 3. The DEF commands of data against nm's letters.
        DataDefs nm_data = data_defs(nm, elf, dir, thread_local_ones);
        nm_data.global.insert(data_in_code.begin(), data_in_code.end());
        std::set<std::string> data;
        for (const std::string& l : elf_route)
            if (l.rfind("DEF ", 0) == 0 && !l.ends_with(" %code"))
                data.insert(l);
        for (const std::string& d : nm_data.global)
            if (!data.count(d)) {
                ++faults;
                std::cerr << "global data that nm letters has no DEF: " << d << "\n";
            }
        for (const std::string& d : data)
            if (!nm_data.global.count(d)) {
                ++faults;
                std::cerr << (nm_data.local.count(d) ? "a local symbol has a DEF: " : "a DEF of no global data: ")
                          << d << "\n";
            }
        if (nm_data.global.empty()) {
            ++faults;
            std::cerr << "nm lettered no global data: the check would prove nothing\n";
        }
        std::cout << elf << ": " << lines << " LINE, " << symbols << " FUNCTION/DEF of the listing route, "
                  << data.size() << " DEF of data (nm: " << nm_data.global.size() << " global, "
                  << nm_data.local.size() << " local, " << thread_local_ones.size() << " thread-local)\n";
        return faults ? 1 : 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
