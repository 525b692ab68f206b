// The header line of a ring trace file, "ORYX trace  <end:12><max:10>\n":
// where the data ends and the ring's maximum, both left-aligned decimal
// fields. Every reader and writer of the header goes through here.
#pragma once
#include <cstdio>

struct trRingHeader {
    unsigned long end;   // offset where the next entry goes
    unsigned long max;   // the ring's maximum length
};

// Parses the first bytes of a file; false when they are no ring header.
bool trRingHeaderDecode(const char* bytes, size_t len, trRingHeader* out);
// Writes the whole header at the start of f, or only its end field or its
// maximum field; false when a write or seek failed. The file position is
// left after what was written.
bool trRingHeaderWrite(FILE* f, const trRingHeader& h);
bool trRingHeaderWriteEnd(FILE* f, unsigned long end);
bool trRingHeaderWriteMax(FILE* f, unsigned long max);
