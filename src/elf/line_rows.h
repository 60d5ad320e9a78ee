// Which rows of the line programs become the image's rows: statement rows
// of a line and a nameable file, in sections of code, of sequences the
// linker did not leave behind for code it discarded (at a tombstone, or at
// address 0 where the code may also begin).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "elf/at_zero.h"
#include "elf/line_files.h"
#include "elf/line_program.h"

namespace nmtonoi {

// The ranges of code (sorted, not overlapping), from the section table.
struct RowFilter {
    std::vector<CodeRange> code;
};

// The consumer of one line program's rows.
class RowPolicy {
public:
    RowPolicy(const RowFilter& filter, Program& image, LineFiles& files, std::uint64_t program,
              std::vector<SequenceAtZero>& at_zero)
        : filter_(filter), image_(image), files_(files), program_(program), at_zero_(at_zero) {}

    void row(const LineRegisters& r);
    void end_sequence(std::uint64_t address);
    bool define_file(Cursor& entry) { return files_.define(entry); }
    // False when a kept row's file could not be read.
    bool ok() const { return ok_; }

private:
    bool in_code(std::uint64_t address) const;

    const RowFilter& filter_;
    Program& image_;
    LineFiles& files_;
    std::uint64_t program_;
    std::vector<SequenceAtZero>& at_zero_;
    bool started_ = false;  // a row of this sequence has been made
    std::uint64_t start_ = 0;
    std::size_t first_ = 0;
    bool ok_ = true;
};

}  // namespace nmtonoi
