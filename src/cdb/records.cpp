// The records of a debug file, one line at a time.
#include "cdb/records.h"

#include <cstddef>

namespace nmtonoi {

namespace {

// Unlike HasControl, a space counts here too: a C name may hold no blank, while a file name may.
bool IsControlOrBlank(unsigned char c) {
    return c <= ' ' || c == 0x7F;
}

// Only control characters below space and DEL count; a blank alone does not make a file name fail.
bool HasControl(std::string_view s) {
    for (unsigned char c : s)
        if (c < ' ' || c == 0x7F)
            return true;
    return false;
}

// The position of the n-th '$' from the end (n = 1 is the last), or npos.
std::size_t DollarFromEnd(std::string_view s, int n) {
    // Each round searches from just before the last '$' found. Example: "a$b$c$d" with n = 3 finds
    // the '$' at 5, then 3, then 1, and returns 1. A '$' found at 0 leaves nothing before it, so a
    // further round gives npos.
    std::size_t at = s.size();
    while (n-- > 0) {
        if (at == 0)
            return std::string_view::npos;
        at = s.rfind('$', at - 1);
        if (at == std::string_view::npos)
            return at;
    }
    return at;
}

bool ParseHex(std::string_view s, std::uint64_t& out, const char*& why) {
    if (s.empty()) {
        why = "a linker record without an address";
        return false;
    }
    // The value is checked after every digit, so it never grows past 0xFFFFFFFF * 16 + 15 and the
    // 64-bit sum cannot wrap before it is refused. Example: "100000000", nine digits, is refused
    // at its last digit.
    out = 0;
    for (char c : s) {
        unsigned d = c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
                     : c >= 'A' && c <= 'F' ? static_cast<unsigned>(c - 'A' + 10)
                     : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                                            : 16u;
        if (d == 16) {
            why = "an address that is not hexadecimal";
            return false;
        }
        out = out * 16 + d;
        // Addresses are written with 8 digits: a larger one would be cut.
        if (out > 0xFFFFFFFFu) {
            why = "an address of more than 32 bits";
            return false;
        }
    }
    return true;
}

bool ParseLineNumber(std::string_view s, std::uint32_t& out, const char*& why) {
    if (s.empty()) {
        why = "a line number that is not decimal";
        return false;
    }
    // Summed in 64 bits so that the check can see a value too large before it is narrowed.
    // Example: "4294967296" passes 0xFFFFFFFF only at its last digit and is refused.
    std::uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            why = "a line number that is not decimal";
            return false;
        }
        n = n * 10 + static_cast<unsigned>(c - '0');
        if (n > 0xFFFFFFFFu) {
            why = "a line number of more than 32 bits";
            return false;
        }
    }
    out = static_cast<std::uint32_t>(n);
    return true;
}

// L:C$file$line$level$block: a source line's address. The file's name may
// hold a '$' of its own, so the fields are taken from the right.
bool ParseLine(std::string_view rest, CdbRecord& r, const char*& why) {
    // The third '$' from the right ends the file's name. Example: "a$b.c$12$0$1" gives file
    // "a$b.c" and line "12".
    std::size_t at = DollarFromEnd(rest, 3);
    if (at == std::string_view::npos) {
        why = "a line record without its file, line, level and block";
        return false;
    }
    r.file = rest.substr(0, at);
    if (r.file.empty()) {
        why = "a line record without its file";
        return false;
    }
    if (HasControl(r.file)) {
        why = "a file name with a control character";
        return false;
    }
    // Another '$' follows at, since it was the third from the end, so the line number is the text
    // between the two.
    std::size_t end = rest.find('$', at + 1);
    if (!ParseLineNumber(rest.substr(at + 1, end - at - 1), r.line, why))
        return false;
    r.kind = CdbRecord::Line;
    return true;
}

// An L record: what its name starts with says what the address is of.
bool ParseLinker(std::string_view body, CdbRecord& r, const char*& why) {
    // The address follows the last colon. Example: "G$main$0_0$0:1A0" gives address 0x1A0 and id
    // "G$main$0_0$0".
    std::size_t colon = body.rfind(':');
    if (colon == std::string_view::npos) {
        why = "a linker record without an address";
        return false;
    }
    if (!ParseHex(body.substr(colon + 1), r.address, why))
        return false;
    std::string_view id = body.substr(0, colon);
    // "A$" marks an assembler line. It is accepted with its kind left Other, as ParseRecord reset
    // it. "C$" marks a C source line.
    if (id.size() >= 2 && id[1] == '$' && (id[0] == 'A' || id[0] == 'C')) {
        if (id[0] == 'A')
            return true;  // an assembler line: Other
        return ParseLine(id.substr(2), r, why);
    }
    // The 'X' is taken off, so that an end's head matches its function's start's head.
    if (!id.empty() && id[0] == 'X') {
        r.kind = CdbRecord::End;
        return ParseName(id.substr(1), r.name, why);
    }
    // A start of any of the three scopes, whether a function's or a variable's; the builder tells
    // them apart by the F and S records.
    if (!id.empty() && (id[0] == 'G' || id[0] == 'F' || id[0] == 'L')) {
        r.kind = CdbRecord::Start;
        return ParseName(id, r.name, why);
    }
    why = "a linker record of an unknown kind";
    return false;
}

