// The file tables of .debug_line, after the DWARF standard, versions 2 to 5.
#include "elf/line_files.h"

#include <string>

#include "shared/path.h"

namespace nmtonoi {

namespace {

constexpr std::uint64_t DW_LNCT_path = 1;
constexpr std::uint64_t DW_LNCT_directory_index = 2;

}  // namespace

// Must run before the tables are read: entries are kept only as offsets and reread later through a
// copy of `unit`, so the unit's bytes and the sections must outlive this object. An empty compdir
// is filled by read_v5 from directory 0.
void LineFiles::start(const DwarfSections& s, StrOffsets so, std::string_view compdir, const Cursor& unit) {
    s_ = &s;
    so_ = so;
    compdir_ = compdir;
    unit_ = unit;
}

// Offsets are kept in 32 bits counted from the unit's start, and the top bit (Resolved) marks an
// entry already resolved, so an offset of 2^31 or more would read as resolved and is refused. The
// fault is raised through a copy of the cursor.
bool LineFiles::offset_of(const Cursor& c, std::uint32_t& offset) {
    std::size_t o = c.pos - unit_.pos;
    if (o >= Resolved) {
        Cursor at = c;
        at.fail("a line table header of more than 2 GiB");
        return false;
    }
    offset = static_cast<std::uint32_t>(o);
    return true;
}

// Before version 5, file 1 and directory 1 are the first listed and index 0 means the compilation
// directory. Any version_ below 5 selects that numbering in entry_at and directory, so 4 stands
// for 2 and 3 too.
bool LineFiles::read_v2(Cursor& h, const UnitFormat& f) {
    version_ = 4;
    unit_format_ = f;
    for (;;) {
        std::uint32_t at;
        if (!offset_of(h, at))
            return false;
        // The offset is taken before the string is read, so entry_at can read this entry again
        // from the same place.
        std::string_view d = h.cstr();
        if (h.failed())
            return false;
        if (d.empty())
            break;
        dirs_.push_back(at);
    }
    // The placeholder makes a program's file number index files_ directly: DW_LNS_set_file 1 reads
    // files_[1].
    files_.push_back(UnnamedFile);  // file 0 names none before version 5
    for (;;) {
        std::uint32_t at;
        if (!offset_of(h, at))
            return false;
        std::string_view name = h.cstr();
        if (h.failed())
            return false;
        if (name.empty())
            return true;
        // Only stepped over here; entry_at reads the directory index again when the file is
        // resolved, and the other two are never used.
        h.uleb();  // directory
        h.uleb();  // modification time
        h.uleb();  // length
        if (h.failed())
            return false;
        files_.push_back(at);
    }
}

// The opcode's operand starts like a version 2 file entry (name, then directory index), so its
// offset from the unit's start lets entry_at read it like a header entry.
bool LineFiles::define(Cursor& e) {
    std::uint32_t at = 0;  // set by offset_of; the compiler, seeing all at once, cannot tell
    if (!offset_of(e, at))
        return false;
    e.cstr();
    e.uleb();
    if (e.failed())
        return false;
    files_.push_back(at);
    return true;
}

// A version 5 entry list: its format, then the entries. Each entry gives
// a path and, for files, a directory index.
bool LineFiles::read_entries_v5(Cursor& h, Format& format, std::vector<std::uint32_t>& entries) {
    // The format count is one byte; each pair is a content type and the form its value is written
    // in.
    unsigned count = h.u8();
    bool has_path = false;
    for (unsigned i = 0; i < count && !h.failed(); ++i) {
        std::uint64_t type = h.uleb();
        format.emplace_back(type, h.uleb());
        has_path = has_path || format.back().first == DW_LNCT_path;
    }
    std::uint64_t n = h.uleb();
    if (h.failed())
        return false;
    // An entry without a path names nothing; with one, each takes a byte at
    // least, which bounds the count by the bytes that are left.
    if (n > 0 && !has_path) {
        h.fail("entries without a path");
        return false;
    }
    // With 10 bytes left, a count of 1,000,000 is refused before the reserve, so a count in the
    // header cannot force a large allocation.
    if (n > h.left()) {
        h.fail("more entries than the header has bytes");
        return false;
    }
    entries.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t e = 0; e < n; ++e) {
        std::uint32_t at;
        if (!offset_of(h, at))
            return false;
        // Each value is read only to step past it; just the entry's offset is kept until entry_at
        // reads it again.
        for (const auto& [type, form] : format)
            ReadForm(h, form, 0, unit_format_);
        if (h.failed())
            return false;
        entries.push_back(at);
    }
    return true;
}

bool LineFiles::read_v5(Cursor& h, const UnitFormat& f) {
    version_ = 5;
    unit_format_ = f;
    if (!read_entries_v5(h, dir_format_, dirs_) || !read_entries_v5(h, file_format_, files_))
        return false;
    // Directory 0 is the compilation directory. The unit's says so where
    // the two differ: an assembler that wrote the table may not have
    // mapped the path the way the compiler did.
    if (!dirs_.empty() && compdir_.empty()) {
        // On success compdir_ views directory 0's text, which later paths are placed under.
        std::uint64_t unused;
        if (!entry_at(dir_format_, dirs_[0], compdir_, unused))
            return false;
    }
    return true;
}

