// The row policy: which rows of the line programs the command file gets.
#include "elf/line_rows.h"

#include <algorithm>
#include <iterator>
#include <limits>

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

}  // namespace nmtonoi
