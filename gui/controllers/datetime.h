// A date value with its display text in the repository's date and time
// formats.
#pragma once
#include "runtime/zqtypes.h"

#include <string>

class DcgDateTime {
public:
    DcgDateTime() = default;
    explicit DcgDateTime(zqDate_t date) { cgSetDateTime(date); }
    virtual ~DcgDateTime() {}

    virtual void        cgSetDateTime(zqDate_t date);
    virtual zqDate_t    cgGetDateTime() const { return date; }
    // Null before the first set.
    virtual const char* cgGetDateTimeString() const { return hasText ? text.c_str() : nullptr; }

private:
    zqDate_t    date{};
    std::string text;
    bool        hasText = false;
};
