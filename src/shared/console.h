// What the person sees of the run: messages and lines on standard output,
// the usage text on the console, and standard streams that are safe to use.
#pragma once

#include <cstddef>

namespace nmtonoi {

// Writes a message to standard output as text: a line end, then text and
// arg, then ": " and why when why is not empty, and no line end after
// them. A message is advice to the person, so a failed write is let go.
void text_message(const char* text, const char* arg, const char* why = "");

// Writes n bytes and a line end to standard output, as the system's text
// streams end a line there: LF, or CR LF on Windows. A failed write is let
// go, as for a message.
void stdout_line(const char* s, std::size_t n);
// The same on standard error, for the program's own warnings.
void stderr_line(const char* s, std::size_t n);

// Writes the bytes to the console as they stand, never to standard output.
// Without a terminal they go to standard error.
void console_write(const char* s, std::size_t n);

// Makes the standard streams safe to use before any file is opened: each
// of descriptors 0, 1 and 2 that is closed is opened on the null device,
// so that no file the run opens can take its number; and a reader that
// has gone away, or a limit on the size of files, makes a write fail
// instead of ending the process.
void standard_streams();

}  // namespace nmtonoi
