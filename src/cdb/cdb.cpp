// The debug file route: the records gathered in one pass, then turned into
// the program's model, each name in the scope its record states.
#include "cdb/cdb.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cdb/records.h"
#include "shared/path.h"

namespace nmtonoi {

namespace {

// A function that a module defines (an F record).
struct Definition {
    bool global;
    std::string_view module;
};

// A symbol's address space and whether it is a function (an S record).
struct SymbolKind {
    char space;
    bool function_type;
};

// A Start or End record and where it stands in the file.
struct Placed {
    CdbName name;
    std::uint64_t address;
    std::size_t number;  // its line in the file
};

struct SourceLine {
    std::string_view file;
    std::uint32_t line;
    std::uint64_t address;
};

// What the records of the whole file state.
struct Records {
    std::unordered_map<std::string_view, Definition> definitions;  // by head
    std::unordered_map<std::string_view, SymbolKind> symbols;      // by whole name
    std::unordered_set<std::string_view> function_heads;  // symbols of a function's type, by head
    std::vector<SourceLine> lines;
    std::vector<Placed> starts, ends;
};

bool Refuse(std::string& why, std::size_t number, const char* what) {
    why = "line " + std::to_string(number) + ": " + what;
    return false;
}

bool Gather(std::string_view text, Records& r, std::string& why) {
    std::string_view module;
    std::size_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        CdbRecord record;
        const char* what = "";
        if (!ParseRecord(line, record, what))
            return Refuse(why, number, what);
        if (record.kind != CdbRecord::Module && record.kind != CdbRecord::Other && module.empty())
            return Refuse(why, number, "a record before the first module record");
        switch (record.kind) {
        case CdbRecord::Module:
            module = record.module;
            break;
        case CdbRecord::Function: {
            bool global = record.name.scope == CdbName::Global;
            r.definitions.try_emplace(record.name.head, Definition{global, global ? module : record.name.module});
            break;
        }
        case CdbRecord::Symbol:
            r.symbols.try_emplace(record.name.whole, SymbolKind{record.space, record.function_type});
            if (record.function_type)
                r.function_heads.insert(record.name.head);
            break;
        case CdbRecord::Line:
            r.lines.push_back({record.file, record.line, record.address});
            break;
        case CdbRecord::Start:
            r.starts.push_back({record.name, record.address, number});
            break;
        case CdbRecord::End:
            r.ends.push_back({record.name, record.address, number});
            break;
        case CdbRecord::Other:
            break;
        }
    }
    if (module.empty()) {
        why = "a file without a module record";
        return false;
    }
    return true;
}

// Spaces whose symbols have no address a command can state: registers and
// stacks (no fixed address), bits and special function registers (an
// address in a space of their own, which a data address would misname).
bool WithoutDataAddress(char space) {
    return std::strchr("RABHJI", space) != nullptr && space != 0;
}

std::string_view Stem(std::string_view file) {
    std::size_t dot = file.rfind('.');
    return dot == std::string_view::npos ? file : file.substr(0, dot);
}

class Builder {
public:
    Builder(std::string_view folder, CdbProgram& out) : folder_(folder), out_(out), p_(out.program) {}

    bool build(const Records& r, std::string& why) {
        p_.wide = false;
        add_rows(r);
        if (!add_functions(r, why) || !add_ends(r, why))
            return false;
        order_functions();
        add_variables(r);
        return true;
    }

private:
    std::uint32_t file(std::string_view name) {
        auto [it, added] = files_.try_emplace(name, static_cast<std::uint32_t>(p_.files.size()));
        if (added)
            p_.files.push_back({folder_, {}, name});
        return it->second;
    }

    // A module's source file: the one a line record names module.c, or else
    // any of the module's name and another extension; a module without
    // lines (data only) is taken to be module.c.
    std::uint32_t module_file(std::string_view module) {
        auto known = modules_.find(module);
        if (known != modules_.end())
            return known->second;
        std::string c_file = std::string(module) + ".c";
        std::uint32_t index = NoIndex;
        auto exact = files_.find(c_file);
        if (exact != files_.end()) {
            index = exact->second;
        } else {
            for (std::uint32_t i = 0; i < line_files_ && index == NoIndex; ++i)
                if (Stem(p_.files[i].name) == module)
                    index = i;
        }
        if (index == NoIndex)
            index = file(out_.made.emplace_back(std::move(c_file)));
        modules_.emplace(module, index);
        return index;
    }

    void add_rows(const Records& r) {
        for (const SourceLine& l : r.lines)
            if (l.line != 0)
                p_.rows.push_back({l.address, file(l.file), l.line});
        line_files_ = static_cast<std::uint32_t>(p_.files.size());
        std::stable_sort(p_.rows.begin(), p_.rows.end(),
                         [](const LineRow& a, const LineRow& b) { return a.address < b.address; });
    }

