// The byte tricks against their plain twins, on random inputs drawn from
// the bytes that matter to them: each trick must leave what its twin
// leaves, wherever the interesting byte falls in or across its blocks.
// One table: for each trick, how its inputs are made, and the call that
// both twins make of it, written once.
#include <array>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "shared/fastbytes.h"

namespace {

#ifdef NMTONOI_SSE2_TWINS

// One input of a trick: bytes, two counts and two bytes to look for, as
// each trick takes them.
struct Input {
    std::array<unsigned char, 400> bytes;
    std::array<unsigned char, 400> stale;  // what a destination held before
    std::size_t a = 0, b = 0;
    unsigned char c1 = 0, c2 = 0;
};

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

std::string bytes_of(const unsigned char* p, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n);
}

// A trick, or its twin, on one input: what it leaves, as text.
using Call = std::string (*)(const Input&);

struct Twin {
    const char* name;
    void (*make)(Input&, std::mt19937&);
    Call plain;
    Call sse2;
    std::size_t shown;  // bytes of the input a failure shows
};

// The same call made of each twin.
#define TWINS(...)                                     \
    [](const Input& in) -> std::string {               \
        using namespace nmtonoi::plain;                \
        __VA_ARGS__                                    \
    },                                                 \
        [](const Input& in) -> std::string {           \
            using namespace nmtonoi::sse2;             \
            __VA_ARGS__                                \
        }

// The field sizes the command builder copies: one block, a block and a
// tail, many blocks and a tail. Stale bytes after the text.
template <std::size_t Size>
void make_text(Input& in, std::mt19937& rng) {
    for (std::size_t i = 0; i < Size; ++i)
        in.bytes[i] = static_cast<unsigned char>(rng() % 4 ? 'a' + rng() % 26 : rng());
    in.a = rng() % 2 ? rng() % Size : rng() % 40 % Size;
    in.bytes[in.a] = 0;
}

template <std::size_t Size>
std::string copied_text(const Input& in, std::size_t (*copy)(unsigned char*, const unsigned char (&)[Size])) {
    unsigned char s[Size], dst[Size + 16];
    std::memcpy(s, in.bytes.data(), Size);
    std::size_t n = copy(dst, s);
    return std::to_string(n) + ":" + bytes_of(dst, n);
}

