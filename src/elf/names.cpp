// The rule of names: DWARF first, matched to the symbol table.
#include "elf/names.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace nmtonoi {

namespace {

bool in_ranges(const std::vector<CodeRange>& ranges, std::uint64_t address) {
    auto it = std::upper_bound(ranges.begin(), ranges.end(), address,
                               [](std::uint64_t a, const CodeRange& r) { return a < r.begin; });
    return it != ranges.begin() && address < std::prev(it)->end;
}

// How well a symbol names an entity: its linkage name, its name, either
// with a suffix; -1 for not at all.
int rank(const ElfSymbol& s, const DwarfEntity& e) {
    if (!e.linkage.empty() && SameName(s.name, e.linkage))
        return 0;
    if (!e.name.empty() && SameName(s.name, e.name))
        return 1;
    if (NamesMatch(s.name, e.linkage))
        return 2;
    if (NamesMatch(s.name, e.name))
        return 3;
    return -1;
}

class Namer {
public:
    Namer(ElfSymbols& in, const DwarfEntities& dwarf, const std::vector<CompileUnit>& units, const AddressMap& map,
          const ZeroEvidence& zero, Program& program)
        : in_(in), syms_(in.symbols), dwarf_(dwarf.entities), parts_(dwarf.parts), units_(units), map_(map),
          zero_(zero), p_(program), used_(in.symbols.size(), false) {}

    void run() {
        std::sort(syms_.begin(), syms_.end(), [](const ElfSymbol& a, const ElfSymbol& b) {
            return a.address != b.address ? a.address < b.address : NameBefore(a.name, b.name);
        });
        name_functions();
        name_variables();
        name_symbols();
    }

private:
    // A function or variable placed at 0 is real where a symbol there
    // bears its name; elsewhere where its address lies in the program.
    bool real(const DwarfEntity& e, bool code) const {
        if (!(code ? map_.in_code(e.address) : map_.in_memory(e.address)))
            return false;
        return e.address != 0 || RealAtZero(zero_, e);
    }

    // The symbol at the address that names the entity best; -1 for none.
    long naming_symbol(const DwarfEntity& e, std::uint64_t address) const {
        auto [lo, hi] = at(address);
        long best = -1;
        int best_rank = 4;
        for (std::size_t k = lo; k < hi; ++k) {
            int r = rank(syms_[k], e);
            if (r >= 0 && r < best_rank) {
                best = static_cast<long>(k);
                best_rank = r;
            }
        }
        return best;
    }

    std::pair<std::size_t, std::size_t> at(std::uint64_t address) const {
        auto lo = std::lower_bound(syms_.begin(), syms_.end(), address,
                                   [](const ElfSymbol& s, std::uint64_t a) { return s.address < a; });
        auto hi = std::upper_bound(lo, syms_.end(), address,
                                   [](std::uint64_t a, const ElfSymbol& s) { return a < s.address; });
        return {static_cast<std::size_t>(lo - syms_.begin()), static_cast<std::size_t>(hi - syms_.begin())};
    }

    std::uint32_t file_of(const DwarfEntity& e) const { return units_[e.unit].file; }

    // Whether the DWARF alone names what it describes: where the symbol
    // table lies, or is not there.
    bool dwarf_alone() const { return in_.lying || syms_.empty(); }

    // A function, or one piece of a function in pieces, from its start and
    // its last byte as the DWARF gives them. False where it names none.
    bool make_function(const DwarfEntity& e, std::uint64_t address, std::uint64_t last, bool has_end,
                       bool first_piece, ProgramFunction& f) {
        const std::uint64_t thumb = in_.thumb ? address & 1 : 0;
        f = ProgramFunction{};
        f.address = address - thumb;
        f.last = last - thumb;
        f.has_end = has_end;
        f.file = file_of(e);
        long s = naming_symbol(e, f.address);
        if (s >= 0) {
            const ElfSymbol& named = syms_[static_cast<std::size_t>(s)];
            if (!first_piece && !named.function)
                return false;  // a label that marks a piece names no function of it
            used_[static_cast<std::size_t>(s)] = true;
            if (!named.global && !named.local)
                return false;  // weak: a definition that another may replace names no function
            f.name = named.name;
            f.global = named.global;
        } else if (!first_piece || (e.external && !dwarf_alone())) {
            // A global that the linker gave no symbol is none it placed; a
            // function's other pieces are named by their symbols only.
            return false;
        } else {
            f.name = !e.linkage.empty() ? e.linkage : e.name;
            f.global = e.external;
        }
        return !f.name.empty();
    }

