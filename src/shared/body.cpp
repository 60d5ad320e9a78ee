// The body of a command file from a program's model: the code first, in
// address order (functions with their starts and ends, labels, FILE and
// LINE), then the data in address order, each name in its scope.
#include "shared/body.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <random>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "shared/commands.h"
#include "shared/path.h"

namespace nmtonoi {

namespace {

// The name, under its directory where it is relative, and both under the
// compilation directory where still relative.
std::string joined(const SourceName& f) {
    std::string path(f.name);
    for (std::string_view above : {f.dir, f.compdir})
        if (!is_absolute_path(path))
            PrependDirectory(path, above);
    return path;
}

// The longest that joined can make a file's path: its parts and a
// separator after each directory.
std::uint64_t longest_join(const SourceName& f) {
    return std::uint64_t{f.compdir.size()} + f.dir.size() + f.name.size() + 2;
}

// "0x" and the address in lower-case hexadecimal, 8 or 16 digits.
struct HexAddress {
    char text[19];
    std::size_t size;
    HexAddress(std::uint64_t address, bool wide) {
        static constexpr char digits[] = "0123456789abcdef";
        std::size_t n = wide ? 16 : 8;
        text[0] = '0';
        text[1] = 'x';
        for (std::size_t i = 0; i < n; ++i)
            text[2 + i] = digits[(address >> (4 * (n - 1 - i))) & 0xF];
        size = 2 + n;
    }
    std::string_view view() const { return {text, size}; }
};

// The path as FILE shows it where the full-path rule resolves it; empty
// where it cannot, and FILE shows the path as it is.
std::string resolved(const std::string& p) {
    unsigned char full[FullPathLimit];
    if (!_fullpath(full, reinterpret_cast<const unsigned char*>(p.c_str()), FullPathLimit))
        return {};
    return reinterpret_cast<const char*>(full);
}

// The distinct paths, numbered in the order found, kept whole for the
// writer to write.
class PathTexts {
public:
    explicit PathTexts(const Program&) {}

    // The number of the file's path, new or found before; UnnamedPath
    // when it cannot be written.
    std::uint32_t number(const SourceName& f);
    // The path as FILE shows it, resolved once.
    const std::string& shown(std::uint32_t id) {
        if (!looked_[id]) {
            shown_[id] = resolved(*paths_[id]);
            looked_[id] = true;
        }
        return shown_[id].empty() ? *paths_[id] : shown_[id];
    }

private:
    std::unordered_map<std::string, std::uint32_t> ids_;
    std::vector<const std::string*> paths_;  // by number
    std::vector<std::string> shown_;         // by number: resolved, or empty where it is not
    std::vector<bool> looked_;               // by number: resolved once
};

// A text of which only the size matters: a path counted, not written.
struct Length {
    std::size_t n;
    std::size_t size() const { return n; }
};

// The distinct paths, numbered as PathTexts numbers them, each known by
// its length and a hash of its bytes, found from its parts without
// joining them: the count holds no path and joins none longer than a
// resolved one, so that many files under one long directory cost no more
// than its bytes once. The hash takes a base of its own each run, so that
// no input can be made for two paths to share one.
class PathSizes {
public:
    explicit PathSizes(const Program& program)
        : program_(program), base_((std::random_device()() << 1) | 1) {}

    std::uint32_t number(const SourceName& f);
    Length shown(std::uint32_t id) {
        std::size_t& size = shown_[id];
        if (size == Unknown) {
            // Only a path shorter than its room can be resolved.
            const SourceName& f = program_.files[first_[id]];
            size = length_[id];
            if (size < FullPathLimit) {
                std::string r = resolved(joined(f));
                size = r.empty() ? size : r.size();
            }
        }
        return {size};
    }

private:
    static constexpr std::size_t Unknown = SIZE_MAX;

    // A part of a path: a hash of its bytes, and whether a path may hold
    // them.
    struct Part {
        std::uint64_t hash;
        bool writable;
    };
    Part part(std::string_view text);
    Part look(std::string_view text) const;
    std::uint64_t power(std::uint64_t n) const;  // base_ to the n

    const Program& program_;
    const std::uint64_t base_;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> ids_;  // by hash
    std::vector<std::uint32_t> first_;  // by number: the file that first gave it
    std::vector<std::size_t> length_;   // by number: as joined
    std::vector<std::size_t> shown_;    // by number, once resolved
    std::map<std::pair<const char*, std::size_t>, Part> long_parts_;  // by their bytes' place
};

inline constexpr std::uint32_t UnnamedPath = UINT32_MAX;  // a path that cannot be written

template <class Kept>
class FilePaths {
public:

