// Reading and writing DOS text: the pieces a read delivers, CR and 0x1A,
// and LF written as CR LF.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "capture.h"
#include "fake_syscalls.h"
#include "same_bytes.h"
#include "shared/text_reader.h"
#include "shared/text_writer.h"

namespace {

using nmtonoi::TextReader;

constexpr std::size_t Piece = 249;

// Every piece that reads of at most 249 bytes deliver, to the end.
std::vector<std::string> pieces(const std::string& bytes) {
    std::string path = scratch_file(bytes);
    static TextReader f;
    EXPECT_TRUE(nmtonoi::text_open(f, path.c_str()));
    std::vector<std::string> out;
    unsigned char buf[Piece + 1];
    while (std::size_t n = nmtonoi::text_read(f, buf, Piece)) {
        EXPECT_EQ(buf[n], 0) << "piece not terminated";
        out.emplace_back(reinterpret_cast<char*>(buf), n);
    }
    EXPECT_FALSE(f.failed);
    EXPECT_TRUE(nmtonoi::text_close(f));
    std::remove(path.c_str());
    return out;
}

// The same rules, byte by byte, as plainly as they can be put: pieces of
// at most `most` characters, or whole lines when there is no such bound.
std::vector<std::string> model(const std::string& bytes, std::size_t most = Piece) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : bytes) {
        if (c == '\x1a')
            break;
        if (c == '\r')
            continue;
        cur += c;
        if (c == '\n' || cur.size() == most) {
            out.push_back(cur);
            cur.clear();
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

using Pieces = std::vector<std::string>;

struct ReadCase {
    const char* name;
    std::string bytes;
    Pieces expected;
};

TEST(TextRead, DeliversLinePieces) {
    const std::string a249(249, 'a');
    const std::string b51(51, 'b');
    const ReadCase cases[] = {
        {"empty file", "", {}},
        {"LF lines", "ab\ncd\n", {"ab\n", "cd\n"}},
        {"CR LF lines and a last line without LF", "ab\r\ncd", {"ab\n", "cd"}},
        {"CR inside a line is dropped", "a\rb\r\r\n", {"ab\n"}},
        {"lone CRs only", "\r\r\r", {}},
        {"empty lines", "\n\n", {"\n", "\n"}},
        {"0x1A ends the file", std::string("ab\ncd\x1a" "ef\n", 9), {"ab\n", "cd"}},
        {"0x1A first", "\x1a" "ab\n", {}},
        {"249 characters and LF: the LF alone follows", a249 + "\n", {a249, "\n"}},
        {"249 characters, CR LF", a249 + "\r\n", {a249, "\n"}},
        {"300 characters", a249 + b51 + "\n", {a249, b51 + "\n"}},
        {"CRs do not count toward 249", std::string(100, '\r') + a249 + "\n", {a249, "\n"}},
        {"NUL is an ordinary byte", std::string("a\0b\n", 4), {std::string("a\0b\n", 4)}},
    };
    for (const auto& c : cases)
        EXPECT_BYTES(c.expected, pieces(c.bytes)) << c.name;
}

// Long files cross the read buffer's boundaries with CRs, LFs and long
// lines at every offset; the pieces must be those of the plain rules.
TEST(TextRead, AgreesWithTheRulesAcrossBufferBoundaries) {
    std::mt19937 rng(20261212);
    const char alphabet[] = "abc\r\n\n\r\t ";
    for (int round = 0; round < 6; ++round) {
        std::string bytes;
        std::size_t size = 150000 + static_cast<std::size_t>(rng() % 100000);
        while (bytes.size() < size) {
            if (rng() % 50 == 0)
                bytes.append(200 + rng() % 400, 'x');  // long lines
            else
                bytes += alphabet[rng() % (sizeof alphabet - 1)];
        }
        if (round % 2)
            bytes[bytes.size() - 1000 - rng() % 50000] = '\x1a';
        EXPECT_BYTES(model(bytes), pieces(bytes)) << "round " << round;
    }
}

// Reads look ahead in whole blocks; what lies past the data read, or past
// the buffer, must never count. A buffer full of line ends stays behind a
// short last read; a line that starts just before the buffer's end is only
// partly in it.
TEST(TextRead, NothingPastTheDataOrTheBufferCounts) {
    const std::size_t buf = nmtonoi::TextBufSize;
    const std::string cases[] = {
        std::string(buf, '\n') + "q\nabc",
        std::string(buf, '\n') + "q\nabc\r",
        std::string(buf - 36, 'x') + "\n" + std::string(100, 'y') + "\n",
        std::string(buf - 26, 'x') + "\n" + std::string(10, 'y') + "\n" + std::string(240, 'z') + "\n",
    };
    for (const auto& bytes : cases)
        EXPECT_BYTES(model(bytes), pieces(bytes)) << bytes.size() << " bytes";
}

// Every whole line that text_line delivers, to the end, each checked for
// what ends it for a scan (its LF, or else a NUL after it) and for the pad
// after it, which must be readable.
// With peek, the first bytes are peeked first, as the driver does; mapped
// tells whether any line came from a mapping of the file.
std::vector<std::string> whole_lines(const std::string& bytes, bool peek = false, bool* mapped = nullptr) {
    std::string path = scratch_file(bytes);
    // The listing's stream: the only one read in place.
    TextReader& f = nmtonoi::fin;
    EXPECT_TRUE(nmtonoi::text_open(f, path.c_str()));
    if (peek)
        nmtonoi::text_peek(f, 4);
    std::vector<std::string> out;
    const unsigned char* line;
    std::size_t n;
    unsigned pad = 0;
    if (mapped)
        *mapped = false;
    while (nmtonoi::text_line(f, line, n)) {
        if (mapped && f.map.bytes)
            *mapped = true;
        EXPECT_TRUE(n > 0 && (line[n - 1] == '\n' || line[n] == 0)) << "a line that a scan would run past";
        for (std::size_t i = 1; i <= nmtonoi::LinePad; ++i)
            pad += line[n + i];  // a read past the pad shows under a sanitizer
        out.emplace_back(reinterpret_cast<const char*>(line), n);
    }
    EXPECT_FALSE(f.failed);
    EXPECT_FALSE(nmtonoi::text_line(f, line, n)) << "a line after the end";
    EXPECT_TRUE(nmtonoi::text_close(f));
    std::remove(path.c_str());
    (void)pad;
    return out;
}

// The same rules for whole lines.
std::vector<std::string> line_model(const std::string& bytes) {
    return model(bytes, std::string::npos);
}

TEST(TextLine, DeliversWholeLinesOfAnyLength) {
    const std::size_t buf = nmtonoi::TextBufSize;
    const std::string cases[] = {
        "",
        "ab\ncd\n",
        "ab\r\ncd",
        "\r\r\n\n",
        std::string("ab\ncd\x1a" "ef\n", 9),
        std::string("a\0b\n", 4),
        std::string(300, 'a') + "\n" + std::string(100000, 'b') + "\nc\n",
        // Lines that straddle the end of the buffer, or fill it, or pass
        // it, with and without a last LF.
        std::string(buf - 10, 'x') + "\n" + std::string(100, 'y'),
        std::string(buf - 10, 'x') + "\n" + std::string(100, 'y') + "\n",
        std::string(buf - 1, 'x') + "\n" + "z\n",
        std::string(buf, 'x') + "\n" + "z",
        std::string(buf, 'x'),
        std::string(buf + 1, 'x'),
        std::string(3 * buf + 7, 'x') + "\r\n" + std::string(buf, 'w') + "\x1a" + "gone\n",
        std::string(buf - 3, '\n') + std::string(2 * buf, 'x'),
    };
    for (const auto& bytes : cases)
        EXPECT_BYTES(line_model(bytes), whole_lines(bytes)) << bytes.size() << " bytes";
}

TEST(TextLine, AgreesWithTheRulesAcrossBufferBoundaries) {
    std::mt19937 rng(1612);
    const char alphabet[] = "abc\r\n\n\r\t ";
    for (int round = 0; round < 8; ++round) {
        std::string bytes;
        std::size_t size = 150000 + static_cast<std::size_t>(rng() % 100000);
        while (bytes.size() < size) {
            unsigned r = rng() % 200;
            if (r == 0)
                bytes.append(60000 + rng() % 80000, 'x');  // past the buffer
            else if (r < 5)
                bytes.append(200 + rng() % 400, 'x');
            else
                bytes += alphabet[rng() % (sizeof alphabet - 1)];
        }
        if (round % 2)
            bytes[bytes.size() - 1000 - rng() % 50000] = '\x1a';
        if (round % 4 == 3)
            bytes.erase(bytes.find_last_not_of("\r\n") + 1);  // no last LF
        EXPECT_BYTES(line_model(bytes), whole_lines(bytes)) << "round " << round;
    }
}

// Files large enough to be read in place: lines across the end of a
// window, longer than a window, a CR or 0x1A far in (from where the file is
// read the ordinary way), a last line with or without LF in the last
// bytes, each with and without a peek first.
TEST(TextLine, LargeFilesReadInPlaceDeliverTheSameLines) {
    std::mt19937 rng(4096);
    auto lines = [&](std::size_t size) {
        std::string s;
        while (s.size() < size)
            s += std::string(rng() % 120, static_cast<char>('a' + rng() % 26)) + "\t:/ \n";
        return s;
    };
    const std::size_t window = nmtonoi::MapWindow;
    const std::string base = lines(window + 12345);
    struct {
        const char* name;
        std::string bytes;
        bool mapped;
    } cases[] = {
        {"short lines over two windows", base, true},
        {"no last LF", base + "last", true},
        {"a last line of one byte", base + "\n", true},
        {"a line across the first window's end", lines(window - 5000) + std::string(20000, 'w') + "\n" + base, true},
        {"a line longer than a window", lines(window / 2) + std::string(window + 3, 'L') + "\n" + base, true},
        {"a CR far in", lines(window + 777) + "a\r\n" + base, true},
        {"CR LF from the start", "x\r\n" + base, false},
        {"a 0x1A far in", lines(window + 99) + "ab\x1a" + base, true},
        {"0x1A as the first byte", "\x1a" + base, false},
        {"a NUL in a line", base + std::string("a\0b\n", 4) + base, true},
        {"too small to map", lines(nmtonoi::MapMin - 1000), false},
    };
    for (const auto& c : cases)
        for (bool peek : {false, true}) {
            bool mapped = false;
            EXPECT_BYTES(line_model(c.bytes), whole_lines(c.bytes, peek, &mapped)) << c.name << (peek ? ", peeked" : "");
            EXPECT_EQ(c.mapped && nmtonoi::ReadsInPlace, mapped) << c.name << (peek ? ", peeked" : "");
        }
}

#ifndef _WIN32
// A file that shrinks while its lines are read in place takes pages of
// the mapping with it: the run goes on, and the read fails, as a read
// whose data is gone.
TEST(TextLine, AFileThatShrinksWhileReadInPlaceFailsTheRead) {
    if (!nmtonoi::ReadsInPlace)
        GTEST_SKIP() << "this build reads every file";
    std::string lines;
    while (lines.size() < 3 * nmtonoi::MapWindow)
        lines += "0800 t name\tC:/a/b.c:12\n";
    // Cut inside the first window, which is mapped by the first line.
    for (std::size_t keep : {std::size_t{100}, std::size_t{5000}, nmtonoi::MapWindow - 3}) {
        SCOPED_TRACE("cut to " + std::to_string(keep) + " bytes");
        std::string path = scratch_file(lines);
        TextReader& f = nmtonoi::fin;
        ASSERT_TRUE(nmtonoi::text_open(f, path.c_str()));
        const unsigned char* line;
        std::size_t n;
        ASSERT_TRUE(nmtonoi::text_line(f, line, n));
        ASSERT_TRUE(f.map.bytes);
        ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(keep)));
        while (nmtonoi::text_line(f, line, n)) {
        }
        EXPECT_TRUE(f.failed);
        EXPECT_FALSE(nmtonoi::text_close(f));
        std::remove(path.c_str());
    }
}
#endif

