// The system's file calls in one form on both systems, under the text
// files, the console and the thread that writes behind: each raw call once,
// and the loops that make a read or a write whole over them.
#pragma once

#include <cstddef>

namespace nmtonoi {

// The raw calls, one system call each (syscalls.cpp). The unit tests link
// calls of their own in their place, which can fail, write short or be
// interrupted on demand.
// Opens an existing file to read, or creates or empties one to write,
// in binary and never inherited by another program. -1 on failure.
int sys_open_read(const char* name);
int sys_create(const char* name);
int sys_close(int fd);
// Bytes read or written, 0 at the end of the data, -1 with errno.
long sys_read(int fd, unsigned char* p, std::size_t n);
long sys_write(int fd, const unsigned char* p, std::size_t n);
bool is_directory(int fd);
// Whether the name is a symbolic link itself (never, where the system's
// links are not looked at).
bool is_symbolic_link(const char* name);
// The bytes of a regular file from the current offset to its end; false
// for anything else.
bool bytes_left(int fd, unsigned long long& left);

// One read of at most n bytes, tried again when a signal interrupts it.
// The count read, 0 at the end of the data; -1 when the read failed.
long read_some(int fd, unsigned char* p, std::size_t n);

// Reads up to n bytes into p, as many calls as it takes. The count read,
// short only at the end of the data; -1 when a read failed.
long long read_up_to(int fd, unsigned char* p, std::size_t n);

// Writes all n bytes, as many calls as it takes. False when a write failed.
bool write_all(int fd, const unsigned char* p, std::size_t n);

}  // namespace nmtonoi
