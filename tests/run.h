// Runs the built converter as a user would, in a directory of the test's
// own, and collects what it leaves behind.
#pragma once

#include <string>
#include <vector>

struct RunResult {
    int status = -1;      // exit status, or -1 when it did not exit normally
    bool timed_out = false;  // killed at the end of Streams::seconds
    std::string out;      // standard output
    std::string console;  // the console, which without a terminal is stderr
};

// A fresh empty directory, removed again with its contents when it goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// How the standard streams are handed to the program: by default standard
// input is the null device and the other two are read back afterwards.
struct Streams {
    bool closed[3] = {false, false, false};  // started with this descriptor closed
    bool stdout_reader_gone = false;         // standard output a pipe nobody reads
    int stdin_fd = -1;  // standard input: this descriptor instead of the null device
    int fd3 = -1;       // handed to the program as descriptor 3, for /dev/fd/3
    // The program's limits: its address space in bytes (RLIMIT_AS), the
    // size of the files it writes (RLIMIT_FSIZE), and the seconds it may
    // run before it is killed; 0 for none.
    unsigned long long address_space = 0;
    unsigned long long file_size = 0;
    int seconds = 0;
    // Run as this user and group rather than the caller (only a caller
    // that is root can); 0 for the caller.
    unsigned uid = 0;
};

// Runs the program with args in dir, with no controlling terminal, so that
// the console text lands on standard error where the test can read it.
// Wine, too, gives a program started so no console, and the Windows build
// then falls back to standard error in the same way.
RunResult run_program(const std::vector<std::string>& args, const std::string& dir,
                      const Streams& streams = {});

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);
// The names in a directory, sorted, without "." and "..".
std::vector<std::string> list_dir(const std::string& dir);

// Shows two byte strings side by side where they differ, for a failing test.
std::string show_difference(const std::string& expected, const std::string& actual);