    explicit FilePaths(const Program& program)
        : program_(program), path_of_(program.files.size(), Unknown), kept_(program) {}

    // The number of the file's path, or UnnamedPath when it cannot be
    // written.
    std::uint32_t of(std::uint32_t file) {
        if (file >= path_of_.size())
            return UnnamedPath;
        std::uint32_t& id = path_of_[file];
        if (id == Unknown) {
            const SourceName& f = program_.files[file];
            auto [same, first] = by_texts_.try_emplace(Texts{f.compdir, f.dir, f.name}, UnnamedPath);
            if (first)
                same->second = kept_.number(f);
            id = same->second;
        }
        return id;
    }
    // The path as FILE shows it, or its size where only that is kept.
    decltype(auto) shown(std::uint32_t id) { return kept_.shown(id); }

private:
    static constexpr std::uint32_t Unknown = UINT32_MAX - 1;

    // A file's texts, as the bytes they point to.
    struct Texts {
        std::string_view compdir, dir, name;
        bool operator==(const Texts& o) const {
            return SameView(compdir, o.compdir) && SameView(dir, o.dir) && SameView(name, o.name);
        }
        static bool SameView(std::string_view a, std::string_view b) {
            return a.data() == b.data() && a.size() == b.size();
        }
    };
    struct TextsHash {
        std::size_t operator()(const Texts& t) const {
            std::hash<const char*> h;
            return h(t.compdir.data()) ^ (h(t.dir.data()) * 3) ^ (h(t.name.data()) * 7) ^ t.name.size();
        }
    };

    const Program& program_;
    std::vector<std::uint32_t> path_of_;  // by file
    std::unordered_map<Texts, std::uint32_t, TextsHash> by_texts_;
    Kept kept_;
};

std::uint32_t PathTexts::number(const SourceName& f) {
    std::string p = joined(f);
    if (!Writable(p, true))
        return UnnamedPath;
    auto [it, added] = ids_.emplace(std::move(p), static_cast<std::uint32_t>(paths_.size()));
    if (added) {
        paths_.push_back(&it->first);
        shown_.emplace_back();
        looked_.push_back(false);
    }
    return it->second;
}

// A long part, such as a directory that many files share, is looked at
// once.
PathSizes::Part PathSizes::part(std::string_view text) {
    if (text.size() <= 256)
        return look(text);
    auto [it, added] = long_parts_.try_emplace({text.data(), text.size()});
    if (added)
        it->second = look(text);
    return it->second;
}

PathSizes::Part PathSizes::look(std::string_view text) const {
    std::uint64_t h = 0;
    for (char c : text)
        h = h * base_ + static_cast<unsigned char>(c);
    return {h, text.empty() || Writable(text, true)};
}

std::uint64_t PathSizes::power(std::uint64_t n) const {
    std::uint64_t result = 1, square = base_;
    for (; n; n >>= 1, square *= square)
        if (n & 1)
            result *= square;
    return result;
}

// The path as joined would make it, from its parts: each directory goes
// in front, with a separator where it ends in none, while the path is
// still relative; the hash of a text in front of another is the front's
// times the base to the other's length, plus the other's.
std::uint32_t PathSizes::number(const SourceName& f) {
    Part name = part(f.name);
    std::uint64_t hash = name.hash, length = f.name.size();
    bool writable = name.writable;
    bool absolute = is_absolute_path(f.name);
    for (std::string_view above : {f.dir, f.compdir}) {
        if (absolute || above.empty())
            continue;
        Part front = part(above);
        writable = writable && front.writable;
        if (is_path_separator(static_cast<unsigned char>(above.back()))) {
            hash = front.hash * power(length) + hash;
        } else {
            hash = (front.hash * base_ + '/') * power(length) + hash;
            ++length;
        }
        length += above.size();
        absolute = is_absolute_path(above);
    }
    if (!writable || length == 0)
        return UnnamedPath;
    std::vector<std::uint32_t>& same_hash = ids_[hash];
    for (std::uint32_t id : same_hash)
        if (length_[id] == length)
            return id;
    const auto id = static_cast<std::uint32_t>(first_.size());
    same_hash.push_back(id);
    first_.push_back(static_cast<std::uint32_t>(&f - program_.files.data()));
    length_.push_back(length);
    shown_.push_back(Unknown);
    return id;
}

// Where the commands go: into the command file, each built in room for
// its texts, its words and two addresses. Inlined where it is built: a
// LINE is built for nearly every row.
struct ToFile {
    using Paths = PathTexts;  // written: kept whole