TEST(TextRead, AfterTheEndReadsDeliverNothingAndLeaveTheBuffer) {
    std::string path = scratch_file(std::string("x\x1ay\n", 4));
    static TextReader f;
    ASSERT_TRUE(nmtonoi::text_open(f, path.c_str()));
    unsigned char buf[Piece + 1] = {'z', 'z', 'z', 0};
    ASSERT_EQ(1u, nmtonoi::text_read(f, buf, Piece));
    EXPECT_EQ(std::string("x\0z", 3), std::string(reinterpret_cast<char*>(buf), 3));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0u, nmtonoi::text_read(f, buf, Piece));
        EXPECT_EQ(std::string("x\0z", 3), std::string(reinterpret_cast<char*>(buf), 3));
    }
    nmtonoi::text_close(f);
    std::remove(path.c_str());
}

TEST(TextRead, ADirectoryCannotBeOpened) {
    static TextReader f;
    EXPECT_FALSE(nmtonoi::text_open(f, "."));
    EXPECT_FALSE(nmtonoi::text_open(f, "/nonexistent/nmtonoi/listing.nl"));
}

// A file with CRs and a 0x1A in its first bytes, and one past the read
// buffer's size.
std::vector<std::string> peek_cases() {
    std::mt19937 rng(4);
    std::string big;
    while (big.size() < 3 * nmtonoi::TextBufSize + 11)
        big += "abc\r\n\n\r\x1a"[rng() % 8];
    return {"",           "a",          "\r\r\r",       "\x7f" "E\rLF\nab\n", "\r\r\r\rabc\n",
            "\x1a" "abc", "ab\x1a" "cd", "\x7f" "ELF", big};
}

