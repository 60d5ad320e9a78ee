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

// Splits at newlines only, so a CR before a newline stays on its line. A final newline adds no
// empty line, and an empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// One row of readelf -S: address and size in hexadecimal, and whether the flags hold A
// (allocated), X (executable) and T (thread-local).
struct Section {
    std::uint64_t addr, size;
    bool alloc, code, tls;
};

// A DIE as the dump shows it: its tag, depth, and attributes by name.
struct Die {
    std::uint64_t offset;
    int depth;
    std::string tag;
    // Index into facts_.units of the unit whose header came last before this DIE in the dump.
    std::size_t unit;
    std::map<std::string, std::string> at;
    std::map<std::string, std::string> form;  // each attribute's form, as -W shows it
    long parent_function = -1;  // the nearest subprogram around it, by index
    // True for a DIE at depth 1, and deeper only for one whose parent is a namespace that is
    // itself file level.
    bool file_level = false;
};

// The text of a name's value: after "(indirect string, offset: 0x..): ".
std::string text_value(const std::string& v) {
    // "(indirect string, offset: 0x1a): main" gives "main". A value without a leading "(" or
    // without "): " comes back whole.
    if (!v.empty() && v[0] == '(') {
        std::size_t close = v.find("): ");
        if (close != std::string::npos)
            return v.substr(close + 3);
    }
    return v;
}

// The last hexadecimal number of a value, "0x1000" or "(index: 0x3): 0x1000".
bool last_hex(const std::string& v, std::uint64_t& out) {
    // Only a lowercase 0x number at the very end matches, so "16" gives false and leaves out
    // untouched.
    static const std::regex hex(R"((0x[0-9a-f]+)\s*$)");
    std::smatch m;
    if (!std::regex_search(v, m, hex))
        return false;
    out = std::stoull(m[1].str(), nullptr, 16);
    return true;
}

// "<0x2d>" gives 0x2d; a value with no such reference gives 0.
std::uint64_t reference(const std::string& v) {
    static const std::regex ref(R"(<0x([0-9a-f]+)>)");
    std::smatch m;
    return std::regex_search(v, m, ref) ? std::stoull(m[1].str(), nullptr, 16) : 0;
}

// A piece of a function's code: [begin, end).
struct Piece {
    std::uint64_t begin, end;
};

// Runs readelf on one ELF file and folds its dumps into facts_. read moves facts_ out, so each
// Reader serves one read.
class Reader {
public:
    Reader(const std::string& readelf, const std::string& elf, const std::string& dir)
        : readelf_(quote(readelf)), elf_(quote(elf)), dir_(dir) {}

    // The order is needed. Symbols need sections_ and arm_. Range lists need .debug_addr. DIEs
    // come before any naming. name_statics needs the function_of_ and roots_ that name_functions
    // fills.
    Facts read() {
        read_sections();
        read_symbols();
        read_addresses();
        read_ranges();
        read_rnglist_bytes();
        read_dies();
        name_functions();
        name_statics();
        return std::move(facts_);
    }

private:
    // The readelf path and the ELF path are quoted; `what` goes in as written and may hold more
    // than one option.
    std::string dump(const std::string& what) { return output_of(readelf_ + " -W " + what + " " + elf_, dir_); }

    // Groups: 1 section number, 4 address, 5 size, 6 flags. The offset, entry size, link, info and
    // alignment columns are matched but not kept.
    void read_sections() {
        static const std::regex row(
            R"(^\s*\[\s*(\d+)\]\s+(\S*)\s+(\S+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+[0-9a-f]+\s+(\S*)\s+\d+\s+\d+\s+\d+\s*$)");
        for (const std::string& line : lines_of(dump("-S"))) {
            std::smatch m;
            if (!std::regex_match(line, m, row))
                continue;
            std::string flags = m[6].str();
            std::size_t index = std::stoul(m[1].str());
            // The section number indexes sections_ directly, as the symbols' Ndx column expects.
            // Numbers that never appear stay zero-sized and unflagged, which in() never counts.
            if (sections_.size() <= index)
                sections_.resize(index + 1);
            sections_[index] = {std::stoull(m[4].str(), nullptr, 16), std::stoull(m[5].str(), nullptr, 16),
                                flags.find('A') != std::string::npos, flags.find('X') != std::string::npos,
                                flags.find('T') != std::string::npos};
        }
        // The ELF header decides Thumb handling, the byte order used when decoding range lists,
        // and the address width: 8 bytes for ELF64, else 4.
        const std::string header = dump("-h");
        arm_ = header.find("Machine:                           ARM") != std::string::npos;
        big_ = header.find("big endian") != std::string::npos;
        address_size_ = header.find("ELF64") != std::string::npos ? 8 : 4;
    }

