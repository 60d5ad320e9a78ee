// readelf's dumps read back: sections, symbols, the DIE tree and the
// address table, and the naming rule applied to them.
#include "dwarf_facts.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "shell.h"

namespace dwarf_facts {

namespace {

using shell::output_of;
using shell::quote;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

struct Section {
    std::uint64_t addr, size;
    bool alloc, code, tls;
};

// A DIE as the dump shows it: its tag, depth, and attributes by name.
struct Die {
    std::uint64_t offset;
    int depth;
    std::string tag;
    std::size_t unit;
    std::map<std::string, std::string> at;
    std::map<std::string, std::string> form;  // each attribute's form, as -W shows it
    long parent_function = -1;  // the nearest subprogram around it, by index
    bool file_level = false;
};

// The text of a name's value: after "(indirect string, offset: 0x..): ".
std::string text_value(const std::string& v) {
    if (!v.empty() && v[0] == '(') {
        std::size_t close = v.find("): ");
        if (close != std::string::npos)
            return v.substr(close + 3);
    }
    return v;
}

// The last hexadecimal number of a value, "0x1000" or "(index: 0x3): 0x1000".
bool last_hex(const std::string& v, std::uint64_t& out) {
    static const std::regex hex(R"((0x[0-9a-f]+)\s*$)");
    std::smatch m;
    if (!std::regex_search(v, m, hex))
        return false;
    out = std::stoull(m[1].str(), nullptr, 16);
    return true;
}

std::uint64_t reference(const std::string& v) {
    static const std::regex ref(R"(<0x([0-9a-f]+)>)");
    std::smatch m;
    return std::regex_search(v, m, ref) ? std::stoull(m[1].str(), nullptr, 16) : 0;
}

class Reader {
public:
    Reader(const std::string& readelf, const std::string& elf, const std::string& dir)
        : readelf_(quote(readelf)), elf_(quote(elf)), dir_(dir) {}

    Facts read() {
        read_sections();
        read_symbols();
        read_addresses();
        read_dies();
        name_functions();
        name_statics();
        return std::move(facts_);
    }

private:
    std::string dump(const std::string& what) { return output_of(readelf_ + " -W " + what + " " + elf_, dir_); }

    void read_sections() {
        static const std::regex row(
            R"(^\s*\[\s*(\d+)\]\s+(\S*)\s+(\S+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+[0-9a-f]+\s+(\S*)\s+\d+\s+\d+\s+\d+\s*$)");
        for (const std::string& line : lines_of(dump("-S"))) {
            std::smatch m;
            if (!std::regex_match(line, m, row))
                continue;
            std::string flags = m[6].str();
            std::size_t index = std::stoul(m[1].str());
            if (sections_.size() <= index)
                sections_.resize(index + 1);
            sections_[index] = {std::stoull(m[4].str(), nullptr, 16), std::stoull(m[5].str(), nullptr, 16),
                                flags.find('A') != std::string::npos, flags.find('X') != std::string::npos,
                                flags.find('T') != std::string::npos};
        }
        arm_ = dump("-h").find("Machine:                           ARM") != std::string::npos;
    }

    bool in(std::uint64_t a, bool code) const {
        return std::any_of(sections_.begin(), sections_.end(), [&](const Section& s) {
            return s.alloc && !s.tls && (!code || s.code) && s.size > 0 && a >= s.addr && a - s.addr < s.size;
        });
    }

    void read_symbols() {
        static const std::regex row(R"(^\s*\d+:\s+([0-9a-f]+)\s+(\d+|0x[0-9a-f]+)\s+(\S+)\s+(\S+)\s+\S+\s+(\S+)\s+(\S+)$)");
        for (const std::string& line : lines_of(dump("-s"))) {
            std::smatch m;
            if (!std::regex_match(line, m, row) || m[5].str() == "UND" || m[5].str() == "ABS")
                continue;
            Symbol s{std::stoull(m[1].str(), nullptr, 16), std::stoull(m[2].str(), nullptr, 0), m[3].str(), m[4].str(),
                     m[6].str()};
            if (s.type == "SECTION" || s.type == "FILE")
                continue;
            if (arm_ && s.type == "FUNC")
                s.value &= ~std::uint64_t{1};
            std::size_t index = std::stoul(m[5].str());
            if (index < sections_.size() && sections_[index].alloc &&
                !(s.value >= sections_[index].addr && s.value - sections_[index].addr <= sections_[index].size))
                facts_.lying = true;
            facts_.symbols.push_back(s);
        }
    }

    void read_addresses() {
        static const std::regex unit(R"(For compilation unit at offset (0x[0-9a-f]+|\d+):)");
        static const std::regex entry(R"(^\s*(\d+):\s+([0-9a-f]+)\s*$)");
        std::vector<std::uint64_t>* table = nullptr;
        for (const std::string& line : lines_of(dump("--debug-dump=addr"))) {
            std::smatch m;
            if (std::regex_search(line, m, unit))
                table = &addresses_[std::stoull(m[1].str(), nullptr, 0)];
            else if (table && std::regex_match(line, m, entry))
                table->push_back(std::stoull(m[2].str(), nullptr, 16));
        }
    }

