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
// Prints what differs and ends with status 1, or 0 when all three hold.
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
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a shell command in dir; its standard output.
std::string output_of(const std::string& command, const std::string& dir) {
    std::string full = "cd " + quote(dir) + " && LC_ALL=C " + command;
    FILE* p = popen(full.c_str(), "r");
    if (!p)
        throw std::runtime_error("cannot run " + command);
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    if (pclose(p) != 0)
        throw std::runtime_error("failed: " + command + "\n" + out);
    return out;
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
    output_of(quote(nmtonoi) + " fw.elf", dir.string());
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
    if (argc != 6) {
        std::cerr << "usage: elf_check NMTONOI READELF NM ELF DIR\n";
        return 2;
    }
    const std::string nmtonoi = argv[1], readelf = argv[2], nm = argv[3];
    const std::string elf = fs::absolute(argv[4]).string(), dir = argv[5];
    try {
        fs::remove_all(dir);
        fs::create_directories(dir);
        const bool wide = read_file(elf).at(4) == 2;

        // The ELF route; the ELF file's name gives the command file's.
        output_of(quote(nmtonoi) + " " + quote(elf), dir);
        std::string name = fs::path(elf).stem().string().substr(0, 8) + ".noi";
        std::vector<std::string> elf_route = lines_of(read_file(fs::path(dir) / name), true);
        fs::rename(fs::path(dir) / name, fs::path(dir) / "elf-route.txt");

        // The listing route on nm's listing of the same file.
        std::string listing = output_of(quote(nm) + " -l -n " + quote(elf), dir);
        std::ofstream(fs::path(dir) / "listing.nl", std::ios::binary) << listing;
        output_of(quote(nmtonoi) + " listing.nl", dir);
        std::vector<std::string> listing_route = lines_of(read_file(fs::path(dir) / "listing.noi"), true);

        int faults = 0;
        // 1. LINE commands from readelf's rows.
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

        // 2. The listing route's FUNCTION and DEF commands.
        const std::set<std::string> thread_local_ones = thread_local_names(readelf, elf, dir);
        std::set<std::string> elf_commands(elf_route.begin(), elf_route.end());
        std::size_t symbols = 0;
        for (const std::string& l : listing_route)
            if (l.rfind("FUNCTION ", 0) == 0 || l.rfind("DEF ", 0) == 0) {
                const std::size_t name = l.find(' ') + 1;
                if (thread_local_ones.count(l.substr(name, l.find(' ', name) - name)))
                    continue;
                ++symbols;
                if (!elf_commands.count(l)) {
                    ++faults;
                    std::cerr << "the listing route's command is missing on the ELF route: " << l << "\n";
                }
            }
        if (symbols == 0) {
            ++faults;
            std::cerr << "the listing route wrote no FUNCTION or DEF: the check would prove nothing\n";
        }

        // 3. The DEF commands of data against nm's letters.
        DataDefs nm_data = data_defs(nm, elf, dir, thread_local_ones);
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
        std::cout << elf << ": " << actual.size() << " LINE, " << symbols << " FUNCTION/DEF of the listing route, "
                  << data.size() << " DEF of data (nm: " << nm_data.global.size() << " global, "
                  << nm_data.local.size() << " local, " << thread_local_ones.size() << " thread-local)\n";
        return faults ? 1 : 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