    // With a section at 0x100 of size 0x10, 0x10f is inside and 0x110 is not. TLS and unallocated
    // sections never count, and with `code` set only executable ones do.
    bool in(std::uint64_t a, bool code) const {
        return std::any_of(sections_.begin(), sections_.end(), [&](const Section& s) {
            return s.alloc && !s.tls && (!code || s.code) && s.size > 0 && a >= s.addr && a - s.addr < s.size;
        });
    }

    void read_symbols() {
        // Groups: 1 value, 2 size (decimal or 0x, hence base 0 below), 3 type, 4 bind, 5 section
        // number, 6 name. The visibility column is skipped.
        static const std::regex row(R"(^\s*\d+:\s+([0-9a-f]+)\s+(\d+|0x[0-9a-f]+)\s+(\S+)\s+(\S+)\s+\S+\s+(\S+)\s+(\S+)$)");
        for (const std::string& line : lines_of(dump("-s"))) {
            std::smatch m;
            if (!std::regex_match(line, m, row) || m[5].str() == "UND" || m[5].str() == "ABS")
                continue;
            Symbol s{std::stoull(m[1].str(), nullptr, 16), std::stoull(m[2].str(), nullptr, 0), m[3].str(), m[4].str(),
                     m[6].str()};
            if (s.type == "SECTION" || s.type == "FILE")
                continue;
            // On Arm a function symbol's bit 0 marks Thumb code, so 0x101 becomes 0x100 before it
            // is compared with DWARF addresses.
            if (arm_ && s.type == "FUNC")
                s.value &= ~std::uint64_t{1};
            std::size_t index = std::stoul(m[5].str());
            // A symbol past its allocated section's end marks the symbol table as not matching the
            // sections. An address exactly at the end still fits. Later, facts_.lying lets DWARF
            // names stand in where no symbol names a function.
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
            // Each unit heading starts a new table keyed by the unit's offset (hex or decimal).
            // Entries are appended in dump order, so position equals the index DW_OP_addrx and
            // DW_RLE_*x use. Entries before any heading are dropped.
            if (std::regex_search(line, m, unit))
                table = &addresses_[std::stoull(m[1].str(), nullptr, 0)];
            else if (table && std::regex_match(line, m, entry))
                table->push_back(std::stoull(m[2].str(), nullptr, 16));
        }
    }

    // The range lists by their offsets, with the bases applied as the
    // dump applies them; lists of both sections (.debug_ranges,
    // .debug_rnglists) show each entry's offset, or the list's, first.
    void read_ranges() {
        static const std::regex entry(R"(^\s*([0-9a-f]{8}) ([0-9a-f]+) ([0-9a-f]+)(.*)$)");
        static const std::regex end(R"(^\s*([0-9a-f]{8}) <End of list>)");
        std::vector<Piece>* list = nullptr;
        for (const std::string& line : lines_of(dump("--debug-dump=Ranges"))) {
            std::smatch m;
            if (std::regex_search(line, m, end)) {
                // An end line with no entries before it still records an empty list at its offset,
                // so code_of finds it and does not fall back to decoding bytes.
                if (!list)
                    ranges_[std::stoull(m[1].str(), nullptr, 16)];
                list = nullptr;
            } else if (std::regex_match(line, m, entry)) {
                // A list is keyed by the offset printed on its first line, and later entries join
                // it until the end line.
                if (!list)
                    list = &ranges_[std::stoull(m[1].str(), nullptr, 16)];
                const std::uint64_t begin = std::stoull(m[2].str(), nullptr, 16),
                                    finish = std::stoull(m[3].str(), nullptr, 16);
                // Base-address lines and empty or reversed ranges (begin not below end) add no
                // piece.
                if (m[4].str().find("base address") == std::string::npos && begin < finish)
                    list->push_back({begin, finish});
            }
        }
    }

