/*
 * Starts the converter in a child process with the streams, limits and user that Streams asks for,
 * waits for it with an optional deadline, and then reads back the standard output and standard
 * error it left in files of a private temporary directory. TempDir supplies that scratch directory
 * and removes it with its contents when destroyed. The remaining helpers read, write, test and
 * list files for the tests, and show_difference hands its work to the byte comparison of
 * same_bytes.h.
 */
#include "run.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "same_bytes.h"
#include "target.h"

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp replaces the six X's in place and creates the directory, so the string's own buffer
    // is written through data().
    std::string tmpl = (fs::temp_directory_path() / "nmtonoi-e2e-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(path_, ec);
}

RunResult run_program(const std::vector<std::string>& args, const std::string& dir, const Streams& streams) {
    // The output files live in a scratch directory of their own, which is removed only after both
    // have been read back below.
    TempDir io;
    std::string outpath = io / "stdout";
    std::string errpath = io / "stderr";
    std::vector<std::string> command = program_command();
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : command)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // A pipe whose reading end is closed before the program starts: its
    // first write to standard output finds nobody there.
    int gone[2] = {-1, -1};
    if (streams.stdout_reader_gone) {
        if (pipe(gone) != 0)
            throw std::runtime_error("pipe failed");
        close(gone[0]);
    }
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        setsid();  // no controlling terminal: /dev/tty cannot be opened
        signal(SIGPIPE, SIG_DFL);  // as a shell starts a program
        signal(SIGXFSZ, SIG_DFL);
        int in = streams.stdin_fd >= 0 ? dup(streams.stdin_fd) : open("/dev/null", O_RDONLY);
        int out = streams.stdout_reader_gone ? gone[1] : open(outpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Any failure in the child before exec ends it with status 127, so the test sees a failed
        // start as an exit status rather than a second running test process.
        if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        int fds[3] = {in, out, err};
        // All three are moved onto 0 to 2 first; only then are the originals above 2 closed.
        for (int fd = 0; fd < 3; ++fd)
            dup2(fds[fd], fd);
        for (int fd : fds)
            if (fd > 2)
                close(fd);
        // dup2 onto itself would keep close-on-exec.
        if (streams.fd3 >= 0 && (streams.fd3 == 3 ? fcntl(3, F_SETFD, 0) : dup2(streams.fd3, 3)) < 0)
            _exit(127);
        if (streams.address_space) {
            struct rlimit limit = {streams.address_space, streams.address_space};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(127);
        }
        if (streams.file_size) {
            struct rlimit limit = {streams.file_size, streams.file_size};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(127);
        }
        // The group is changed before the user, since once setuid gives up root the group can no
        // longer be set; the same number serves as both.
        if (streams.uid && (setgid(streams.uid) != 0 || setuid(streams.uid) != 0))
            _exit(127);
        // Closing comes last because the open and dup calls above would otherwise reuse the lowest
        // free descriptor numbers.
        for (int fd = 0; fd < 3; ++fd)
            if (streams.closed[fd])
                close(fd);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent drops its write end so that the child holds the only one.
    if (gone[1] >= 0)
        close(gone[1]);
    RunResult r;
    int wstatus = 0;
    // With seconds at 0, waitpid blocks and the deadline is never checked.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(streams.seconds);
    for (;;) {
        pid_t done = waitpid(pid, &wstatus, streams.seconds ? WNOHANG : 0);
        if (done == pid)
            break;
        // The kill is sent once; the loop keeps polling until the killed child is reaped.
        if (done == 0 && std::chrono::steady_clock::now() > deadline && !r.timed_out) {
            // The child leads a session of its own: end all it started.
            kill(-pid, SIGKILL);
            r.timed_out = true;
        } else if (done == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = read_file(outpath);
    r.console = read_file(errpath);
    return r;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    // symlink_status counts a dangling symbolic link as existing; an error gives false.
    return fs::exists(fs::symlink_status(path, ec));
}

std::vector<std::string> list_dir(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // directory_iterator has no set order, so the names are sorted to compare the same on every
    // run.
    std::sort(names.begin(), names.end());
    return names;
}

std::string show_difference(const std::string& expected, const std::string& actual) {
    return bytes_difference(expected, actual);
}

