// The return-code map's table, sorted by return code.
#pragma once

struct cgRCMapEntry {
    int      rc;
    unsigned msg;
};

extern const cgRCMapEntry cgRCMapTable[];
extern const int          cgRCMapTableSize;
