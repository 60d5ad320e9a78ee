// The thread that writes a large output behind the converter.
#include "shared/write_behind.h"

#ifndef _WIN32
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

#include "shared/sysio.h"
#endif

namespace nmtonoi {

#ifdef _WIN32

bool start_behind(TextWriter&) {
    return false;
}
bool wait_behind(TextWriter& f, std::size_t) {
    return !f.failed;
}
void hand_behind(TextWriter&) {}
void end_behind(TextWriter&) {}

#else

// The thread that writes full buffers while the converter fills the
// next, and what the two share.
struct WriteBehind {
    std::mutex lock;
    std::condition_variable changed;
    // The buffers out, oldest first, while they are written.
    const unsigned char* jobs[WriteBuffers - 1] = {};
    std::size_t job_lens[WriteBuffers - 1] = {};
    std::size_t out = 0;
    bool failed = false;  // a write failed; the file is done with
    bool stop = false;
    std::unique_ptr<unsigned char[]> more[WriteBuffers - 1];  // the file's own buffer is the first
    std::size_t filling = 0;                                   // the buffer being filled
    std::thread thread;
};

namespace {

void write_jobs(WriteBehind& w, int fd) {
    std::unique_lock<std::mutex> hold(w.lock);
    for (;;) {
        w.changed.wait(hold, [&] { return w.out > 0 || w.stop; });
        if (w.out == 0)
            return;
        const unsigned char* p = w.jobs[0];
        std::size_t n = w.job_lens[0];
        hold.unlock();
        // After a failure the rest is not written: the file is bad anyway.
        bool failed = w.failed || !write_all(fd, p, n);
        hold.lock();
        w.failed = failed;
        --w.out;
        std::copy(w.jobs + 1, w.jobs + 1 + w.out, w.jobs);
        std::copy(w.job_lens + 1, w.job_lens + 1 + w.out, w.job_lens);
        w.changed.notify_all();
    }
}

unsigned char* buffer(TextWriter& f, std::size_t i) {
    return i == 0 ? f.buf : f.behind->more[i - 1].get();
}

// Whether a second processor may run the thread beside the converter: on
// one, the two would only take turns, a switch at every buffer.
bool second_processor() {
#ifdef __linux__
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set) > 1;
#endif
    return std::thread::hardware_concurrency() != 1;
}

}  // namespace

bool start_behind(TextWriter& f) {
    if (!WritesBehind || !second_processor())
        return false;
    try {
        auto w = std::make_unique<WriteBehind>();
        for (auto& b : w->more)
            b.reset(new unsigned char[TextBufSize]);
        w->thread = std::thread(write_jobs, std::ref(*w), f.fd);
        f.behind = w.release();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool wait_behind(TextWriter& f, std::size_t most) {
    WriteBehind& w = *f.behind;
    std::unique_lock<std::mutex> hold(w.lock);
    w.changed.wait(hold, [&] { return w.out <= most; });
    f.failed = f.failed || w.failed;
    return !f.failed;
}

void hand_behind(TextWriter& f) {
    WriteBehind& w = *f.behind;
    {
        std::lock_guard<std::mutex> hold(w.lock);
        w.jobs[w.out] = f.wbuf;
        w.job_lens[w.out] = f.len;
        ++w.out;
    }
    w.changed.notify_all();
    w.filling = (w.filling + 1) % WriteBuffers;
    f.wbuf = buffer(f, w.filling);
    f.len = 0;
}

void end_behind(TextWriter& f) {
    if (!f.behind)
        return;
    WriteBehind& w = *f.behind;
    {
        std::lock_guard<std::mutex> hold(w.lock);
        w.stop = true;
    }
    w.changed.notify_all();
    w.thread.join();
    delete f.behind;
    f.behind = nullptr;
    f.wbuf = f.buf;
}

#endif

}  // namespace nmtonoi
