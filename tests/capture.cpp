/*
 * Gives each test its own scratch files: one holds the command stream and the others hold listings
 * fed to the converter. Capture's constructor resets the run's globals and fake drives, then
 * creates the stream on a new scratch path. take closes that stream once and reads the whole file
 * back, and the destructor removes it. convert runs a listing through ConvertLine between those
 * two steps.
 */
#include "capture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include <unistd.h>

#include "fake_drives.h"
#include "fake_syscalls.h"
#include "shared/text_reader.h"
#include "shared/text_writer.h"

namespace {

std::string new_scratch_path() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nmtonoi-unit-XXXXXX").string();
    int fd = mkstemp(tmpl.data());
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    // mkstemp only reserves a unique name, so its descriptor is closed and the path is opened
    // again by whoever writes it.
    close(fd);
    return tmpl;
}

}  // namespace

std::string scratch_file(const std::string& bytes) {
    std::string path = new_scratch_path();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

Capture::Capture() : path_(new_scratch_path()) {
    using namespace nmtonoi;
    std::memset(srbuf, 0, sizeof srbuf);
    iptr = srbuf;
    clear_faults();
    fin = TextReader{};
    // fout is emptied before text_create so that nothing from an earlier test's writer carries
    // into this stream.
    fout = TextWriter{};
    reset_fake_drives();
    if (!text_create(fout, path_.c_str()))
        throw std::runtime_error("cannot create " + path_);
    open_ = true;
}

Capture::~Capture() {
    // The stream is closed here only when take never ran; the file is removed either way.
    if (open_)
        nmtonoi::text_close(nmtonoi::fout);
    std::remove(path_.c_str());
}

std::string Capture::take() {
    if (open_ && !nmtonoi::text_close(nmtonoi::fout))
        throw std::runtime_error("write failed");
    // Clearing open_ stops the destructor from closing the stream a second time.
    open_ = false;
    // In one read: a command file of some megabytes taken a character at a
    // time costs a test without optimisation seconds.
    std::ifstream in(path_, std::ios::binary | std::ios::ate);
    // With ate the stream starts at the end, so tellg gives the file's size in bytes.
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!in)
        throw std::runtime_error("cannot read " + path_);
    return bytes;
}

std::string convert(const std::string& listing, nmtonoi::KnownFiles known) {
    using namespace nmtonoi;
    // Capture must come first: its constructor resets fin, which would undo a text_open made
    // before it.
    Capture capture;
    std::string path = scratch_file(listing);
    if (!text_open(fin, path.c_str()))
        throw std::runtime_error("cannot open " + path);
    Fields fields{};
    RunState state{};
    state.known = std::move(known);
    const unsigned char* line;
    std::size_t n;
    while (text_line(fin, line, n))
        ConvertLine(fields, state, line);
    text_close(fin);
    std::remove(path.c_str());
    return capture.take();
}