    template <class Build>
    [[gnu::always_inline]] void command(std::size_t texts, Build build) {
        Command c{text_space(fout, texts + 2 * 19 + CommandWords)};
        if (!c.p)
            return;  // the write failure is on fout, for the driver to report
        build(c);
        text_commit(fout, c.p);
    }
};

// Where the commands go: nowhere, their bytes counted.
struct Counted {
    using Paths = PathSizes;  // counted: their sizes alone
    std::uint64_t bytes = 0;

    template <class Build>
    void command(std::size_t, Build build) {
        CommandSize c;
        build(c);
        bytes += c.bytes;
    }
};

// The order of a list by address and then by name: the list itself where
// it is in that order already, as a route mostly gives it, else its
// indexes sorted.
class ByAddress {
public:
    template <class T>
    explicit ByAddress(const std::vector<T>& items) : size_(items.size()) {
        auto before = [&](const T& a, const T& b) {
            return a.address != b.address ? a.address < b.address : NameBefore(a.name, b.name);
        };
        if (std::is_sorted(items.begin(), items.end(), before))
            return;
        index_.resize(items.size());
        for (std::size_t i = 0; i < index_.size(); ++i)
            index_[i] = static_cast<std::uint32_t>(i);
        std::stable_sort(index_.begin(), index_.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return before(items[a], items[b]); });
    }
    std::size_t size() const { return size_; }
    std::uint32_t operator[](std::size_t k) const {
        return index_.empty() ? static_cast<std::uint32_t>(k) : index_[k];
    }

private:
    std::size_t size_;
    std::vector<std::uint32_t> index_;
};

// The writer, and what the debugger knows at each point of the file: the
// current file and the current function. It writes into the command file,
// or counts what it would write there.
template <class Out>
class Body {
public:
    explicit Body(const Program& p)
        : p_(p), paths_(p), functions_(p.functions), symbols_(p.symbols), variables_(p.variables),
          started_(p.functions.size(), false) {}

    void write() {
        write_code();
        if (!p_.one_space)
            write_data();
        close_reopened();
    }

    const Out& out() const { return out_; }

private:
    static constexpr std::uint32_t None = NoIndex;
    // A function is current that has no number: one of the symbol table
    // only, or one whose end was not written.
    static constexpr std::uint32_t Unnumbered = NoIndex - 1;

    template <class Build>
    [[gnu::always_inline]] void write_command(std::size_t texts, Build build) {
        out_.command(texts, build);
    }

    // ---- the current file --------------------------------------------------

    // FILE before a command that needs the path current. False when the
    // file cannot be named.
    bool need_file(std::uint32_t file) {
        std::uint32_t id = paths_.of(file);
        if (id == UnnamedPath)
            return false;
        if (id != current_path_) {
            const auto& path = paths_.shown(id);
            write_command(path.size(), [&](auto& c) { FileCommand(c, path); });
            current_path_ = id;
        }
        return true;
    }

    // ---- the current function ----------------------------------------------

    void end_function() {
        write_command(0, [](auto& c) { EndfCommand(c); });
        current_ = None;
        reopened_ = false;
    }

    // ENDF at the last byte of the current function, once what lies at
    // address is past it.
    void end_before(std::uint64_t address) {
        if (current_ < Unnumbered) {
            const ProgramFunction& f = p_.functions[current_];
            if (f.has_end && f.last < address) {
                HexAddress a(f.last, p_.wide);
                write_command(0, [&](auto& c) { EndfCommand(c, a.view()); });
                current_ = None;
            }
        }
    }

    void start_function(std::uint32_t i) {
        const ProgramFunction& f = p_.functions[i];
        if (!writable_(f.name, false))
            return;
        // A function of file scope is nothing outside its file.
        bool has_file = f.file != NoIndex && need_file(f.file);
        if (!f.global && !has_file)
            return;
        HexAddress a(f.address, p_.wide);
        write_command(2 * f.name.size(), [&](auto& c) {
            if (f.global)
                FunctionCommand(c, f.name, a.view());
            else
                SfuncCommand(c, f.name, a.view());
        });
        started_[i] = true;
        current_ = f.has_end && f.last >= f.address ? i : Unnumbered;
    }

