// End-to-end tests: the built converter runs in a directory of its own, as a
// user would run it, and everything it leaves behind is checked byte for
// byte: exit status, standard output, console, the command file and which
// files exist afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e_paths.h"
#include "elf_attacks.h"
#include "elf_builder.h"
#include "run.h"
#include "same_bytes.h"
#include "target.h"

namespace fs = std::filesystem;


namespace {

using Args = std::vector<std::string>;
using Names = std::vector<std::string>;

const std::string Clear = "CLEARLINEINFO Y\r\n";

// A listing of one B line, and the one command it gives, for the tests that
// are about everything around the conversion.
const std::string Listing = "00000010 B buf\n";
const std::string Records = "DEF buf 0x00000010\r\n";

// Messages go to standard output, each starting with a line end (CR LF once
// through the text layer) and with none after it.
std::string message(const std::string& text) {
    return "\r\n" + text;
}

Names sorted(Names names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Every entry below dir with its bytes, or its target for a symbolic link:
// lets a test say "nothing was created, emptied or changed".
std::map<std::string, std::string> tree(const std::string& dir) {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::string rel = fs::relative(e.path(), dir).string();
        if (e.is_symlink())
            all[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory())
            all[rel] = "<dir>";
        else
            all[rel] = read_file(e.path().string());
    }
    return all;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// An input that the program reads whole and refuses, named `input`, with a
// start and an end file: with and without a command file there before, the
// message and status 1, and no file created, emptied or changed.
void ExpectRefusalChangesNothing(const std::string& input, const std::string& bytes, const std::string& why) {
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "command file there before" : "no command file before");
        TempDir dir;
        write_file(dir / input, bytes);
        write_file(dir / "s.txt", "S\n");
        write_file(dir / "e.txt", "E\n");
        const std::string old = "MY COMMANDS\r\nNO LINE END";
        if (existing)
            write_file(dir / "fw.noi", old);
        RunResult r = run_program({input, "-Ss.txt", "-Ee.txt"}, dir.path());
        EXPECT_EQ(1, r.status);
        EXPECT_BYTES(message(why), r.out);
        EXPECT_BYTES("", r.console);
        Names files = {"e.txt", input, "s.txt"};
        if (existing) {
            files.push_back("fw.noi");
            EXPECT_BYTES(old, read_file(dir / "fw.noi"));
        }
        EXPECT_EQ(sorted(files), list_dir(dir.path()));
    }
}

// ---------------------------------------------------------------------------
// The example firmware

TEST(Example, FirmwareListingGivesItsExpectedCommandFile) {
    const std::string expected_path = std::string(ExamplesDir) + "/firmware.noi.expected";
    ASSERT_TRUE(file_exists(expected_path));
    TempDir dir;
    // The listing lives in another directory; the command file still lands in
    // the current one.
    RunResult r = run_program({std::string(ExamplesDir) + "/firmware.nl"}, dir.path());
    EXPECT_EQ(0, r.status);
    EXPECT_BYTES("", r.out);
    EXPECT_BYTES("", r.console);
    EXPECT_EQ(Names{"firmware.noi"}, list_dir(dir.path()));
    EXPECT_BYTES(read_file(expected_path), read_file(dir / "firmware.noi"));
}

TEST(Example, FirmwareElfGivesItsExpectedCommandFile) {
    // The ELF route: the same firmware's ELF file, with the start and end
    // files around the body as for a listing.
    const std::string expected_path = std::string(ExamplesDir) + "/firmware.elf.noi.expected";
    ASSERT_TRUE(file_exists(expected_path));
    TempDir dir;
    write_file(dir / "s.txt", "S\n");
    write_file(dir / "e.txt", "E\n");
    RunResult r = run_program({std::string(ExamplesDir) + "/firmware.elf", "-Ss.txt", "-Ee.txt"}, dir.path());
    EXPECT_EQ(0, r.status);
    EXPECT_BYTES("", r.out);
    EXPECT_BYTES("", r.console);
    EXPECT_EQ((Names{"e.txt", "firmware.noi", "s.txt"}), list_dir(dir.path()));
    EXPECT_BYTES("S\r\n" + read_file(expected_path) + "E\r\n", read_file(dir / "firmware.noi"));
}

TEST(ElfRoute, RefusedFileLeavesTheCommandFileAsItWas) {
    // The ELF file is read and checked before the command file is created:
    // a refusal creates none, and an existing one keeps its bytes.
    const std::string elf = read_file(std::string(ExamplesDir) + "/firmware.elf");
    ASSERT_GT(elf.size(), 64u);
    std::string object = elf;
    object[16] = 1;  // e_type: ET_REL
    std::string no_class = elf;
    no_class[4] = 9;
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"object file", object, "Cannot convert an object file that is not linked: fw.elf"},
        {"truncated", elf.substr(0, elf.size() - 1),
         "Cannot read input file: fw.elf: the section header table at 0x3ea8 runs past the end of the file"},
        {"magic alone", elf.substr(0, 4), "Cannot read input file: fw.elf: the file ends inside its ELF header"},
        {"no class", no_class, "Cannot read input file: fw.elf: ELF class 9 is unknown"},
        // A FILE of 4,000 bytes for each three bytes of line program.
        {"commands of 1,200 times the file", elfb::AttackPathSwitches(20000),
         "Cannot read input file: fw.elf: it would write 77 MiB of commands from 64 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefusalChangesNothing("fw.elf", c.bytes, c.message);
    }
}

TEST(ElfRoute, NamesAndPathsOfAnyLengthAreWrittenWhole) {
    // 100 functions of names of 5,000 bytes and more, in a file under a
    // directory of 5,000 bytes.
    using namespace elfb;
    Elf e;
    e.sections = {{".text", SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, 0x1000, std::string(0x200, '\0')}};
    LineUnit u;
    u.dirs = {"C:/" + std::string(5000, 'd')};
    u.files = {{"main.c", 1}};
    LineOps o(false);
    o.set_address(0x1000, 4).copy().advance_pc(0x200).end_sequence();
    u.program = o.bytes();
    e.sections.push_back({".debug_line", SHT_PROGBITS, 0, 0, u.build(false)});
    std::string expected = Clear + "FILE C:/" + std::string(5000, 'd') + "/main.c\r\n";
    for (int i = 0; i < 100; ++i) {
        const std::string name = std::string(5000, 'f') + std::to_string(i);
        char address[16], last[16];
        std::snprintf(address, sizeof address, "0x%08x", 0x1000 + 4 * i);
        std::snprintf(last, sizeof last, "0x%08x", 0x1000 + 4 * i + 3);
        e.symbols.push_back({name, 0x1000 + 4u * i, 4, STB_GLOBAL, STT_FUNC, 1});
        expected += "FUNCTION " + name + " C:" + address + "\r\nDEF " + name + " " + address + " %code\r\n";
        if (i == 0)
            expected += "LINE 1. C:0x00001000\r\n";
        expected += std::string("ENDF C:") + last + "\r\n";
    }
    TempDir dir;
    write_file(dir / "fw.elf", e.build());
    RunResult r = run_program({"fw.elf"}, dir.path());
    EXPECT_EQ(0, r.status);
    EXPECT_BYTES("", r.out);
    EXPECT_BYTES("", r.console);
    EXPECT_BYTES(expected, read_file(dir / "fw.noi"));
}

TEST(ElfRoute, CommandFilesOfManyLongPathsAreRefusedInLittleMemory) {
    if (windows_program())
        GTEST_SKIP() << "a limit on its address space would stop Wine itself";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
#endif
    // Each row names another file under one directory of 100,000 bytes:
    // 191 and 764 MiB of FILE commands, counted in 512 MiB of address
    // space without holding a path.
    Streams limited;
    limited.address_space = 512ull << 20;
    struct Case {
        std::size_t n;
        std::string out;
    };
    const std::vector<Case> cases = {
        {2000, message("Cannot read input file: fw.elf: it would write 191 MiB of commands from 127 KiB")},
        {8000, message("Cannot read input file: fw.elf: it would write 764 MiB of commands from 215 KiB")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        TempDir dir;
        write_file(dir / "fw.elf", elfb::AttackManyLongPaths(c.n));
        write_file(dir / "fw.noi", "MY COMMANDS\r\n");
        RunResult r = run_program({"fw.elf"}, dir.path(), limited);
        EXPECT_EQ(1, r.status);
        EXPECT_BYTES(c.out, r.out);
        EXPECT_BYTES("", r.console);
        EXPECT_BYTES("MY COMMANDS\r\n", read_file(dir / "fw.noi"));
    }
}

TEST(ElfRoute, FileTooLargeForMemoryIsRefused) {
    if (windows_program())
        GTEST_SKIP() << "a limit on its address space would stop Wine itself";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
#endif
    // The example firmware with a hole after it, so that its file is 3 GiB
    // or 1 MiB long, run in 1 GiB of address space: the small one converts
    // as the firmware does, the large one is refused with a message.
    const std::string elf_path = std::string(ExamplesDir) + "/firmware.elf";
    const std::string expected = read_file(std::string(ExamplesDir) + "/firmware.elf.noi.expected");
    Streams limited;
    limited.address_space = 1ull << 30;
    struct Case {
        std::uintmax_t size;
        int status;
        std::string out;
    };
    const std::vector<Case> cases = {
        {1ull << 20, 0, ""},
        {3ull << 30, 1, message("Cannot read input file: fw.elf: the file does not fit in memory")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        TempDir dir;
        fs::copy_file(elf_path, dir / "fw.elf");
        fs::resize_file(dir / "fw.elf", c.size);
        write_file(dir / "fw.noi", "MY COMMANDS\r\n");
        RunResult r = run_program({"fw.elf"}, dir.path(), limited);
        EXPECT_EQ(c.status, r.status);
        EXPECT_BYTES(c.out, r.out);
        EXPECT_BYTES("", r.console);
        EXPECT_BYTES(c.status == 0 ? expected : "MY COMMANDS\r\n", read_file(dir / "fw.noi"));
    }
}

TEST(ElfRoute, OnlyTheMagicMakesAnElfFile) {
    // A listing whose first bytes come close is still a listing; three
    // bytes of the magic are no ELF file.
    struct Case {
        const char* what;
        std::string bytes;
        std::string records;
    };
    const std::vector<Case> cases = {
        {"CR inside the magic", std::string("\x7f" "E\rLF\n", 6) + Listing, Records},
        {"three bytes of it", std::string("\x7f" "EL", 3), ""},
        {"lower case", std::string("\x7f" "elf\n", 5) + Listing, Records},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "l.nl", c.bytes);
        RunResult r = run_program({"l.nl"}, dir.path());
        EXPECT_EQ(0, r.status);
        EXPECT_BYTES("", r.out);
        EXPECT_BYTES(Clear + c.records, read_file(dir / "l.noi"));
    }
}

TEST(ElfRoute, WithoutLineInformationSaysSo) {
    // The example with its line table renamed out of sight: the same
    // functions and data in their scopes, no LINE and no FILE that only
    // LINEs followed, status 0, and one warning on standard error.
    std::string elf = read_file(std::string(ExamplesDir) + "/firmware.elf");
    const std::string name(".debug_line\0", 12);
    auto at = elf.find(name);
    ASSERT_NE(std::string::npos, at);
    elf[at + 1] = 'x';
    std::vector<std::string> kept;
    const std::string all = read_file(std::string(ExamplesDir) + "/firmware.elf.noi.expected");
    for (std::size_t from = 0, end; from < all.size(); from = end + 1) {
        end = all.find('\n', from);
        std::string line = all.substr(from, end + 1 - from);
        if (line.rfind("LINE ", 0) == 0)
            continue;
        if (!kept.empty() && kept.back().rfind("FILE ", 0) == 0 && line.rfind("FILE ", 0) == 0)
            kept.pop_back();
        kept.push_back(line);
    }
    if (!kept.empty() && kept.back().rfind("FILE ", 0) == 0)
        kept.pop_back();
    std::string expected;
    for (const std::string& line : kept)
        expected += line;
    TempDir dir;
    write_file(dir / "fw.elf", elf);
    RunResult r = run_program({"fw.elf"}, dir.path());
    EXPECT_EQ(0, r.status);
    EXPECT_BYTES("", r.out);
    const std::string end = windows_program() ? "\r\n" : "\n";
    EXPECT_BYTES("nmtonoi: warning: fw.elf has no DWARF line information, so no LINE is written (compile with -g, "
                 "or -gdwarf-4 where -g gives stabs)" + end,
                 r.console);
    EXPECT_BYTES(expected, read_file(dir / "fw.noi"));
}

// A process of the test's own that writes bytes into a new pipe, or into a
// named pipe once a reader opens it, and ends.
class Feeder {
public:
    explicit Feeder(const std::string& bytes) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        read_end_ = fds[0];
        start(bytes, fds[1], "");
        close(fds[1]);
    }
    Feeder(const std::string& bytes, const std::string& fifo) { start(bytes, -1, fifo); }
    ~Feeder() {
        if (read_end_ >= 0)
            close(read_end_);
        // By now the program has ended; a writer still waiting for it never
        // will be read.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Feeder(const Feeder&) = delete;
    Feeder& operator=(const Feeder&) = delete;
    int read_end() const { return read_end_; }

private:
    void start(const std::string& bytes, int fd, const std::string& fifo) {
        pid_ = fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ > 0)
            return;
        if (read_end_ >= 0)
            close(read_end_);  // the program alone reads
        if (fd < 0)
            fd = open(fifo.c_str(), O_WRONLY);
        for (std::size_t at = 0; fd >= 0 && at < bytes.size();) {
            ssize_t k = write(fd, bytes.data() + at, bytes.size() - at);
            if (k <= 0)
                break;
            at += static_cast<std::size_t>(k);
        }
        _exit(0);
    }
    pid_t pid_ = -1;
    int read_end_ = -1;
};