    // Of a function in pieces, the piece it starts at: the one its own
    // name's symbol marks, not a cold part's (name.cold); without such a
    // symbol the list's first, where compilers put the entry.
    std::uint32_t entry_piece(const DwarfEntity& e) const {
        std::uint32_t best = 0;
        int best_rank = 4;
        for (std::uint32_t k = 0; k < e.parts; ++k) {
            const std::uint64_t address = parts_[e.first_part + k].begin;
            const std::uint64_t thumb = in_.thumb ? address & 1 : 0;
            auto [lo, hi] = at(address - thumb);
            for (std::size_t i = lo; i < hi; ++i) {
                int r = rank(syms_[i], e);
                if (r >= 0 && r < best_rank) {
                    best = k;
                    best_rank = r;
                }
            }
        }
        return best;
    }

    void name_functions() {
        std::vector<std::pair<ProgramFunction, std::uint32_t>> made;  // with its entity, NoIndex for a later piece
        for (std::size_t i = 0; i < dwarf_.size(); ++i) {
            const DwarfEntity& e = dwarf_[i];
            if (e.kind != DwarfEntity::Function || !e.has_address)
                continue;
            ProgramFunction f;
            if (e.parts == 0) {
                if (real(e, true) && make_function(e, e.address, e.last, e.has_end, true, f))
                    made.emplace_back(f, static_cast<std::uint32_t>(i));
                continue;
            }
            // Each piece of code is a function of the symbol that names
            // it: a compiler's cold part (name.cold) is a function of its
            // own name and binding, as a clone is. The entry's piece stands
            // for the function: its statics are scoped to it.
            const std::uint32_t entry = entry_piece(e);
            for (std::uint32_t k = 0; k < e.parts; ++k) {
                const CodeRange& piece = parts_[e.first_part + k];
                DwarfEntity at = e;
                at.address = piece.begin;
                if (real(at, true) && make_function(e, piece.begin, piece.end - 1, true, k == entry, f))
                    made.emplace_back(f, k == entry ? static_cast<std::uint32_t>(i) : NoIndex);
            }
        }
        std::stable_sort(made.begin(), made.end(), [](const auto& a, const auto& b) {
            return a.first.address != b.first.address ? a.first.address < b.first.address
                                                      : NameBefore(a.first.name, b.first.name);
        });
        // One function that several units describe (an inline function of
        // C++ that each unit had a copy of) is written once.
        function_of_.assign(dwarf_.size(), NoIndex);
        for (const auto& [f, entity] : made) {
            if (p_.functions.empty() || p_.functions.back().address != f.address || !SameName(p_.functions.back().name, f.name))
                p_.functions.push_back(f);
            if (entity != NoIndex)
                function_of_[entity] = static_cast<std::uint32_t>(p_.functions.size() - 1);
        }
        described_ = p_.functions.size();
    }

    void name_variables() {
        for (const DwarfEntity& e : dwarf_) {
            if (e.kind != DwarfEntity::Variable || !e.has_address || !real(e, false))
                continue;
            ProgramVariable v;
            v.address = e.address;
            v.file = file_of(e);
            long s = naming_symbol(e, e.address);
            if (s >= 0)
                used_[static_cast<std::size_t>(s)] = true;
            if (e.in_function) {
                // A function's static by its source name, not the
                // symbol's numbered one; in the function's scope where the
                // function has code of its own, else in the file's.
                v.name = !e.name.empty() ? e.name : e.linkage;
                v.global = false;
                v.function = e.function != NoIndex ? function_of_[e.function] : NoIndex;
            } else if (s >= 0) {
                const ElfSymbol& named = syms_[static_cast<std::size_t>(s)];
                if (!named.global && !named.local)
                    continue;  // weak, as a function
                v.name = named.name;
                v.global = named.global;
            } else if (e.external && !dwarf_alone()) {
                continue;  // as a function
            } else {
                v.name = !e.linkage.empty() ? e.linkage : e.name;
                v.global = e.external;
            }
            if (v.name.empty())
                continue;
            // A table that calls a variable a function says nothing true
            // of it.
            auto [lo, hi] = at(e.address);
            for (std::size_t k = lo; k < hi; ++k)
                if (syms_[k].function)
                    used_[k] = true;
            p_.variables.push_back(v);
        }
        auto before = [](const ProgramVariable& a, const ProgramVariable& b) {
            if (a.address != b.address)
                return a.address < b.address;
            if (!SameName(a.name, b.name))
                return NameBefore(a.name, b.name);
            if (a.global != b.global)
                return a.global < b.global;
            return a.function != b.function ? a.function < b.function : a.file < b.file;
        };
        auto same = [](const ProgramVariable& a, const ProgramVariable& b) {
            return a.address == b.address && SameName(a.name, b.name) && a.global == b.global && a.function == b.function &&
                   a.file == b.file;
        };
        std::stable_sort(p_.variables.begin(), p_.variables.end(), before);
        p_.variables.erase(std::unique(p_.variables.begin(), p_.variables.end(), same), p_.variables.end());
    }

