#include "target.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "e2e_paths.h"

namespace fs = std::filesystem;

namespace {

std::string from_env(const char* name, const std::string& otherwise) {
    const char* value = std::getenv(name);
    return value && *value ? value : otherwise;
}

std::string program() {
    return from_env("NMTONOI_PROGRAM", ProgramPath);
}

// Wine keeps its drives as links named "c:", "z:" ... to Unix directories.
fs::path wine_devices() {
    std::string prefix = from_env("WINEPREFIX", from_env("HOME", "") + "/.wine");
    return fs::path(prefix) / "dosdevices";
}

// The Unix directory behind a drive letter, or empty when there is none.
fs::path wine_drive_root(char letter) {
    char name[] = {static_cast<char>(letter - 'A' + 'a'), ':', 0};
    std::error_code ec;
    fs::path root = fs::canonical(wine_devices() / name, ec);
    return ec ? fs::path() : root;
}

// Wine names a Unix path after the drive whose directory holds it most
// closely: the deepest drive root among its ancestors.
std::string wine_dos_path(const fs::path& dir) {
    fs::path unix_dir = fs::canonical(dir);
    for (fs::path up = unix_dir;; up = up.parent_path()) {
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            if (wine_drive_root(letter) != up)
                continue;
            std::string rest = fs::relative(unix_dir, up).string();
            if (rest == ".")
                rest.clear();
            std::replace(rest.begin(), rest.end(), '/', '\\');
            return std::string{letter, ':', '\\'} + rest;
        }
        if (up == up.root_path())
            throw std::runtime_error("no Wine drive holds " + unix_dir.string());
    }
}

}  // namespace

std::vector<std::string> program_command() {
    std::string launcher = from_env("NMTONOI_LAUNCHER", "");
    if (launcher.empty())
        return {program()};
    return {launcher, program()};
}

bool windows_program() {
    std::string p = program();
    return p.size() > 4 && p.compare(p.size() - 4, 4, ".exe") == 0;
}

std::string as_seen_by_program(const fs::path& dir) {
    if (windows_program())
        return wine_dos_path(dir);
    // Without drives, the root of the file system is the root of C:.
    std::string text = "C:\\" + fs::canonical(dir).string().substr(1);
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

bool program_has_drive(char letter) {
    if (windows_program())
        return !wine_drive_root(letter).empty();
    return letter == 'C';
}