TEST(InputOnce, PipesGiveTheCommandFileOfTheFile) {
    if (windows_program())
        GTEST_SKIP() << "a Windows program knows neither /dev/stdin, /dev/fd nor named pipes in a folder";
    // The listing and the ELF file from standard input, from a pipe named
    // by /dev/fd as a shell's <(...) gives it, and from a named pipe: each
    // is read once, as it comes, and gives what the file gives.
    struct Input {
        const char* file;
        const char* expected;
    };
    const Input inputs[] = {{"firmware.nl", "firmware.noi.expected"},
                            {"firmware.elf", "firmware.elf.noi.expected"}};
    for (const Input& in : inputs) {
        const std::string bytes = read_file(std::string(ExamplesDir) + "/" + in.file);
        const std::string expected =
            "S\r\n" + read_file(std::string(ExamplesDir) + "/" + in.expected) + "E\r\n";
        for (const char* how : {"standard input", "/dev/fd", "named pipe"}) {
            SCOPED_TRACE(std::string(in.file) + " through " + how);
            TempDir dir;
            write_file(dir / "s.txt", "S\n");
            write_file(dir / "e.txt", "E\n");
            Streams streams;
            streams.seconds = 60;  // a second open of a named pipe waits for ever
            std::string arg, noi;
            std::unique_ptr<Feeder> feeder;
            if (std::string(how) == "named pipe") {
                ASSERT_EQ(0, mkfifo((dir / "p.in").c_str(), 0600));
                feeder = std::make_unique<Feeder>(bytes, dir / "p.in");
                arg = "p.in";
                noi = "p.noi";
            } else {
                feeder = std::make_unique<Feeder>(bytes);
                const bool on_stdin = std::string(how) == "standard input";
                (on_stdin ? streams.stdin_fd : streams.fd3) = feeder->read_end();
                arg = on_stdin ? "/dev/stdin" : "/dev/fd/3";
                noi = on_stdin ? "stdin.noi" : "3.noi";
            }
            RunResult r = run_program({arg, "-Ss.txt", "-Ee.txt"}, dir.path(), streams);
            feeder.reset();
            EXPECT_FALSE(r.timed_out);
            EXPECT_EQ(0, r.status);
            EXPECT_BYTES("", r.out);
            EXPECT_BYTES("", r.console);
            EXPECT_BYTES(expected, read_file(dir / noi));
        }
    }
}

// A listing large enough to be read in place gives, from a file, the
// command file it gives through a pipe, which is read the ordinary way:
// with LF lines, with CR LF lines, and with a CR or 0x1A far in.
TEST(InputOnce, LargeListingReadInPlaceGivesWhatAPipeGives) {
    if (windows_program())
        GTEST_SKIP() << "a Windows program knows no /dev/stdin";
    // The bytes the program maps of a file at a time (MapWindow).
    const std::size_t MapBytes = std::size_t{1} << 20;
    std::string lf;
    for (unsigned i = 0; lf.size() < 2 * MapBytes + 100000; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "%08x %c fn_%u\tC:/src/dir%u/file%u.c:%u\n", 4 * i, "Tttttb"[i % 6], i / 6,
                      i % 3, i / 40 % 5, 100 + i % 37);
        lf += line;
    }
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string far_cr = lf.substr(0, MapBytes + 1000) + "\r" + lf.substr(MapBytes + 1000);
    const std::string far_eof = lf.substr(0, MapBytes * 3 / 2) + "\x1a" + lf.substr(MapBytes * 3 / 2);
    for (const std::string* bytes : std::initializer_list<const std::string*>{&lf, &crlf, &far_cr, &far_eof}) {
        SCOPED_TRACE(bytes == &lf ? "LF" : bytes == &crlf ? "CR LF" : bytes == &far_cr ? "a CR" : "a 0x1A");
        TempDir dir;
        write_file(dir / "big.nl", *bytes);
        RunResult file = run_program({"big.nl"}, dir.path());
        Feeder feeder(*bytes);
        Streams streams;
        streams.stdin_fd = feeder.read_end();
        RunResult piped = run_program({"/dev/stdin"}, dir.path(), streams);
        EXPECT_EQ(0, file.status);
        EXPECT_EQ(0, piped.status);
        const std::string out = read_file(dir / "big.noi");
        EXPECT_GT(out.size(), MapBytes);
        EXPECT_BYTES(out, read_file(dir / "stdin.noi"));
    }
}

// ---------------------------------------------------------------------------
// Debug files

// A module with a static function, a global one, a file's static and a
// function's static, and the body it gives with its source at @PATH@.
const std::string DebugFile =
    "M:m\n"
    "F:G$main$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
    "F:Fm$helper$0_0$0({2}DF,SI:S),C,0,0,0,0,0\n"
    "S:Fm$count$0_0$0({1}SC:U),E,0,0\n"
    "S:Lm.main$calls$1_0$4({2}SI:S),E,0,0\n"
    "L:Fm$count$0_0$0:8\n"
    "L:Lm.main$calls$1_0$4:9\n"
    "L:C$m.c$3$0_0$1:62\n"
    "L:Fm$helper$0$0:62\n"
    "L:C$m.c$4$1_0$1:64\n"
    "L:XFm$helper$0$0:65\n"
    "L:C$m.c$8$0_0$2:66\n"
    "L:G$main$0$0:66\n"
    "L:C$m.c$9$1_0$2:6A\n"
    "L:XG$main$0$0:6C\n";
const std::string DebugBody =
    "FILE @PATH@\r\n"
    "SFUNC helper C:0x00000062\r\n"
    "DEFS helper 0x00000062\r\n"
    "LINE 3. C:0x00000062\r\n"
    "LINE 4. C:0x00000064\r\n"
    "ENDF C:0x00000065\r\n"
    "FUNCTION main C:0x00000066\r\n"
    "DEF main 0x00000066 %code\r\n"
    "LINE 8. C:0x00000066\r\n"
    "LINE 9. C:0x0000006a\r\n"
    "ENDF C:0x0000006c\r\n"
    "DEFS count 0x00000008\r\n"
    "FUNCTION main\r\n"
    "DEFS calls 0x00000009\r\n"
    "ENDF\r\n";

