// Entry and exit trace lines, and the handle and state check of each call.
#include "api/apiframe.h"
#include "api/apistate.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "session/sesscontrol.h"
#include "session/session.h"

#include <cstdarg>
#include <cstdio>

// Room for 1024 characters and the terminator; vsnprintf cuts a longer entry line there.
constexpr int ENTRY_LINE_LEN = 1025;

int apiTraceEntry(const char* format, ...)
{
    if (!Trace[TR_API]) return RC_OK;
    char* line = static_cast<char*>(ZQ_MALLOC(ENTRY_LINE_LEN));
    if (!line) return RC_NO_MEMORY;
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, ENTRY_LINE_LEN, format, args);
    va_end(args);
    // The line goes in as an argument and not as the format, so a percent sign in a name the
    // caller gave is printed as it stands.
    TRACE(TR_API, "%s", line);
    ZQ_FREE(line);
    return RC_OK;
}

int16_t apiExit(const char* call, int rc)
{
    if (Trace[TR_API]) TRACE(TR_API, "%s EXIT: rc = >%d<.\n", call, rc);
    // Codes travel as int inside the library but leave it with 16 bits, so a code has to fit into
    // int16_t to reach the application unchanged.
    return int16_t(rc);
}

int apiEnter(zqvHandle handle, uint16_t event, ApiAnchor** anchor)
{
    int rc = anFindAnchor(handle, anchor);
    if (rc != RC_OK) return rc;
    return anRunStateMachine(*anchor, event);
}

int apiEnterSignedOn(zqvHandle handle, uint16_t event, ApiAnchor** anchor, Sess_o** sess)
{
    int rc = apiEnter(handle, event, anchor);
    if (rc != RC_OK) return rc;
    *sess = (*anchor)->state->session;
    // Tested before CheckSession, so that a missing session gets its own code.
    if (!*sess) return RC_API_NO_SESSION;
    return CheckSession(*sess, 1);
}