const Twin twins[] = {
    {"match64",
     [](Input& in, std::mt19937& rng) {
         fill(in.bytes, rng, std::string("ab\n \t/:\xff\x80\0", 10));
         const unsigned char pairs[][2] = {{0, '\n'}, {' ', '\t'}, {'/', '/'}, {':', ':'}, {0xff, 0x80}};
         const auto& pair = pairs[rng() % std::size(pairs)];
         in.c1 = pair[0];
         in.c2 = pair[1];
     },
     TWINS(return std::to_string(match64(in.bytes.data(), in.c1, in.c2));), 64},
    {"copy16_masked",
     [](Input& in, std::mt19937& rng) {
         fill(in.bytes, rng, "xyz");
         fill(in.stale, rng, "?");
         in.a = rng() % 17;
     },
     TWINS(auto out = in.stale; copy16_masked(out.data(), in.bytes.data(), in.a); return bytes_of(out.data(), 16);),
     16},
    {"read_digits8",
     [](Input& in, std::mt19937& rng) {
         fill(in.bytes, rng, std::string("0123456789\0 /:+-", 16));
         // Runs of digits of every length from the start, to 16.
         for (std::size_t i = 0, digits = rng() % 17; i < digits; ++i)
             in.bytes[i] = static_cast<unsigned char>('0' + rng() % 10);
     },
     TWINS(std::uint32_t v = 12345; bool read = read_digits8(in.bytes.data(), v);
           return std::to_string(read) + ":" + std::to_string(v);),
     16},
    {"prefix16",
     [](Input& in, std::mt19937& rng) {
         fill(in.bytes, rng, "0123456789abcdef");
         in.c1 = static_cast<unsigned char>(rng());
         in.c2 = static_cast<unsigned char>(rng());
     },
     TWINS(unsigned char out[16]; prefix16(out, in.c1, in.c2, in.bytes.data()); return bytes_of(out, 16);), 16},
    {"copy_text of 16", make_text<16>, TWINS(return copied_text<16>(in, copy_text<16>);), 16},
    {"copy_text of 19", make_text<19>, TWINS(return copied_text<19>(in, copy_text<19>);), 19},
    {"copy_text of 255", make_text<255>, TWINS(return copied_text<255>(in, copy_text<255>);), 255},
    // Lines of every length across the blocks and past the end of dst, LFs
    // before and after the limit, and stale bytes past the data.
    {"copy_line",
     [](Input& in, std::mt19937& rng) {
         fill(in.bytes, rng, "abcdefgh");
         in.a = rng() % 2 ? 250 : 2 + rng() % 299;  // size
         in.b = rng() % 2 ? in.a - 1 : rng() % in.a;  // limit
         for (int lfs = rng() % 3; lfs > 0; --lfs)
             in.bytes[rng() % (rng() % 2 ? in.a : 40)] = '\n';
     },
     TWINS(std::array<unsigned char, 300> out = {};
           std::size_t n = copy_line(out.data(), in.a, in.bytes.data(), in.b);
           return std::to_string(n) + ":" + (n ? bytes_of(out.data(), n + 1) : "");),
     300},
    // Runs of every length, the bytes sought anywhere or nowhere, and a
    // length that ends inside a block: nothing past it may be found.
    {"find_either",
     [](Input& in, std::mt19937& rng) {
         fill(in.bytes, rng, "abcdefgh");
         for (int hits = rng() % 3; hits > 0; --hits)
             in.bytes[rng() % 100] = rng() % 2 ? '\r' : 0x1A;
         in.a = rng() % 101;
     },
     TWINS(return std::to_string(find_either(in.bytes.data(), in.a, '\r', 0x1A));), 100},
    // Lines of every length, their end in the first block of 64 bytes or a
    // later one, or past the bytes looked for; the search may read past them.
    {"find_byte",
     [](Input& in, std::mt19937& rng) {
         fill(in.bytes, rng, "abcdefgh");
         for (int lfs = rng() % 3; lfs > 0; --lfs)
             in.bytes[rng() % (rng() % 2 ? 70 : 300)] = '\n';
         in.a = rng() % 2 ? rng() % 80 : rng() % 300;
     },
     TWINS(return std::to_string(find_byte(in.bytes.data(), in.a, '\n'));), 80},
    // The same, with a CR or 0x1A now and then before, after or instead of
    // the LF, among bytes a bit away from them.
    {"find_line_end",
     [](Input& in, std::mt19937& rng) {
         fill(in.bytes, rng, std::string("abcdefgh\x0b\x1b\x1d\x0e\x08\x18\0", 15));
         const unsigned char ends[] = {'\n', '\n', '\r', 0x1A};
         for (int hits = rng() % 4; hits > 0; --hits)
             in.bytes[rng() % (rng() % 2 ? 70 : 300)] = ends[rng() % 4];
         in.a = rng() % 2 ? rng() % 80 : rng() % 300;
     },
     TWINS(return std::to_string(find_line_end(in.bytes.data(), in.a));), 80},
    // Fields of every length, ended by each of the bytes that can end one
    // or by none within the room, in a block or across blocks.
    {"field_length",
     [](Input& in, std::mt19937& rng) {
         fill(in.bytes, rng, "abcdefgh");
         for (int stops = rng() % 3; stops > 0; --stops)
             in.bytes[rng() % (rng() % 2 ? 40 : 280)] = std::string(" \t/:\n\0", 6)[rng() % 6];
         in.bytes[280] = 0;  // a line ends before the pad
         in.a = rng() % 2 ? 254 : rng() % 2 ? rng() % 20 : std::size_t(-1);  // the room
         const unsigned char seps[][2] = {{' ', '\t'}, {'/', '/'}, {':', ':'}};
         const auto& sep = seps[rng() % 3];
         in.c1 = sep[0];
         in.c2 = sep[1];
     },
     TWINS(return std::to_string(field_length(in.bytes.data(), in.a, in.c1, in.c2));), 64},
    {"copy_field",
     [](Input& in, std::mt19937& rng) {
         fill(in.bytes, rng, "xyz");
         fill(in.stale, rng, "?");
         in.a = rng() % 2 ? rng() % 255 : rng() % 40;
     },
     TWINS(auto out = in.stale; copy_field(out.data(), in.bytes.data(), in.a); return bytes_of(out.data(), in.a + 1);),
     64},
    // Texts that differ nowhere, or in one byte before, at or after the
    // length compared, of every length across the blocks.
    {"same_bytes",
     [](Input& in, std::mt19937& rng) {
         fill(in.bytes, rng, "ab");
         std::copy(in.bytes.begin() + 200, in.bytes.end(), in.bytes.begin());
         in.stale = in.bytes;
         in.a = rng() % 2 ? rng() % 40 : rng() % 190;
         if (rng() % 4)
             in.stale[rng() % (in.a + 17)] ^= static_cast<unsigned char>(1 + rng() % 255);
     },
     TWINS(return std::to_string(same_bytes(in.bytes.data(), in.stale.data(), in.a));), 64},
    {"hex_digits16",
     [](Input& in, std::mt19937& rng) {
         fill(in.bytes, rng, "0123456789abcdefABCDEF");
         if (rng() % 4)  // mostly text of every length, now and then a stray byte in it
             in.bytes[rng() % 17] = 0;
         if (rng() % 8 == 0)
             in.bytes[rng() % 16] = std::string("gG@`/:\x80 ", 8)[rng() % 8];
         in.bytes[16] = 0;
     },
     TWINS(return std::to_string(hex_digits16(in.bytes.data()));), 17},
};

TEST(FastBytes, EachTrickLeavesWhatItsPlainTwinLeaves) {
    std::mt19937 rng(64);
    for (const Twin& twin : twins) {
        for (int round = 0; round < 20000; ++round) {
            Input in;
            twin.make(in, rng);
            std::string plain = twin.plain(in), sse2 = twin.sse2(in);
            ASSERT_TRUE(plain == sse2) << twin.name << ": " << sse2 << " where the plain twin leaves " << plain
                                       << "\n  a " << in.a << ", b " << in.b << ", input "
                                       << hex(in.bytes.data(), twin.shown);
        }
    }
}

#undef TWINS

#else

TEST(FastBytes, TricksAgreeWithTheirPlainTwins) {
    GTEST_SKIP() << "this build has the plain twins only";
}

#endif

}  // namespace
