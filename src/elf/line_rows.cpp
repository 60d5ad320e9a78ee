// The row policy: which rows of the line programs the command file gets.
#include "elf/line_rows.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <utility>

namespace nmtonoi {

namespace {

// The addresses that the linkers write for code they discarded, in place
// of 0: -1 or -2, of 32 or 64 bits.
bool tombstone(std::uint64_t address) {
    return (address >= 0xfffffffeu && address <= 0xffffffffu) || address >= 0xfffffffffffffffeu;
}

}  // namespace

bool RowPolicy::in_code(std::uint64_t address) const {
    auto it = std::upper_bound(filter_.code.begin(), filter_.code.end(), address,
                               [](std::uint64_t a, const CodeRange& r) { return a < r.begin; });
    return it != filter_.code.begin() && address < std::prev(it)->end;
}

void RowPolicy::row(const LineRegisters& r) {
    if (!started_) {
        started_ = true;
        start_ = r.address;
        first_ = image_.rows.size();
    }
    if (!r.is_stmt || r.line == 0 || r.line > std::numeric_limits<std::uint32_t>::max() || !in_code(r.address))
        return;
    std::uint32_t file;
    if (!files_.image_file(r.file, image_, file)) {
        ok_ = false;
        return;
    }
    if (file != UnnamedFile)
        image_.rows.push_back({r.address, file, static_cast<std::uint32_t>(r.line)});
}

// The rows of a sequence left at a tombstone are dropped; those of one at
// 0 are decided once all programs are read.
void RowPolicy::end_sequence(std::uint64_t address) {
    if (started_ && start_ == 0)
        at_zero_.push_back({first_, image_.rows.size(), address, program_});
    else if (started_ && tombstone(start_))
        image_.rows.resize(first_);
    started_ = false;
}

namespace {

// What a unit says about address 0: whether it places functions there,
// whether one of them is kept (a symbol of code at 0 bears its name), and
// where those that the linker discarded (no such symbol) end.
struct UnitAtZero {
    bool has_functions = false;
    bool kept = false;
    std::vector<std::uint64_t> discarded_ends;  // sorted
};

bool named_at_0(const RowFilter& filter, std::string_view name) {
    return !name.empty() && std::binary_search(filter.names_at_0.begin(), filter.names_at_0.end(), name);
}

bool unit_at_zero(const DwarfSections& s, const CompileUnit* unit, const RowFilter& filter, Fault& fault,
                  UnitAtZero& out) {
    if (!unit)
        return true;
    std::vector<FunctionAtZero> functions;
    if (!FunctionsAtZero(s, *unit, fault, functions))
        return false;
    out.has_functions = !functions.empty();
    for (const FunctionAtZero& f : functions) {
        if (named_at_0(filter, f.linkage_name) || named_at_0(filter, f.name))
            out.kept = true;
        else if (f.has_end)
            out.discarded_ends.push_back(f.end);
    }
    std::sort(out.discarded_ends.begin(), out.discarded_ends.end());
    return true;
}

}  // namespace

// A linker leaves the sequences of code it discarded at 0, where real code
// may begin too. What it leaves besides tells them apart: a discarded
// function keeps its DIE, at 0 with its size, but loses its symbol. So a
// sequence at 0 is real when a function of its unit at 0 has a symbol of
// code at 0 by its name, and no function of the unit at 0 without one
// ends where the sequence ends. A unit that places no function at 0 (an
// assembly file) owns 0 when any symbol of code lies there.
bool SettleSequencesAtZero(const std::vector<SequenceAtZero>& at_zero, const RowFilter& filter,
                           const DwarfSections& s, const std::vector<CompileUnit>& units, Fault& fault,
                           Program& image) {
    if (at_zero.empty())
        return true;
    // Each unit's DIEs are read once, however many sequences it has at 0.
    std::unordered_map<std::uint64_t, UnitAtZero> seen;
    std::vector<bool> drop(image.rows.size(), false);
    bool any = false;
    for (const SequenceAtZero& q : at_zero) {
        auto found = seen.find(q.program);
        if (found == seen.end()) {
            UnitAtZero u;
            if (!unit_at_zero(s, UnitOfProgram(units, q.program), filter, fault, u))
                return false;
            found = seen.emplace(q.program, std::move(u)).first;
        }
        const UnitAtZero& u = found->second;
        bool real = u.has_functions
                        ? u.kept && !std::binary_search(u.discarded_ends.begin(), u.discarded_ends.end(), q.end)
                        : filter.code_at_0;
        if (!real)
            for (std::size_t k = q.first; k < q.last; ++k)
                drop[k] = any = true;
    }
    if (!any)
        return true;
    std::size_t out = 0;
    for (std::size_t k = 0; k < image.rows.size(); ++k)
        if (!drop[k])
            image.rows[out++] = image.rows[k];
    image.rows.resize(out);
    return true;
}

}  // namespace nmtonoi