    void write_symbol(const ProgramSymbol& s) {
        // A symbol table may hold one symbol twice.
        if (last_symbol_ && last_symbol_->address == s.address && last_symbol_->kind == s.kind &&
            SameName(last_symbol_->name, s.name))
            return;
        last_symbol_ = &s;
        if (!writable_(s.name, false))
            return;
        HexAddress a(s.address, p_.wide);
        write_command(2 * s.name.size(), [&](auto& c) {
            if (s.kind == ProgramSymbol::Function)
                FunctionCommand(c, s.name, a.view());
            else if (s.kind == ProgramSymbol::Label)
                DefCommand(c, s.name, a.view(), " %code");
            else
                DefCommand(c, s.name, a.view());
        });
        if (s.kind == ProgramSymbol::Function)
            current_ = Unnumbered;
    }

    // ---- the code ------------------------------------------------------------

    // The FILE and LINE repeat state of the rows alone: a LINE is left out
    // when it repeats the line of the last LINE since the rows last named
    // another file, whatever FILE the scopes wrote in between.
    struct RowState {
        std::uint32_t file = UINT32_MAX;  // the file of the last row looked at
        std::uint32_t path = UnnamedPath;  // its path, or UnnamedPath
        std::uint32_t named = UnnamedPath;  // the path the rows last named
        bool has_line = false;
        std::uint32_t line = 0;
    };

    void write_row(const LineRow& r) {
        if (r.file != rows_.file) {
            rows_.file = r.file;
            rows_.path = paths_.of(r.file);
            if (rows_.path != UnnamedPath && rows_.path != rows_.named) {
                rows_.named = rows_.path;
                rows_.has_line = false;
            }
        }
        if (rows_.path == UnnamedPath || (rows_.has_line && rows_.line == r.line))
            return;
        rows_.has_line = true;
        rows_.line = r.line;
        if (rows_.path != current_path_) {
            const auto& path = paths_.shown(rows_.path);
            write_command(path.size(), [&](auto& c) { FileCommand(c, path); });
            current_path_ = rows_.path;
        }
        char number[16];
        char* end = std::to_chars(number, number + sizeof number, r.line).ptr;
        HexAddress a(r.address, p_.wide);
        write_command(0, [&](auto& c) {
            LineCommand(c, std::string_view(number, static_cast<std::size_t>(end - number)), a.view());
        });
    }

    // Whether a symbol goes with the code: in one space all do, else all
    // but data.
    bool with_code(const ProgramSymbol& s) const { return p_.one_space || s.kind != ProgramSymbol::Data; }

    // The next function, symbol or (in one space) variable of the code, by
    // address; false when none is left.
    bool next_code(std::uint64_t& address) {
        while (s_ < symbols_.size() && !with_code(p_.symbols[symbols_[s_]]))
            ++s_;
        bool found = false;
        auto take = [&](std::uint64_t a) {
            address = found ? std::min(address, a) : a;
            found = true;
        };
        if (f_ < functions_.size())
            take(p_.functions[functions_[f_]].address);
        if (s_ < symbols_.size())
            take(p_.symbols[symbols_[s_]].address);
        if (p_.one_space && v_ < variables_.size())
            take(p_.variables[variables_[v_]].address);
        return found;
    }