    // Inside a function that the DWARF describes: from its start to its
    // last byte.
    bool inside_described(std::uint64_t address) const {
        auto end = p_.functions.begin() + static_cast<std::ptrdiff_t>(described_);
        auto it = std::upper_bound(p_.functions.begin(), end, address,
                                   [](std::uint64_t a, const ProgramFunction& f) { return a < f.address; });
        if (it == p_.functions.begin())
            return false;
        const ProgramFunction& f = *std::prev(it);
        return address == f.address || (f.has_end && address <= f.last);
    }

    // The unit of an assembly file that a local function's STT_FILE names:
    // the one unit of that file's name, where it describes no function.
    std::uint32_t assembly_unit(const ElfSymbol& s) {
        if (s.file == NoIndex || s.file >= in_.files.size())
            return NoIndex;
        if (unit_functions_.empty()) {
            unit_functions_.assign(units_.size(), 0);
            for (const DwarfEntity& e : dwarf_)
                if (e.kind == DwarfEntity::Function && e.has_address)
                    ++unit_functions_[e.unit];
        }
        auto base = [](std::string_view p) {
            std::size_t slash = p.find_last_of("/\\");
            return slash == std::string_view::npos ? p : p.substr(slash + 1);
        };
        std::string_view wanted = base(in_.files[s.file]);
        std::uint32_t found = NoIndex;
        for (std::size_t u = 0; u < units_.size(); ++u)
            if (!units_[u].name.empty() && base(units_[u].name) == wanted) {
                if (found != NoIndex)
                    return NoIndex;
                found = static_cast<std::uint32_t>(u);
            }
        return found != NoIndex && unit_functions_[found] == 0 ? found : NoIndex;
    }

    void name_symbols() {
        // Room for every symbol, taken once; only the part filled is
        // touched.
        p_.functions.reserve(p_.functions.size() + syms_.size());
        p_.symbols.reserve(syms_.size());
        for (std::size_t k = 0; k < syms_.size(); ++k) {
            const ElfSymbol& s = syms_[k];
            if (used_[k])
                continue;
            if (!s.code) {
                if (s.global)
                    p_.symbols.push_back({s.address, s.name, ProgramSymbol::Data});
                continue;
            }
            if (inside_described(s.address)) {
                if (s.global)
                    p_.symbols.push_back({s.address, s.name, ProgramSymbol::Label});
                continue;
            }
            ProgramFunction f;
            f.name = s.name;
            f.address = s.address;
            f.has_end = s.size > 0;
            f.last = s.address + (s.size > 0 ? s.size - 1 : 0);
            if (s.global) {
                // A table may hold one symbol twice.
                const ProgramFunction* last = p_.functions.size() > described_ ? &p_.functions.back() : nullptr;
                if (!last || last->address != f.address || !SameName(last->name, f.name))
                    p_.functions.push_back(f);
            } else if (s.local && s.function) {
                std::uint32_t u = assembly_unit(s);
                if (u != NoIndex && units_[u].file != NoIndex) {
                    f.global = false;
                    f.file = units_[u].file;
                    p_.functions.push_back(f);
                }
            }
        }
    }

    ElfSymbols& in_;
    std::vector<ElfSymbol>& syms_;
    const std::vector<DwarfEntity>& dwarf_;
    const std::vector<CodeRange>& parts_;
    const std::vector<CompileUnit>& units_;
    const AddressMap& map_;
    const ZeroEvidence& zero_;
    Program& p_;
    std::vector<bool> used_;                 // by symbol: it names an entity
    std::vector<std::uint32_t> function_of_;  // by entity: its function in the program
    std::size_t described_ = 0;               // the program's functions from the DWARF
    std::vector<std::uint32_t> unit_functions_;  // by unit: the functions it describes
};

}  // namespace

bool AddressMap::in_code(std::uint64_t address) const {
    return in_ranges(code, address);
}

bool AddressMap::in_memory(std::uint64_t address) const {
    return in_ranges(memory, address);
}

bool NamesMatch(std::string_view symbol, std::string_view name) {
    return !name.empty() && symbol.size() >= name.size() &&
           (symbol.data() == name.data() || symbol.compare(0, name.size(), name) == 0) &&
           (symbol.size() == name.size() || symbol[name.size()] == '.');
}

void NameProgram(ElfSymbols& symbols, const DwarfEntities& dwarf, const std::vector<CompileUnit>& units,
                 const AddressMap& map, const ZeroEvidence& zero, Program& program) {
    Namer(symbols, dwarf, units, map, zero, program).run();
}

}  // namespace nmtonoi
