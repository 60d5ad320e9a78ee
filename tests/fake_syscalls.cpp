// The raw file calls of the unit tests: the system's, with faults on demand.
#include "fake_syscalls.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/sysio.h"

namespace {

struct Plan {
    std::deque<Fault> reads, writes;
    int writes_seen = 0;
};

std::mutex lock;
std::condition_variable released_changed;
std::map<int, Plan> plans;
bool released = false;
int held = 0;

// The fault that this call meets, if any, used up.
bool next_fault(int fd, bool write, Fault& fault) {
    std::lock_guard<std::mutex> hold(lock);
    auto it = plans.find(fd);
    if (it == plans.end())
        return false;
    if (write)
        ++it->second.writes_seen;
    auto& q = write ? it->second.writes : it->second.reads;
    if (q.empty())
        return false;
    fault = q.front();
    q.pop_front();
    return true;
}

// Waits for release_held_calls(); a test that never releases fails on its
// own, and the wait ends after a while so that it cannot hang the run.
void wait_for_release() {
    std::unique_lock<std::mutex> hold(lock);
    ++held;
    released_changed.wait_for(hold, std::chrono::seconds(30), [] { return released; });
    --held;
}

// Applies a fault to a call of n bytes: false with errno when the call
// fails, else true with n cut as the fault says.
bool apply(Fault fault, std::size_t& n) {
    switch (fault) {
    case Fault::Fail:
        errno = EIO;
        return false;
    case Fault::Interrupt:
        errno = EINTR;
        return false;
    case Fault::Short:
        if (n > 7)
            n = 7;
        return true;
    case Fault::End:
        n = 0;
        return true;
    case Fault::Hold:
        wait_for_release();
        return true;
    case Fault::HoldThenFail:
        wait_for_release();
        errno = EIO;
        return false;
    }
    return true;
}

void plan(int fd, bool write, std::initializer_list<Fault> faults) {
    std::lock_guard<std::mutex> hold(lock);
    Plan& p = plans[fd];
    auto& q = write ? p.writes : p.reads;
    q.insert(q.end(), faults.begin(), faults.end());
    released = false;
}

}  // namespace

void plan_read_faults(int fd, std::initializer_list<Fault> faults) {
    plan(fd, false, faults);
}

void plan_write_faults(int fd, std::initializer_list<Fault> faults) {
    plan(fd, true, faults);
}

void clear_faults() {
    release_held_calls();
    std::lock_guard<std::mutex> hold(lock);
    plans.clear();
}

void release_held_calls() {
    {
        std::lock_guard<std::mutex> hold(lock);
        released = true;
    }
    released_changed.notify_all();
}

bool call_held() {
    std::lock_guard<std::mutex> hold(lock);
    return held > 0;
}

int writes_seen(int fd) {
    std::lock_guard<std::mutex> hold(lock);
    auto it = plans.find(fd);
    return it == plans.end() ? 0 : it->second.writes_seen;
}

namespace nmtonoi {

int sys_open_read(const char* name) {
    return ::open(name, O_RDONLY | O_CLOEXEC);
}
int sys_create(const char* name) {
    return ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}
int sys_close(int fd) {
    return ::close(fd);
}
long sys_read(int fd, unsigned char* p, std::size_t n) {
    Fault fault;
    if (next_fault(fd, false, fault) && !apply(fault, n))
        return -1;
    return ::read(fd, p, n);
}
long sys_write(int fd, const unsigned char* p, std::size_t n) {
    Fault fault;
    if (next_fault(fd, true, fault) && !apply(fault, n))
        return -1;
    return ::write(fd, p, n);
}
bool is_directory(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}
bool is_symbolic_link(const char* name) {
    struct stat st;
    return ::lstat(name, &st) == 0 && S_ISLNK(st.st_mode);
}
bool bytes_left(int fd, unsigned long long& left) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0 || at > st.st_size)
        return false;
    left = static_cast<unsigned long long>(st.st_size - at);
    return true;
}

}  // namespace nmtonoi
