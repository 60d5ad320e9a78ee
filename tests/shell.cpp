/*
 * Runs a command in a directory, quoting that directory as one shell word, and returns its
 * standard output.
 */
#include "shell.h"

#include <cstdio>
#include <stdexcept>

namespace shell {

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string output_of(const std::string& command, const std::string& dir) {
    std::string full = "cd " + quote(dir) + " && LC_ALL=C " + command;
    FILE* p = popen(full.c_str(), "r");
    if (!p)
        throw std::runtime_error("cannot run " + command);
    std::string out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // A nonzero status, whether from cd or from the command, throws with the output read so far.
    if (pclose(p) != 0)
        throw std::runtime_error("failed: " + command + "\n" + out);
    return out;
}

}  // namespace shell