// The first bytes are seen as they stand; the reads after them deliver the
// pieces of the text rules, as if there had been no peek.
TEST(TextPeek, ShowsTheRawBytesAndTheReadsAfterItKeepTheRules) {
    for (const std::string& bytes : peek_cases()) {
        std::string path = scratch_file(bytes);
        static TextReader f;
        ASSERT_TRUE(nmtonoi::text_open(f, path.c_str()));
        std::size_t n = nmtonoi::text_peek(f, 4);
        EXPECT_GE(n, bytes.size() < 4 ? bytes.size() : 4);
        EXPECT_BYTES(bytes.substr(0, n), std::string(reinterpret_cast<char*>(f.buf), n)) << bytes.size();
        std::vector<std::string> out;
        unsigned char buf[Piece + 1];
        while (std::size_t k = nmtonoi::text_read(f, buf, Piece))
            out.emplace_back(reinterpret_cast<char*>(buf), k);
        EXPECT_BYTES(model(bytes), out) << bytes.size() << " bytes";
        nmtonoi::text_close(f);
        std::remove(path.c_str());
    }
}

// What a peek held and all after it, raw, from a file and from a pipe
// that hands the bytes over in small writes.
TEST(TextReadRest, DeliversEveryByteAsItStands) {
    for (const std::string& bytes : peek_cases()) {
        for (bool pipe_in : {false, true}) {
            SCOPED_TRACE(std::to_string(bytes.size()) + (pipe_in ? " bytes through a pipe" : " bytes in a file"));
            std::string path;
            int fds[2] = {-1, -1};
            std::thread writer;
            if (pipe_in) {
                ASSERT_EQ(0, pipe(fds));
                path = "/dev/fd/" + std::to_string(fds[0]);
                writer = std::thread([&] {
                    for (std::size_t at = 0; at < bytes.size(); at += 1000)
                        if (write(fds[1], bytes.data() + at, std::min<std::size_t>(1000, bytes.size() - at)) < 0)
                            break;
                    close(fds[1]);
                });
            } else {
                path = scratch_file(bytes);
            }
            static TextReader f;
            ASSERT_TRUE(nmtonoi::text_open(f, path.c_str()));
            nmtonoi::text_peek(f, 4);
            std::vector<unsigned char> all;
            EXPECT_EQ(nmtonoi::RestRead::Ok, nmtonoi::text_read_rest(f, all));
            EXPECT_BYTES(bytes, std::string(all.begin(), all.end()));
            unsigned char buf[Piece + 1];
            EXPECT_EQ(0u, nmtonoi::text_read(f, buf, Piece));
            EXPECT_TRUE(nmtonoi::text_close(f));
            if (pipe_in) {
                writer.join();
                close(fds[0]);
            } else {
                std::remove(path.c_str());
            }
        }
    }
}