    // The functions, symbols and variables at one address, by their names'
    // bytes. A symbol without a file comes after the FILE of what follows
    // it there (a function's unit, or the row), where the debugger looks
    // for it.
    void write_code_at(std::uint64_t address, std::size_t row) {
        std::uint32_t first_file = NoIndex;
        for (std::size_t k = f_; k < functions_.size() && p_.functions[functions_[k]].address == address; ++k)
            if (p_.functions[functions_[k]].file != NoIndex) {
                first_file = p_.functions[functions_[k]].file;
                break;
            }
        if (first_file == NoIndex && row < p_.rows.size() && p_.rows[row].address == address)
            first_file = p_.rows[row].file;
        if (first_file != NoIndex)
            need_file(first_file);
        for (;;) {
            while (s_ < symbols_.size() && !with_code(p_.symbols[symbols_[s_]]))
                ++s_;
            const ProgramFunction* f = f_ < functions_.size() ? &p_.functions[functions_[f_]] : nullptr;
            const ProgramSymbol* s = s_ < symbols_.size() ? &p_.symbols[symbols_[s_]] : nullptr;
            const ProgramVariable* v = p_.one_space && v_ < variables_.size() ? &p_.variables[variables_[v_]] : nullptr;
            if (f && f->address != address)
                f = nullptr;
            if (s && s->address != address)
                s = nullptr;
            if (v && v->address != address)
                v = nullptr;
            if (!f && !s && !v)
                return;
            // The first by name; of one name a function, a symbol, a variable.
            if (f && (!s || !NameBefore(s->name, f->name)) && (!v || !NameBefore(v->name, f->name))) {
                close_reopened();
                start_function(functions_[f_++]);
            } else if (s && (!v || !NameBefore(v->name, s->name))) {
                close_reopened();
                write_symbol(*s);
                ++s_;
            } else {
                // A function's static that lies below its function's code
                // (a small target's memory lies below its flash) waits for
                // the function to start.
                if (!v->global && v->function < started_.size() && !started_[v->function])
                    waiting_.push_back(variables_[v_]);
                else
                    write_variable(*v);
                ++v_;
            }
        }
    }

    void write_code() {
        const std::vector<LineRow>& rows = p_.rows;
        std::size_t r = 0;
        std::uint64_t code = 0;
        for (bool more_code = next_code(code);; more_code = next_code(code)) {
            // The rows before the next function, symbol or variable.
            close_reopened();
            for (; r < rows.size() && (!more_code || rows[r].address < code); ++r) {
                end_before(rows[r].address);
                write_row(rows[r]);
            }
            if (!more_code)
                break;
            end_before(code);
            write_code_at(code, r);
            close_reopened();
            for (; r < rows.size() && rows[r].address == code; ++r)
                write_row(rows[r]);
        }
        close_reopened();
        // The last function ends whatever its last byte.
        if (current_ < Unnumbered) {
            HexAddress a(p_.functions[current_].last, p_.wide);
            write_command(0, [&](auto& c) { EndfCommand(c, a.view()); });
            current_ = None;
        }
        for (std::uint32_t v : waiting_)
            write_variable(p_.variables[v]);
    }

    // A function made current again for its statics is done with them.
    void close_reopened() {
        if (reopened_)
            end_function();
    }

    // ---- the data ------------------------------------------------------------

    // A static of a function is named with that function made current
    // again, after the FILE of its unit, and ENDF follows the last of its
    // statics there; a static of a file with no function current, after
    // its FILE; a global anywhere. A static whose function was never
    // started (it has no code of its own, or no name that can be written)
    // is its file's.
    void write_variable(const ProgramVariable& v) {
        if (!writable_(v.name, false))
            return;
        HexAddress a(v.address, p_.wide);
        std::uint32_t in = !v.global && v.function < started_.size() && started_[v.function] ? v.function : None;
        if (current_ != in && (reopened_ || (!v.global && current_ != None)))
            end_function();
        if (v.global) {
            write_command(v.name.size(), [&](auto& c) { DefCommand(c, v.name, a.view()); });
            return;
        }
        if (in != None) {
            const ProgramFunction& f = p_.functions[in];
            if (f.file != NoIndex)
                need_file(f.file);  // nameable: the function was started there
            if (current_ != in) {
                write_command(f.name.size(), [&](auto& c) { ReopenCommand(c, f.global, f.name); });
                current_ = in;
                reopened_ = true;
            }
        } else if (v.file == NoIndex || !need_file(v.file)) {
            return;  // a static of no file the debugger knows
        }
        write_command(v.name.size(), [&](auto& c) { DefsCommand(c, v.name, a.view()); });
    }

    void write_data() {
        std::size_t v = 0, s = 0;
        for (;;) {
            while (s < symbols_.size() && p_.symbols[symbols_[s]].kind != ProgramSymbol::Data)
                ++s;
            bool has_v = v < variables_.size(), has_s = s < symbols_.size();
            if (!has_v && !has_s)
                return;
            if (has_v && has_s) {
                const ProgramVariable& a = p_.variables[variables_[v]];
                const ProgramSymbol& b = p_.symbols[symbols_[s]];
                has_v = a.address != b.address ? a.address < b.address : !NameBefore(b.name, a.name);
            }
            if (has_v) {
                write_variable(p_.variables[variables_[v++]]);
            } else {
                if (reopened_)
                    end_function();
                write_symbol(p_.symbols[symbols_[s++]]);
            }
        }
    }

