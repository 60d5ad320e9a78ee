// A large output written by a thread of its own: where WritesBehind, once
// a file has filled its buffer, full buffers go to the thread to be
// written while the converter fills the next, so that the system's copy
// of the data costs the run no time of its own.
#pragma once

#include <cstddef>

#include "shared/text_writer.h"

namespace nmtonoi {

// The buffers that take turns: while one fills, the others wait to be
// written, so that a write held up for a moment does not hold up the
// converter.
inline constexpr std::size_t WriteBuffers = 3;

// The other buffers and the thread, for a file that has filled its buffer
// once. False when the system will give them no room or no thread; the
// file is then written the ordinary way.
bool start_behind(TextWriter& f);

// Waits until at most `most` buffers are out. False after a failure, of
// this file's writes or any before.
bool wait_behind(TextWriter& f, std::size_t most);

// Hands the full buffer out and goes on in the next one in turn, which is
// not out: it was handed out before all the others, and at most
// WriteBuffers - 2 others were out when this one was handed out.
void hand_behind(TextWriter& f);

// Ends the thread once its last buffer is written.
void end_behind(TextWriter& f);

}  // namespace nmtonoi
