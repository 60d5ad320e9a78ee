// Who a file is: two paths or open files name the same file when their
// identities agree, whatever the names.
#pragma once

#include "shared/text_file.h"

namespace nmtonoi {

struct FileId {
    unsigned long long volume = 0;
    unsigned long long index = 0;
};

// The identity of a named file, or of an open one; false when it has none.
bool file_id(const char* name, FileId& id);
bool file_id(const FileHandle& f, FileId& id);
bool same_file(const FileId& a, const FileId& b);

}  // namespace nmtonoi
