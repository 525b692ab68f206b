// The application state: the current session, and the node and owner
// whose data the graphical client works on, with the permission questions
// windows ask before offering delete and restartable restore.
#pragma once
#include "session/session.h"

#include <string>

enum deleteState_t : int { DS_ARCHIVE = 1, DS_BACKUP = 2, DS_EITHER = 3 };

class DcgAppState {
public:
    DcgAppState() = default;
    virtual ~DcgAppState() {}   // the session belongs to the exit sequence

    Sess_o* cgGetCurrentSession() const { return session; }
    void    cgSetCurrentSession(Sess_o* s) { session = s; }

    // Null leaves that name empty.
    void cgSetFromNodeOwner(const char* node, const char* owner);
    // Into buffers of SESS_NAME_LEN; an empty text for a name not set.
    void cgGetFromNodeOwner(char* node, char* owner) const;

    // True only while signed on, working on the session's own node and
    // owner, and with the server's permission for the kind.
    bool cgGetDeleteState(deleteState_t kind) const;
    // True when the session is past its uninitialised state and the server
    // offers restartable restores.
    bool cgGetRestartableState() const;

private:
    Sess_o*     session = nullptr;
    std::string node, owner;
};
