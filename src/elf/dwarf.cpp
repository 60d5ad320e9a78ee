// The DWARF line table and the compilation directories of its units, after
// the DWARF standard, versions 2 to 5. Only what the command file needs is
// kept; everything else in a header or a DIE is stepped over by its form.
#include "elf/dwarf.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

namespace nmtonoi {

namespace {

// Attribute forms (DW_FORM_*), with the GNU extensions that real files
// carry.
enum Form : std::uint64_t {
    DW_FORM_addr = 0x01,
    DW_FORM_block2 = 0x03,
    DW_FORM_block4 = 0x04,
    DW_FORM_data2 = 0x05,
    DW_FORM_data4 = 0x06,
    DW_FORM_data8 = 0x07,
    DW_FORM_string = 0x08,
    DW_FORM_block = 0x09,
    DW_FORM_block1 = 0x0a,
    DW_FORM_data1 = 0x0b,
    DW_FORM_flag = 0x0c,
    DW_FORM_sdata = 0x0d,
    DW_FORM_strp = 0x0e,
    DW_FORM_udata = 0x0f,
    DW_FORM_ref_addr = 0x10,
    DW_FORM_ref1 = 0x11,
    DW_FORM_ref2 = 0x12,
    DW_FORM_ref4 = 0x13,
    DW_FORM_ref8 = 0x14,
    DW_FORM_ref_udata = 0x15,
    DW_FORM_indirect = 0x16,
    DW_FORM_sec_offset = 0x17,
    DW_FORM_exprloc = 0x18,
    DW_FORM_flag_present = 0x19,
    DW_FORM_strx = 0x1a,
    DW_FORM_addrx = 0x1b,
    DW_FORM_ref_sup4 = 0x1c,
    DW_FORM_strp_sup = 0x1d,
    DW_FORM_data16 = 0x1e,
    DW_FORM_line_strp = 0x1f,
    DW_FORM_ref_sig8 = 0x20,
    DW_FORM_implicit_const = 0x21,
    DW_FORM_loclistx = 0x22,
    DW_FORM_rnglistx = 0x23,
    DW_FORM_ref_sup8 = 0x24,
    DW_FORM_strx1 = 0x25,
    DW_FORM_strx2 = 0x26,
    DW_FORM_strx3 = 0x27,
    DW_FORM_strx4 = 0x28,
    DW_FORM_addrx1 = 0x29,
    DW_FORM_addrx2 = 0x2a,
    DW_FORM_addrx3 = 0x2b,
    DW_FORM_addrx4 = 0x2c,
    DW_FORM_GNU_addr_index = 0x1f01,
    DW_FORM_GNU_str_index = 0x1f02,
    DW_FORM_GNU_ref_alt = 0x1f20,
    DW_FORM_GNU_strp_alt = 0x1f21,
};

constexpr std::uint64_t DW_AT_stmt_list = 0x10;
constexpr std::uint64_t DW_AT_comp_dir = 0x1b;
constexpr std::uint64_t DW_AT_str_offsets_base = 0x72;

constexpr std::uint64_t DW_LNCT_path = 1;
constexpr std::uint64_t DW_LNCT_directory_index = 2;

constexpr unsigned DW_UT_compile = 1, DW_UT_type = 2, DW_UT_partial = 3, DW_UT_skeleton = 4,
                   DW_UT_split_compile = 5, DW_UT_split_type = 6;

enum Standard : unsigned {
    DW_LNS_copy = 1,
    DW_LNS_advance_pc,
    DW_LNS_advance_line,
    DW_LNS_set_file,
    DW_LNS_set_column,
    DW_LNS_negate_stmt,
    DW_LNS_set_basic_block,
    DW_LNS_const_add_pc,
    DW_LNS_fixed_advance_pc,
    DW_LNS_set_prologue_end,
    DW_LNS_set_epilogue_begin,
    DW_LNS_set_isa,
};
constexpr unsigned DW_LNE_end_sequence = 1, DW_LNE_set_address = 2, DW_LNE_define_file = 3;

// What the header of a unit says about the sizes of its fields.
struct Format {
    bool big = false;
    unsigned offset_size = 4;   // 4 for 32-bit DWARF, 8 for 64-bit
    unsigned address_size = 4;  // DW_FORM_addr
    unsigned version = 2;
};

// An attribute's value, as far as this reader cares: a number, a string in
// place, or a string found elsewhere by an offset or an index.
struct Value {
    enum Kind { None, Number, String, Strp, LineStrp, Strx } kind = None;
    std::uint64_t number = 0;
    std::string_view text;
};

// Reads one value of the form. False for a form this reader does not know;
// a value cut short leaves the cursor bad.
bool read_form(Cursor& c, std::uint64_t form, std::int64_t implicit, const Format& f, Value& v) {
    v = Value{};
    for (;;) {
        switch (form) {
        case DW_FORM_indirect:
            // Each step takes a byte at least, so a chain of them ends.
            form = c.uleb();
            continue;
        case DW_FORM_addr:
            v = {Value::Number, c.uint(f.address_size), {}};
            return true;
        case DW_FORM_block1:
            c.skip(c.u8());
            return true;
        case DW_FORM_block2:
            c.skip(c.u16());
            return true;
        case DW_FORM_block4:
            c.skip(c.u32());
            return true;
        case DW_FORM_block:
        case DW_FORM_exprloc:
            c.skip(c.uleb());
            return true;
        case DW_FORM_data16:
            c.skip(16);
            return true;
        case DW_FORM_data1:
        case DW_FORM_ref1:
        case DW_FORM_flag:
        case DW_FORM_strx1:
        case DW_FORM_addrx1:
            v = {Value::Number, c.uint(1), {}};
            break;
        case DW_FORM_data2:
        case DW_FORM_ref2:
        case DW_FORM_strx2:
        case DW_FORM_addrx2:
            v = {Value::Number, c.uint(2), {}};
            break;
        case DW_FORM_strx3:
        case DW_FORM_addrx3:
            v = {Value::Number, c.uint(3), {}};
            break;
        case DW_FORM_data4:
        case DW_FORM_ref4:
        case DW_FORM_ref_sup4:
        case DW_FORM_strx4:
        case DW_FORM_addrx4:
            v = {Value::Number, c.uint(4), {}};
            break;
        case DW_FORM_data8:
        case DW_FORM_ref8:
        case DW_FORM_ref_sig8:
        case DW_FORM_ref_sup8:
            v = {Value::Number, c.uint(8), {}};
            break;
        case DW_FORM_sdata:
            v = {Value::Number, static_cast<std::uint64_t>(c.sleb()), {}};
            break;
        case DW_FORM_udata:
        case DW_FORM_ref_udata:
        case DW_FORM_strx:
        case DW_FORM_addrx:
        case DW_FORM_loclistx:
        case DW_FORM_rnglistx:
        case DW_FORM_GNU_addr_index:
        case DW_FORM_GNU_str_index:
            v = {Value::Number, c.uleb(), {}};
            break;
        case DW_FORM_string:
            v = {Value::String, 0, c.cstr()};
            return true;
        case DW_FORM_strp:
            v = {Value::Strp, c.uint(f.offset_size), {}};
            return true;
        case DW_FORM_line_strp:
            v = {Value::LineStrp, c.uint(f.offset_size), {}};
            return true;
        case DW_FORM_sec_offset:
            v = {Value::Number, c.uint(f.offset_size), {}};
            return true;
        case DW_FORM_ref_addr:
            // DWARF 2 gave it the size of an address.
            v = {Value::Number, c.uint(f.version <= 2 ? f.address_size : f.offset_size), {}};
            return true;
        case DW_FORM_strp_sup:
        case DW_FORM_GNU_ref_alt:
        case DW_FORM_GNU_strp_alt:
            // Into a supplementary file this reader does not have.
            c.skip(f.offset_size);
            return true;
        case DW_FORM_flag_present:
            v = {Value::Number, 1, {}};
            return true;
        case DW_FORM_implicit_const:
            v = {Value::Number, static_cast<std::uint64_t>(implicit), {}};
            return true;
        default:
            return false;
        }
        // The string index forms, read as numbers above.
        if (form == DW_FORM_strx || form == DW_FORM_GNU_str_index ||
            (form >= DW_FORM_strx1 && form <= DW_FORM_strx4))
            v.kind = Value::Strx;
        return true;
    }
}

// Where a unit's DW_FORM_strx values find their offsets.
struct StrOffsets {
    bool known = false;
    std::uint64_t base = 0;
};

// The text of a string value. False when it is no string or points
// outside its section.
bool text_of(const Value& v, const DwarfSections& s, const Format& f, StrOffsets so, std::string_view& out) {
    switch (v.kind) {
    case Value::String:
        out = v.text;
        return true;
    case Value::Strp:
        return string_at(s.str, v.number, out);
    case Value::LineStrp:
        return string_at(s.line_str, v.number, out);
    case Value::Strx: {
        if (!so.known || so.base > s.str_offsets.size ||
            v.number >= (s.str_offsets.size - so.base) / f.offset_size)
            return false;
        Cursor c{s.str_offsets, static_cast<std::size_t>(so.base + v.number * f.offset_size), f.big};
        return string_at(s.str, c.uint(f.offset_size), out);
    }
    default:
        return false;
    }
}


// The length field that starts every unit: 32-bit DWARF, or 0xffffffff and
// a 64-bit length. Leaves `unit` on the unit's bytes after it, and `next`
// at the offset of the next unit. False when the length does not fit.
bool unit_at(Bytes section, std::size_t offset, bool big, Format& f, Cursor& unit, std::size_t& next) {
    Cursor c{section, offset, big};
    std::uint64_t length = c.u32();
    f.big = big;
    f.offset_size = 4;
    if (length == 0xffffffffu) {
        length = c.u64();
        f.offset_size = 8;
    } else if (length >= 0xfffffff0u) {
        return false;  // reserved values
    }
    if (c.bad || length > c.left())
        return false;
    next = c.pos + static_cast<std::size_t>(length);
    unit = Cursor{Bytes{section.data, next}, c.pos, big};
    return true;
}

bool valid_address_size(unsigned n) {
    return n >= 1 && n <= 8;
}

// What a unit's first DIE says about its line program.
struct UnitDir {
    std::uint64_t stmt_list;
    std::string_view compdir;
    StrOffsets so;
    unsigned offset_size;
};

// Finds the abbreviation of code in the table at offset and leaves the
// cursor on its attribute and form pairs. `budget` bounds the bytes stepped
// over in all the searches of one file, so that units that all point far
// into one long table cannot make the search quadratic.
bool find_abbrev(Bytes abbrev, std::uint64_t offset, std::uint64_t code, bool big, std::uint64_t& budget,
                 Cursor& a) {
    if (offset >= abbrev.size)
        return false;
    a = Cursor{abbrev, static_cast<std::size_t>(offset), big};
    for (;;) {
        std::size_t start = a.pos;
        std::uint64_t c = a.uleb();
        if (a.bad || c == 0)
            return false;
        a.uleb();  // tag
        a.u8();    // children
        if (c == code)
            return !a.bad;
        for (;;) {
            std::uint64_t name = a.uleb();
            std::uint64_t form = a.uleb();
            if (form == DW_FORM_implicit_const)
                a.sleb();
            if (a.bad)
                return false;
            if (name == 0 && form == 0)
                break;
        }
        std::size_t used = a.pos - start;
        if (used > budget)
            return false;
        budget -= used;
    }
}

// Reads the unit header and the first DIE of the unit; adds what it says
// about a line program to dirs.
bool read_unit(Cursor& u, const DwarfSections& s, Format f, std::uint64_t& budget, std::vector<UnitDir>& dirs) {
    f.version = u.u16();
    if (u.bad || f.version < 2 || f.version > 5)
        return false;
    std::uint64_t abbrev_offset;
    if (f.version == 5) {
        unsigned type = u.u8();
        f.address_size = u.u8();
        abbrev_offset = u.uint(f.offset_size);
        if (type == DW_UT_skeleton || type == DW_UT_split_compile)
            u.skip(8);  // dwo_id
        else if (type == DW_UT_type || type == DW_UT_split_type)
            u.skip(8 + f.offset_size);  // signature and type offset
        else if (type != DW_UT_compile && type != DW_UT_partial)
            return false;
    } else {
        abbrev_offset = u.uint(f.offset_size);
        f.address_size = u.u8();
    }
    if (u.bad || !valid_address_size(f.address_size))
        return false;
    std::uint64_t code = u.uleb();
    if (u.bad)
        return false;
    if (code == 0)
        return true;  // a unit without DIEs
    Cursor a;
    if (!find_abbrev(s.abbrev, abbrev_offset, code, f.big, budget, a))
        return false;

    bool has_stmt = false, has_dir = false;
    std::uint64_t stmt_list = 0;
    Value dir;
    StrOffsets so;
    for (;;) {
        std::uint64_t name = a.uleb();
        std::uint64_t form = a.uleb();
        std::int64_t implicit = form == DW_FORM_implicit_const ? a.sleb() : 0;
        if (a.bad)
            return false;
        if (name == 0 && form == 0)
            break;
        Value v;
        if (!read_form(u, form, implicit, f, v) || u.bad)
            return false;
        if (name == DW_AT_stmt_list && v.kind == Value::Number) {
            has_stmt = true;
            stmt_list = v.number;
        } else if (name == DW_AT_comp_dir && v.kind != Value::None) {
            // One in a supplementary file (after dwz) is not ours to read:
            // the unit is taken as without one.
            has_dir = true;
            dir = v;
        } else if (name == DW_AT_str_offsets_base && v.kind == Value::Number) {
            so = {true, v.number};
        }
    }
    if (!has_stmt)
        return true;
    std::string_view compdir;
    // The base may come after the directory in the DIE, so the text is
    // looked up once the whole DIE is read.
    if (has_dir && !text_of(dir, s, f, so, compdir))
        return false;
    dirs.push_back({stmt_list, compdir, so, f.offset_size});
    return true;
}

// The compilation directory of every unit that names a line program, by
// the program's offset.
bool read_units(const DwarfSections& s, bool big, std::vector<UnitDir>& dirs) {
    std::uint64_t budget = 64 * (std::uint64_t{s.abbrev.size} + s.info.size) + (1u << 20);
    for (std::size_t offset = 0; offset < s.info.size;) {
        Format f;
        Cursor u;
        if (!unit_at(s.info, offset, big, f, u, offset) || !read_unit(u, s, f, budget, dirs))
            return false;
    }
    // The first unit that names a program wins, as a later one may be a
    // type unit that shares it.
    std::stable_sort(dirs.begin(), dirs.end(),
                     [](const UnitDir& a, const UnitDir& b) { return a.stmt_list < b.stmt_list; });
    return true;
}

const UnitDir* unit_of(const std::vector<UnitDir>& dirs, std::uint64_t offset) {
    auto it = std::lower_bound(dirs.begin(), dirs.end(), offset,
                               [](const UnitDir& d, std::uint64_t o) { return d.stmt_list < o; });
    return it != dirs.end() && it->stmt_list == offset ? &*it : nullptr;
}

constexpr std::uint32_t NoFile = std::numeric_limits<std::uint32_t>::max();

// A sequence that begins at address 0: rows [first, last) of the image,
// ending at address `end`.
struct Doubtful {
    std::size_t first;
    std::size_t last;
    std::uint64_t end;
};

// Everything one line program needs besides its own bytes.
struct Program {
    const DwarfSections& s;
    const RowFilter& filter;
    ElfImage& image;
    std::vector<Doubtful>& doubtful;
    std::string_view compdir;
    StrOffsets so;
    std::vector<std::string_view> dirs;
    std::vector<std::uint32_t> files;  // the unit's file numbers to the image's