TEST(TextWrite, EveryLfBecomesCrLfAndNothingElseChanges) {
    const std::string big(3 * nmtonoi::TextBufSize + 17, 'q');
    struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"a\nb", "a\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"cr\r\n", "cr\r\r\n"},
        {std::string("nul\0\x1a\n", 6), std::string("nul\0\x1a\r\n", 7)},
        {big + "\n" + big, big + "\r\n" + big},
    };
    for (const auto& c : cases) {
        Capture capture;
        nmtonoi::text_write(nmtonoi::fout, reinterpret_cast<const unsigned char*>(c.in.data()), c.in.size());
        EXPECT_BYTES(c.out, capture.take()) << c.in.size() << " bytes in";
    }
}

TEST(TextWrite, LinesBuiltInPlaceAndPiecesOfAnySizeKeepTheirOrder) {
    // Many buffers' worth, so that full buffers are handed out to be
    // written while the next fills; among the lines, now and then one
    // larger than a buffer, whose room is on the heap, and a piece written
    // past the buffer: each goes out on its own, after all before it.
    const std::size_t buffer = nmtonoi::TextBufSize;
    Capture capture;
    std::string expected;
    for (std::size_t i = 0; i < 60000; ++i) {
        std::string text = "LINE " + std::to_string(i) + " 0x" + std::string(24, 'a' + i % 26);
        if (i % 7001 == 7000)
            text.append(buffer + i % 1000, 'r');
        if (i % 5003 == 5002) {
            std::string piece(buffer + i % 3, 'w');
            nmtonoi::text_write(nmtonoi::fout, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
            expected += piece;
        }
        unsigned char* p = nmtonoi::text_space(nmtonoi::fout, text.size() + sizeof nmtonoi::LineEnd);
        ASSERT_NE(p, nullptr) << i;
        std::memcpy(p, text.data(), text.size());
        nmtonoi::text_commit(nmtonoi::fout, nmtonoi::text_end_line(p + text.size()));
        expected += text + "\r\n";
    }
    EXPECT_BYTES(expected, capture.take());
}

// ---------------------------------------------------------------------------
// The system's calls, interrupted, short or failing

// Bytes of many lines, each unlike the others, so that a byte written
// twice or left out shows.
std::string numbered_lines(std::size_t bytes) {
    std::string s;
    for (std::size_t i = 0; s.size() < bytes; ++i)
        s += "line " + std::to_string(i) + " " + std::string(i % 37, static_cast<char>('a' + i % 26)) + "\n";
    return s;
}

// A call interrupted by a signal is made again, and a short write goes on
// with the bytes after those written: whatever the calls do short of
// failing, every way of writing gives the same bytes and no failure.
TEST(SystemCalls, InterruptedAndShortWritesLoseNothing) {
    const std::string text = numbered_lines(3 * nmtonoi::TextBufSize + 1000);
    const std::string piece(nmtonoi::TextBufSize + 5, 'p');  // written straight out
    const std::string line(nmtonoi::TextBufSize + 9, 'L');   // built in room of its own
    std::string expected;
    for (char c : text + piece + line + "\n")
        expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::initializer_list<Fault> plans[] = {
        {Fault::Interrupt},
        {Fault::Short, Fault::Short, Fault::Short},
        {Fault::Interrupt, Fault::Short, Fault::Interrupt, Fault::Short},
    };
    for (const auto& faults : plans) {
        SCOPED_TRACE(std::to_string(faults.size()) + " faults, the first " +
                     (*faults.begin() == Fault::Short ? "short" : "interrupted"));
        Capture capture;
        auto& f = nmtonoi::fout;
        plan_write_faults(f.fd, faults);
        auto bytes = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };
        nmtonoi::text_write(f, bytes(text), text.size());
        nmtonoi::text_write(f, bytes(piece), piece.size());
        unsigned char* p = nmtonoi::text_space(f, line.size() + sizeof nmtonoi::LineEnd);
        ASSERT_NE(nullptr, p);
        std::memcpy(p, line.data(), line.size());
        nmtonoi::text_commit(f, nmtonoi::text_end_line(p + line.size()));
        EXPECT_FALSE(f.failed);
        EXPECT_BYTES(expected, capture.take());
    }
}

