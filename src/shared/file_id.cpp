// Who a file is, as the system knows it: its volume and its index there.
#include "shared/file_id.h"

#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace nmtonoi {

#ifdef _WIN32

namespace {
// Fills id from the volume serial and a 64-bit index whose high half is nFileIndexHigh; false,
// with id untouched, for an invalid handle or a failed query.
bool handle_id(HANDLE h, FileId& id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info))
        return false;
    id.volume = info.dwVolumeSerialNumber;
    id.index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}
}  // namespace

bool file_id(const char* name, FileId& id) {
    // Access 0 opens for attributes only, the share flags keep other openers unblocked, and backup
    // semantics let a directory be opened too.
    HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    bool ok = handle_id(h, id);
    // Only a handle that was opened is closed.
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    return ok;
}

bool file_id(const FileHandle& f, FileId& id) {
    // The system handle behind the descriptor, not closed here: the descriptor still owns it.
    return handle_id(reinterpret_cast<HANDLE>(_get_osfhandle(f.fd)), id);
}

#else

namespace {
// Device and inode number together identify the file.
void stat_id(const struct stat& st, FileId& id) {
    id.volume = static_cast<unsigned long long>(st.st_dev);
    id.index = static_cast<unsigned long long>(st.st_ino);
}
}  // namespace

bool file_id(const char* name, FileId& id) {
    struct stat st;
    if (::stat(name, &st) != 0)
        return false;
    stat_id(st, id);
    return true;
}

bool file_id(const FileHandle& f, FileId& id) {
    struct stat st;
    if (::fstat(f.fd, &st) != 0)
        return false;
    stat_id(st, id);
    return true;
}

#endif

// Both halves must agree.
bool same_file(const FileId& a, const FileId& b) {
    return a.volume == b.volume && a.index == b.index;
}

}  // namespace nmtonoi
