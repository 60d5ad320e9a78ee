// The thread that writes a large output behind the conversion: each of
// its failures is the file's, and no buffer is filled again while it is
// still being written. The writes are held up or fail on demand, as a
// slow reader or a full disk would make them.
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

#include <gtest/gtest.h>

#include "capture.h"
#include "fake_syscalls.h"
#include "same_bytes.h"
#include "shared/text_writer.h"

namespace {

// Whether the program will start the thread: only with a second processor
// to run it.
bool second_processor() {
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set) > 1;
#endif
    return std::thread::hardware_concurrency() > 1;
}

// Writes lines built in place, each unlike the others, until about
// `bytes` are written or the file has failed, and adds what the file must
// hold to `expected`.
void write_lines(std::size_t bytes, char tag, std::string& expected) {
    for (std::size_t i = 0, written = 0; written < bytes; ++i) {
        std::string text = std::string(1, tag) + " " + std::to_string(i) + " " + std::string(i % 29, tag);
        unsigned char* p = nmtonoi::text_space(nmtonoi::fout, text.size() + sizeof nmtonoi::LineEnd);
        if (!p)
            return;
        std::memcpy(p, text.data(), text.size());
        nmtonoi::text_commit(nmtonoi::fout, nmtonoi::text_end_line(p + text.size()));
        expected += text + "\r\n";
        written += text.size() + 2;
    }
}

struct Case {
    const char* name;
    std::initializer_list<Fault> faults;  // for the writes of the file, in order
    bool ok;
};

// Two buffers handed out while the first write is held up, as by a slow
// reader, and a third half filled; then the writes go on and the file is
// closed. Neither the held buffer nor the one after it may be filled
// again before it is written, and a failure of any write, held or not,
// followed by writes that succeed or not, is the file's at its close.
TEST(WriteBehind, EveryFailureIsTheFilesAndNoBufferIsFilledWhileWritten) {
    if (!second_processor())
        GTEST_SKIP() << "one processor: the output is written without the thread";
    const std::size_t buffer = nmtonoi::TextBufSize;
    const Case cases[] = {
        {"held, then written", {Fault::Hold}, true},
        {"the first write fails", {Fault::Fail}, false},
        {"the first write fails after it was held", {Fault::HoldThenFail}, false},
        {"interrupted and short", {Fault::Hold, Fault::Interrupt, Fault::Short}, true},
        {"the second write fails", {Fault::Hold, Fault::Fail}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Capture capture;
        plan_write_faults(nmtonoi::fout.fd, c.faults);
        std::string expected;
        write_lines(buffer + buffer / 2, 'a', expected);
        ASSERT_NE(nullptr, nmtonoi::fout.behind) << "the thread did not start";
        write_lines(buffer, 'b', expected);
        release_held_calls();
        if (c.ok) {
            std::string out;
            EXPECT_NO_THROW(out = capture.take()) << "the close failed";
            EXPECT_BYTES(expected, out);
        } else {
            EXPECT_FALSE(nmtonoi::text_close(nmtonoi::fout));
        }
    }
    clear_faults();
}

// A failure is seen by the converter while it goes on filling buffers, not
// only at the close: the run can stop instead of converting to no end.
TEST(WriteBehind, AFailureIsSeenBeforeTheClose) {
    if (!second_processor())
        GTEST_SKIP() << "one processor: the output is written without the thread";
    Capture capture;
    plan_write_faults(nmtonoi::fout.fd, {Fault::Fail});
    // Some dozen buffers' worth, if the failure were never seen.
    for (int i = 0; i < 100000 && !nmtonoi::fout.failed; ++i) {
        unsigned char* p = nmtonoi::text_space(nmtonoi::fout, 40);
        if (!p)
            break;
        std::memset(p, 'x', 30);
        nmtonoi::text_commit(nmtonoi::fout, nmtonoi::text_end_line(p + 30));
    }
    EXPECT_TRUE(nmtonoi::fout.failed);
    EXPECT_EQ(1, writes_seen(nmtonoi::fout.fd)) << "the rest is not written after a failure";
    EXPECT_FALSE(nmtonoi::text_close(nmtonoi::fout));
    clear_faults();
}

}  // namespace