// The same for reads: pieces, whole lines and the raw rest come out as
// without the faults; a read that fails fails the file.
TEST(SystemCalls, InterruptedAndShortReadsLoseNothing) {
    const std::string bytes = numbered_lines(2 * nmtonoi::TextBufSize + 3000);
    const std::vector<std::string> lines = model(bytes, std::string::npos);
    const std::vector<std::string> pieces_249 = model(bytes);
    struct Case {
        const char* name;
        std::initializer_list<Fault> faults;
        bool fails;
    };
    const Case cases[] = {
        {"interrupted", {Fault::Interrupt, Fault::Interrupt}, false},
        {"short and interrupted", {Fault::Short, Fault::Interrupt, Fault::Short}, false},
        {"failing after a short read", {Fault::Short, Fault::Fail}, true},
    };
    for (const Case& c : cases)
        for (const char* way : {"pieces", "lines", "rest"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + way);
            Capture capture;
            std::string path = scratch_file(bytes);
            TextReader& f = nmtonoi::fin;
            ASSERT_TRUE(nmtonoi::text_open(f, path.c_str()));
            plan_read_faults(f.fd, c.faults);
            std::vector<std::string> got;
            if (std::string(way) == "pieces") {
                unsigned char buf[Piece + 1];
                while (std::size_t n = nmtonoi::text_read(f, buf, Piece))
                    got.emplace_back(reinterpret_cast<char*>(buf), n);
            } else if (std::string(way) == "lines") {
                const unsigned char* line;
                std::size_t n;
                while (nmtonoi::text_line(f, line, n))
                    got.emplace_back(reinterpret_cast<const char*>(line), n);
            } else {
                std::vector<unsigned char> all;
                EXPECT_EQ(c.fails ? nmtonoi::RestRead::Failed : nmtonoi::RestRead::Ok, nmtonoi::text_read_rest(f, all));
                got.emplace_back(all.begin(), all.end());
            }
            EXPECT_EQ(c.fails, f.failed);
            EXPECT_EQ(!c.fails, nmtonoi::text_close(f));
            if (!c.fails) {
                const auto& expected = std::string(way) == "pieces" ? pieces_249
                                       : std::string(way) == "lines" ? lines
                                                                     : std::vector<std::string>{bytes};
                EXPECT_BYTES(expected, got);
            }
            std::remove(path.c_str());
        }
}