    bool add_functions(const Records& r, std::string& why) {
        for (const Placed& s : r.starts) {
            auto def = r.definitions.find(s.name.head);
            if (def == r.definitions.end())
                continue;
            auto [it, added] = functions_.try_emplace(s.name.head, p_.functions.size());
            if (!added) {
                if (p_.functions[it->second].address != s.address)
                    return Refuse(why, s.number, "a function that starts twice");
                continue;
            }
            ProgramFunction f;
            f.name = s.name.name;
            f.address = s.address;
            f.global = def->second.global;
            f.file = module_file(def->second.module);
            p_.functions.push_back(f);
        }
        return true;
    }

    bool add_ends(const Records& r, std::string& why) {
        for (const Placed& e : r.ends) {
            auto it = functions_.find(e.name.head);
            if (it == functions_.end())
                return Refuse(why, e.number, "an end without a start");
            ProgramFunction& f = p_.functions[it->second];
            if (e.address < f.address)
                return Refuse(why, e.number, "a function that ends before it starts");
            if (f.has_end && f.last != e.address)
                return Refuse(why, e.number, "a function that ends twice");
            f.has_end = true;
            f.last = e.address;
        }
        return true;
    }

    // Functions in address order. An end placed after a function's code
    // (a function without an epilogue of its own) reaches the next one's
    // start: the function ends before it.
    void order_functions() {
        std::vector<std::uint32_t> order(p_.functions.size());
        for (std::uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return p_.functions[a].address < p_.functions[b].address;
        });
        std::vector<ProgramFunction> sorted;
        std::vector<std::uint32_t> place(order.size());
        for (std::uint32_t i : order) {
            place[i] = static_cast<std::uint32_t>(sorted.size());
            sorted.push_back(p_.functions[i]);
        }
        for (auto& [head, index] : functions_)
            index = place[index];
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            std::size_t next = i + 1;
            while (next < sorted.size() && sorted[next].address == sorted[i].address)
                ++next;
            if (next < sorted.size() && sorted[i].has_end && sorted[i].last >= sorted[next].address)
                sorted[i].last = sorted[next].address - 1;
        }
        p_.functions = std::move(sorted);
    }

    // The function of a function-scope name: a file-scope or global one
    // that the same module defines, and that has a start.
    std::uint32_t function_of(const Records& r, const CdbName& n) {
        std::string head;
        head.append("F").append(n.module).append("$").append(n.function);
        auto it = functions_.find(head);
        if (it != functions_.end())
            return static_cast<std::uint32_t>(it->second);
        head.assign("G$").append(n.function);
        it = functions_.find(head);
        if (it == functions_.end())
            return NoIndex;
        auto def = r.definitions.find(head);
        return def != r.definitions.end() && def->second.module == n.module ? static_cast<std::uint32_t>(it->second)
                                                                              : NoIndex;
    }

    void add_variables(const Records& r) {
        for (const Placed& s : r.starts) {
            // A function's start; or one of a function that no module
            // here defines, which has no scope to be stated in.
            if (r.definitions.count(s.name.head) || r.function_heads.count(s.name.head))
                continue;
            auto sym = r.symbols.find(s.name.whole);
            if (sym != r.symbols.end() && (sym->second.function_type || WithoutDataAddress(sym->second.space)))
                continue;
            ProgramVariable v;
            v.name = s.name.name;
            v.address = s.address;
            v.global = s.name.scope == CdbName::Global;
            if (!v.global) {
                v.file = module_file(s.name.module);
                if (s.name.scope == CdbName::Function)
                    v.function = function_of(r, s.name);
            }
            p_.variables.push_back(v);
        }
        std::stable_sort(p_.variables.begin(), p_.variables.end(),
                         [](const ProgramVariable& a, const ProgramVariable& b) { return a.address < b.address; });
    }

    std::string_view folder_;
    CdbProgram& out_;
    Program& p_;
    std::unordered_map<std::string_view, std::uint32_t> files_;
    std::uint32_t line_files_ = 0;  // files_[0, line_files_) are named by line records
    std::unordered_map<std::string_view, std::uint32_t> modules_;
    std::unordered_map<std::string_view, std::size_t> functions_;  // by head, into p_.functions
};

}  // namespace

bool StartsAsCdb(const unsigned char* bytes, std::size_t n) {
    return n >= 2 && bytes[0] == 'M' && bytes[1] == ':';
}

std::string SourceFolder(std::string_view input) {
    for (std::size_t i = input.size(); i-- > 0;)
        if (is_path_separator(static_cast<unsigned char>(input[i])))
            return std::string(input.substr(0, i + 1));
    if (input.size() >= 2 && input[1] == ':')
        return std::string(input.substr(0, 2)) + ".";
    return {};
}

bool ReadCdb(std::string_view text, std::string_view folder, CdbProgram& out, std::string& why) {
    Records records;
    if (!Gather(text, records, why))
        return false;
    return Builder(folder, out).build(records, why);
}

}  // namespace nmtonoi