TEST(DebugFile, SourcesLieInItsFolderOrTheCurrentOne) {
    // A debug file names its sources by their names alone: they are in the
    // folder the file lies in. Input that is no file lying in a folder (a
    // pipe, named or not; /dev/stdin even where it is a file; a symbolic
    // link) has them in the current folder.
    struct Case {
        const char* what;
        const char* run_in;  // below the test's folder
        const char* arg;
        const char* noi;
        const char* path;  // below the test's folder, as the program sees it
        bool on_stdin = false;
        bool piped = false;
        bool fifo = false;
    };
    const Case cases[] = {
        {"named in its folder", "sub", "fw.cdb", "sub/fw.noi", "\\sub\\m.c"},
        {"named by a path", "", "sub/fw.cdb", "fw.noi", "\\sub/m.c"},
        {"named by a link to it", "", "ln/fw.cdb", "fw.noi", "\\m.c"},
        {"a pipe as /dev/stdin", "", "/dev/stdin", "stdin.noi", "\\m.c", true, true},
        {"the file as /dev/stdin", "", "/dev/stdin", "stdin.noi", "\\m.c", true, false},
        {"a named pipe in its folder", "", "sub/p.cdb", "p.noi", "\\m.c", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (windows_program() && (c.on_stdin || c.fifo || std::string(c.arg).rfind("ln/", 0) == 0))
            continue;  // no /dev/stdin or named pipes in a folder, and links of another kind
        TempDir dir;
        fs::create_directories(dir / "sub");
        fs::create_directories(dir / "ln");
        write_file(dir / "sub/fw.cdb", DebugFile);
        fs::create_symlink("../sub/fw.cdb", dir / "ln/fw.cdb");
        write_file(dir / "s.txt", "S\n");
        write_file(dir / "e.txt", "E\n");
        Streams streams;
        std::unique_ptr<Feeder> feeder;
        int file_fd = -1;
        if (c.fifo) {
            ASSERT_EQ(0, mkfifo((dir / "sub/p.cdb").c_str(), 0600));
            feeder = std::make_unique<Feeder>(DebugFile, dir / "sub/p.cdb");
            streams.seconds = 60;  // a second open of a named pipe waits for ever
        } else if (c.piped) {
            feeder = std::make_unique<Feeder>(DebugFile);
            streams.stdin_fd = feeder->read_end();
        } else if (c.on_stdin) {
            file_fd = open((dir / "sub/fw.cdb").c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(file_fd, 0);
            streams.stdin_fd = file_fd;
        }
        const std::string run_in = *c.run_in ? dir / c.run_in : dir.path();
        RunResult r = run_program({c.arg, "-S" + dir / "s.txt", "-E" + dir / "e.txt"}, run_in, streams);
        feeder.reset();
        if (file_fd >= 0)
            close(file_fd);
        EXPECT_EQ(0, r.status);
        EXPECT_BYTES("", r.out);
        EXPECT_BYTES("", r.console);
        const std::string path = as_seen_by_program(dir.path()) + c.path;
        EXPECT_BYTES("S\r\n" + Clear + replace_all(DebugBody, "@PATH@", path) + "E\r\n", read_file(dir / c.noi));
    }
}

TEST(DebugFile, RefusedFileLeavesTheCommandFileAsItWas) {
    // Read and checked whole before the command file is created: a refusal
    // says which record is wrong and how, creates no file, and leaves an
    // existing one as it was.
    struct Case {
        std::string bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {DebugFile + "L:G$v$0_0$0:8G\n", "Cannot read input file: fw.cdb: line 16: an address that is not hexadecimal"},
        {"M:m\nL:XG$other$0$0:6C\n" + DebugFile, "Cannot read input file: fw.cdb: line 2: an end without a start"},
        {"M:m\r\nlost\r\n", "Cannot read input file: fw.cdb: line 2: a line that is no record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ExpectRefusalChangesNothing("fw.cdb", c.bytes, c.message);
    }
}

TEST(DebugFile, CommandFileManyTimesItsSizeIsRefused) {
    // A debug file in a folder of some 3,600 bytes, its source names
    // relative to that folder, whose line records switch between two
    // files: a FILE of 3,600 bytes for each record of some 24 bytes.
    TempDir dir;
    std::string folder;
    for (int i = 0; i < 18; ++i) {
        folder += std::string(200, static_cast<char>('a' + i)) + "/";
        fs::create_directory(dir / folder);
    }
    std::string text = "M:m\n";
    for (int i = 0; i < 20000; ++i) {
        char record[64];
        std::snprintf(record, sizeof record, "L:C$%c.c$%d$0_0$1:%x\n", i % 2 ? 'b' : 'a', i + 1, 0x100 + 2 * i);
        text += record;
    }
    write_file(dir / (folder + "fw.cdb"), text);
    write_file(dir / "fw.noi", "MY COMMANDS\r\n");
    RunResult r = run_program({folder + "fw.cdb"}, dir.path());
    EXPECT_EQ(1, r.status);
    EXPECT_BYTES(message("Cannot read input file: " + folder + "fw.cdb: it would write 70 MiB of commands from 476 KiB"),
                 r.out);
    EXPECT_BYTES("", r.console);
    EXPECT_BYTES("MY COMMANDS\r\n", read_file(dir / "fw.noi"));
}

// ---------------------------------------------------------------------------
// Usage text

TEST(Usage, ShownOnTheConsoleForNoArgumentOrAQuestionMark) {
    // Each line is followed by LF CR, the last one too.
    const std::string usage =
        "\n\r"
        "NMTONOI version 1.4 - by the NMTONOI contributors\n\r"
        "\n\r"
        "Converts symbol and line number output from GNU C++ compiler utilities\n\r"
        "for debugging under NoICE (https://nmtonoi.example.org/)\n\r" +
        std::string(73, '-') + "\n\r"
        "\n\r"
        "usage:  NMTONOI nm_filename <-Sstart_file> <-Eend_file>\n\r"
        "\n\r"
        "  nm_filename   output from: nm.exe -l -n file_name.elf\n\r"
        "  -Sstart_file  noice commands placed at beginning of output file\n\r"
        "  -Eend_file    noice commands placed at end of output file\n\r"
        "\n\r"
        "Example: NMTNOI hello.nl -Shello_s.noi -Ehello_e.noi\n\r"
        "\n\r"
        "The output is written to a file named file_name.NOI \n\r"
        "See NMTONOI.HTM for example usage information.\n\r";
    for (const Args& args : {Args{}, Args{"?"}, Args{"?x", "more", "-Sstart.txt"}, Args{"?.nl"}}) {
        SCOPED_TRACE(args.empty() ? std::string("no argument") : args[0]);
        TempDir dir;
        RunResult r = run_program(args, dir.path());
        EXPECT_EQ(2, r.status);
        EXPECT_BYTES(usage, r.console);
        EXPECT_BYTES("", r.out);
        EXPECT_EQ(Names{}, list_dir(dir.path()));
    }
}

TEST(Usage, HelpAndVersionOnStandardOutput) {
    // Asked for by name, the help goes where standard output goes, each
    // line ended as that system ends lines; the other arguments are not
    // looked at and no file is made. It names both forms of the command,
    // every option, where the command file goes and the manual page.
    const std::string end = windows_program() ? "\r\n" : "\n";
    const std::string version = "nmtonoi 1.4" + end;
    const std::vector<std::string> help_names = {
        "nmtonoi firmware.elf [-Sstart_file] [-Eend_file] [-o command_file]",
        "nmtonoi listing.nl [-Sstart_file] [-Eend_file] [-o command_file]",
        "-Sstart_file", "-Eend_file", "-o command_file", "-h, --help", "-V, --version",
        "current directory", "nmtonoi(1)", "NMTONOI.HTM"};
    struct Case {
        Args args;
        bool help;
    };
    const std::vector<Case> cases = {
        {{"--help"}, true},
        {{"-h"}, true},
        {{"-h", "l.nl", "-Ss.txt"}, true},
        {{"--version"}, false},
        {{"-V"}, false},
        {{"--version", "l.nl", "-Enope.txt"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " with more" : ""));
        TempDir dir;
        write_file(dir / "l.nl", Listing);
        write_file(dir / "s.txt", "S\n");
        RunResult r = run_program(c.args, dir.path());
        EXPECT_EQ(0, r.status);
        EXPECT_BYTES("", r.console);
        EXPECT_EQ((Names{"l.nl", "s.txt"}), list_dir(dir.path()));
        if (!c.help) {
            EXPECT_BYTES(version, r.out);
            continue;
        }
        for (const std::string& name : help_names)
            EXPECT_NE(std::string::npos, r.out.find(name)) << name;
        // Whole lines, none wider than a terminal.
        ASSERT_GE(r.out.size(), end.size());
        EXPECT_EQ(end, r.out.substr(r.out.size() - end.size()));
        std::size_t from = 0;
        for (std::size_t at; (at = r.out.find(end, from)) != std::string::npos; from = at + end.size()) {
            std::string line = r.out.substr(from, at - from);
            EXPECT_LE(line.size(), 79u) << line;
            EXPECT_EQ(std::string::npos, line.find('\r')) << line;
        }
    }
}

TEST(Usage, NamesCloseToTheFlagsAreListings) {
    // Only the four names themselves ask for help or the version.
    for (const std::string name : {"-x.nl", "-H", "--help.nl", "-v", "--helpme"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        write_file(dir / name, Listing);
        RunResult r = run_program({name}, dir.path());
        EXPECT_EQ(0, r.status);
        EXPECT_BYTES("", r.out);
        EXPECT_BYTES("", r.console);
        std::string noi = name.substr(0, name.find('.', 1)).substr(0, 8) + ".noi";
        EXPECT_BYTES(Clear + Records, read_file(dir / noi));
    }
}

// ---------------------------------------------------------------------------
// The command file's name, and the listing that cannot be opened

// Writes a listing at the path a run is given, its folders made first.
// The Windows program takes a backslash for a separator too.
void write_listing_at(const std::string& dir, const std::string& arg) {
    std::string path = windows_program() ? replace_all(arg, "\\", "/") : arg;
    fs::path where = fs::path(dir) / path;
    fs::create_directories(where.parent_path());
    write_file(where.string(), Listing);
}

TEST(OutputName, DerivedFromTheListingPathInTheCurrentDirectory) {
    struct Case {
        std::string arg;
        std::string name;
        bool native_only = false;  // a name Windows takes otherwise, or not at all
    };
    const std::vector<Case> cases = {
        {"C:/proj/hello.nl", "hello.noi", true},
        {"verylongname.nl", "verylong.noi"},
        {"hello.world.nl", "hello.wo.noi"},
        {"..\\list\\hello", "hello.noi"},
        {"a/b\\c.nl", "c.noi"},
        {"my.dir/hello", "hello.noi"},
        {"Hello.NL", "Hello.noi"},
        {"x/...", "...noi", true},
        {".profile", ".noi"},
        {"-x", "-x.noi"},
        {"   hello.nl", "hello.noi", true},
        {"\thello.nl", "\thello.noi", true},
        {"c:name.nl", "name.noi", true},
        {"abcd:name.nl", "abcd:nam.noi", true},
        // The whole path counts, however long.
        {std::string(78, 'x') + "/hello.nl", "hello.noi"},
        {std::string(79, 'x') + "/hello.nl", "hello.noi"},
        {"var/lib/builder/workspace/product-x/firmware-builds/release/output/cortex-m4/firmware.nl",
         "firmware.noi"},
        {std::string(200, 'y') + "\\" + std::string(20, 'z') + ".nl", "zzzzzzzz.noi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        if (c.native_only && windows_program())
            continue;
        TempDir dir;
        // The run starts two folders down, so that ".." stays in the test's.
        const std::string run = dir / "w/r";
        fs::create_directories(run);
        write_listing_at(run, c.arg);
        RunResult r = run_program({c.arg}, run);
        EXPECT_EQ(0, r.status);
        EXPECT_BYTES("", r.out);
        EXPECT_BYTES("", r.console);
        EXPECT_BYTES(Clear + Records, read_file(run + "/" + c.name));
    }
}

TEST(OutputName, SameNameInAnotherDirectoryIsAnotherFile) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    write_file(dir / "sub/hello.noi", Listing);
    write_file(dir / "hello.noi", "OLD COMMANDS\r\n");  // a stale command file is replaced
    RunResult r = run_program({"sub/hello.noi"}, dir.path());
    EXPECT_EQ(0, r.status);
    EXPECT_BYTES("", r.out);
    EXPECT_BYTES("", r.console);
    EXPECT_BYTES(Clear + Records, read_file(dir / "hello.noi"));
    EXPECT_BYTES(Listing, read_file(dir / "sub/hello.noi"));
    EXPECT_EQ((Names{"hello.noi", "sub"}), list_dir(dir.path()));
}

TEST(OutputName, NeverOverwritesTheListingItself) {
    // However the listing is reached, creating the command file would empty
    // it before it is read: the run refuses and touches nothing.
    struct Case {
        const char* what;
        std::function<std::string(const TempDir&)> arg;  // sets up the files, gives the argument
    };
    const std::vector<Case> cases = {
        {"same name",
         [](const TempDir& d) {
             write_file(d / "hello.noi", Listing);
             return std::string("hello.noi");
         }},
        {"absolute path",
         [](const TempDir& d) {
             write_file(d / "hello.noi", Listing);
             return d / "hello.noi";
         }},
        {"path through ..",
         [](const TempDir& d) {
             write_file(d / "hello.noi", Listing);
             fs::create_directory(d / "sub");
             return std::string("./sub/../hello.noi");
         }},
        {"symbolic link to it",
         [](const TempDir& d) {
             write_file(d / "hello.noi", Listing);
             fs::create_directory(d / "sub");
             fs::create_symlink("../hello.noi", d / "sub/hello.nl");
             return std::string("sub/hello.nl");
         }},
        {"hard link to it",
         [](const TempDir& d) {
             write_file(d / "hello.noi", Listing);
             fs::create_directory(d / "sub");
             fs::create_hard_link(d / "hello.noi", d / "sub/hello.nl");
             return std::string("sub/hello.nl");
         }},
        {"command file name is a link to the listing",
         [](const TempDir& d) {
             fs::create_directory(d / "sub");
             write_file(d / "sub/hello.nl", Listing);
             fs::create_symlink("sub/hello.nl", d / "hello.noi");
             return std::string("sub/hello.nl");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string arg = c.arg(dir);
        auto before = tree(dir.path());
        RunResult r = run_program({arg, "-Estart.txt"}, dir.path());
        EXPECT_EQ(1, r.status);
        EXPECT_BYTES(message("Cannot overwrite input file: hello.noi"), r.out);
        EXPECT_BYTES("", r.console);
        EXPECT_EQ(before, tree(dir.path()));
    }
}

TEST(OutputName, NeverOverwritesAStartOrEndFile) {
    // The user's own commands in the file the run would create: however the
    // start or end file names it, the run refuses and touches nothing.
    struct Case {
        const char* what;
        Args options;
        std::function<void(const TempDir&)> setup = [](const TempDir&) {};
    };
    const auto link_to = [](const char* target, const char* name) {
        return [=](const TempDir& d) { fs::create_symlink(target, d / name); };
    };
    const std::vector<Case> cases = {
        {"start file", {"-Sl.noi"}},
        {"end file", {"-El.noi"}},
        {"through ./", {"-S./l.noi"}},
        {"a later option replaces an earlier one", {"-Ss.txt", "-Sl.noi"}},
        {"start file is a link to the command file", {"-Sstart.txt"}, link_to("l.noi", "start.txt")},
        {"command file is a link to the end file", {"-Eend.txt"},
         [](const TempDir& d) {
             fs::rename(d / "l.noi", d / "end.txt");
             fs::create_symlink("end.txt", d / "l.noi");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "l.nl", Listing);
        write_file(dir / "s.txt", "S\n");
        write_file(dir / "l.noi", "MY OWN COMMANDS\r\n");
        c.setup(dir);
        auto before = tree(dir.path());
        Args args = {"l.nl"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult r = run_program(args, dir.path());
        EXPECT_EQ(1, r.status);
        EXPECT_BYTES(message("Cannot overwrite input file: l.noi"), r.out);
        EXPECT_BYTES("", r.console);
        EXPECT_EQ(before, tree(dir.path()));
    }
}

TEST(OutputName, CancelledStartFileIsNoReasonToRefuse) {
    // "-S" alone cancels the earlier option, so l.noi is no input any more
    // and is replaced as any stale command file is.
    TempDir dir;
    write_file(dir / "l.nl", Listing);
    write_file(dir / "l.noi", "OLD\r\n");
    RunResult r = run_program({"l.nl", "-Sl.noi", "-S"}, dir.path());
    EXPECT_EQ(0, r.status);
    EXPECT_BYTES("", r.out);
    EXPECT_BYTES("", r.console);
    EXPECT_BYTES(Clear + Records, read_file(dir / "l.noi"));
}

TEST(OutputName, CommandFileThatCannotBeCreatedEndsTheRun) {
    // A folder in the way of the command file. The run stops before the
    // start file is opened, so its absence is never reported.
    TempDir dir;
    write_file(dir / "hello.nl", Listing);
    fs::create_directory(dir / "hello.noi");
    auto before = tree(dir.path());
    RunResult r = run_program({"hello.nl", "-Snope.txt"}, dir.path());
    EXPECT_EQ(1, r.status);
    EXPECT_BYTES(message("Cannot open output file: hello.noi"), r.out);
    EXPECT_BYTES("", r.console);
    EXPECT_EQ(before, tree(dir.path()));
}

TEST(OutputName, NoCharacterIsCutInTwo) {
    if (windows_program())
        GTEST_SKIP() << "Wine hands a Windows program its arguments in a single-byte code page";
    // Eight bytes of the name part, less the lead byte of a UTF-8 character
    // that would not fit whole.
    struct Case {
        std::string listing;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"abcdefg\xc3\xa4.nl", "abcdefg.noi"},            // a of two bytes
        {"abcdef\xc3\xa4.nl", "abcdef\xc3\xa4.noi"},     // fits whole
        {"abcde\xf0\x9f\x98\x80.nl", "abcde.noi"},       // four bytes
        {"abcdefg\xe9h.nl", "abcdefg\xe9.noi"},            // a single-byte code page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listing);
        TempDir dir;
        write_file(dir / c.listing, Listing);
        RunResult r = run_program({c.listing}, dir.path());
        EXPECT_EQ(0, r.status);
        EXPECT_BYTES("", r.out);
        EXPECT_EQ(sorted({c.listing, c.name}), list_dir(dir.path()));
        EXPECT_BYTES(Clear + Records, read_file(dir / c.name));
    }
}

TEST(OutputName, DeviceNamesOnWindows) {
    // On Windows these names are devices: the command file would go to a
    // serial port or nowhere, so the run refuses before it opens anything.
    // Elsewhere they are ordinary files.
    for (const std::string base : {"nul", "aux", "COM1", "lpt9"}) {
        SCOPED_TRACE(base);
        TempDir dir;
        write_file(dir / (base + ".nl"), Listing);
        write_file(dir / "s.txt", "S\n");
        write_file(dir / "e.txt", "E\n");
        auto before = tree(dir.path());
        Streams streams;
        streams.seconds = 60;  // writing to a serial port may never end
        RunResult r = run_program({base + ".nl", "-Ss.txt", "-Ee.txt"}, dir.path(), streams);
        EXPECT_FALSE(r.timed_out);
        EXPECT_BYTES("", r.console);
        if (windows_program()) {
            EXPECT_EQ(1, r.status);
            EXPECT_BYTES(message("Cannot open output file: " + base + ".noi"), r.out);
            EXPECT_EQ(before, tree(dir.path()));
        } else {
            EXPECT_EQ(0, r.status);
            EXPECT_BYTES("", r.out);
            EXPECT_BYTES("S\r\n" + Clear + Records + "E\r\n", read_file(dir / (base + ".noi")));
        }
    }
}

TEST(Listing, InputThatCannotBeOpenedChangesNothing) {
    // A mistyped name, a folder, a file that may not be read: the message,
    // status 1, and no file created, emptied or changed, the command file
    // of an earlier run included; the start file is copied nowhere.
    struct Case {
        const char* what;
        std::string arg;
        std::function<void(const TempDir&)> setup;
        bool as_other_user = false;
    };
    const std::vector<Case> cases = {
        {"missing", "fw.nl", [](const TempDir&) {}},
        {"a folder", "fw.nl", [](const TempDir& d) { fs::create_directory(d / "fw.nl"); }},
        {"a folder by another name", "fw", [](const TempDir& d) { fs::create_directory(d / "fw"); }},
        {"a link to nothing", "fw.nl", [](const TempDir& d) { fs::create_symlink("nowhere.nl", d / "fw.nl"); }},
        {"no permission", "fw.nl", [](const TempDir& d) { write_file(d / "fw.nl", Listing); }, true},
    };
    for (const Case& c : cases) {
        for (const Args& options : {Args{}, Args{"-Ss.txt", "-Ee.txt"}}) {
            SCOPED_TRACE(std::string(c.what) + (options.empty() ? "" : ", with start and end files"));
            Streams streams;
            if (c.as_other_user) {
                if (windows_program())
                    continue;  // Wine's setup belongs to the user who made it
                if (geteuid() == 0)
                    streams.uid = 65534;  // root reads any file: the run is nobody's
            }
            TempDir dir;
            write_file(dir / "s.txt", "START\n");
            write_file(dir / "e.txt", "END\n");
            write_file(dir / "fw.noi", "COMMANDS OF THE LAST GOOD RUN\r\n");
            c.setup(dir);
            auto before = tree(dir.path());
            if (c.as_other_user) {
                // Nobody may read the listing; the folder may be searched.
                fs::permissions(dir / "fw.nl", fs::perms::none);
                fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
            }
            Args args = {c.arg};
            args.insert(args.end(), options.begin(), options.end());
            RunResult r = run_program(args, dir.path(), streams);
            EXPECT_EQ(1, r.status);
            EXPECT_BYTES(message("Cannot open input file: " + c.arg), r.out);
            EXPECT_BYTES("", r.console);
            if (c.as_other_user)
                fs::permissions(dir / "fw.nl", fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(before, tree(dir.path()));
        }
    }
}

TEST(Listing, ReadErrorEndsTheRunKeepingWhatWasWritten) {
    // Reading this file fails on Linux, unlike reaching the end of a file.
    TempDir dir;
    write_file(dir / "s.txt", "START\n");
    write_file(dir / "e.txt", "END\n");
    RunResult r = run_program({"/proc/self/mem", "-Ss.txt", "-Ee.txt"}, dir.path());
    EXPECT_EQ(1, r.status);
    EXPECT_BYTES(message("Cannot read input file: /proc/self/mem"), r.out);
    EXPECT_BYTES("", r.console);
    EXPECT_BYTES("START\r\n" + Clear, read_file(dir / "mem.noi"));
    EXPECT_EQ((Names{"e.txt", "mem.noi", "s.txt"}), list_dir(dir.path()));
}

// Whether the program can be run in a limited address space: not under
// Wine, whose own start needs more, nor under AddressSanitizer, which
// reserves more than any such limit allows.
bool address_space_can_be_limited() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#endif
#endif
    return !windows_program();
}

// Lines of any length have a bound: a line longer than 16 MiB is refused,
// with its number, whatever it is (a device of zeros that never ends, a
// sparse file of 3 GiB, a line of real text) and even where memory would
// hold it. The lines before it are converted, and the start file's lines
// kept. Where the address space can be limited, the refusal comes within
// a few MiB of memory above the longest line allowed.
TEST(Listing, LineLongerThan16MiBIsRefused) {
    if (windows_program())
        GTEST_SKIP() << "a Windows program knows no /dev/zero, and Wine's start needs more memory than the limit";
    const std::size_t MiB = std::size_t{1} << 20;
    const std::string first = "00000010 B buf\n00000020 t f\tC:/a.c:5\n";
    const std::string first_commands = "DEF buf 0x00000010\r\nFILE C:/a.c\r\nLINE 5. C:0x00000020\r\n";
    struct Case {
        const char* what;
        std::string arg;
        std::function<void(const std::string&)> make;  // the file, in the test's folder
        std::string commands;
        int line;
    };
    const std::vector<Case> cases = {
        {"a device of zeros", "/dev/zero", nullptr, "", 1},
        {"a sparse file of 3 GiB", "big.nl", [](const std::string& path) { fs::resize_file(path, 3ull << 30); }, "", 1},
        {"a line of text after two others", "big.nl",
         [&](const std::string& path) { write_file(path, first + "00000030 t " + std::string(16 * MiB, 'n') + "\n"); },
         first_commands, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "s.txt", "S\n");
        if (c.make) {
            write_file(dir / c.arg, "");
            c.make(dir / c.arg);
        }
        Streams limited;
        if (address_space_can_be_limited())
            limited.address_space = 24 * MiB;
        RunResult r = run_program({c.arg, "-Ss.txt"}, dir.path(), limited);
        EXPECT_EQ(1, r.status);
        EXPECT_BYTES(message("Cannot read input file: " + c.arg + ": line " + std::to_string(c.line) +
                             " is longer than 16 MiB"),
                     r.out);
        std::string noi = c.arg == "/dev/zero" ? "zero.noi" : "big.noi";
        EXPECT_BYTES("S\r\n" + Clear + c.commands, read_file(dir / noi));
    }
}

// A long line takes about its own length of memory: a listing whose
// longest line is 2 MiB, and one whose longest is 9 MiB, each converts in
// an address space of 6 MiB more than that line.
TEST(Listing, MemoryGrowsWithTheLongestLineOnly) {
    if (!address_space_can_be_limited())
        GTEST_SKIP() << "the address space cannot be limited here";
    const std::size_t MiB = std::size_t{1} << 20;
    for (std::size_t longest : {2 * MiB, 9 * MiB}) {
        SCOPED_TRACE(std::to_string(longest) + " bytes");
        TempDir dir;
        write_file(dir / "long.nl", "00000010 t " + std::string(longest, 'n') + "\tC:/a.c:5\n00000020 B v\n");
        Streams limited;
        limited.address_space = longest + 6 * MiB;
        RunResult r = run_program({"long.nl"}, dir.path(), limited);
        EXPECT_EQ(0, r.status);
        EXPECT_BYTES("", r.out);
        EXPECT_BYTES(Clear + "FILE C:/a.c\r\nLINE 5. C:0x00000010\r\nDEF v 0x00000020\r\n", read_file(dir / "long.noi"));
    }
}

// Memory that runs out anywhere, on either route or while a start file is
// copied, ends the run with a message and status 1, never with an
// exception that nobody catches: each input run in address spaces from
// about the least the program starts in up to enough.
TEST(Listing, MemoryRunningOutAnywhereEndsInAMessage) {
    if (!address_space_can_be_limited())
        GTEST_SKIP() << "the address space cannot be limited here";
    const std::size_t MiB = std::size_t{1} << 20;
    struct Input {
        const char* name;
        std::function<void(const TempDir&)> make;
        Args args;
    };
    const std::vector<Input> inputs = {
        {"a listing with a line of 6 MiB",
         [](const TempDir& dir) { write_file(dir / "in.nl", "10 t " + std::string(6 * MiB, 'n') + "\tC:/a.c:5\n"); },
         {"in.nl", "-Ss.txt"}},
        {"an ELF file of 8 MiB",
         [](const TempDir& dir) {
             fs::copy_file(std::string(ExamplesDir) + "/firmware.elf", dir / "in.elf");
             fs::resize_file(dir / "in.elf", 8 * MiB);
         },
         {"in.elf", "-Ss.txt"}},
        {"a start file of 6 MiB", [](const TempDir& dir) { write_file(dir / "in.nl", Listing); },
         {"in.nl", "-Sbig.txt"}},
    };
    // The least address space the program starts and converts a line in.
    std::size_t least = 2048;
    for (;; least += 128) {
        ASSERT_LT(least, 64u * 1024) << "the program never started";
        TempDir dir;
        write_file(dir / "l.nl", Listing);
        Streams limited;
        limited.address_space = least * 1024;
        if (run_program({"l.nl"}, dir.path(), limited).status == 0)
            break;
    }
    for (const Input& in : inputs) {
        for (std::size_t kib = least; kib <= least + 20 * 1024; kib += 256) {
            SCOPED_TRACE(std::string(in.name) + " in " + std::to_string(kib) + " KiB");
            TempDir dir;
            in.make(dir);
            write_file(dir / "s.txt", "S\n");
            write_file(dir / "big.txt", std::string(6 * MiB, 'x') + "\n");
            Streams limited;
            limited.address_space = kib * 1024;
            RunResult r = run_program(in.args, dir.path(), limited);
            ASSERT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status;
            if (r.status == 1) {
                ASSERT_EQ(0u, r.out.rfind("\r\nCannot read input file: in.", 0)) << r.out;
                ASSERT_NE(std::string::npos, r.out.find("memory")) << r.out;
            }
        }
    }
}

// A listing of n B lines, and the commands it gives.
std::string many_lines(int n, std::string* records) {
    std::string listing;
    for (int i = 0; i < n; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%08x B v%d\n", 16 * i, i);
        listing += line;
        if (records) {
            std::snprintf(line, sizeof line, "DEF v%d 0x%08x\r\n", i, 16 * i);
            *records += line;
        }
    }
    return listing;
}

TEST(Output, FailedWriteIsReported) {
    // A full disk on demand: every write into /dev/full fails. With more
    // than the 256 KiB the writer holds, the failure surfaces in the middle
    // of the run rather than at the close.
    for (const std::string& listing : {Listing, many_lines(20000, nullptr)}) {
        SCOPED_TRACE(listing.size());
        TempDir dir;
        write_file(dir / "full.nl", listing);
        fs::create_symlink("/dev/full", dir / "full.noi");
        RunResult r = run_program({"full.nl"}, dir.path());
        EXPECT_EQ(1, r.status);
        EXPECT_BYTES(message("Cannot write output file: full.noi"), r.out);
        EXPECT_BYTES("", r.console);
        EXPECT_EQ((Names{"full.nl", "full.noi"}), list_dir(dir.path()));
    }
}

// A listing piped in while the command file cannot be written: the run
// stops reading soon after the first failed write, however long the
// listing, instead of converting it all for nothing.
TEST(Output, FailedWriteStopsTheReadingEarly) {
    if (windows_program())
        GTEST_SKIP() << "a Windows program knows neither /dev/stdin nor /dev/full";
    // The listing is written into the pipe here, and what the program never
    // read stays unwritten once it has gone; a write then fails, as it
    // does for nobody reading, instead of ending the test.
    std::signal(SIGPIPE, SIG_IGN);
    for (int lines : {400000, 1600000}) {
        const std::string listing = many_lines(lines, nullptr);
        SCOPED_TRACE(std::to_string(listing.size()) + " bytes");
        TempDir dir;
        fs::create_symlink("/dev/full", dir / "stdin.noi");
        int fds[2];
        ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
        std::size_t written = 0;
        std::thread feeder([&] {
            while (written < listing.size()) {
                ssize_t k = write(fds[1], listing.data() + written, std::min<std::size_t>(65536, listing.size() - written));
                if (k <= 0)
                    break;
                written += static_cast<std::size_t>(k);
            }
            close(fds[1]);
        });
        Streams streams;
        streams.stdin_fd = fds[0];
        streams.seconds = 120;
        RunResult r = run_program({"/dev/stdin"}, dir.path(), streams);
        close(fds[0]);  // nobody reads any more
        feeder.join();
        EXPECT_EQ(1, r.status);
        EXPECT_BYTES(message("Cannot write output file: stdin.noi"), r.out);
        // The program's read buffer, the pipe's and the lines for a few
        // output buffers: a few MiB, not the listing.
        EXPECT_LT(written, std::size_t{4} << 20) << "of " << listing.size();
    }
}

// A limit on the size of the files the program writes: the write past it
// fails, as on a full disk, and the run says so; the command file holds
// what fitted. Two limits, each below the command file's size.
TEST(Output, FileSizeLimitFailsTheWrite) {
    if (windows_program())
        GTEST_SKIP() << "Windows has no limit on the size of files";
    std::string records;
    const std::string listing = many_lines(200000, &records);
    for (unsigned long long limit : {64ull << 10, 1ull << 20}) {
        SCOPED_TRACE(limit);
        TempDir dir;
        write_file(dir / "big.nl", listing);
        Streams limited;
        limited.file_size = limit;
        RunResult r = run_program({"big.nl"}, dir.path(), limited);
        EXPECT_EQ(1, r.status);
        EXPECT_BYTES(message("Cannot write output file: big.noi"), r.out);
        EXPECT_BYTES((Clear + records).substr(0, limit), read_file(dir / "big.noi"));
    }
}

// A command file many buffers long comes out the same whether a second
// processor writes it behind the conversion or the one processor there is
// writes it between lines.
TEST(Output, LargeCommandFileIsTheSameOnOneProcessor) {
    std::string records;
    const std::string listing = many_lines(100000, &records);
    TempDir dir;
    write_file(dir / "big.nl", listing);
    RunResult two = run_program({"big.nl"}, dir.path());
    EXPECT_EQ(0, two.status);
    EXPECT_BYTES(Clear + records, read_file(dir / "big.noi")) << "on every processor";
#ifdef __linux__
    cpu_set_t all, one;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof all, &all));
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    // The program inherits the processors its parent may run on.
    ASSERT_EQ(0, sched_setaffinity(0, sizeof one, &one));
    RunResult single = run_program({"big.nl"}, dir.path());
    ASSERT_EQ(0, sched_setaffinity(0, sizeof all, &all));
    EXPECT_EQ(0, single.status);
    EXPECT_BYTES(Clear + records, read_file(dir / "big.noi")) << "on one processor";
#endif
}

// ---------------------------------------------------------------------------
// Standard streams

TEST(Streams, ClosedStandardStreamsNeverReachTheCommandFile) {
    // Started with a standard descriptor closed, the program must not let
    // the command file take its number: a message would land in it.
    struct Case {
        const char* what;
        Streams streams;
        Args args;
        int status;
        std::string noi_name;
        std::string noi;
    };
    const Streams no_stdout{{false, true, false}};
    const Streams none{{true, true, true}};
    const std::vector<Case> cases = {
        {"missing start file", no_stdout, {"l.nl", "-Smissing"}, 0, "l.noi", Clear + Records},
        {"missing listing", no_stdout, {"nosuch.nl"}, 1, "", ""},
        {"start file that becomes the command file", no_stdout, {"l.nl", "-Sl.noi"}, 0, "l.noi", Clear + Records},
        {"all three closed", none, {"l.nl", "-Smissing", "-Es.txt"}, 0, "l.noi", Clear + Records + "S\r\n"},
        {"standard input closed", Streams{{true, false, false}}, {"l.nl", "-Ss.txt"}, 0, "l.noi",
         "S\r\n" + Clear + Records},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Wine started with both standard input and output closed puts
        // files of its own on those numbers before the Windows program
        // runs, so no test of that program can start it that way.
        if (windows_program() && c.streams.closed[0] && c.streams.closed[1])
            continue;
        TempDir dir;
        write_file(dir / "l.nl", Listing);
        write_file(dir / "s.txt", "S\n");
        RunResult r = run_program(c.args, dir.path(), c.streams);
        EXPECT_EQ(c.status, r.status);
        if (!c.streams.closed[2]) {
            EXPECT_BYTES("", r.console);
        }
        Names files = {"l.nl", "s.txt"};
        if (!c.noi_name.empty()) {
            EXPECT_BYTES(c.noi, read_file(dir / c.noi_name));
            files.push_back(c.noi_name);
        }
        EXPECT_EQ(sorted(files), list_dir(dir.path()));
    }
}

TEST(Streams, ReaderThatHasGoneCostsNoCommandFile) {
    // The message about the start file meets a pipe nobody reads; the run
    // goes on and converts a listing of some size in full.
    TempDir dir;
    std::string records;
    write_file(dir / "big.nl", many_lines(20000, &records));
    Streams gone;
    gone.stdout_reader_gone = true;
    RunResult r = run_program({"big.nl", "-Smissing"}, dir.path(), gone);
    EXPECT_EQ(0, r.status);
    EXPECT_BYTES("", r.console);
    EXPECT_BYTES(Clear + records, read_file(dir / "big.noi"));
}

// ---------------------------------------------------------------------------
// Listings made by the host's own nm

TEST(RealListings, SixtyFourBitProgramAndRelocatableObject) {
    // tests/data/make-host-listings.sh made both with gcc and nm: 16-digit
    // addresses, and undefined (U) and weak undefined (w) symbols whose
    // names begin with the type letters B, T and t.
    struct Case {
        const char* listing;
        const char* noi;
        std::string records;
    };
    const std::vector<Case> cases = {
        {"host64.nl", "host64.noi",
         "FILE C:/p/host.c\r\n"
         "LINE 11. C:0x0000000000001139\r\n"
         "FUNCTION step C:0x0000000000001147\r\nDEF step 0x0000000000001147 %code\r\n"
         "FUNCTION main C:0x0000000000001194\r\nDEF main 0x0000000000001194 %code\r\n"
         "FILE C:/p/host_timer.c\r\n"
         "FUNCTION timer_add C:0x00000000000011bf\r\nDEF timer_add 0x00000000000011bf %code\r\n"
         "FUNCTION Buffer_len C:0x00000000000011d2\r\nDEF Buffer_len 0x00000000000011d2 %code\r\n"
         "DEF __bss_start 0x0000000000004018\r\n"
         "FILE C:/p/host.c\r\n"
         "DEF counter 0x000000000000401c\r\n"
         "FILE C:/p/host_timer.c\r\n"
         "DEF _end 0x0000000000004028\r\n"},
        // The undefined symbols name their file and write nothing else.
        {"host.o.nl", "host.o.noi",
         "FILE C:/p/host.c\r\n"
         "DEF counter 0x0000000000000000\r\n"
         "LINE 11. C:0x0000000000000000\r\n"
         "FUNCTION step C:0x000000000000000e\r\nDEF step 0x000000000000000e %code\r\n"
         "FUNCTION main C:0x000000000000005b\r\nDEF main 0x000000000000005b %code\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listing);
        TempDir dir;
        RunResult r = run_program({std::string(TestDataDir) + "/" + c.listing}, dir.path());
        EXPECT_EQ(0, r.status);
        EXPECT_BYTES("", r.out);
        EXPECT_BYTES("", r.console);
        EXPECT_EQ(Names{c.noi}, list_dir(dir.path()));
        EXPECT_BYTES(Clear + c.records, read_file(dir / c.noi));
    }
}

// ---------------------------------------------------------------------------
// How listing lines are read

TEST(Listing, EachLineIsReadWhole) {
    const std::string two_lines = "00000010 B buf\n00000020 T f\tC:/a/b.c:3\n";
    const std::string two_records =
        "DEF buf 0x00000010\r\n"
        "FILE C:/a/b.c\r\n"
        "FUNCTION f C:0x00000020\r\n"
        "DEF f 0x00000020 %code\r\n";
    // 11 + 238 characters: 249, the longest line that the fields of a
    // short line hold.
    const std::string first = "00000010 B " + std::string(238, 'a');
    const std::string a238(238, 'a');
    struct Case {
        const char* what;
        std::string listing;
        std::string records;  // what follows CLEARLINEINFO
    };
    const std::vector<Case> cases = {
        {"lines ending in LF", two_lines, two_records},
        {"last line without LF", two_lines.substr(0, two_lines.size() - 1), two_records},
        {"lines ending in CR LF", "00000010 B buf\r\n00000020 T f\tC:/a/b.c:3\r\n", two_records},
        {"0x1A ends the listing", "00000010 B bu\x1a" "f\n00000020 B gone\n", "DEF bu 0x00000010\r\n"},
        {"0x1A at a line start", "00000010 B buf\n\x1a" "00000020 B gone\n", Records},
        {"249-character line", first + "\n00000020 B c\n",
         "DEF " + a238 + " 0x00000010\r\nDEF c 0x00000020\r\n"},
        // 300 characters: one line, whose blank-free name runs on into
        // what looks like another line's address.
        {"300-character line", first + "00000020 B " + std::string(40, 'b') + "\n",
         "DEF " + a238 + "00000020 0x00000010\r\n"},
        // A NUL ends the fields; the rest of its line writes nothing,
        // however long the line.
        {"NUL in a short line", std::string("00000010 B buf\0 00000020 B x\n00000030 B y\n", 42),
         "DEF buf 0x00000010\r\nDEF y 0x00000030\r\n"},
        {"NUL before the 249th character of a long line",
         std::string("00000010 B buf\0", 15) + std::string(234, 'x') + "00000020 B tail\tC:/a/t.c:4\n",
         "DEF buf 0x00000010\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "l.nl", c.listing);
        RunResult r = run_program({"l.nl"}, dir.path());
        EXPECT_EQ(0, r.status);
        EXPECT_BYTES("", r.out);
        EXPECT_BYTES("", r.console);
        EXPECT_BYTES(Clear + c.records, read_file(dir / "l.noi"));
        EXPECT_EQ((Names{"l.nl", "l.noi"}), list_dir(dir.path()));
    }
}

TEST(Listing, WrongInputSaysSo) {
    // Input that converts to nothing useful, or to wrong addresses, is
    // named on standard error; the status, standard output and every byte
    // of the command file stay what they are.
    const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const std::string nothing = "l.nl: no line of it is a listing line of nm, so no command is written "
                                "(is it an nm listing?)";
    const std::string no_location = "l.nl: no line of the listing holds a source location, so no FUNCTION or "
                                    "LINE is written (was it made with nm -l?)";
    const std::string mapping = "l.nl: the listing holds Arm mapping symbols ($t, $d), as an nm that does not "
                                "know Arm lists them, with the Thumb bit in function addresses (make it with "
                                "the toolchain's nm, e.g. arm-none-eabi-nm)";
    struct Case {
        const char* what;
        std::string listing;
        std::string records;
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases = {
        {"empty", "", "", {nothing}},
        {"a picture", png, "", {nothing}},
        {"text", "This is no listing.\nNor is this.\n", "", {nothing}},
        {"made without -l", "08000040 t delay\n08000064 T main\n20000000 B tick\n", "DEF tick 0x20000000\r\n",
         {no_location}},
        {"made by an nm that does not know Arm",
         "08000040 t $t\tC:/p/m.c:4\n08000041 T main\tC:/p/m.c:4\n08000050 r $d.1\n",
         "FILE C:/p/m.c\r\nLINE 4. C:0x08000040\r\nFUNCTION main C:0x08000041\r\nDEF main 0x08000041 %code\r\n",
         {mapping}},
        {"both", "08000040 t $t\n08000041 T main\n", "", {no_location, mapping}},
        // Good listings: data only needs no location, and names that only
        // begin like a mapping symbol are names.
        {"data only", "20000000 B tick\n", "DEF tick 0x20000000\r\n", {}},
        {"dollar names", "20000000 B $tick\n20000004 B $d2\n", "DEF $tick 0x20000000\r\nDEF $d2 0x20000004\r\n",
         {}},
    };
    const std::string end = windows_program() ? "\r\n" : "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "l.nl", c.listing);
        RunResult r = run_program({"l.nl"}, dir.path());
        EXPECT_EQ(0, r.status);
        EXPECT_BYTES("", r.out);
        std::string warnings;
        for (const std::string& w : c.warnings)
            warnings += "nmtonoi: warning: " + w + end;
        EXPECT_BYTES(warnings, r.console);
        EXPECT_BYTES(Clear + c.records, read_file(dir / "l.noi"));
    }
}

TEST(Listing, LongLinesKeepTheirWholeNameAndFile) {
    // A name of `name` characters and a location in a folder of `folder`
    // characters make up the line; its length is checked, so that the case
    // is the one it says.
    struct Case {
        std::size_t length;
        std::size_t folder;
        bool resolved;  // the full-path rule works on 160 characters at most
    };
    const Case cases[] = {{250, 40, true}, {300, 100, true}, {100000, 40000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string folder = "C:/./" + std::string(c.folder - 5, 'd');
        const std::string tail = "\t" + folder + "/x.c:12";
        const std::string start = "00008000 T _Z";
        const std::string name = "_Z" + std::string(c.length - start.size() - tail.size(), 'n');
        const std::string line = "00008000 T " + name + tail;
        ASSERT_EQ(c.length, line.size());
        const std::string file = c.resolved ? "C:/" + std::string(c.folder - 5, 'd') + "/x.c" : folder + "/x.c";
        TempDir dir;
        write_file(dir / "l.nl", "00008000 t first\tC:/a.c:1\n" + line + "\n00008010 t next\t" + folder +
                                     "/x.c:13\n");
        RunResult r = run_program({"l.nl"}, dir.path());
        EXPECT_EQ(0, r.status);
        EXPECT_BYTES("", r.out);
        EXPECT_BYTES(Clear + "FILE C:/a.c\r\nLINE 1. C:0x00008000\r\nFILE " + file + "\r\n" + "FUNCTION " +
                         name + " C:0x00008000\r\nDEF " + name + " 0x00008000 %code\r\n" +
                         "LINE 13. C:0x00008010\r\n",
                     read_file(dir / "l.noi"));
    }
}

// A real C++ firmware's listing (tests/data/make-cpp-listing.sh): mangled
// names of up to 450 characters and a deep source folder. Every command
// must be the one its listing line calls for, with the line's whole name.
TEST(Listing, CppFirmwareWithLongNames) {
    const std::string listing = read_file(std::string(TestDataDir) + "/cpp_templates.nl");
    std::string expected = Clear;
    std::string file;
    std::size_t long_lines = 0;
    for (std::size_t at = 0; at < listing.size();) {
        std::size_t lf = listing.find('\n', at);
        const std::string line = listing.substr(at, lf - at);
        at = lf + 1;
        // address, type, name, and maybe a TAB and the location.
        const std::size_t b1 = line.find(' '), b2 = line.find(' ', b1 + 1), tab = line.find('\t');
        ASSERT_NE(std::string::npos, b2) << line;
        const std::string address = "0x" + line.substr(0, b1);
        const char type = line[b1 + 1];
        const std::string name = line.substr(b2 + 1, tab == std::string::npos ? tab : tab - b2 - 1);
        std::string number;
        if (tab != std::string::npos) {
            const std::size_t colon = line.rfind(':');
            const std::string path = line.substr(tab + 1, colon - tab - 1);
            number = line.substr(colon + 1);
            if (path != file)
                expected += "FILE " + path + "\r\n";
            file = path;
        }
        if (line.size() > 249 && (type == 'T' || type == 't' || type == 'B'))
            ++long_lines;
        if (type == 'B')
            expected += "DEF " + name + " " + address + "\r\n";
        else if (type == 'T' && !number.empty())
            expected += "FUNCTION " + name + " C:" + address + "\r\nDEF " + name + " " + address + " %code\r\n";
        else if (type == 't' && !number.empty())
            expected += "LINE " + number + ". C:" + address + "\r\n";  // no number repeats here
    }
    ASSERT_GE(long_lines, 6u);
    TempDir dir;
    RunResult r = run_program({std::string(TestDataDir) + "/cpp_templates.nl"}, dir.path());
    EXPECT_EQ(0, r.status);
    EXPECT_BYTES("", r.out);
    EXPECT_BYTES(expected, read_file(dir / "cpp_temp.noi"));
}

// ---------------------------------------------------------------------------
// FILE commands

TEST(SourceFiles, FileCommandStandsBeforeTheFirstLineOfEachNewFile) {
    // @CWD@ and @PARENT@ stand for the run directory and its parent as the
    // program sees them, and @cur@ for its current drive's letter in lower
    // case: C: where there are no drives, the drive Wine puts /tmp on for
    // the Windows build.
    const std::string d151(151, 'd');
    const std::string d152(152, 'd');
    struct Case {
        const char* what;
        std::string listing;
        std::string records;  // what follows CLEARLINEINFO
    };
    const std::vector<Case> cases = {
        {"files A, B, A",
         "00000010 T fa\tC:/p/a.c:1\n00000020 T fb\tC:/p/b.c:2\n00000030 t fa2\tC:/p/a.c:3\n",
         "FILE C:/p/a.c\r\n"
         "FUNCTION fa C:0x00000010\r\nDEF fa 0x00000010 %code\r\n"
         "FILE C:/p/b.c\r\n"
         "FUNCTION fb C:0x00000020\r\nDEF fb 0x00000020 %code\r\n"
         "FILE C:/p/a.c\r\n"
         "LINE 3. C:0x00000030\r\n"},
        {"a run of one file, LINE repeats",
         "00000010 t l1\tC:/p/a.c:5\n00000014 t l2\tC:/p/a.c:5\n"
         "00000018 t l3\tC:/p/a.c:6\n0000001c t l4\tC:/p/a.c:5\n",
         "FILE C:/p/a.c\r\n"
         "LINE 5. C:0x00000010\r\nLINE 6. C:0x00000018\r\nLINE 5. C:0x0000001c\r\n"},
        {"only the drive differs", "00000010 B x1\tC:/x.c:1\n00000020 B x2\tD:/x.c:2\n",
         "FILE C:/x.c\r\nDEF x1 0x00000010\r\nDEF x2 0x00000020\r\n"},
        {"only the letter case differs",
         "00000010 B h1\tC:/proj/Hello.c:1\n00000020 B h2\tC:/proj/hello.c:2\n",
         "FILE C:/proj/Hello.c\r\nDEF h1 0x00000010\r\nFILE C:/proj/hello.c\r\nDEF h2 0x00000020\r\n"},
        {"a line without location keeps the file",
         "00000010 B a1\tC:/p/a.c:1\n00000020 B bare\n00000030 B a2\tC:/p/a.c:2\n",
         "FILE C:/p/a.c\r\nDEF a1 0x00000010\r\nDEF bare 0x00000020\r\nDEF a2 0x00000030\r\n"},
        {"lines that write no record", "00000010 W weak\tC:/p/w.c:4\n00000020 d data\tC:/p/d.c:5\n",
         "FILE C:/p/w.c\r\nFILE C:/p/d.c\r\n"},
        {"dot components go", "00000010 B n\tC:/proj/../lib/./x.c:1\n",
         "FILE C:/lib/x.c\r\nDEF n 0x00000010\r\n"},
        {"location from the root is relative", "00000010 B r\t/usr/src/x.c:3\n",
         "FILE @CWD@\\usr/src/x.c\r\nDEF r 0x00000010\r\n"},
        {"current drive named in lower case", "00000010 B r\t@cur@:src/x.c:3\n",
         "FILE @CWD@\\src/x.c\r\nDEF r 0x00000010\r\n"},
        {"relative dot", "00000010 B r\t./src/x.c:3\n", "FILE @CWD@/src/x.c\r\nDEF r 0x00000010\r\n"},
        {"relative dot dot", "00000010 B r\t../x.c:3\n", "FILE @PARENT@/x.c\r\nDEF r 0x00000010\r\n"},
        // A path that cannot be resolved is written as joined, never the
        // previous file's full path.
        {"drive that does not exist",
         "00000010 B a\tC:/p/a.c:1\n00000020 B e1\tE:src/x.c:2\n00000030 B e2\tE:src/x.c:3\n",
         "FILE C:/p/a.c\r\nDEF a 0x00000010\r\n"
         "FILE E:src/x.c\r\nDEF e1 0x00000020\r\nDEF e2 0x00000030\r\n"},
        {"climbing above the root", "00000010 B u\tC:/../x.c:1\n", "FILE C:/../x.c\r\nDEF u 0x00000010\r\n"},
        // The path worked on holds at most 160 characters; the dot shows
        // whether it was resolved.
        {"160-character path", "00000010 B w\tC:/./" + d151 + "/x.c:1\n",
         "FILE C:/" + d151 + "/x.c\r\nDEF w 0x00000010\r\n"},
        {"161-character path", "00000010 B w\tC:/./" + d152 + "/x.c:1\n",
         "FILE C:/./" + d152 + "/x.c\r\nDEF w 0x00000010\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path here = fs::canonical(dir.path());
        ASSERT_NE(here.parent_path(), here.root_path());
        const std::string cwd = as_seen_by_program(here);
        ASSERT_FALSE(program_has_drive('E'));
        const std::string cur(1, static_cast<char>(cwd[0] - 'A' + 'a'));
        const std::string expected = replace_all(
            replace_all(c.records, "@CWD@", cwd), "@PARENT@", as_seen_by_program(here.parent_path()));
        write_file(dir / "l.nl", replace_all(c.listing, "@cur@", cur));
        RunResult r = run_program({"l.nl"}, dir.path());
        EXPECT_EQ(0, r.status);
        EXPECT_BYTES("", r.out);
        EXPECT_BYTES("", r.console);
        EXPECT_BYTES(Clear + expected, read_file(dir / "l.noi"));
    }
}

TEST(SourceFiles, OtherDriveResolvesAgainstItsOwnCurrentDirectory) {
    if (!windows_program())
        GTEST_SKIP() << "without drive letters C: is the only drive; the E: cases cover the others";
    // Wine starts the program on the drive that holds /tmp. Nothing has set
    // a current directory for C:, so its own is its root, and a climb above
    // that fails.
    TempDir dir;
    ASSERT_NE('C', as_seen_by_program(dir.path())[0]);
    ASSERT_TRUE(program_has_drive('C'));
    write_file(dir / "l.nl", "00000010 B a\tc:src/x.c:1\n00000020 B b\tc:../y.c:2\n");
    RunResult r = run_program({"l.nl"}, dir.path());
    EXPECT_EQ(0, r.status);
    EXPECT_BYTES("", r.out);
    EXPECT_BYTES("", r.console);
    EXPECT_BYTES(Clear + "FILE C:\\src/x.c\r\nDEF a 0x00000010\r\nFILE c:../y.c\r\nDEF b 0x00000020\r\n",
                 read_file(dir / "l.noi"));
}

// ---------------------------------------------------------------------------
// Start and end files

// Writes the one-line listing and four small start and end files.
void write_inputs(const TempDir& dir) {
    write_file(dir / "l.nl", Listing);
    write_file(dir / "s1.txt", "S1\n");
    write_file(dir / "s2.txt", "S2\n");
    write_file(dir / "e1.txt", "E1\n");
    write_file(dir / "e2.txt", "E2\n");
}

const Names Inputs = {"e1.txt", "e2.txt", "l.nl", "s1.txt", "s2.txt"};

// The warning for an argument the run passes over.
std::string ignored(const std::string& arg, const std::string& before = "") {
    std::string why = before.empty() ? " (the options are -Sstart_file, -Eend_file and -o command_file)"
                                     : " (the file follows " + before + " with no blank: " + before + arg + ")";
    return "nmtonoi: warning: ignored argument: " + arg + why + (windows_program() ? "\r\n" : "\n");
}

TEST(Options, ScannedFromTheSecondArgument) {
    // Every argument that is no option changes nothing but is named on
    // standard error, so that a start file written apart from its letter
    // is not lost without a word.
    struct Case {
        Args options;
        std::string expected;
        std::string warnings = "";
    };
    const std::vector<Case> cases = {
        {{}, Clear + Records},
        {{"-Ss1.txt"}, "S1\r\n" + Clear + Records},
        {{"-Ee1.txt"}, Clear + Records + "E1\r\n"},
        {{"-Ee1.txt", "-Ss1.txt"}, "S1\r\n" + Clear + Records + "E1\r\n"},
        {{"-Ss1.txt", "-Ss2.txt"}, "S2\r\n" + Clear + Records},
        {{"-Ee1.txt", "-Ss1.txt", "-Ee2.txt"}, "S1\r\n" + Clear + Records + "E2\r\n"},
        {{"-Ss1.txt", "-S", "-Ee1.txt"}, Clear + Records + "E1\r\n"},
        {{"-Ee1.txt", "-E"}, Clear + Records},
        {{"-S", "s1.txt"}, Clear + Records, ignored("s1.txt", "-S")},
        {{"-Ee1.txt", "-E", "e2.txt"}, Clear + Records, ignored("e2.txt", "-E")},
        {{"-ss1.txt", "-ee1.txt"}, Clear + Records, ignored("-ss1.txt") + ignored("-ee1.txt")},
        {{"-", "-x", "s1.txt", "--Ss1.txt", "S-s1.txt", "-Xe1.txt", ""}, Clear + Records,
         ignored("-") + ignored("-x") + ignored("s1.txt") + ignored("--Ss1.txt") + ignored("S-s1.txt") +
             ignored("-Xe1.txt") + ignored("")},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& o : c.options)
            trace += "[" + o + "]";
        SCOPED_TRACE(trace);
        TempDir dir;
        write_inputs(dir);
        Args args = {"l.nl"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult r = run_program(args, dir.path());
        EXPECT_EQ(0, r.status);
        EXPECT_BYTES("", r.out);
        EXPECT_BYTES(c.warnings, r.console);
        EXPECT_BYTES(c.expected, read_file(dir / "l.noi"));
        Names files = Inputs;
        files.push_back("l.noi");
        EXPECT_EQ(sorted(files), list_dir(dir.path()));
    }
}

TEST(Options, OutputFileNamedByO) {
    // -o names the command file exactly, in any folder, on either route;
    // the name rule and the current folder apply only without it.
    const std::string elf = std::string(ExamplesDir) + "/firmware.elf";
    const std::string elf_commands = read_file(std::string(ExamplesDir) + "/firmware.elf.noi.expected");
    struct Case {
        Args args;
        std::string file;  // where the command file must be
        std::string commands;
    };
    const std::vector<Case> cases = {
        {{"l.nl", "-o", "out.cmd"}, "out.cmd", Clear + Records},
        {{"l.nl", "-oout.cmd"}, "out.cmd", Clear + Records},
        {{"l.nl", "-o", "sub/a command file.noi", "-Ss1.txt"}, "sub/a command file.noi", "S1\r\n" + Clear + Records},
        {{"l.nl", "-o", "first.cmd", "-o", "second.cmd"}, "second.cmd", Clear + Records},
        {{"l.nl", "-o", "l.noi.d/../verylongname.noi"}, "verylongname.noi", Clear + Records},
        {{elf, "-o", "fw.cmd", "-Ee1.txt"}, "fw.cmd", elf_commands + "E1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
        TempDir dir;
        write_inputs(dir);
        fs::create_directory(dir / "sub");
        fs::create_directory(dir / "l.noi.d");
        RunResult r = run_program(c.args, dir.path());
        EXPECT_EQ(0, r.status);
        EXPECT_BYTES("", r.out);
        EXPECT_BYTES("", r.console);
        EXPECT_BYTES(c.commands, read_file(dir / c.file));
        EXPECT_FALSE(file_exists(dir / "l.noi"));
        EXPECT_FALSE(file_exists(dir / "firmware.noi"));
    }
}

TEST(Options, OutputFileThatMayNotBeWritten) {
    // The refusals of a derived name hold for one that -o gives; a run
    // that is refused changes no file.
    struct Case {
        Args args;
        int status;
        std::string out;
        std::string console;
    };
    const std::string end = windows_program() ? "\r\n" : "\n";
    const std::vector<Case> cases = {
        {{"l.nl", "-o", "l.nl"}, 1, message("Cannot overwrite input file: l.nl"), ""},
        {{"l.nl", "-Ss1.txt", "-o./s1.txt"}, 1, message("Cannot overwrite input file: ./s1.txt"), ""},
        {{"l.nl", "-o", "e1.txt", "-Ee1.txt"}, 1, message("Cannot overwrite input file: e1.txt"), ""},
        {{"l.nl", "-o", "no/such/folder.noi"}, 1, message("Cannot open output file: no/such/folder.noi"), ""},
        {{"l.nl", "-Ss1.txt", "-o"}, 2, "", "nmtonoi: -o needs the name of the command file after it" + end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        TempDir dir;
        write_inputs(dir);
        auto before = tree(dir.path());
        RunResult r = run_program(c.args, dir.path());
        EXPECT_EQ(c.status, r.status);
        EXPECT_BYTES(c.out, r.out);
        EXPECT_BYTES(c.console, r.console);
        EXPECT_EQ(before, tree(dir.path()));
    }
    if (windows_program()) {
        TempDir dir;
        write_inputs(dir);
        auto before = tree(dir.path());
        RunResult r = run_program({"l.nl", "-o", "sub\\nul.txt"}, dir.path());
        EXPECT_EQ(1, r.status);
        EXPECT_BYTES(message("Cannot open output file: sub\\nul.txt"), r.out);
        EXPECT_EQ(before, tree(dir.path()));
    }
}

TEST(Options, FirstArgumentIsAlwaysTheListing) {
    TempDir dir;
    write_inputs(dir);
    write_file(dir / "-Ss1.txt", Listing);
    RunResult r = run_program({"-Ss1.txt"}, dir.path());
    EXPECT_EQ(0, r.status);
    EXPECT_BYTES("", r.out);
    EXPECT_BYTES("", r.console);
    EXPECT_BYTES(Clear + Records, read_file(dir / "-Ss1.noi"));
    Names files = Inputs;
    files.insert(files.end(), {"-Ss1.txt", "-Ss1.noi"});
    EXPECT_EQ(sorted(files), list_dir(dir.path()));
}

TEST(Options, EveryArgumentIsScannedHoweverMany) {
    TempDir dir;
    write_inputs(dir);
    Args args = {"l.nl"};
    args.insert(args.end(), 300, "x");
    args.push_back("-Ee1.txt");
    RunResult r = run_program(args, dir.path());
    EXPECT_EQ(0, r.status);
    EXPECT_BYTES("", r.out);
    std::string warnings;
    for (int i = 0; i < 300; ++i)
        warnings += ignored("x");
    EXPECT_BYTES(warnings, r.console);
    EXPECT_BYTES(Clear + Records + "E1\r\n", read_file(dir / "l.noi"));
}

TEST(StartEndFiles, LinesAreCopiedThroughTheTextLayer) {
    // The same file is named as start and as end file, so every case shows
    // both copies: before CLEARLINEINFO and after the last record.
    struct Case {
        const char* what;
        std::string bytes;   // the file as stored
        std::string copied;  // what each copy puts into the command file
    };
    const std::vector<Case> cases = {
        {"CR LF line ends", "A 1\r\nB 2\r\n", "A 1\r\nB 2\r\n"},
        {"LF line ends", "A 1\nB 2\n", "A 1\r\nB 2\r\n"},
        {"CR inside a line", "A\r1\nB\r\r2\r\n", "A1\r\nB2\r\n"},
        {"empty lines", "\n\nA\n\n", "\r\n\r\nA\r\n\r\n"},
        {"0x1A ends the file", "A\nB\x1a" "C\nD\n", "A\r\nB\r\n"},
        {"0x1A after a line end", "A\n\x1a" "C\n", "A\r\n"},
        {"0x1A first", "\x1a" "A\n", ""},
        {"600-character line", std::string(600, 'x') + "\nZ\n", std::string(600, 'x') + "\r\nZ\r\n"},
        {"249-character line", std::string(249, 'y') + "\nZ\n", std::string(249, 'y') + "\r\nZ\r\n"},
        // A last line without its line end is given one, so that nothing
        // runs into the command after it.
        {"last line without LF", "A\nB", "A\r\nB\r\n"},
        {"one line without LF", "A", "A\r\n"},
        {"last line ending in CR alone", "A\nB\r", "A\r\nB\r\n"},
        {"600-character last line without LF", std::string(600, 'x'), std::string(600, 'x') + "\r\n"},
        {"empty file", "", ""},
        {"one empty line", "\n", "\r\n"},
        {"NUL bytes", std::string("A\0B\n\0\n", 6), std::string("A\0B\r\n\0\r\n", 8)},
        {"bytes above 127", "\xe9t\xe9\xff\n", "\xe9t\xe9\xff\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_file(dir / "l.nl", Listing);
        write_file(dir / "f.txt", c.bytes);
        RunResult r = run_program({"l.nl", "-Sf.txt", "-Ef.txt"}, dir.path());
        EXPECT_EQ(0, r.status);
        EXPECT_BYTES("", r.out);
        EXPECT_BYTES("", r.console);
        EXPECT_BYTES(c.copied + Clear + Records + c.copied, read_file(dir / "l.noi"));
        EXPECT_BYTES(c.bytes, read_file(dir / "f.txt"));
        EXPECT_EQ((Names{"f.txt", "l.nl", "l.noi"}), list_dir(dir.path()));
    }
}

TEST(StartEndFiles, LongPathIsUsedWhole) {
    TempDir dir;
    write_file(dir / "l.nl", Listing);
    const std::string folder = std::string(80, 'a') + "/" + std::string(80, 'b') + "/" +
                               std::string(80, 'c') + "/" + std::string(80, 'd');
    const std::string path = folder + "/start.txt";
    ASSERT_GT(path.size(), 300u);
    fs::create_directories(dir / folder);
    write_file(dir / path, "LONG\n");
    RunResult r = run_program({"l.nl", "-S" + path, "-E" + path}, dir.path());
    EXPECT_EQ(0, r.status);
    EXPECT_BYTES("", r.out);
    EXPECT_BYTES("", r.console);
    EXPECT_BYTES("LONG\r\n" + Clear + Records + "LONG\r\n", read_file(dir / "l.noi"));

    // A long path to nothing is reported whole.
    const std::string missing = folder + "/nothing.txt";
    r = run_program({"l.nl", "-S" + missing}, dir.path());
    EXPECT_EQ(0, r.status);
    EXPECT_BYTES(message("Cannot open input file: " + missing), r.out);
    EXPECT_BYTES(Clear + Records, read_file(dir / "l.noi"));
}

TEST(StartEndFiles, FileThatCannotBeCopiedIsReportedAndTheRunGoesOn) {
    // The files: the listing l.nl, its command file l.noi, a start file s.txt,
    // a folder "dir", a folder "sub" and link.txt, a link to l.noi.
    struct Case {
        Args options;
        int status;
        std::string out;
        std::string expected;
    };
    const std::string open = "Cannot open input file: ";
    const std::string read = "Cannot read input file: ";
    const std::string itself = "Cannot copy the output file into itself: ";
    const std::vector<Case> cases = {
        {{"-Snope.txt"}, 0, message(open + "nope.txt"), Clear + Records},
        {{"-Ss.txt", "-Enope.txt"}, 0, message(open + "nope.txt"), "S\r\n" + Clear + Records},
        {{"-Snope1.txt", "-Enope2.txt"}, 0, message(open + "nope1.txt") + message(open + "nope2.txt"),
         Clear + Records},
        // The value is taken as written: no blank trimmed, no extension added.
        {{"-S s.txt", "-Es"}, 0, message(open + " s.txt") + message(open + "s"), Clear + Records},
        {{"-Sdir"}, 0, message(open + "dir"), Clear + Records},
        {{"-Ss.txt", "-Edir"}, 0, message(open + "dir"), "S\r\n" + Clear + Records},
        // A read error leaves the command file incomplete: the run ends with
        // status 1, but still does everything else.
        {{"-S/proc/self/mem", "-Es.txt"}, 1, message(read + "/proc/self/mem"), Clear + Records + "S\r\n"},
        {{"-Ss.txt", "-E/proc/self/mem"}, 1, message(read + "/proc/self/mem"), "S\r\n" + Clear + Records},
        // The command file itself, however it is named, is never copied into
        // itself.
        {{"-Sl.noi", "-Es.txt"}, 0, message(itself + "l.noi"), Clear + Records + "S\r\n"},
        {{"-Ss.txt", "-El.noi"}, 0, message(itself + "l.noi"), "S\r\n" + Clear + Records},
        {{"-Slink.txt"}, 0, message(itself + "link.txt"), Clear + Records},
        {{"-Elink.txt"}, 0, message(itself + "link.txt"), Clear + Records},
        {{"-E./sub/../l.noi"}, 0, message(itself + "./sub/../l.noi"), Clear + Records},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& o : c.options)
            trace += "[" + o + "]";
        SCOPED_TRACE(trace);
        TempDir dir;
        write_file(dir / "l.nl", Listing);
        write_file(dir / "s.txt", "S\n");
        fs::create_directory(dir / "dir");
        fs::create_directory(dir / "sub");
        fs::create_symlink("l.noi", dir / "link.txt");
        Args args = {"l.nl"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult r = run_program(args, dir.path());
        EXPECT_EQ(c.status, r.status);
        EXPECT_BYTES(c.out, r.out);
        EXPECT_BYTES("", r.console);
        EXPECT_BYTES(c.expected, read_file(dir / "l.noi"));
        EXPECT_EQ((Names{"dir", "l.nl", "l.noi", "link.txt", "s.txt", "sub"}), list_dir(dir.path()));
    }
}

}  // namespace