// A line too long for the buffer has its commands built in room of their
// own, written straight out: a failure to write them is the file's.
TEST(SystemCalls, AFailureWritingALongLineFailsTheFile) {
    Capture capture;
    auto& f = nmtonoi::fout;
    plan_write_faults(f.fd, {Fault::Fail});
    const std::size_t n = nmtonoi::TextBufSize + 100;
    unsigned char* p = nmtonoi::text_space(f, n + sizeof nmtonoi::LineEnd);
    ASSERT_NE(nullptr, p);
    std::memset(p, 'x', n);
    nmtonoi::text_commit(f, nmtonoi::text_end_line(p + n));
    EXPECT_EQ(1, writes_seen(f.fd));
    EXPECT_FALSE(nmtonoi::text_close(f));
}

// The bytes a peek holds are the file's first, whatever happens to the
// file after the peek: it may shrink before the rest is read, to after the
// bytes peeked or into them, or while the rest is read.
TEST(TextReadRest, APeekedFileThatShrinksKeepsThePeekedBytes) {
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < 20000; ++i)
        bytes += static_cast<char>('a' + i * 7 % 26);
    struct Case {
        const char* name;
        std::size_t keep;  // the bytes left when it shrinks before the read
        std::initializer_list<Fault> faults;
        std::size_t held;  // the bytes the rest then holds, past those peeked
    };
    const Case cases[] = {
        {"to after the bytes peeked", 9000, {}, 9000},
        {"into the bytes peeked", 2000, {}, 0},
        {"while the rest is read", bytes.size(), {Fault::Short, Fault::End}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = scratch_file(bytes);
        static TextReader f;
        ASSERT_TRUE(nmtonoi::text_open(f, path.c_str()));
        std::size_t peeked = nmtonoi::text_peek(f, 4);
        ASSERT_GT(peeked, 2000u);
        ASSERT_LT(peeked, 9000u);
        ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(c.keep)));
        plan_read_faults(f.fd, c.faults);
        std::vector<unsigned char> all;
        EXPECT_EQ(nmtonoi::RestRead::Ok, nmtonoi::text_read_rest(f, all));
        std::size_t held = c.held > peeked ? c.held : peeked + c.held;
        EXPECT_BYTES(bytes.substr(0, held), std::string(all.begin(), all.end()));
        EXPECT_TRUE(nmtonoi::text_close(f));
        clear_faults();
        std::remove(path.c_str());
    }
}

}  // namespace