    // .debug_rnglists as bytes, from readelf's hex dump: its dump of the
    // lists shows those of a table without offsets (GCC's) only in part,
    // so the test decodes them itself, after the standard.
    void read_rnglist_bytes() {
        static const std::regex row(R"(^\s*0x[0-9a-f]+ ((?:[0-9a-f]{2,8} ){1,4}))");
        static const std::regex word(R"([0-9a-f]+)");
        for (const std::string& line : lines_of(dump("-x .debug_rnglists"))) {
            std::smatch m;
            if (!std::regex_search(line, m, row))
                continue;
            const std::string words = m[1].str();
            // Each printed word is split into byte pairs in printed order, so "05000000" gives 05
            // 00 00 00. Rows follow one another, so a byte's position in rnglists_ is its section
            // offset.
            for (auto w = std::sregex_iterator(words.begin(), words.end(), word); w != std::sregex_iterator(); ++w)
                for (std::size_t i = 0; i + 1 < w->str().size(); i += 2)
                    rnglists_.push_back(static_cast<unsigned char>(std::stoul(w->str().substr(i, 2), nullptr, 16)));
        }
    }

    // Decodes the DWARF 5 list starting at `offset` in rnglists_. It returns at DW_RLE_end_of_list
    // and throws on running past the bytes or on an unknown entry kind.
    std::vector<Piece> decode_rnglist(std::uint64_t offset, std::size_t unit) const {
        std::size_t at = static_cast<std::size_t>(offset);
        auto u8 = [&]() -> std::uint64_t {
            if (at >= rnglists_.size())
                throw std::runtime_error(".debug_rnglists ends inside the list at " + std::to_string(offset));
            return rnglists_[at++];
        };
        // Unsigned LEB128, low seven bits first: bytes 0x90 0x01 give 0x10 | 0x01 << 7 = 0x90.
        auto uleb = [&] {
            std::uint64_t v = 0;
            for (unsigned shift = 0;; shift += 7) {
                std::uint64_t b = u8();
                v |= (b & 0x7f) << shift;
                if (!(b & 0x80))
                    return v;
            }
        };
        // Reads address_size_ bytes in the file's byte order: 4 little-endian bytes 00 10 00 00
        // give 0x1000.
        auto address = [&] {
            std::uint64_t v = 0;
            for (unsigned i = 0; i < address_size_; ++i)
                v = big_ ? v << 8 | u8() : v | u8() << (8 * i);
            return v;
        };
        // Looks up the unit's .debug_addr table by the unit's offset. at() throws when the unit
        // has no table or the index is past its end.
        auto indexed = [&](std::uint64_t index) {
            return addresses_.at(facts_.units[unit].offset).at(static_cast<std::size_t>(index));
        };
        std::vector<Piece> pieces;
        auto add = [&](std::uint64_t b, std::uint64_t e) {
            if (b < e)
                pieces.push_back({b, e});
        };
        // The base starts as the unit's DW_AT_low_pc, else 0. Base-address entries change it only
        // for the rest of this list.
        std::uint64_t base = unit_base_.count(unit) ? unit_base_.at(unit) : 0;
        for (;;) {
            std::uint64_t a, b;
            switch (u8()) {
            case 0: return pieces;                                        // DW_RLE_end_of_list
            case 1: base = indexed(uleb()); break;                        // DW_RLE_base_addressx
            case 2: a = indexed(uleb()); add(a, indexed(uleb())); break;  // DW_RLE_startx_endx
            case 3: a = indexed(uleb()); add(a, a + uleb()); break;       // DW_RLE_startx_length
            // Offsets are relative to the base: base 0x1000 with pair 0x10, 0x20 gives the piece
            // [0x1010, 0x1030).
            case 4: a = uleb(); b = uleb(); add(base + a, base + b); break;  // DW_RLE_offset_pair
            case 5: base = address(); break;                              // DW_RLE_base_address
            case 6: a = address(); add(a, address()); break;              // DW_RLE_start_end
            case 7: a = address(); add(a, a + uleb()); break;             // DW_RLE_start_length
            default: throw std::runtime_error("an unknown entry in the range list at " + std::to_string(offset));
            }
        }
    }

