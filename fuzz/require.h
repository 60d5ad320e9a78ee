// How a fuzz target reports a broken property: a line on standard error and
// an abort, which libFuzzer takes for a finding and keeps the input for.
#pragma once

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void violated(const char* what, const char* detail) {
    std::fprintf(stderr, "\nproperty violated: %s%s%s\n", what, *detail ? ": " : "", detail);
    std::abort();
}

inline void require(bool holds, const char* what, const char* detail = "") {
    if (!holds)
        violated(what, detail);
}
