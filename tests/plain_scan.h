// The six fields of the line at iptr as six plain GetNextPars calls cut
// them, one byte at a time: what the line scan must agree with.
#pragma once

#include "listing/listing.h"

inline void plain_scan(nmtonoi::Fields& f) {
    using namespace nmtonoi;
    GetNextPars(f.Addrbuf_t, AddrbufTSize, ' ');
    GetNextPars(f.Code, CodeSize, ' ');
    GetNextPars(f.Symbol, SymbolSize, ' ');
    GetNextPars(f.Direct, DirectSize, '/');
    GetNextPars(f.File, FileSize, ':');
    GetNextPars(f.Line, LineSize, ' ');
}
