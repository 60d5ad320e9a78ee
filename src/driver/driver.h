// The command-line driver: the arguments, the command file's name, the
// start and end files around the converted listing, the messages and the
// exit status.
#pragma once

#include "shared/text_reader.h"

namespace nmtonoi {

// Create the command file as fout, or open an input as f. Each returns 0
// when open, or shows "Cannot open ... file" with name and returns 1.
int OpenFile_O(const char* name, const char* mode);
int OpenFile_I(const char* name, const char* mode, TextReader& f = fin);

// The command file's name for the listing path s: the name part of its
// last component cut to 8 bytes (fewer where the 8th would cut a UTF-8
// character), a dot and newext. name needs room
// for 8 characters, a dot, newext and the NUL.
void GetNewName(char* name, const char* s, const char* newext);

// Appends the lines of a start or end file to the command file, the last
// one ended with a line end when the file has none. Returns 0
// when copied, 1 when it was not, CopyIncomplete when a read failed part
// way; a message has been shown in both of the last cases.
inline constexpr int CopyIncomplete = 2;
int copyoutfile(const char* ifilename);

// The whole run; returns the exit status.
int Run(int argc, char** argv);

}  // namespace nmtonoi
