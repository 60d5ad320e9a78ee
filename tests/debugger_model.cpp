// The debugger's scopes, as a reader of command files.
#include "debugger_model.h"

#include <sstream>

namespace debugger_model {

namespace {

// "0x1f" or "C:0x1f"; false for anything else.
bool parse_address(const std::string& text, bool code, std::uint64_t& out) {
    std::string t = text;
    // A code address must carry the C: prefix, which is stripped. A data address must not have it.
    if (code) {
        if (t.rfind("C:", 0) != 0)
            return false;
        t = t.substr(2);
    }
    // 3 to 18 characters allow 1 to 16 hex digits after 0x, so the value always fits in 64 bits.
    // For example, 0x1f gives 31.
    if (t.size() < 3 || t.size() > 18 || t[0] != '0' || t[1] != 'x')
        return false;
    out = 0;
    for (std::size_t i = 2; i < t.size(); ++i) {
        char c = t[i];
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0)
            return false;
        out = out * 16 + static_cast<unsigned>(d);
    }
    return true;
}

// Splits on any whitespace, so leading or repeated spaces yield no empty words.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

}  // namespace

bool CommandFile::read(const std::string& text, std::string& error) {
    std::string file;
    bool has_file = false;
    // This is an index rather than a pointer, because push_back on functions can move its
    // elements.
    long current = -1;  // index into functions
    std::size_t number = 0;
    std::size_t at = 0;
    // number is captured by reference, so the message names the line being read.
    auto fail = [&](const std::string& why, const std::string& line) {
        error = "line " + std::to_string(number) + ": " + why + ": " + line;
        return false;
    };
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        // Drops one trailing carriage return, so CRLF files parse the same as LF files.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> w = words_of(line);
        if (w.empty())
            continue;
        const std::string& cmd = w[0];
        std::uint64_t a = 0;
        if (cmd == "FILE") {
            // The path is everything after FILE and one space, so a path with spaces survives. A
            // line indented before FILE fails here even though its first word matched.
            if (line.size() < 6 || line.compare(0, 5, "FILE ") != 0)
                return fail("a FILE without a path", line);
            file = line.substr(5);
            has_file = true;
            files.push_back(file);
        } else if (cmd == "LINE") {
            if (w.size() != 3 || w[1].empty() || w[1].back() != '.' || !parse_address(w[2], true, a))
                return fail("a malformed LINE", line);
            if (!has_file)
                return fail("a LINE without a current file", line);
            lines.push_back({file, std::stoul(w[1].substr(0, w[1].size() - 1)), a});
        } else if (cmd == "DEF") {
            // A DEF may end in %code, but its address is still written without the C: prefix.
            bool code = w.size() == 4 && w[3] == "%code";
            if ((w.size() != 3 && !code) || !parse_address(w[2], false, a))
                return fail("a malformed DEF", line);
            globals[w[1]] = a;
        } else if (cmd == "DEFS") {
            if (w.size() != 3 || !parse_address(w[2], false, a))
                return fail("a malformed DEFS", line);
            // A static goes to the open function, or else to the current file's scope.
            if (current >= 0)
                functions[static_cast<std::size_t>(current)].statics[w[1]] = a;
            else if (has_file)
                file_scope[file][w[1]] = a;
            else
                return fail("a DEFS with neither a current function nor a current file", line);
        } else if (cmd == "FUNCTION" || cmd == "SFUNC") {
            bool global = cmd == "FUNCTION";
            // Two words reopen a function that was already started, and SFUNC looks the name up in
            // the current file.
            if (w.size() == 2) {
                const Function* f = global ? global_function(w[1]) : file_function(file, w[1]);
                if (!f)
                    return fail("a function made current that was never started", line);
                current = static_cast<long>(f - functions.data());
                continue;
            }
            if (w.size() != 3 || !parse_address(w[2], true, a))
                return fail("a malformed " + cmd, line);
            if (!global && !has_file)
                return fail("an SFUNC without a current file", line);
            // Global names must be unique across the whole text, and file names within their file.
            if (global ? global_function(w[1]) != nullptr : file_function(file, w[1]) != nullptr)
                return fail("a function started twice", line);
            Function f;
            f.name = w[1];
            f.global = global;
            f.file = file;
            f.start = a;
            current = static_cast<long>(functions.size());
            functions.push_back(f);
            // The start address is also entered under the function's name in globals or the file's
            // scope, so resolve finds functions the same way as variables.
            if (global) {
                global_index_[f.name] = functions.size() - 1;
                globals[f.name] = a;
            } else {
                file_index_[{file, f.name}] = functions.size() - 1;
                file_scope[file][f.name] = a;
            }
        } else if (cmd == "ENDF") {
            if (current < 0)
                return fail("an ENDF without a current function", line);
            // ENDF with an address records the end, at most once. A bare ENDF only closes the
            // current function.
            if (w.size() == 2) {
                if (!parse_address(w[1], true, a))
                    return fail("a malformed ENDF", line);
                Function& f = functions[static_cast<std::size_t>(current)];
                if (f.has_end)
                    return fail("a function ended twice", line);
                f.has_end = true;
                f.end = a;
            } else if (w.size() != 1) {
                return fail("a malformed ENDF", line);
            }
            current = -1;
        }
        // Any other command (the start and end files' own) is the
        // debugger's business, not the scopes'.
    }
    // On failure, everything read before the bad line stays in the members.
    return true;
}

// Searches innermost first: the function's statics, then the file's scope, then globals. So a
// static with a global's name hides the global.
std::optional<std::uint64_t> CommandFile::resolve(const std::string& name, const std::string& file,
                                                  const Function* function) const {
    if (function) {
        auto s = function->statics.find(name);
        if (s != function->statics.end())
            return s->second;
    }
    auto f = file_scope.find(file);
    if (f != file_scope.end()) {
        auto s = f->second.find(name);
        if (s != f->second.end())
            return s->second;
    }
    auto g = globals.find(name);
    if (g != globals.end())
        return g->second;
    return std::nullopt;
}

const Function* CommandFile::global_function(const std::string& name) const {
    auto it = global_index_.find(name);
    return it == global_index_.end() ? nullptr : &functions[it->second];
}

// The same lookup keyed by file and name, so two files can each have a function of the same name.
const Function* CommandFile::file_function(const std::string& file, const std::string& name) const {
    auto it = file_index_.find({file, name});
    return it == file_index_.end() ? nullptr : &functions[it->second];
}

}  // namespace debugger_model
