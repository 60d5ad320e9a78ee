// The rule for code at address 0.
#include "elf/at_zero.h"

#include <algorithm>

#include "elf/names.h"

namespace nmtonoi {

// Sorts the names so that named() can binary-search them, so it must run before any call to
// named().
void ZeroEvidence::seal() {
    std::sort(names.begin(), names.end());
}

bool ZeroEvidence::named(std::string_view name) const {
    // An empty name never counts as evidence.
    if (name.empty())
        return false;
    // The exact name first, then names with a suffix, which sort after it.
    for (auto it = std::lower_bound(names.begin(), names.end(), name);
         it != names.end() && it->substr(0, name.size()) == name; ++it)
        if (NamesMatch(*it, name))
            return true;
    return false;
}

// A function at address 0 counts as real when either its linkage name or its plain name is in the
// evidence.
bool RealAtZero(const ZeroEvidence& evidence, const DwarfEntity& e) {
    return evidence.named(e.linkage) || evidence.named(e.name);
}

namespace {

// What a unit says about address 0: whether it places functions there,
// whether one of them is real, and where those that are not end.
struct UnitAtZero {
    bool has_functions = false;
    bool kept = false;
    // Each entry is a discarded function's last address plus one, so it can be compared directly
    // with a sequence's end.
    std::vector<std::uint64_t> discarded_ends;  // sorted
};

}  // namespace

void SettleSequencesAtZero(const std::vector<SequenceAtZero>& at_zero, const ZeroEvidence& evidence,
                           const std::vector<CompileUnit>& units, const std::vector<std::uint32_t>& by_program,
                           const DwarfEntities& dwarf, Program& program) {
    // Gathers, per unit, the functions placed at address 0, then marks the rows of each sequence
    // judged not real.
    if (at_zero.empty())
        return;
    std::vector<UnitAtZero> seen(units.size());
    for (const DwarfEntity& e : dwarf.entities) {
        if (e.kind != DwarfEntity::Function || !e.has_address || e.address != 0)
            continue;
        UnitAtZero& u = seen[e.unit];
        u.has_functions = true;
        if (RealAtZero(evidence, e))
            u.kept = true;
        else if (e.has_end)
            u.discarded_ends.push_back(e.last + 1);
    }
    for (UnitAtZero& u : seen)
        std::sort(u.discarded_ends.begin(), u.discarded_ends.end());
    std::vector<bool> drop(program.rows.size(), false);
    bool any = false;
    for (const SequenceAtZero& q : at_zero) {
        const std::uint32_t unit = UnitOfProgram(units, by_program, q.program);
        UnitAtZero none;
        const UnitAtZero& u = unit != NoIndex ? seen[unit] : none;
        // For example, if a unit keeps one real function at 0 and discarded one ending at 0x3f, a
        // sequence ending at 0x40 is dropped. A unit with no functions at 0 falls back on
        // code_at_0.
        bool real = u.has_functions
                        ? u.kept && !std::binary_search(u.discarded_ends.begin(), u.discarded_ends.end(), q.end)
                        : evidence.code_at_0;
        if (!real)
            for (std::size_t k = q.first; k < q.last; ++k)
                drop[k] = any = true;
    }
    if (!any)
        return;
    // Compacts the kept rows in place, keeping their order.
    std::size_t out = 0;
    for (std::size_t k = 0; k < program.rows.size(); ++k)
        if (!drop[k])
            program.rows[out++] = program.rows[k];
    program.rows.resize(out);
}

}  // namespace nmtonoi
