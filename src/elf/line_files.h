// The directory and file tables of a line program. Each entry is kept as
// its offset in the unit, four bytes, and read again only when a row of
// that file is kept: then its path is found once, added to the image's
// files, and the entry holds the image's number from then on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "elf/cursor.h"
#include "elf/dwarf_forms.h"
#include "shared/program.h"

namespace nmtonoi {

// A file the image cannot name (no entry, or a directory not in the
// table): its rows write nothing.
inline constexpr std::uint32_t UnnamedFile = std::numeric_limits<std::uint32_t>::max();

class LineFiles {
public:
    // What a path is read with: the unit's sections, string bases and
    // compilation directory.
    void start(const DwarfSections& s, StrOffsets so, std::string_view compdir, const Cursor& unit);

    // The version 2 to 4 tables: directories, then files, each list ended
    // by an empty string.
    bool read_v2(Cursor& h, const UnitFormat& f);
    // The version 5 tables: for each, its entry format, then its entries.
    bool read_v5(Cursor& h, const UnitFormat& f);
    // A file that DW_LNE_define_file adds, its entry in the opcode's bytes.
    bool define(Cursor& e);

    // The image's number for the file of the program's number `file`, its
    // path found and added to the image the first time; UnnamedFile when
    // there is none. False when its path cannot be read.
    bool image_file(std::uint64_t file, Program& image, std::uint32_t& out) {
        // Every row asks: a file found before answers at once.
        if (file < files_.size() && (files_[static_cast<std::size_t>(file)] & Resolved)) {
            std::uint32_t entry = files_[static_cast<std::size_t>(file)];
            out = entry == UnnamedFile ? UnnamedFile : entry & ~Resolved;
            return true;
        }
        return resolve_file(file, image, out);
    }

    // The program's number of the file that a unit names as its primary
    // source file (`name`, relative to the compilation directory where it
    // is relative): the first entry of the table that names the same
    // path, added to the program as a row's file is. NoIndex when no entry
    // does. False when an entry cannot be read.
    bool unit_file(std::string_view name, Program& image, std::uint32_t& out);

private:
    // Resolved entries hold the image's number with this bit set.
    static constexpr std::uint32_t Resolved = 0x80000000u;
    using Format = std::vector<std::pair<std::uint64_t, std::uint64_t>>;  // content type, form

    bool resolve_file(std::uint64_t file, Program& image, std::uint32_t& out);
    bool read_entries_v5(Cursor& h, Format& format, std::vector<std::uint32_t>& entries);
    bool entry_at(const Format& format, std::uint32_t offset, std::string_view& path, std::uint64_t& dir);
    bool directory(std::uint64_t index, std::string_view& dir, bool& known);
    bool offset_of(const Cursor& c, std::uint32_t& offset);

    const DwarfSections* s_ = nullptr;
    StrOffsets so_;
    std::string_view compdir_;
    Cursor unit_;  // the unit, for reading entries again
    UnitFormat unit_format_;
    unsigned version_ = 4;
    Format dir_format_, file_format_;
    std::vector<std::uint32_t> dirs_;   // offsets in the unit
    std::vector<std::uint32_t> files_;  // offsets in the unit, or Resolved | number
    std::unordered_map<std::uint64_t, std::string_view> dir_texts_;  // directories read so far
};

}  // namespace nmtonoi
