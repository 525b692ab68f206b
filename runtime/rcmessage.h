// The message that tells a return code. Each front end keeps its own table
// (the programs show the same code with different texts), all in this one
// format and looked up the same way.
#pragma once
#include <cstddef>

// Codes first..last map onto the messages msg, msg + step, msg + 2 * step,
// ... in order (step 0: all onto msg). A msg of 0 says the code prints
// nothing; a program may give other values below 1 meanings of its own.
struct rcMsgRange {
    int first, last;
    int msg;
    int step;
};

struct rcMsgTable {
    const rcMsgRange* ranges;
    size_t            count;
    int               fallback;   // the message of a code no range holds
};

// The message of rc: the first range that holds it, else the fallback.
int rcMessageOf(const rcMsgTable& table, int rc);