    void read_dies() {
        static const std::regex unit(R"(^\s*Compilation Unit @ offset (0x[0-9a-f]+|\d+):)");
        static const std::regex die(R"(^\s*<(\d+)><([0-9a-f]+)>: Abbrev Number: (\d+)(?: \((\w+)\))?)");
        static const std::regex attribute(R"(^\s*<[0-9a-f]+>\s+(DW_AT_\w+)\s*:\s?(.*)$)");
        std::vector<long> functions;  // by depth: the function around that depth
        std::vector<bool> file_level;
        for (const std::string& line : lines_of(dump("--debug-dump=info"))) {
            std::smatch m;
            if (std::regex_search(line, m, unit)) {
                facts_.units.push_back({std::stoull(m[1].str(), nullptr, 0), "", ""});
                continue;
            }
            if (std::regex_search(line, m, die)) {
                int depth = std::stoi(m[1].str());
                if (m[3].str() == "0")
                    continue;
                Die d{std::stoull(m[2].str(), nullptr, 16), depth, m[4].str(), facts_.units.size() - 1, {}, {}};
                functions.resize(static_cast<std::size_t>(depth) + 1, -1);
                file_level.resize(static_cast<std::size_t>(depth) + 1, false);
                d.parent_function = depth > 0 ? functions[static_cast<std::size_t>(depth) - 1] : -1;
                d.file_level = depth == 1 || (depth > 1 && file_level[static_cast<std::size_t>(depth) - 1]);
                functions[static_cast<std::size_t>(depth)] =
                    d.tag == "DW_TAG_subprogram" ? static_cast<long>(dies_.size()) : d.parent_function;
                file_level[static_cast<std::size_t>(depth)] =
                    depth == 0 || (d.tag == "DW_TAG_namespace" && d.file_level);
                dies_.push_back(d);
                continue;
            }
            if (std::regex_match(line, m, attribute) && !dies_.empty()) {
                // The value after the form's name, which -W shows first.
                static const std::regex form(R"(^\((\w+)\)\s+)");
                std::smatch f;
                std::string value = m[2].str();
                if (std::regex_search(value, f, form))
                    dies_.back().form[m[1].str()] = f[1].str();
                dies_.back().at[m[1].str()] = std::regex_replace(value, form, "", std::regex_constants::format_first_only);
            }
        }
        for (std::size_t i = 0; i < dies_.size(); ++i)
            by_offset_[dies_[i].offset] = i;
        for (const Die& d : dies_)
            if (d.tag == "DW_TAG_compile_unit") {
                facts_.units[d.unit].name = attr(d, "DW_AT_name");
                facts_.units[d.unit].compdir = attr(d, "DW_AT_comp_dir");
            }
    }

    // An attribute's text, from the DIE or the DIEs that its
    // DW_AT_abstract_origin or DW_AT_specification leads to.
    std::string attr(const Die& d, const std::string& name) const {
        const Die* at = &d;
        for (int hop = 0; hop < 5 && at; ++hop) {
            auto it = at->at.find(name);
            if (it != at->at.end())
                return name == "DW_AT_external" ? it->second : text_value(it->second);
            at = referenced(*at);
        }
        return "";
    }

    const Die* referenced(const Die& d) const {
        for (const char* r : {"DW_AT_abstract_origin", "DW_AT_specification"}) {
            auto it = d.at.find(r);
            if (it != d.at.end()) {
                auto found = by_offset_.find(reference(it->second));
                return found == by_offset_.end() ? nullptr : &dies_[found->second];
            }
        }
        return nullptr;
    }

    std::uint64_t root(const Die& d) const {
        const Die* at = &d;
        for (int hop = 0; hop < 5; ++hop) {
            const Die* next = referenced(*at);
            if (!next)
                break;
            at = next;
        }
        return at->offset;
    }

    // The symbol at an address that bears the name, or the name and a
    // suffix; null for none.
    const Symbol* naming(std::uint64_t address, const std::string& linkage, const std::string& name) const {
        const Symbol* best = nullptr;
        int best_rank = 4;
        for (const Symbol& s : facts_.symbols) {
            if (s.value != address)
                continue;
            auto suffixed = [&](const std::string& n) {
                return !n.empty() && s.name.size() > n.size() && s.name.compare(0, n.size(), n) == 0 &&
                       s.name[n.size()] == '.';
            };
            int rank = !linkage.empty() && s.name == linkage ? 0
                       : !name.empty() && s.name == name     ? 1
                       : suffixed(linkage)                   ? 2
                       : suffixed(name)                      ? 3
                                                             : 4;
            if (rank < best_rank) {
                best = &s;
                best_rank = rank;
            }
        }
        return best;
    }

