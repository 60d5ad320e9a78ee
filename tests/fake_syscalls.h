// The system's raw file calls for unit tests: the real calls, except where
// a test has planned faults for one descriptor. Each planned fault is used
// up by one call on that descriptor, in order.
#pragma once

#include <initializer_list>

enum class Fault {
    Fail,          // fails with EIO
    Interrupt,     // fails with EINTR, as a call that a signal interrupts
    Short,         // does the call for at most 7 bytes
    End,           // reads nothing, as at the end of the data
    Hold,          // waits until release_held_calls(), then does the call
    HoldThenFail,  // waits until release_held_calls(), then fails with EIO
};

// The faults the next reads or writes on fd meet, after any planned
// before. clear_faults() forgets them all and releases held calls.
void plan_read_faults(int fd, std::initializer_list<Fault> faults);
void plan_write_faults(int fd, std::initializer_list<Fault> faults);
void clear_faults();

// Lets every held call, and every later one, go on.
void release_held_calls();

// Whether a call is waiting at a Hold now.
bool call_held();

// The writes made on fd since its faults were planned, failed ones too.
int writes_seen(int fd);
