// A reader of command files that keeps the scopes as the debugger does:
// FILE sets the current file; FUNCTION and SFUNC with an address start a
// function (global or of the current file) and make it current; FUNCTION
// and SFUNC without one make a function started before current again;
// ENDF ends the current function, at an address or without one; DEF names
// a global symbol, DEFS one in the current function's scope, or in the
// current file's when no function is current. A name is then looked up the
// way C looks it up: in the function, then in the file, then globally.
//
// The tests check the converter's command files against it: every static
// resolves from inside the functions of its own unit and not from another,
// every function ends where its DWARF or debug file says.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace debugger_model {

// A function as the command file states it. A global function is keyed by
// its name alone, a file-scope one by its file and name.
struct Function {
    std::string name;
    bool global = false;
    std::string file;  // the current file where it started
    std::uint64_t start = 0;
    bool has_end = false;
    std::uint64_t end = 0;  // its last byte
    std::map<std::string, std::uint64_t> statics;  // DEFS while it was current
};

struct Line {
    std::string file;
    unsigned long number;
    std::uint64_t address;
};

class CommandFile {
public:
    // Reads a whole command file (lines ended by CR LF). False, with the
    // line number and what is wrong in error, when a command is malformed
    // or breaks the scope rules: DEFS or SFUNC without a current file, ENDF
    // without a current function, a function made current again that was
    // never started, one started twice.
    bool read(const std::string& text, std::string& error);

    // The address a name resolves to from inside `function` (global or of
    // `file`; nullopt for code outside any function) while `file` is the
    // current file.
    std::optional<std::uint64_t> resolve(const std::string& name, const std::string& file,
                                         const Function* function = nullptr) const;

    // The global function of that name, or the file-scope one of that file
    // and name; null when there is none.
    const Function* global_function(const std::string& name) const;
    const Function* file_function(const std::string& file, const std::string& name) const;

    std::vector<Function> functions;  // in the order they were started
    std::map<std::string, std::uint64_t> globals;  // DEF, FUNCTION
    std::map<std::string, std::map<std::string, std::uint64_t>> file_scope;  // by file: DEFS, SFUNC
    std::vector<Line> lines;
    std::vector<std::string> files;  // the FILE commands, in order

private:
    std::map<std::string, std::size_t> global_index_;
    std::map<std::pair<std::string, std::string>, std::size_t> file_index_;
};

}  // namespace debugger_model
