// Sends the command stream to a scratch file for one test, with the run's
// globals and the fake drives reset, and hands back what was written.
#pragma once

#include <string>

#include "listing/listing.h"

class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Closes the command stream and returns its bytes.
    std::string take();

private:
    std::string path_;
    bool open_ = false;
};

// Writes bytes to a new scratch file and returns its path.
std::string scratch_file(const std::string& bytes);

// Converts each line as the listing loop would, with a fresh run state
// that keeps known files in `known`, and returns the commands written.
std::string convert(const std::string& listing, nmtonoi::KnownFiles known = {});
