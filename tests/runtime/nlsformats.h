// Test helper: puts a date, time or number format into the global
// national-language object the way the option values 0 to 6 select them.
#pragma once
#include "runtime/nlsinfo.h"

#include <cstring>
#include <strings.h>

inline int zqtStriCmp(const char* a, const char* b) { return strcasecmp(a, b); }

inline void zqtSetDateFormat(int value)
{
    static const char* const fmts[] = {"%m/%d/%Y", "%m/%d/%Y", "%d-%m-%Y", "%Y-%m-%d", "%d.%m.%Y", "%Y.%m.%d"};
    strcpy(nls.dateFmt, fmts[value]);
    nls.dateSep = nls.dateFmt[2];
}

inline void zqtSetTimeFormat(int value)
{
    static const char* const fmts[] = {"%H:%M:%S", "%H:%M:%S", "%H,%M,%S", "%H.%M.%S", "%I:%M:%S%p"};
    strcpy(nls.timeFmt, fmts[value]);
    nls.timeSep = nls.timeFmt[2];
    strcpy(nls.amText, value == 4 ? "AM" : "");
    strcpy(nls.pmText, value == 4 ? "PM" : "");
    nls.StriCmp = zqtStriCmp;
}

// Number formats 1 to 6 as thousands and decimal separator.
inline void zqtSetNumberFormat(int value)
{
    static const char seps[7][2] = {{0, 0}, {',', '.'}, {',', ','}, {' ', ','}, {' ', '.'}, {'.', ','}, {'\'', ','}};
    nls.thousandsSep   = seps[value][0];
    nls.decimalSep     = seps[value][1];
    nls.decimalSepCopy = seps[value][1];
}