// name(type) and what follows: the name and the type split apart.
bool SplitTyped(std::string_view body, std::string_view& name, std::string_view& type,
                std::string_view& after) {
    // The first '(' and the last ')', so that a type holding parentheses of its own stays whole.
    std::size_t open = body.find('(');
    std::size_t close = body.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return false;
    name = body.substr(0, open);
    type = body.substr(open + 1, close - open - 1);
    after = body.substr(close + 1);
    return true;
}

bool ParseFunction(std::string_view body, CdbRecord& r, const char*& why) {
    std::string_view name, type, after;
    if (!SplitTyped(body, name, type, after)) {
        why = "a function record without its type";
        return false;
    }
    if (!ParseName(name, r.name, why))
        return false;
    if (r.name.scope == CdbName::Function) {
        why = "a function record in a function's scope";
        return false;
    }
    r.kind = CdbRecord::Function;
    return true;
}

// S:name({size}type),space,onstack,stack[,registers]
bool ParseSymbol(std::string_view body, CdbRecord& r, const char*& why) {
    std::string_view name, type, after;
    if (!SplitTyped(body, name, type, after)) {
        why = "a symbol record without its type";
        return false;
    }
    // What follows the type must be a comma, one letter, and then either the end or a comma.
    // Example: ",D,0,0" gives space 'D'.
    if (after.size() < 2 || after[0] != ',' || (after.size() > 2 && after[2] != ',')) {
        why = "a symbol record without its address space";
        return false;
    }
    if (!ParseName(name, r.name, why))
        return false;
    r.space = after[1];
    // The "{size}" part is dropped. A size without its '}' leaves an empty type, which is then no
    // function's.
    if (!type.empty() && type[0] == '{') {
        std::size_t size_end = type.find('}');
        type = size_end == std::string_view::npos ? std::string_view() : type.substr(size_end + 1);
    }
    r.function_type = type.substr(0, 2) == "DF";
    r.kind = CdbRecord::Symbol;
    return true;
}

}  // namespace

bool ParseName(std::string_view whole, CdbName& n, const char*& why) {
    // When the third '$' from the end exists, so do the two after it. Example:
    // "Lm2.tick$calls$1_0$4" gives head "Lm2.tick$calls", name "calls" and scope "Lm2.tick".
    std::size_t level = DollarFromEnd(whole, 2);
    std::size_t scope_end = DollarFromEnd(whole, 3);
    if (scope_end == std::string_view::npos) {
        why = "a name without its scope, level and block";
        return false;
    }
    n.whole = whole;
    n.head = whole.substr(0, level);
    n.name = whole.substr(scope_end + 1, level - scope_end - 1);
    if (n.name.empty()) {
        why = "a symbol without a name";
        return false;
    }
    for (unsigned char c : n.name)
        if (IsControlOrBlank(c)) {
            why = "a name with a blank or a control character";
            return false;
        }
    std::string_view scope = whole.substr(0, scope_end);
    // The scope must be exactly "G". A lone "F" falls through and is refused, since it names no
    // module.
    if (scope == "G") {
        n.scope = CdbName::Global;
        return true;
    }
    if (scope.size() > 1 && scope[0] == 'F') {
        n.scope = CdbName::File;
        n.module = scope.substr(1);
        return true;
    }
    // A module's name may hold a dot; a C function's cannot.
    std::size_t dot = scope.rfind('.');
    // A dot after the first character and before the last leaves both parts non-empty. Example:
    // "Lm2.tick" gives module "m2" and function "tick".
    if (scope.size() > 1 && scope[0] == 'L' && dot != std::string_view::npos && dot > 1 &&
        dot + 1 < scope.size()) {
        n.scope = CdbName::Function;
        n.module = scope.substr(1, dot - 1);
        n.function = scope.substr(dot + 1);
        return true;
    }
    why = "a scope that is neither global, a module's nor a function's";
    return false;
}

bool ParseRecord(std::string_view text, CdbRecord& r, const char*& why) {
    // Cleared first, so that no field of an earlier record remains, and kinds that name nothing
    // stay Other.
    r = CdbRecord{};
    // A record is an uppercase letter and a colon. Example: "M:main" is a record, while "m:main"
    // and "M" are refused.
    if (text.size() < 2 || text[1] != ':' || text[0] < 'A' || text[0] > 'Z') {
        why = "a line that is no record";
        return false;
    }
    std::string_view body = text.substr(2);
    switch (text[0]) {
    case 'M':
        if (body.empty()) {
            why = "a module record without a name";
            return false;
        }
        r.kind = CdbRecord::Module;
        r.module = body;
        return true;
    case 'F':
        return ParseFunction(body, r, why);
    case 'S':
        return ParseSymbol(body, r, why);
    case 'L':
        return ParseLinker(body, r, why);
    default:
        return true;  // types, and records of kinds that name nothing here
    }
}

}  // namespace nmtonoi
