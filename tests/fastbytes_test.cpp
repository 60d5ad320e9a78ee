// The byte tricks against their plain twins, on random inputs drawn from
// the bytes that matter to them: each trick must leave what its twin
// leaves, wherever the interesting byte falls in or across its blocks.
#include <array>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "shared/fastbytes.h"

namespace {

#ifdef NMTONOI_SSE2_TWINS

namespace plain = nmtonoi::plain;
namespace sse2 = nmtonoi::sse2;

// Bytes mostly from `alphabet`, now and then any byte at all.
template <std::size_t N>
void fill(std::array<unsigned char, N>& bytes, std::mt19937& rng, const std::string& alphabet) {
    for (auto& b : bytes)
        b = static_cast<unsigned char>(rng() % 8 ? alphabet[rng() % alphabet.size()] : rng());
}

std::string hex(const unsigned char* p, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += std::string{digits[p[i] >> 4], digits[p[i] & 15], ' '};
    return s;
}

TEST(FastBytes, Match64FindsTheSameBytes) {
    std::mt19937 rng(64);
    const unsigned char pairs[][2] = {{0, '\n'}, {' ', '\t'}, {'/', '/'}, {':', ':'}, {0xff, 0x80}};
    std::array<unsigned char, 64> block;
    for (int round = 0; round < 20000; ++round) {
        fill(block, rng, std::string("ab\n \t/:\xff\x80\0", 10));
        const auto& pair = pairs[rng() % std::size(pairs)];
        ASSERT_EQ(plain::match64(block.data(), pair[0], pair[1]), sse2::match64(block.data(), pair[0], pair[1]))
            << hex(block.data(), block.size());
    }
}

TEST(FastBytes, Copy16MaskedWritesTheSameBlock) {
    std::mt19937 rng(16);
    std::array<unsigned char, 16> src;
    for (int round = 0; round < 5000; ++round) {
        fill(src, rng, "xyz");
        std::size_t n = rng() % 17;
        std::array<unsigned char, 16> want, got;
        fill(want, rng, "?");
        got = want;
        plain::copy16_masked(want.data(), src.data(), n);
        sse2::copy16_masked(got.data(), src.data(), n);
        ASSERT_EQ(want, got) << "n " << n;
    }
}

TEST(FastBytes, ReadDigits8ReadsTheSameNumbers) {
    std::mt19937 rng(8);
    std::array<unsigned char, 16> text;
    for (int round = 0; round < 20000; ++round) {
        fill(text, rng, std::string("0123456789\0 /:+-", 16));
        // Runs of digits of every length from the start, to 16.
        std::size_t digits = rng() % 17;
        for (std::size_t i = 0; i < digits; ++i)
            text[i] = static_cast<unsigned char>('0' + rng() % 10);
        std::uint32_t want = 12345, got = 12345;
        bool plain_read = plain::read_digits8(text.data(), want);
        ASSERT_EQ(plain_read, sse2::read_digits8(text.data(), got)) << hex(text.data(), text.size());
        ASSERT_EQ(want, got) << hex(text.data(), text.size());
    }
}

TEST(FastBytes, Prefix16WritesTheSameBlock) {
    std::mt19937 rng(2);
    std::array<unsigned char, 16> src;
    for (int round = 0; round < 1000; ++round) {
        fill(src, rng, "0123456789abcdef");
        auto a = static_cast<unsigned char>(rng()), b = static_cast<unsigned char>(rng());
        std::array<unsigned char, 16> want, got;
        plain::prefix16(want.data(), a, b, src.data());
        sse2::prefix16(got.data(), a, b, src.data());
        ASSERT_EQ(want, got);
    }
}

// The field sizes the command builder copies: one block, a block and a
// tail, many blocks and a tail.
template <std::size_t Size>
void copy_text_agrees(std::mt19937& rng) {
    unsigned char s[Size];
    for (int round = 0; round < 3000; ++round) {
        for (auto& b : s)
            b = static_cast<unsigned char>(rng() % 4 ? 'a' + rng() % 26 : rng());  // stale bytes after the text
        std::size_t len = rng() % 2 ? rng() % Size : rng() % 40 % Size;
        s[len] = 0;
        unsigned char want[Size + 16], got[Size + 16];
        std::size_t n = plain::copy_text(want, s);
        ASSERT_EQ(n, sse2::copy_text(got, s)) << "size " << Size;
        ASSERT_EQ(0, std::memcmp(want, got, n)) << "size " << Size;
    }
}

TEST(FastBytes, CopyTextCopiesTheSameText) {
    std::mt19937 rng(255);
    copy_text_agrees<16>(rng);
    copy_text_agrees<19>(rng);
    copy_text_agrees<255>(rng);
}

// Lines of every length across the blocks and past the end of dst, LFs
// before and after the limit, and stale bytes past the data.
TEST(FastBytes, CopyLineCopiesTheSameLine) {
    std::mt19937 rng(250);
    std::array<unsigned char, 300> src;
    for (int round = 0; round < 20000; ++round) {
        fill(src, rng, "abcdefgh");
        std::size_t size = rng() % 2 ? 250 : 2 + rng() % 299;
        std::size_t limit = rng() % 2 ? size - 1 : rng() % size;
        for (int lfs = rng() % 3; lfs > 0; --lfs)
            src[rng() % (rng() % 2 ? size : 40)] = '\n';
        std::array<unsigned char, 300> want, got;
        std::size_t n = plain::copy_line(want.data(), size, src.data(), limit);
        ASSERT_EQ(n, sse2::copy_line(got.data(), size, src.data(), limit)) << "size " << size << " limit " << limit;
        if (n) {
            ASSERT_EQ(0, std::memcmp(want.data(), got.data(), n + 1)) << "size " << size << " limit " << limit;
        }
    }
}

// Runs of every length, the bytes sought anywhere or nowhere, and a
// length that ends inside a block: nothing past it may be found.
TEST(FastBytes, FindEitherFindsTheSameByte) {
    std::mt19937 rng(26);
    std::array<unsigned char, 100> bytes;
    for (int round = 0; round < 20000; ++round) {
        fill(bytes, rng, "abcdefgh");
        for (int hits = rng() % 3; hits > 0; --hits)
            bytes[rng() % bytes.size()] = rng() % 2 ? '\r' : 0x1A;
        std::size_t n = rng() % (bytes.size() + 1);
        ASSERT_EQ(plain::find_either(bytes.data(), n, '\r', 0x1A), sse2::find_either(bytes.data(), n, '\r', 0x1A))
            << "n " << n << ": " << hex(bytes.data(), bytes.size());
    }
}

// Lines of every length, their end in the first block of 64 bytes or a
// later one, or past the bytes looked for; the search may read past them.
TEST(FastBytes, FindByteFindsTheSameLineEnd) {
    std::mt19937 rng(6410);
    std::array<unsigned char, 400> bytes;
    for (int round = 0; round < 20000; ++round) {
        fill(bytes, rng, "abcdefgh");
        for (int lfs = rng() % 3; lfs > 0; --lfs)
            bytes[rng() % (rng() % 2 ? 70 : 300)] = '\n';
        std::size_t n = rng() % 2 ? rng() % 80 : rng() % 300;
        ASSERT_EQ(plain::find_byte(bytes.data(), n, '\n'), sse2::find_byte(bytes.data(), n, '\n'))
            << "n " << n << ": " << hex(bytes.data(), 80);
    }
}

// The same, with a CR or 0x1A now and then before, after or instead of the
// LF, among bytes a bit away from them.
TEST(FastBytes, FindLineEndFindsTheSameByte) {
    std::mt19937 rng(1026);
    std::array<unsigned char, 400> bytes;
    const unsigned char ends[] = {'\n', '\n', '\r', 0x1A};
    for (int round = 0; round < 20000; ++round) {
        fill(bytes, rng, std::string("abcdefgh\x0b\x1b\x1d\x0e\x08\x18\0", 15));
        for (int hits = rng() % 4; hits > 0; --hits)
            bytes[rng() % (rng() % 2 ? 70 : 300)] = ends[rng() % 4];
        std::size_t n = rng() % 2 ? rng() % 80 : rng() % 300;
        ASSERT_EQ(plain::find_line_end(bytes.data(), n), sse2::find_line_end(bytes.data(), n))
            << "n " << n << ": " << hex(bytes.data(), 80);
    }
}

// Fields of every length, ended by each of the bytes that can end one or
// by none within the room, in a block or across blocks.
TEST(FastBytes, FieldLengthStopsAtTheSameByte) {
    std::mt19937 rng(255);
    std::array<unsigned char, 300> bytes;
    for (int round = 0; round < 20000; ++round) {
        fill(bytes, rng, "abcdefgh");
        for (int stops = rng() % 3; stops > 0; --stops)
            bytes[rng() % (rng() % 2 ? 40 : 280)] = std::string(" \t/:\n\0", 6)[rng() % 6];
        bytes[280] = 0;  // a line ends before the pad
        std::size_t room = rng() % 2 ? 254 : rng() % 20;
        const unsigned char seps[][2] = {{' ', '\t'}, {'/', '/'}, {':', ':'}};
        const auto& sep = seps[rng() % 3];
        ASSERT_EQ(plain::field_length(bytes.data(), room, sep[0], sep[1]),
                  sse2::field_length(bytes.data(), room, sep[0], sep[1]))
            << "room " << room << ": " << hex(bytes.data(), 64);
    }
}

TEST(FastBytes, CopyFieldCopiesTheSameText) {
    std::mt19937 rng(1616);
    std::array<unsigned char, 255> src;
    for (int round = 0; round < 5000; ++round) {
        fill(src, rng, "xyz");
        std::size_t n = rng() % 2 ? rng() % 255 : rng() % 40;
        std::array<unsigned char, 255> want, got;
        fill(want, rng, "?");
        got = want;
        plain::copy_field(want.data(), src.data(), n);
        sse2::copy_field(got.data(), src.data(), n);
        ASSERT_EQ(0, std::memcmp(want.data(), got.data(), n + 1)) << "n " << n;
    }
}

TEST(FastBytes, HexDigits16JudgesTheSameText) {
    std::mt19937 rng(17);
    std::array<unsigned char, 17> text;
    for (int round = 0; round < 20000; ++round) {
        fill(text, rng, "0123456789abcdefABCDEF");
        if (rng() % 4)  // mostly text of every length, now and then a stray byte in it
            text[rng() % 17] = 0;
        if (rng() % 8 == 0)
            text[rng() % 16] = std::string("gG@`/:\x80 ", 8)[rng() % 8];
        text[16] = 0;
        ASSERT_EQ(plain::hex_digits16(text.data()), sse2::hex_digits16(text.data())) << hex(text.data(), 17);
    }
}

#else

TEST(FastBytes, TricksAgreeWithTheirPlainTwins) {
    GTEST_SKIP() << "this build has the plain twins only";
}

#endif

}  // namespace