// Before version 5 an entry is a name string and a directory index; from 5 the format is walked in
// order, a path given by string offset resolved through TextOf with the unit's string bases. dir
// stays 0 when the format has no directory index.
bool LineFiles::entry_at(const Format& format, std::uint32_t offset, std::string_view& path, std::uint64_t& dir) {
    Cursor c = unit_;
    c.pos += offset;
    if (version_ < 5) {
        path = c.cstr();
        dir = c.uleb();
        return !c.failed();
    }
    dir = 0;
    for (const auto& [type, form] : format) {
        FormValue v = ReadForm(c, form, 0, unit_format_);
        if (c.failed())
            return false;
        if (type == DW_LNCT_path && !TextOf(v, *s_, unit_format_, so_, *c.fault, path))
            return false;
        if (type == DW_LNCT_directory_index)
            dir = v.number;
    }
    return true;
}

bool LineFiles::directory(std::uint64_t index, std::string_view& dir, bool& known) {
    known = true;
    dir = {};
    // Directory 0 is the compilation directory, joined later.
    if (index == 0)
        return true;
    // With version 4, index 3 is dirs_[2]; with version 5, index 3 is dirs_[3]. An index past the
    // table is not a failure: known turns false and the file's rows write nothing.
    std::size_t slot = version_ < 5 ? static_cast<std::size_t>(index - 1) : static_cast<std::size_t>(index);
    if (index - (version_ < 5 ? 1 : 0) >= dirs_.size()) {
        known = false;
        return true;
    }
    // Keyed by slot, so each directory is read at most once per unit.
    auto found = dir_texts_.find(slot);
    if (found != dir_texts_.end()) {
        dir = found->second;
        return true;
    }
    std::uint64_t unused;
    if (!entry_at(dir_format_, dirs_[slot], dir, unused))
        return false;
    dir_texts_.emplace(slot, dir);
    return true;
}

bool LineFiles::resolve_file(std::uint64_t file, Program& image, std::uint32_t& out) {
    // A number past the table gives UnnamedFile rather than a fault, so a row naming a missing
    // file is dropped, not the unit.
    if (file >= files_.size()) {
        out = UnnamedFile;
        return true;
    }
    std::uint32_t& entry = files_[static_cast<std::size_t>(file)];
    // UnnamedFile has the Resolved bit set too, so it is answered here without rereading.
    if (entry & Resolved) {
        out = entry == UnnamedFile ? UnnamedFile : entry & ~Resolved;
        return true;
    }
    std::string_view name, dir;
    std::uint64_t dir_index;
    bool known;
    if (!entry_at(file_format_, entry, name, dir_index) || !directory(dir_index, dir, known))
        return false;
    if (!known) {
        entry = UnnamedFile;
    } else {
        // Keeps image numbers below 0x7FFFFFFF, so Resolved plus a number never equals
        // UnnamedFile.
        if (image.files.size() >= Resolved - 1) {
            unit_.fault->set("more source files than this reader holds");
            return false;
        }
        entry = Resolved | static_cast<std::uint32_t>(image.files.size());
        // The three views point into section bytes or the unit's compilation directory; they are
        // joined into one path only when written.
        image.files.push_back({compdir_, dir, name});
    }
    out = entry == UnnamedFile ? UnnamedFile : entry & ~Resolved;
    return true;
}

namespace {

// A path as a table names it, relative to the compilation directory where
// it is relative.
std::string under(std::string_view dir, std::string_view name) {
    std::string path(name);
    if (!is_absolute_path(path))
        PrependDirectory(path, dir);
    return path;
}

}  // namespace

// Both sides are placed under the compilation directory, each entry first under its own directory,
// so the unit's "a.c" matches an entry "a.c" in directory 0. Before version 5 the scan skips the
// placeholder at 0; an empty name finds nothing.
bool LineFiles::unit_file(std::string_view name, Program& image, std::uint32_t& out) {
    out = NoIndex;
    if (name.empty())
        return true;
    const std::string wanted = under(compdir_, name);
    for (std::size_t k = version_ < 5 ? 1 : 0; k < files_.size(); ++k) {
        std::string_view entry, dir;
        std::uint64_t dir_index;
        bool known;
        // A resolved entry takes its name and directory from the image's files rather than the
        // unit's bytes.
        if (files_[k] & Resolved) {
            if (files_[k] == UnnamedFile)
                continue;
            const SourceName& f = image.files[files_[k] & ~Resolved];
            entry = f.name;
            dir = f.dir;
        } else if (!entry_at(file_format_, files_[k], entry, dir_index) || !directory(dir_index, dir, known)) {
            return false;
        } else if (!known) {
            continue;
        }
        if (under(compdir_, under(dir, entry)) != wanted)
            continue;
        std::uint32_t number;
        if (!image_file(k, image, number))
            return false;
        // An entry whose directory is not in the table answers NoIndex, as no match would.
        out = number == UnnamedFile ? NoIndex : number;
        return true;
    }
    return true;
}

}  // namespace nmtonoi