    // Walks the DIE tree in dump order, which is pre-order. At each DIE, the entries at lower
    // depths in functions and file_level describe its ancestors.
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
                // Abbrev number 0 is a null entry that closes a list of children; it is not a DIE.
                if (m[3].str() == "0")
                    continue;
                Die d{std::stoull(m[2].str(), nullptr, 16), depth, m[4].str(), facts_.units.size() - 1, {}, {}};
                // Resizing drops entries left from a deeper, finished sibling subtree. Example: a
                // subprogram at depth 1, stored as DIE 5, sets functions[1] = 5, so a variable at
                // depth 2 gets parent_function 5.
                functions.resize(static_cast<std::size_t>(depth) + 1, -1);
                file_level.resize(static_cast<std::size_t>(depth) + 1, false);
                d.parent_function = depth > 0 ? functions[static_cast<std::size_t>(depth) - 1] : -1;
                d.file_level = depth == 1 || (depth > 1 && file_level[static_cast<std::size_t>(depth) - 1]);
                // Below a subprogram, children see that subprogram; below anything else, children
                // inherit the enclosing function, so a lexical block's statics still belong to its
                // function.
                functions[static_cast<std::size_t>(depth)] =
                    d.tag == "DW_TAG_subprogram" ? static_cast<long>(dies_.size()) : d.parent_function;
                file_level[static_cast<std::size_t>(depth)] =
                    depth == 0 || (d.tag == "DW_TAG_namespace" && d.file_level);
                dies_.push_back(d);
                continue;
            }
            // An attribute line belongs to the DIE read last. Lines before the first DIE are
            // ignored.
            if (std::regex_match(line, m, attribute) && !dies_.empty()) {
                // The value after the form's name, which -W shows first.
                static const std::regex form(R"(^\((\w+)\)\s+)");
                std::smatch f;
                std::string value = m[2].str();
                if (std::regex_search(value, f, form))
                    dies_.back().form[m[1].str()] = f[1].str();
                // The stored value drops only the first "(form) " prefix, so "(strp) (indirect
                // string, offset: 0x1a): main" keeps the part that text_value strips later.
                dies_.back().at[m[1].str()] = std::regex_replace(value, form, "", std::regex_constants::format_first_only);
            }
        }
        // DIE offsets are unique within the file, so by_offset_ resolves the <0x..> references
        // that referenced() follows.
        for (std::size_t i = 0; i < dies_.size(); ++i)
            by_offset_[dies_[i].offset] = i;
        for (const Die& d : dies_)
            if (d.tag == "DW_TAG_compile_unit") {
                std::uint64_t base;
                // A unit's DW_AT_low_pc becomes the starting base for its DW_RLE_offset_pair
                // entries in decode_rnglist.
                if (d.at.count("DW_AT_low_pc") && last_hex(d.at.at("DW_AT_low_pc"), base))
                    unit_base_[d.unit] = base;
                facts_.units[d.unit].name = attr(d, "DW_AT_name");
                facts_.units[d.unit].compdir = attr(d, "DW_AT_comp_dir");
            }
    }

    // An attribute's text, from the DIE or the DIEs that its
    // DW_AT_abstract_origin or DW_AT_specification leads to.
    std::string attr(const Die& d, const std::string& name) const {
        // At most five hops, so reference chains that loop still end. The result is "" when no DIE
        // on the chain has the attribute.
        const Die* at = &d;
        for (int hop = 0; hop < 5 && at; ++hop) {
            auto it = at->at.find(name);
            if (it != at->at.end())
                return name == "DW_AT_external" ? it->second : text_value(it->second);
            at = referenced(*at);
        }
        return "";
    }

    // DW_AT_abstract_origin is checked before DW_AT_specification, and only the first one present
    // is followed. The result is null when its target offset is not among the DIEs read.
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

    // Follows up to five references and returns the offset of the DIE where the chain stops. A DIE
    // without references is its own root, so an abstract function and its concrete copies share
    // one root.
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
        // Ranks for a symbol at exactly `address`: 0 linkage name, 1 plain name, 2 linkage name
        // followed by '.', 3 plain name followed by '.' (as in "foo.cold" for "foo"). Any other
        // name ranks 4 and is never chosen. Ties go to the symbol earlier in the table.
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

    // A function's code: one piece (low and high), or pieces (a range
    // list), each with its last byte where known.
    struct Code {
        std::uint64_t low;
        bool has_end;
        std::uint64_t last;
    };

    // Returns nothing when there is neither a usable DW_AT_low_pc nor DW_AT_ranges. A low_pc
    // without a usable high_pc gives one piece with has_end false.
    std::vector<Code> code_of(const Die& d) const {
        std::uint64_t low, high;
        if (d.at.count("DW_AT_low_pc")) {
            if (!last_hex(d.at.at("DW_AT_low_pc"), low))
                return {};
            Code c{low, false, 0};
            if (d.at.count("DW_AT_high_pc") && last_hex(d.at.at("DW_AT_high_pc"), high) && high > 0) {
                c.has_end = true;
                // A size, or an address.
                auto form = d.form.find("DW_AT_high_pc");
                // A high_pc whose form starts with "addr" is an address, any other form is a size.
                // Without a known form, a value not above low counts as a size. Example: low 0x100
                // with size 0x20 gives last 0x11f; with address 0x120 it also gives 0x11f.
                bool size = form != d.form.end() ? form->second.rfind("addr", 0) != 0 : high <= low;
                c.last = size ? low + high - 1 : high - 1;
            }
            return {c};
        }
        auto it = d.at.find("DW_AT_ranges");
        if (it == d.at.end())
            return {};
        // "0x30", "0", or "(index: 0x1): 0x27": the list's offset last.
        const std::string& v = it->second;
        const std::size_t blank = v.find_last_of(' ');
        // The value's last blank-separated token is parsed with base 0, so "0x30" reads as hex and
        // "0" as zero.
        const std::uint64_t offset = std::stoull(v.substr(blank == std::string::npos ? 0 : blank + 1), nullptr, 0);
        auto list = ranges_.find(offset);
        // The text dump's lists win; raw bytes are decoded only for offsets that dump did not
        // show.
        const std::vector<Piece> found = list != ranges_.end() ? list->second
                                         : rnglists_.empty()   ? std::vector<Piece>{}
                                                               : decode_rnglist(offset, d.unit);
        std::vector<Code> pieces;
        for (const Piece& p : found)
            pieces.push_back({p.begin, true, p.end - 1});
        return pieces;
    }

    // Makes one Function per named piece of each subprogram's code in an executable section. The
    // entry piece also records which DIE and which origin root it belongs to.
    void name_functions() {
        for (std::size_t i = 0; i < dies_.size(); ++i) {
            const Die& d = dies_[i];
            if (d.tag != "DW_TAG_subprogram")
                continue;
            std::vector<Code> pieces = code_of(d);
            std::string name = attr(d, "DW_AT_name"), linkage = attr(d, "DW_AT_linkage_name");
            if (linkage.empty())
                linkage = attr(d, "DW_AT_MIPS_linkage_name");
            // Arm: the Thumb bit of an assembler's DWARF, as of the symbols.
            for (Code& c : pieces) {
                // Example: low 0x101, last 0x120 become 0x100, 0x11f, matching the symbols'
                // cleared bit.
                const std::uint64_t thumb = arm_ ? c.low & 1 : 0;
                c.low -= thumb;
                c.last -= thumb;
            }
            // The piece the function starts at: the one its own name's
            // symbol marks, else the first.
            std::size_t entry = 0;
            // Only an exact name or linkage match (rank 0 or 1) marks the entry; a suffixed one
            // like "foo.cold" does not.
            for (std::size_t k = 0; k < pieces.size(); ++k) {
                const Symbol* s = naming(pieces[k].low, linkage, name);
                if (s && (s->name == name || s->name == linkage)) {
                    entry = k;
                    break;
                }
            }
            for (std::size_t k = 0; k < pieces.size(); ++k) {
                const Code& c = pieces[k];
                if (!in(c.low, true))
                    continue;
                const Symbol* s = naming(c.low, linkage, name);
                Function f{"", false, d.unit, c.low, c.has_end, c.last};
                // Weak symbols are left out, whatever piece they mark.
                if (s && s->bind == "WEAK")
                    continue;
                // A later piece is named by a function's symbol (a cold
                // part's), not by a label that marks it.
                if (s && k != entry && s->type != "FUNC")
                    continue;
                if (s) {
                    f.name = s->name;
                    f.global = s->bind == "GLOBAL";
                } else if (facts_.lying && c.low != 0 && k == entry) {
                    f.name = linkage.empty() ? name : linkage;
                    f.global = attr(d, "DW_AT_external") == "1";
                } else {
                    continue;  // discarded, or no name the linker placed
                }
                // The same function reached through two DIEs (say an abstract one and its concrete
                // copy) at the same address with the same name is kept once.
                bool seen = std::any_of(facts_.functions.begin(), facts_.functions.end(), [&](const Function& g) {
                    return g.low == f.low && g.name == f.name;
                });
                if (seen)
                    continue;
                // Only the entry piece is recorded for DIE and root lookup, so statics attach to
                // the index of the function's start.
                if (k == entry) {
                    function_of_[d.offset] = facts_.functions.size();
                    roots_.emplace(root(d), facts_.functions.size());
                }
                facts_.functions.push_back(f);
            }
        }
    }

    // Accepts a location of exactly one operation, DW_OP_addr or DW_OP_addrx /
    // DW_OP_GNU_addr_index. Anything longer, such as an address plus an offset, fails the
    // whole-line match and gives false.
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
            // The index goes through the unit's .debug_addr table; a missing table or an index
            // past its end gives false.
            auto table = addresses_.find(facts_.units[d.unit].offset);
            std::size_t index = std::stoull(m[1].str(), nullptr, 0);
            if (table == addresses_.end() || index >= table->second.size())
                return false;
            address = table->second[index];
            return true;
        }
        return false;
    }

    // Records every variable or parameter with a fixed address in an allocated non-TLS section,
    // scoped to a function, a file or globally. Function scope relies on name_functions having
    // run.
    void name_statics() {
        for (const Die& d : dies_) {
            std::uint64_t address;
            if ((d.tag != "DW_TAG_variable" && d.tag != "DW_TAG_formal_parameter") || !static_address(d, address) ||
                !in(address, false))
                continue;
            std::string name = attr(d, "DW_AT_name"), linkage = attr(d, "DW_AT_linkage_name");
            const Symbol* s = naming(address, linkage, name);
            // Address 0 with no symbol there marks an object the linker dropped.
            if (address == 0 && !s)
                continue;  // discarded
            if (s && s->bind == "WEAK")
                continue;
            Static v{"", Static::File, d.unit, 0, address};
            // A concrete copy in an inlined body is its abstract DIE's.
            const Die* home = &d;
            // Follows every reference to the last DIE, so a static copied into an inlined body is
            // scoped by where its abstract DIE sits.
            for (const Die* origin = referenced(d); origin; origin = referenced(*origin))
                home = origin;
            // A static inside a subprogram keeps its DWARF name. If neither branch below finds the
            // function, it stays File-scoped in its unit.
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
            // A static with no name at all is not recorded.
            if (!v.name.empty())
                facts_.statics.push_back(v);
        }
    }

    // The readelf and ELF paths are kept already quoted for the shell; dir_ is the directory
    // readelf runs in.
    std::string readelf_, elf_, dir_;
    bool arm_ = false;
    std::vector<Section> sections_;
    std::map<std::uint64_t, std::vector<std::uint64_t>> addresses_;  // by unit offset
    std::map<std::uint64_t, std::vector<Piece>> ranges_;  // by list offset
    std::vector<unsigned char> rnglists_;
    std::map<std::size_t, std::uint64_t> unit_base_;  // by unit: its DW_AT_low_pc
    bool big_ = false;
    unsigned address_size_ = 4;
    std::vector<Die> dies_;
    std::map<std::uint64_t, std::size_t> by_offset_;
    std::map<std::uint64_t, std::size_t> function_of_;  // DIE offset -> function
    // A multimap: one origin root can have several functions, such as more than one out-of-line
    // copy.
    std::multimap<std::uint64_t, std::size_t> roots_;   // origin root -> function
    Facts facts_;
};

}  // namespace

// Each call builds one Reader, which runs readelf seven times on `elf` from `dir`, and returns its
// facts.
Facts Read(const std::string& readelf, const std::string& elf, const std::string& dir) {
    return Reader(readelf, elf, dir).read();
}

}  // namespace dwarf_facts