    void name_functions() {
        for (std::size_t i = 0; i < dies_.size(); ++i) {
            const Die& d = dies_[i];
            std::uint64_t low, high;
            if (d.tag != "DW_TAG_subprogram" || !d.at.count("DW_AT_low_pc") || !last_hex(d.at.at("DW_AT_low_pc"), low) ||
                !in(low, true))
                continue;
            // Arm: the Thumb bit of an assembler's DWARF, as of the symbols.
            const std::uint64_t thumb = arm_ ? low & 1 : 0;
            low -= thumb;
            std::string name = attr(d, "DW_AT_name"), linkage = attr(d, "DW_AT_linkage_name");
            if (linkage.empty())
                linkage = attr(d, "DW_AT_MIPS_linkage_name");
            const Symbol* s = naming(low, linkage, name);
            Function f{"", false, d.unit, low, false, 0};
            if (s && s->bind == "WEAK")
                continue;
            if (s) {
                f.name = s->name;
                f.global = s->bind == "GLOBAL";
            } else if (facts_.lying && low != 0) {
                f.name = linkage.empty() ? name : linkage;
                f.global = attr(d, "DW_AT_external") == "1";
            } else {
                continue;  // discarded, or no name the linker placed
            }
            if (d.at.count("DW_AT_high_pc") && last_hex(d.at.at("DW_AT_high_pc"), high) && high > 0) {
                f.has_end = true;
                // A size, or an address.
                auto form = d.form.find("DW_AT_high_pc");
                bool size = form != d.form.end() ? form->second.rfind("addr", 0) != 0 : high <= low;
                f.last = size ? low + high - 1 : high - thumb - 1;
            }
            bool seen = std::any_of(facts_.functions.begin(), facts_.functions.end(), [&](const Function& g) {
                return g.low == f.low && g.name == f.name;
            });
            if (seen)
                continue;
            function_of_[d.offset] = facts_.functions.size();
            roots_.emplace(root(d), facts_.functions.size());
            facts_.functions.push_back(f);
        }
    }

    bool static_address(const Die& d, std::uint64_t& address) const {
        auto it = d.at.find("DW_AT_location");
        if (it == d.at.end())
            return false;
        // One operation: the dump shows more, separated by "; ".
        static const std::regex addr(R"(^\d+ byte block: [0-9a-f ]+\s+\(DW_OP_addr: ([0-9a-f]+)\)\s*$)");
        static const std::regex addrx(
            R"(^\s*\((?:DW_OP_addrx|DW_OP_GNU_addr_index) <(0x[0-9a-f]+|\d+)>\)\s*$)");
        std::smatch m;
        if (std::regex_match(it->second, m, addr)) {
            address = std::stoull(m[1].str(), nullptr, 16);
            return true;
        }
        if (std::regex_match(it->second, m, addrx)) {
            auto table = addresses_.find(facts_.units[d.unit].offset);
            std::size_t index = std::stoull(m[1].str(), nullptr, 0);
            if (table == addresses_.end() || index >= table->second.size())
                return false;
            address = table->second[index];
            return true;
        }
        return false;
    }

    void name_statics() {
        for (const Die& d : dies_) {
            std::uint64_t address;
            if ((d.tag != "DW_TAG_variable" && d.tag != "DW_TAG_formal_parameter") || !static_address(d, address) ||
                !in(address, false))
                continue;
            std::string name = attr(d, "DW_AT_name"), linkage = attr(d, "DW_AT_linkage_name");
            const Symbol* s = naming(address, linkage, name);
            if (address == 0 && !s)
                continue;  // discarded
            if (s && s->bind == "WEAK")
                continue;
            Static v{"", Static::File, d.unit, 0, address};
            // A concrete copy in an inlined body is its abstract DIE's.
            const Die* home = &d;
            for (const Die* origin = referenced(d); origin; origin = referenced(*origin))
                home = origin;
            if (home->parent_function >= 0) {
                v.name = name;
                const Die& f = dies_[static_cast<std::size_t>(home->parent_function)];
                auto written = function_of_.find(f.offset);
                auto copy = roots_.find(root(f));
                if (written != function_of_.end()) {
                    v.scope = Static::Function;
                    v.function = written->second;
                } else if (!f.at.count("DW_AT_low_pc") && copy != roots_.end()) {
                    v.scope = Static::Function;  // the out-of-line copy of an inlined function
                    v.function = copy->second;
                }
            } else if (s) {
                v.name = s->name;
                v.scope = s->bind == "GLOBAL" ? Static::Global : Static::File;
            } else if (attr(d, "DW_AT_external") == "1" && !facts_.lying) {
                continue;
            } else {
                v.name = linkage.empty() ? name : linkage;
                v.scope = attr(d, "DW_AT_external") == "1" ? Static::Global : Static::File;
            }
            if (!v.name.empty())
                facts_.statics.push_back(v);
        }
    }

    std::string readelf_, elf_, dir_;
    bool arm_ = false;
    std::vector<Section> sections_;
    std::map<std::uint64_t, std::vector<std::uint64_t>> addresses_;  // by unit offset
    std::vector<Die> dies_;
    std::map<std::uint64_t, std::size_t> by_offset_;
    std::map<std::uint64_t, std::size_t> function_of_;  // DIE offset -> function
    std::multimap<std::uint64_t, std::size_t> roots_;   // origin root -> function
    Facts facts_;
};

}  // namespace

Facts Read(const std::string& readelf, const std::string& elf, const std::string& dir) {
    return Reader(readelf, elf, dir).read();
}

}  // namespace dwarf_facts
