#include "fullpath_model.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "shared/path.h"
#include "require.h"

namespace fuzz {

namespace {

// The work text holds this many characters; a longer one fails.
constexpr std::size_t WorkChars = nmtonoi::WorkSize - 1;

// The path the rule works on: the drive's letter, a colon and the path
// from that drive's root.
std::optional<std::string> work_text(const std::string& source, const FakeDrives& drives) {
    int drive = drives.current;
    char letter = static_cast<char>('A' + drive - 1);
    std::string rest = source;
    if (source.size() >= 2 && is_letter(source[0]) && source[1] == ':') {
        drive = upper(source[0]) - 'A' + 1;
        letter = source[0];
        rest = source.substr(2);
    }
    if (!rest.empty() && is_separator(rest[0]))
        return std::string{letter, ':'} + rest;
    const char* dir = drives.dirs[drive];
    if (!dir || std::strlen(dir) > WorkChars)
        return std::nullopt;
    std::string work = dir;
    if (!is_separator(work.back()))
        work += '\\';
    return work + rest;
}

// The texts between separators, after the one that follows the colon; an
// empty text where two separators meet or the path ends in one.
std::vector<std::string> components(const std::string& work) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 3; i < work.size(); ++i) {
        if (is_separator(work[i]))
            parts.emplace_back();
        else
            parts.back() += work[i];
    }
    return parts;
}

}  // namespace

std::optional<std::string> model_fullpath(const std::string& source, const FakeDrives& drives, std::size_t limit) {
    auto work = work_text(source, drives);
    if (!work || work->size() > WorkChars)
        return std::nullopt;
    // Every directory text the harness hands out begins "X:\", and a path
    // from the root begins with a separator, so one always stands here.
    require(work->size() >= 3 && (*work)[1] == ':' && is_separator((*work)[2]), "model: no root in the work text",
            work->c_str());

    std::vector<std::string> kept;
    for (const auto& part : components(*work)) {
        if (part == ".")
            continue;
        if (part == "..") {
            // The path up to the separator before ".." must not end in a
            // colon: at the drive itself, or after a component such as "x:".
            if (kept.empty() || (!kept.back().empty() && kept.back().back() == ':'))
                return std::nullopt;
            kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    // One trailing separator goes, and only one: a last empty component.
    if (!kept.empty() && kept.back().empty())
        kept.pop_back();

    std::string full = work->substr(0, 2);
    for (const auto& part : kept)
        full += '/' + part;
    if (full.back() == ':')
        full += '/';  // the root
    if (full.size() + 1 > limit)
        return std::nullopt;
    return full;
}

std::string slashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

}  // namespace fuzz