    bool in_code(std::uint64_t address) const {
        auto it = std::upper_bound(filter.code.begin(), filter.code.end(), address,
                                   [](std::uint64_t a, const CodeRange& r) { return a < r.begin; });
        return it != filter.code.begin() && address < std::prev(it)->end;
    }

    // A file whose directory is not in the table cannot be named; its rows
    // write nothing.
    bool add_file(std::string_view name, std::uint64_t dir) {
        if (image.files.size() >= NoFile)
            return false;
        if (dir >= dirs.size()) {
            files.push_back(NoFile);
            return true;
        }
        files.push_back(static_cast<std::uint32_t>(image.files.size()));
        image.files.push_back({compdir, dirs[static_cast<std::size_t>(dir)], name});
        return true;
    }
};

// The version 2 to 4 tables: directories, then files, each list ended by
// an empty string. Directory 0 is the compilation directory, file 0 none.
bool read_tables_v2(Cursor& h, Program& p) {
    p.dirs.push_back({});
    for (;;) {
        std::string_view d = h.cstr();
        if (h.bad)
            return false;
        if (d.empty())
            break;
        p.dirs.push_back(d);
    }
    p.files.push_back(NoFile);
    for (;;) {
        std::string_view name = h.cstr();
        if (h.bad)
            return false;
        if (name.empty())
            return true;
        std::uint64_t dir = h.uleb();
        h.uleb();  // modification time
        h.uleb();  // length
        if (h.bad || !p.add_file(name, dir))
            return false;
    }
}

// A version 5 entry list: its format, then the entries. Each entry gives
// a path and, for files, a directory index.
template <class Add>
bool read_entries_v5(Cursor& h, const Format& f, Program& p, Add add) {
    unsigned count = h.u8();
    std::pair<std::uint64_t, std::uint64_t> format[255];
    bool has_path = false;
    for (unsigned i = 0; i < count; ++i) {
        format[i] = {h.uleb(), h.uleb()};
        has_path = has_path || format[i].first == DW_LNCT_path;
    }
    std::uint64_t entries = h.uleb();
    if (h.bad)
        return false;
    // An entry without a path names nothing; with one, each takes a byte at
    // least, which bounds the count by the bytes that are left.
    if (entries > 0 && (!has_path || entries > h.left()))
        return false;
    for (std::uint64_t e = 0; e < entries; ++e) {
        std::string_view path;
        std::uint64_t dir = 0;
        for (unsigned i = 0; i < count; ++i) {
            Value v;
            if (!read_form(h, format[i].second, 0, f, v) || h.bad)
                return false;
            if (format[i].first == DW_LNCT_path && !text_of(v, p.s, f, p.so, path))
                return false;
            if (format[i].first == DW_LNCT_directory_index)
                dir = v.number;
        }
        if (!add(path, dir))
            return false;
    }
    return true;
}

bool read_tables_v5(Cursor& h, const Format& f, Program& p) {
    if (!read_entries_v5(h, f, p, [&](std::string_view path, std::uint64_t) {
            p.dirs.push_back(path);
            return true;
        }))
        return false;
    // Directory 0 is the compilation directory. The unit's says so where
    // the two differ: an assembler that wrote the table may not have
    // mapped the path the way the compiler did.
    if (!p.dirs.empty()) {
        if (p.compdir.empty())
            p.compdir = p.dirs[0];
        p.dirs[0] = {};
    }
    return read_entries_v5(h, f, p, [&](std::string_view path, std::uint64_t dir) { return p.add_file(path, dir); });
}

// The line number program's registers (DWARF 6.2.2).
struct Registers {
    std::uint64_t address = 0;
    std::uint64_t op_index = 0;
    std::uint64_t file = 1;
    std::uint64_t line = 1;
    bool is_stmt = false;
};

// The header fields the opcodes need.
struct Header {
    unsigned min_inst = 1;
    unsigned max_ops = 1;
    bool default_is_stmt = true;
    int line_base = 0;
    unsigned line_range = 1;
    unsigned opcode_base = 1;
    const unsigned char* lengths = nullptr;  // operands of standard opcodes 1 to opcode_base - 1
};

bool tombstone(std::uint64_t address) {
    return (address >= 0xfffffffeu && address <= 0xffffffffu) || address >= 0xfffffffffffffffeu;
}

// Runs the program, appending its statement rows to the image.
bool run_program(Cursor& c, const Header& hd, Program& p) {
    Registers r;
    r.is_stmt = hd.default_is_stmt;
    bool started = false;  // a row of this sequence has been made
    std::uint64_t start = 0;
    std::size_t first = 0;
    auto advance = [&](std::uint64_t ops) {
        if (hd.max_ops == 1) {
            r.address += hd.min_inst * ops;
        } else {
            std::uint64_t t = r.op_index + ops;
            r.address += hd.min_inst * (t / hd.max_ops);
            r.op_index = t % hd.max_ops;
        }
    };
    auto row = [&] {
        if (!started) {
            started = true;
            start = r.address;
            first = p.image.rows.size();
        }
        if (!r.is_stmt || r.line == 0 || r.line > NoFile || r.file >= p.files.size())
            return;
        std::uint32_t file = p.files[static_cast<std::size_t>(r.file)];
        if (file != NoFile && p.in_code(r.address))
            p.image.rows.push_back({r.address, file, static_cast<std::uint32_t>(r.line)});
    };
    // The rows of a sequence left at a tombstone are dropped; those of one
    // at 0 are decided once all programs are read.
    auto end_sequence = [&] {
        if (started && start == 0)
            p.doubtful.push_back({first, p.image.rows.size(), r.address});
        else if (started && tombstone(start))
            p.image.rows.resize(first);
        started = false;
    };

    while (c.left() > 0) {
        unsigned op = c.u8();
        if (op >= hd.opcode_base) {
            unsigned adjusted = op - hd.opcode_base;
            advance(adjusted / hd.line_range);
            r.line += static_cast<std::uint64_t>(hd.line_base + static_cast<int>(adjusted % hd.line_range));
            row();
        } else if (op == 0) {
            std::uint64_t len = c.uleb();
            if (c.bad || len == 0 || len > c.left())
                return false;
            Cursor e{Bytes{c.bytes.data, c.pos + static_cast<std::size_t>(len)}, c.pos, c.big};
            c.skip(len);
            switch (e.u8()) {
            case DW_LNE_end_sequence:
                // Its row marks the first address past the sequence: no line.
                end_sequence();
                r = Registers{};
                r.is_stmt = hd.default_is_stmt;
                break;
            case DW_LNE_set_address:
                if (len - 1 > 8)
                    return false;
                r.address = e.uint(static_cast<unsigned>(len - 1));
                r.op_index = 0;
                break;
            case DW_LNE_define_file: {
                std::string_view name = e.cstr();
                std::uint64_t dir = e.uleb();
                if (e.bad || !p.add_file(name, dir))
                    return false;
                break;
            }
            default:
                break;  // DW_LNE_set_discriminator and others: nothing for us
            }
            if (e.bad)
                return false;
        } else {
            switch (op) {
            case DW_LNS_copy:
                row();
                break;
            case DW_LNS_advance_pc:
                advance(c.uleb());
                break;
            case DW_LNS_advance_line:
                r.line += static_cast<std::uint64_t>(c.sleb());
                break;
            case DW_LNS_set_file:
                r.file = c.uleb();
                break;
            case DW_LNS_negate_stmt:
                r.is_stmt = !r.is_stmt;
                break;
            case DW_LNS_const_add_pc:
                advance((255 - hd.opcode_base) / hd.line_range);
                break;
            case DW_LNS_fixed_advance_pc:
                r.address += c.u16();
                r.op_index = 0;
                break;
            case DW_LNS_set_column:
            case DW_LNS_set_isa:
                c.uleb();
                break;
            case DW_LNS_set_basic_block:
            case DW_LNS_set_prologue_end:
            case DW_LNS_set_epilogue_begin:
                break;
            default:
                // An opcode of a later version or a vendor's: the header
                // says how many operands to step over.
                for (unsigned i = 0; i < hd.lengths[op - 1]; ++i)
                    c.uleb();
                break;
            }
        }
        if (c.bad)
            return false;
    }
    end_sequence();  // a program that stops without ending its sequence
    return true;
}

// One unit of .debug_line at offset.
bool read_line_unit(Cursor& u, std::size_t offset, Format f, const std::vector<UnitDir>& units, Program& p) {
    f.version = u.u16();
    if (u.bad || f.version < 2 || f.version > 5)
        return false;
    if (f.version == 5) {
        f.address_size = u.u8();
        u.u8();  // segment selector size
        if (!valid_address_size(f.address_size))
            return false;
    }
    std::uint64_t header_length = u.uint(f.offset_size);
    if (u.bad || header_length > u.left())
        return false;
    std::size_t program = u.pos + static_cast<std::size_t>(header_length);
    Cursor h{Bytes{u.bytes.data, program}, u.pos, u.big};
    Header hd;
    hd.min_inst = h.u8();
    hd.max_ops = f.version >= 4 ? h.u8() : 1;
    hd.default_is_stmt = h.u8() != 0;
    hd.line_base = static_cast<std::int8_t>(h.u8());
    hd.line_range = h.u8();
    hd.opcode_base = h.u8();
    if (h.bad || hd.max_ops == 0 || hd.line_range == 0 || hd.opcode_base == 0)
        return false;
    hd.lengths = h.take(hd.opcode_base - 1);
    if (h.bad)
        return false;

    if (const UnitDir* d = unit_of(units, offset)) {
        p.compdir = d->compdir;
        p.so = d->so;
    }
    if (!(f.version == 5 ? read_tables_v5(h, f, p) : read_tables_v2(h, p)))
        return false;
    Cursor c{u.bytes, program, u.big};
    return run_program(c, hd, p);
}

// Keeps the sequences at address 0 that are real: there is a function at
// 0, and one sequence there, or one only that ends where a function at 0
// ends. The others are the linker's leftovers of discarded code.
void settle_doubtful(const std::vector<Doubtful>& doubtful, const RowFilter& filter, ElfImage& image) {
    if (doubtful.empty())
        return;
    std::vector<bool> keep(doubtful.size(), false);
    if (!filter.function_ends_at_0.empty()) {
        if (doubtful.size() == 1) {
            keep[0] = true;
        } else {
            std::size_t matching = 0, which = 0;
            for (std::size_t i = 0; i < doubtful.size(); ++i)
                if (std::find(filter.function_ends_at_0.begin(), filter.function_ends_at_0.end(),
                              doubtful[i].end) != filter.function_ends_at_0.end()) {
                    ++matching;
                    which = i;
                }
            if (matching == 1)
                keep[which] = true;
        }
    }
    std::vector<bool> drop(image.rows.size(), false);
    for (std::size_t i = 0; i < doubtful.size(); ++i)
        if (!keep[i])
            for (std::size_t k = doubtful[i].first; k < doubtful[i].last; ++k)
                drop[k] = true;
    std::size_t out = 0;
    for (std::size_t k = 0; k < image.rows.size(); ++k)
        if (!drop[k])
            image.rows[out++] = image.rows[k];
    image.rows.resize(out);
}

}  // namespace

bool ReadLineTables(const DwarfSections& s, bool big, const RowFilter& filter, ElfImage& image) {
    std::vector<UnitDir> units;
    if (!read_units(s, big, units))
        return false;
    std::vector<Doubtful> doubtful;
    for (std::size_t offset = 0; offset < s.line.size;) {
        Format f;
        Cursor u;
        std::size_t here = offset;
        if (!unit_at(s.line, offset, big, f, u, offset))
            return false;
        Program p{s, filter, image, doubtful, {}, {}, {}, {}};
        if (!read_line_unit(u, here, f, units, p))
            return false;
    }
    settle_doubtful(doubtful, filter, image);
    return true;
}

}  // namespace nmtonoi
