// The command file that a program's body makes, written through the text
// layer into a file in memory and read back: the fuzz targets of the
// routes that fill a Program judge what the writer really wrote.
#pragma once

#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "fake_drives.h"
#include "require.h"
#include "shared/body.h"
#include "shared/text_writer.h"

// `head` (a line of the harness's own) and then the body.
inline std::string WrittenBody(const nmtonoi::Program& program, const char* head) {
    using namespace nmtonoi;
    static const int fd = memfd_create("fuzz.noi", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    require(fd >= 0, "harness: no memory file");
    reset_fake_drives();
    require(text_create(fout, path.c_str()), "harness: cannot create", path.c_str());
    text_puts(fout, head);
    WriteBody(program);
    require(text_close(fout), "writing the command file failed");
    std::string bytes;
    char chunk[4096];
    ssize_t n;
    while ((n = pread(fd, chunk, sizeof chunk, static_cast<off_t>(bytes.size()))) > 0)
        bytes.append(chunk, static_cast<std::size_t>(n));
    return bytes;
}
