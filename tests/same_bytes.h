// Comparisons of byte strings, and of lists of them, that stay small when
// they fail: sizes, the first difference and a few bytes around it, never
// the whole of two large buffers nor a text diff of them, which can take
// more memory than the machine has.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The bytes from `at`, at most `most` of them, with line ends and other
// control bytes written out.
inline std::string visible_bytes(const std::string& s, std::size_t at, std::size_t most = 120) {
    std::string v;
    for (std::size_t i = at; i < s.size() && i < at + most; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\n')
            v += "\\n";
        else if (c == '\r')
            v += "\\r";
        else if (c == '\t')
            v += "\\t";
        else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            v += hex;
        } else {
            v += static_cast<char>(c);
        }
    }
    if (at + most < s.size())
        v += "...";
    return v;
}

// Where two byte strings first differ, and how they read from a little
// before that place.
inline std::string bytes_difference(const std::string& expected, const std::string& actual) {
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    std::size_t from = at > 40 ? at - 40 : 0;
    return "first difference at byte " + std::to_string(at) + " (expected " + std::to_string(expected.size()) +
           " bytes, got " + std::to_string(actual.size()) + "); from byte " + std::to_string(from) +
           ":\n  expected: " + visible_bytes(expected, from) + "\n  actual:   " + visible_bytes(actual, from);
}

inline ::testing::AssertionResult SameBytes(const char* expected_expr, const char* actual_expr,
                                            const std::string& expected, const std::string& actual) {
    if (expected == actual)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual_expr << " is not " << expected_expr << ": "
                                         << bytes_difference(expected, actual);
}

inline ::testing::AssertionResult SameBytes(const char* expected_expr, const char* actual_expr,
                                            const std::vector<std::string>& expected,
                                            const std::vector<std::string>& actual) {
    if (expected == actual)
        return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    auto failure = ::testing::AssertionFailure();
    failure << actual_expr << " is not " << expected_expr << ": " << expected.size() << " strings expected, "
            << actual.size() << " got; the first difference in string " << at;
    if (at < expected.size() && at < actual.size())
        failure << ", " << bytes_difference(expected[at], actual[at]);
    return failure;
}

#define EXPECT_BYTES(expected, actual) EXPECT_PRED_FORMAT2(SameBytes, expected, actual)
#define ASSERT_BYTES(expected, actual) ASSERT_PRED_FORMAT2(SameBytes, expected, actual)
