// One line of a debug file as the record it is: a module, a function, a
// symbol, a source line's address, a function's start or end or a
// variable's address; with the reason when the line is no such record.
#pragma once

#include <cstdint>
#include <string_view>

namespace nmtonoi {

// A symbol's name as the debug file spells it, scope$name$level$block:
// "G$main$0_0$0", "Fm1$helper$0$0", "Lm2.tick$calls$1_0$4".
struct CdbName {
    enum Scope : std::uint8_t { Global, File, Function };
    std::string_view whole;     // scope$name$level$block
    std::string_view head;      // scope$name: what a function's records agree on
    std::string_view name;      // the C name
    std::string_view module;    // of a File or Function scope
    std::string_view function;  // of a Function scope
    Scope scope = Global;
};

struct CdbRecord {
    enum Kind : std::uint8_t {
        Module,    // M:name
        Function,  // F:name(type),...: a function defined in the module
        Symbol,    // S:name(type),space,...
        Line,      // L:C$file$line$level$block:address
        Start,     // L:name:address: a function's start or a variable's address
        End,       // L:Xname:address: the address of a function's last instruction
        Other      // a record that states nothing the commands need
    };
    Kind kind = Other;
    std::string_view module;  // Module
    CdbName name;             // Function, Symbol, Start, End
    char space = 0;           // Symbol: the letter of its address space
    bool function_type = false;  // Symbol: its type is a function's
    std::string_view file;    // Line
    std::uint32_t line = 0;   // Line
    std::uint64_t address = 0;  // Line, Start, End
};

// Reads one line, its line end taken off. False with why (a text of static
// storage) when the line is no record or one of its fields is missing or
// malformed.
bool ParseRecord(std::string_view text, CdbRecord& record, const char*& why);

// Splits scope$name$level$block. False with why when a part is missing or
// the scope is of no kind above.
bool ParseName(std::string_view whole, CdbName& name, const char*& why);

}  // namespace nmtonoi
