// Fuzz target for the full-path rule. An input is, in this order: the
// destination's limit (two bytes, low byte first), a byte that picks the
// current drive, that drive's current directory below its root, a NUL, and
// the source path up to the next NUL or the end. D: keeps the directory
// TOOLS unless it is the drive picked; no other drive exists.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fake_drives.h"
#include "fullpath_model.h"
#include "shared/path.h"
#include "require.h"

namespace {

using fuzz::is_letter;
using fuzz::is_separator;
using fuzz::upper;

// What the destination holds before the call: a pattern that no full path
// is likely to repeat, so that a stray write shows.
unsigned char filler(std::size_t i) {
    return static_cast<unsigned char>(0x80 | (i * 37 + 11));
}

struct Input {
    std::uint16_t limit;
    int current;
    std::string directory;  // the current drive's "X:\" text
    std::string source;
};

Input split(const std::uint8_t* data, std::size_t size) {
    Input in;
    in.limit = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    in.current = 1 + data[2] % 26;
    const char* text = reinterpret_cast<const char*>(data + 3);
    const char* end = text + (size - 3);
    const char* nul = static_cast<const char*>(std::memchr(text, 0, size - 3));
    std::string below = nul ? std::string(text, nul) : std::string();
    const char* src = nul ? nul + 1 : text;
    in.source.assign(src, static_cast<std::size_t>(std::find(src, end, '\0') - src));
    in.directory = std::string{static_cast<char>('A' + in.current - 1), ':', '\\'} + below;
    return in;
}

// What holds for every full path, whatever the separators.
void check_form(const std::string& full, const Input& in) {
    const char* detail = full.c_str();
    require(full.size() >= 3 && is_letter(full[0]) && full[1] == ':' && is_separator(full[2]),
            "a full path that does not begin with a drive and a separator", detail);

    // The drive is the one named, or else the current one. Its letter keeps
    // the case written only when the source names the drive and goes on from
    // the root; the rule supplies every other letter in upper case.
    bool named = in.source.size() >= 2 && is_letter(in.source[0]) && in.source[1] == ':';
    char drive = named ? upper(in.source[0]) : static_cast<char>('A' + in.current - 1);
    require(upper(full[0]) == drive, "a full path on another drive", detail);
    bool from_root = named ? in.source.size() > 2 && is_separator(in.source[2])
                           : !in.source.empty() && is_separator(in.source[0]);
    if (named && from_root)
        require(full[0] == in.source[0], "the drive letter changed its case", detail);
    else
        require(full[0] == drive, "a supplied drive letter not in upper case", detail);

    // No component of exactly one or two dots is left.
    std::size_t start = 3;
    while (start <= full.size()) {
        std::size_t stop = start;
        while (stop < full.size() && !is_separator(full[stop]))
            ++stop;
        std::string part = full.substr(start, stop - start);
        require(part != "." && part != "..", "a dot component left in", detail);
        start = stop + 1;
    }

    // The rule adds backslashes only: a slash comes from the texts it got.
    if (full.find('/') != std::string::npos)
        require(in.source.find('/') != std::string::npos || in.directory.find('/') != std::string::npos,
                "a slash that nobody wrote", detail);

    // The work area holds 160 characters; only the root's backslash can
    // come on top of them.
    require(full.size() <= nmtonoi::WorkSize, "a full path longer than the work area", detail);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const Input in = split(data, size);
    reset_fake_drives();
    static std::string directory;
    directory = in.directory;
    fake_drives.current = static_cast<std::uint16_t>(in.current);
    fake_drives.dirs[in.current] = directory.c_str();

    // Both texts on the heap at exactly their size, so that ASan catches a
    // step past the source's terminator or past the limit.
    std::size_t srclen = in.source.size() + 1;
    std::unique_ptr<unsigned char[]> source(new unsigned char[srclen]);
    std::memcpy(source.get(), in.source.c_str(), srclen);
    std::unique_ptr<unsigned char[]> dest(new unsigned char[in.limit]);
    for (std::size_t i = 0; i < in.limit; ++i)
        dest[i] = filler(i);

    unsigned char* got = nmtonoi::_fullpath(dest.get(), source.get(), in.limit);
    require(std::memcmp(source.get(), in.source.c_str(), srclen) == 0, "the source changed", in.source.c_str());
    auto expected = fuzz::model_fullpath(in.source, fake_drives, in.limit);

    if (!got) {
        for (std::size_t i = 0; i < in.limit; ++i)
            require(dest[i] == filler(i), "a failure wrote into the destination", in.source.c_str());
        require(!expected, "failed where the rule gives a full path", expected ? expected->c_str() : "");
        return 0;
    }
    require(got == dest.get(), "the result is not the destination");
    auto* nul = static_cast<unsigned char*>(std::memchr(dest.get(), 0, in.limit));
    require(nul != nullptr, "no terminator within the limit", in.source.c_str());
    std::string full(reinterpret_cast<char*>(dest.get()), static_cast<std::size_t>(nul - dest.get()));
    require(full.size() + 1 <= in.limit, "over the limit", full.c_str());
    check_form(full, in);
    require(expected.has_value(), "a full path where the rule fails", full.c_str());
    std::string both = fuzz::slashes(full) + " where the rule gives " + *expected;
    require(fuzz::slashes(full) == *expected, "not the rule's full path", both.c_str());
    return 0;
}
