// Checks the debug file route on a real debug file, which it reads itself:
//   cdb_check NMTONOI CDB DIR
// nmtonoi converts CDB twice: named by its path from DIR (emptied first),
// and fed through a pipe as /dev/stdin in CDB's own folder. Each command
// file is read as the debugger reads it (debugger_model), and:
// 1. Every line record (L:C$file$line...) is a LINE of that file, in the
//    folder CDB lies in, at its address, in address order; one is left out
//    only where the last LINE of its file has its line number already.
//    No other LINE is written.
// 2. Every function (an F record with a start) starts where its start
//    record says, global or in its module's file scope as its F record
//    says, and ends at its end record, or has no end without one. No other
//    function is started.
// 3. Every name with an address (an L record of a G, F or L scope that is
//    no function's, outside the spaces without a byte address: registers,
//    stacks, bits, special function registers) resolves to its address
//    from inside every function of its module (a function's names: from
//    inside that function) and not from any other function; a global one
//    from anywhere. A name of those other spaces is named nowhere.
// 4. Every address is written with eight hexadecimal digits.
// Prints what differs and ends with status 1, or 0 when all holds.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "debugger_model.h"
#include "shell.h"

namespace fs = std::filesystem;

namespace {

using shell::quote;

void run(const std::string& command, const fs::path& dir) {
    shell::output_of(command, dir.string());
}

std::string read_file(const fs::path& p);

// Runs a command that ends with nmtonoi in dir. A good debug file gives no
// warning: anything on nmtonoi's standard error fails the check.
void convert(const std::string& command, const fs::path& dir) {
    run(command + " 2>" + quote((dir / "nmtonoi-warnings.txt").string()), dir);
    std::string warnings = read_file(dir / "nmtonoi-warnings.txt");
    fs::remove(dir / "nmtonoi-warnings.txt");
    if (!warnings.empty())
        throw std::runtime_error(command + " warned:\n" + warnings);
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string at(std::uint64_t address) {
    char text[24];
    std::snprintf(text, sizeof text, "at 0x%llx", static_cast<unsigned long long>(address));
    return text;
}

std::uint64_t hex(const std::string& s) {
    return std::stoull(s, nullptr, 16);
}

// What the debug file says, read with patterns of its own.
struct Cdb {
    struct Line {
        std::string file;
        unsigned long number;
        std::uint64_t address;
    };
    struct Function {
        std::string name, module;
        bool global;
        bool started = false, ended = false;
        std::uint64_t start = 0, end = 0;
    };
    struct Name {
        std::string name, module, function;  // module "" for a global
        std::uint64_t address;
    };
    std::vector<Line> lines;
    std::map<std::string, Function> functions;  // by scope$name
    std::vector<Name> names;                     // with a byte address
    std::set<std::string> unaddressed;           // names of registers, stacks, bits, registers of the chip
};

Cdb read_cdb(const std::string& text) {
    static const std::regex module(R"(^M:(.+)$)");
    static const std::regex function(R"(^F:(G|F[^$]+)\$([^$]+)\$[^(]*\(.*$)");
    static const std::regex symbol(R"(^S:([^(]+)\((\{\d+\})?([^)]*)\),([A-Z]),.*$)");
    static const std::regex line(R"(^L:C\$(.+)\$(\d+)\$[^$]*\$[^$:]*:([0-9A-Fa-f]+)$)");
    static const std::regex end(R"(^L:X(G|F[^$]+)\$([^$]+)\$[^:]*:([0-9A-Fa-f]+)$)");
    static const std::regex start(R"(^L:(G|F[^$]+|L[^$]+)\$([^$]+)\$([^:]*):([0-9A-Fa-f]+)$)");
    Cdb cdb;
    std::string current;
    std::map<std::string, std::pair<char, bool>> symbols;  // by whole name: space, a function's type
    std::vector<std::smatch> starts;
    std::vector<std::string> all = lines_of(text);
    for (const std::string& l : all) {
        std::smatch m;
        if (std::regex_match(l, m, module)) {
            current = m[1];
        } else if (std::regex_match(l, m, function)) {
            cdb.functions[m[1].str() + "$" + m[2].str()] = {m[2], m[1] == "G" ? current : m[1].str().substr(1),
                                                           m[1] == "G"};
        } else if (std::regex_match(l, m, symbol)) {
            symbols.emplace(m[1], std::make_pair(m[4].str()[0], m[3].str().rfind("DF", 0) == 0));
        } else if (std::regex_match(l, m, line)) {
            cdb.lines.push_back({m[1], std::stoul(m[2]), hex(m[3])});
        }
    }
    for (const std::string& l : all) {
        std::smatch m;
        if (std::regex_match(l, m, end)) {
            Cdb::Function& f = cdb.functions.at(m[1].str() + "$" + m[2].str());
            f.ended = true;
            f.end = hex(m[3]);
        } else if (std::regex_match(l, m, start)) {
            const std::string scope = m[1], name = m[2];
            auto f = cdb.functions.find(scope + "$" + name);
            if (f != cdb.functions.end()) {
                f->second.started = true;
                f->second.start = hex(m[4]);
                continue;
            }
            auto s = symbols.find(scope + "$" + name + "$" + m[3].str());
            if (s != symbols.end() && s->second.second)
                continue;  // a function's declaration
            if (s != symbols.end() && std::string("RABHJI").find(s->second.first) != std::string::npos) {
                cdb.unaddressed.insert(name);
                continue;
            }
            Cdb::Name n{name, "", "", hex(m[4])};
            if (scope[0] == 'F') {
                n.module = scope.substr(1);
            } else if (scope[0] == 'L') {
                n.module = scope.substr(1, scope.rfind('.') - 1);
                n.function = scope.substr(scope.rfind('.') + 1);
            }
            cdb.names.push_back(n);
        }
    }
    return cdb;
}

struct Checker {
    const Cdb& cdb;
    const fs::path folder;  // where the sources are
    const fs::path ran_in;  // where nmtonoi ran
    std::string label;
    int faults = 0;

    std::ostream& fault() {
        ++faults;
        return std::cerr << label << ": ";
    }

    // The path a FILE command names, as this machine's path: the drive
    // letter off, the separators as slashes, dots resolved. A path that
    // the full-path rule could not resolve (below a current folder too
    // long for it) stands as joined, relative to where nmtonoi ran.
    std::string machine_path(const std::string& file) const {
        bool drive = file.size() >= 2 && file[1] == ':';
        std::string p = drive ? file.substr(2) : file;
        for (char& c : p)
            if (c == '\\')
                c = '/';
        if (!drive && (p.empty() || p[0] != '/'))
            return (ran_in / p).lexically_normal().string();
        return fs::path(p).lexically_normal().string();
    }

    std::string expected_path(const std::string& name) const {
        return (folder / name).lexically_normal().string();
    }

    // The FILE text that names a source file of the debug file.
    std::map<std::string, std::string> file_texts(const debugger_model::CommandFile& cf) {
        std::map<std::string, std::string> texts;
        for (const std::string& f : cf.files)
            texts[machine_path(f)] = f;
        return texts;
    }

    void check_lines(const debugger_model::CommandFile& cf) {
        std::vector<Cdb::Line> rows = cdb.lines;
        std::stable_sort(rows.begin(), rows.end(), [](const Cdb::Line& a, const Cdb::Line& b) {
            return a.address < b.address;
        });
        std::size_t next = 0;
        std::map<std::string, unsigned long> last;  // by machine path: the last LINE's number
        for (const Cdb::Line& r : rows) {
            const std::string path = expected_path(r.file);
            if (next < cf.lines.size() && machine_path(cf.lines[next].file) == path &&
                cf.lines[next].number == r.number && cf.lines[next].address == r.address) {
                last[path] = r.number;
                ++next;
            } else if (last.count(path) == 0 || last[path] != r.number) {
                fault() << "no LINE " << r.number << " of " << path << " at 0x" << std::hex << r.address << std::dec
                        << (next < cf.lines.size() ? ", but LINE " + std::to_string(cf.lines[next].number) + " of " +
                                                         cf.lines[next].file
                                                   : std::string())
                        << "\n";
                return;
            }
        }
        if (next != cf.lines.size())
            fault() << cf.lines.size() - next << " LINE commands of no line record, the first of "
                    << cf.lines[next].file << " line " << cf.lines[next].number << "\n";
        if (rows.empty())
            fault() << "the debug file has no line records: the check would prove nothing\n";
    }

    void check_functions(const debugger_model::CommandFile& cf) {
        auto texts = file_texts(cf);
        std::size_t started = 0;
        for (const auto& [key, f] : cdb.functions) {
            if (!f.started)
                continue;
            ++started;
            const debugger_model::Function* got = nullptr;
            if (f.global) {
                got = cf.global_function(f.name);
            } else {
                auto text = texts.find(expected_path(f.module + ".c"));
                got = text == texts.end() ? nullptr : cf.file_function(text->second, f.name);
            }
            if (!got) {
                fault() << "function " << key << " is not started in its scope\n";
                continue;
            }
            if (machine_path(got->file) != expected_path(f.module + ".c"))
                fault() << "function " << key << " starts in " << got->file << "\n";
            if (got->start != f.start)
                fault() << "function " << key << " starts at 0x" << std::hex << got->start << ", not 0x" << f.start
                        << std::dec << "\n";
            if (got->has_end != f.ended || (f.ended && got->end != f.end))
                fault() << "function " << key << " ends " << (got->has_end ? at(got->end) : "nowhere")
                        << ", its end record " << (f.ended ? "says " + at(f.end) : std::string("is missing")) << "\n";
        }
        if (cf.functions.size() != started)
            fault() << cf.functions.size() << " functions started, " << started << " in the debug file\n";
        if (started < 4)
            fault() << "fewer than four functions: the check would prove little\n";
    }

    void check_names(const debugger_model::CommandFile& cf) {
        auto texts = file_texts(cf);
        std::size_t scoped = 0;
        for (const Cdb::Name& n : cdb.names) {
            if (n.module.empty()) {
                auto g = cf.globals.find(n.name);
                if (g == cf.globals.end() || g->second != n.address)
                    fault() << "global " << n.name << " is not DEF at its address\n";
                continue;
            }
            ++scoped;
            auto own = texts.find(expected_path(n.module + ".c"));
            if (own == texts.end()) {
                fault() << n.module << " " << n.function << " " << n.name << ": no FILE of its module\n";
                continue;
            }
            std::size_t inside = 0;
            for (const debugger_model::Function& f : cf.functions) {
                bool home = f.file == own->second && (n.function.empty() || f.name == n.function);
                auto got = cf.resolve(n.name, f.file, &f);
                inside += home;
                if (home && got != n.address)
                    fault() << n.module << " " << n.function << " " << n.name << " does not resolve to 0x" << std::hex
                            << n.address << std::dec << " from " << f.name << "\n";
                if (!home && got == n.address)
                    fault() << n.module << " " << n.function << " " << n.name << " resolves from " << f.name
                            << " of " << f.file << "\n";
            }
            if (inside == 0)
                fault() << n.module << " " << n.function << " " << n.name << ": no function to look from\n";
        }
        if (scoped < 4)
            fault() << "fewer than four statics: the check would prove little\n";
        for (const std::string& name : cdb.unaddressed) {
            bool named = cf.globals.count(name) > 0;
            for (const auto& [file, names] : cf.file_scope)
                named = named || names.count(name) > 0;
            for (const debugger_model::Function& f : cf.functions)
                named = named || f.statics.count(name) > 0;
            if (named)
                fault() << name << ", which has no byte address, is named\n";
        }
    }

    void check_digits(const std::string& text) {
        static const std::regex address(R"((C:)?0x[0-9a-fA-F]+)");
        for (const std::string& l : lines_of(text))
            for (std::sregex_iterator it(l.begin(), l.end(), address), none; it != none; ++it)
                if (it->str().size() != (it->str()[0] == 'C' ? 12u : 10u))
                    fault() << "an address without eight digits: " << l << "\n";
    }

    void check(const std::string& text) {
        debugger_model::CommandFile cf;
        std::string error;
        if (!cf.read(text, error)) {
            fault() << "the debugger would not read it: " << error << "\n";
            return;
        }
        if (lines_of(text).empty() || lines_of(text)[0] != "CLEARLINEINFO Y")
            fault() << "no CLEARLINEINFO Y first\n";
        check_lines(cf);
        check_functions(cf);
        check_names(cf);
        check_digits(text);
        std::cout << label << ": " << cf.lines.size() << " LINE, " << cf.functions.size() << " functions, "
                  << cdb.names.size() << " names with an address, " << cdb.unaddressed.size() << " without\n";
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: cdb_check NMTONOI CDB DIR\n";
        return 2;
    }
    try {
        const std::string nmtonoi = fs::absolute(argv[1]).string();
        const fs::path cdb_path = fs::absolute(argv[2]);
        const fs::path dir = fs::absolute(argv[3]);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const Cdb cdb = read_cdb(read_file(cdb_path));
        const fs::path folder = cdb_path.parent_path();
        int faults = 0;

        // Named by a path from another folder: the sources are where the
        // debug file is, not where the converter ran.
        const std::string relative = fs::relative(cdb_path, dir).string();
        convert(quote(nmtonoi) + " " + quote(relative), dir);
        const std::string stem = cdb_path.stem().string().substr(0, 8);
        Checker by_name{cdb, folder, dir, "named " + relative};
        by_name.check(read_file(dir / (stem + ".noi")));
        faults += by_name.faults;

        // Through a pipe, in the debug file's folder: the sources are
        // relative to the current folder.
        fs::create_directories(dir / "pipe");
        convert("cat " + quote(cdb_path.string()) + " | " + quote(nmtonoi) + " /dev/stdin", folder);
        fs::rename(folder / "stdin.noi", dir / "pipe" / "stdin.noi");
        Checker piped{cdb, folder, folder, "piped"};
        piped.check(read_file(dir / "pipe" / "stdin.noi"));
        faults += piped.faults;
        return faults ? 1 : 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
