// The return-code map: every code shown to the user becomes the number of
// its message; and the event log of what the user was shown.
#pragma once
#include "session/session.h"

class DcgRCMap {
public:
    // The message of rc; a code without one is written to the error log
    // (message 5027 with the code) and gives the general message 5064.
    static unsigned cgMap(int rc);
};

// The platform's entry to the map, which every caller uses.
class DpsRCMap {
public:
    static unsigned ciMap(int rc) { return DcgRCMap::cgMap(rc); }
};

class DcgRCLog {
public:
    // Logs the server event of a GUI message with its inserts (number is
    // the return code of the general messages); a message without an event
    // is logged locally only. toCache keeps the event in the session.
    static void cgLog(unsigned message, Sess_o* session, int number, const char* insert1,
                      const char* insert2, const char* insert3, bool toCache);
};

// A box with the message of rc. Messages of the map may take text inserts
// (a file or object name): insert fills the first, and the others are
// empty, so that no box reads an insert it was not given.
int cgAlertRC(int type, int rc, const char* insert = "");