    const Program& p_;
    Out out_;
    FilePaths<typename Out::Paths> paths_;
    WritableTexts writable_;
    ByAddress functions_, symbols_, variables_;
    std::vector<bool> started_;  // by function: its FUNCTION or SFUNC written
    std::size_t f_ = 0, s_ = 0, v_ = 0;  // the next function, symbol and variable of the code
    RowState rows_;
    std::uint32_t current_path_ = UnnamedPath;  // the path of the last FILE
    std::uint32_t current_ = None;  // the current function, by number
    bool reopened_ = false;         // made current again for its statics
    const ProgramSymbol* last_symbol_ = nullptr;
    std::vector<std::uint32_t> waiting_;  // statics of functions not started yet, in address order
};

}  // namespace

void WriteBody(const Program& program) {
    Body<ToFile>(program).write();
}

std::uint64_t BodySize(const Program& program) {
    Body<Counted> body(program);
    body.write();
    return body.out().bytes;
}

namespace {

// The scopes write a FILE before a function, a variable and what is at a
// new address of the code: two for each at most.
std::uint64_t scoped_files(const Program& p) {
    return 2 * (std::uint64_t{p.functions.size()} + p.symbols.size() + p.variables.size());
}

// A bound on the body of a program whose rows write at most row_files
// FILE commands.
std::uint64_t bound(const Program& p, std::uint64_t row_files) {
    constexpr std::uint64_t Address = 18, End = sizeof LineEnd;
    constexpr std::uint64_t Line = 5 + 10 + 4 + Address + End;  // LINE number. C:address
    constexpr std::uint64_t Last = 7 + Address + End;           // ENDF C:address
    constexpr std::uint64_t Close = 4 + End;                    // ENDF
    // FUNCTION name C:address and DEF name address %code, besides the
    // name twice; SFUNC and DEFS, and a symbol's DEF, are shorter.
    constexpr std::uint64_t Function = 9 + 3 + Address + End + 4 + 1 + Address + 6 + End;
    constexpr std::uint64_t Reopen = 9 + End;                  // FUNCTION name
    constexpr std::uint64_t Variable = 5 + 1 + Address + End;  // DEFS name address; DEF is shorter

    // A path as FILE shows it is the one resolved, shorter than
    // FullPathLimit, or else the one joined.
    std::uint64_t path = FullPathLimit - 1;
    for (const SourceName& f : p.files)
        path = std::max(path, longest_join(f));
    const std::uint64_t file = 5 + path + End;

    std::uint64_t bytes = p.rows.size() * Line + (row_files + scoped_files(p)) * file;

    // Each function ends once at its last byte; each of them all may end
    // a function with ENDF.
    for (const ProgramFunction& f : p.functions)
        bytes += Function + 2 * f.name.size() + Last + Close;
    for (const ProgramSymbol& s : p.symbols)
        bytes += Function + 2 * s.name.size() + Close;
    for (const ProgramVariable& v : p.variables) {
        std::uint64_t around = v.function < p.functions.size() ? p.functions[v.function].name.size() : 0;
        bytes += Reopen + around + Variable + v.name.size() + Close;
    }
    return bytes;
}

}  // namespace

std::uint64_t BodyBound(const Program& p) {
    // A row writes a FILE where it names another file than the row before,
    // or where a FILE of the scopes named another since the last.
    std::uint64_t switches = 0;
    for (std::size_t k = 1; k < p.rows.size(); ++k)
        switches += p.rows[k].file != p.rows[k - 1].file;
    return bound(p, std::min<std::uint64_t>(p.rows.size(), 1 + switches + scoped_files(p)));
}

bool BodyFits(const Program& program, std::uint64_t input, std::string& why) {
    constexpr std::uint64_t KiB = 1024, MiB = 1024 * KiB;
    const std::uint64_t limit = std::max(BodyGrowth * input, BodyGrowth * MiB);
    // A FILE for every row first, which needs no look at the rows.
    if (bound(program, program.rows.size()) <= limit || BodyBound(program) <= limit)
        return true;
    const std::uint64_t size = BodySize(program);
    if (size <= limit)
        return true;
    why = "it would write " + std::to_string((size + MiB - 1) / MiB) + " MiB of commands from " +
          std::to_string((input + KiB - 1) / KiB) + " KiB";
    return false;
}

}  // namespace nmtonoi
