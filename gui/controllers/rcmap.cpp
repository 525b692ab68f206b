// The return-code map's look-up and the event log of shown messages.
#include "gui/controllers/rcmap.h"
#include "gui/controllers/rcmaptable.h"
#include "gui/controllers/winseam.h"
#include "messages/msgnames.h"
#include "runtime/errorlog.h"
#include "runtime/msgout.h"
#include "runtime/trace.h"
#include "session/eventlog.h"

#include <algorithm>

// Translates return codes into message numbers, and shown messages into logged events. The code
// look-up is a binary search, so the table must stay in ascending order of code. The search yields
// the first entry not below the code, hence the equality test: with neighbours 5 and 9, a look-up
// of 7 lands on 9 and is rejected. Such a code is logged with its number before the general
// message is returned. The alert function goes through this map, while event logging searches its
// own table by message.
unsigned DcgRCMap::cgMap(int rc)
{
    TRACE(TR_ENTER, "Enter DcgRCMap::cgMap: rc = %d\n", rc);
    const cgRCMapEntry* end = cgRCMapTable + cgRCMapTableSize;
    const cgRCMapEntry* e =
        std::lower_bound(cgRCMapTable, end, rc, [](const cgRCMapEntry& a, int v) { return a.rc < v; });
    if (e != end && e->rc == rc) return e->msg;
    char text[NL_MSGBUF_LEN] = "";
    nlsprintf(text, MSG_GUI_RC_NOT_MAPPED, rc);
    LogMsg(text);
    TRACE(TR_GENERAL, "%s\n", text);
    return MSG_GUI_UNEXPECTED_ERROR;
}

namespace {

// Several messages may share one event, so the pairing can't be read backwards to find the
// message.
struct EventOf {
    unsigned msg, event;
};

// GUI messages and the server events that record them.
constexpr EventOf events[] = {
    {MSG_MESSAGE_REPOSITORY_NOT_VALID_1130, MSG_MESSAGE_REPOSITORY_CANNOT_READ_14003},
    {MSG_GUI_REPOSITORY_UNREADABLE, MSG_MESSAGE_REPOSITORY_CANNOT_READ_14003},
    {MSG_GUI_CODE_158, MSG_OBJECT_NO_DATA},
    {MSG_GUI_FILE_NOT_FOUND, MSG_FILE_NOT_FOUND},
    {MSG_GUI_PATH_NOT_FOUND, MSG_PATH_NOT_FOUND},
    {MSG_GUI_ACCESS_DENIED, MSG_ACCESS_DENIED_14007},
    {MSG_GUI_NOT_AUTHORIZED, MSG_ACCESS_DENIED_14007},
    {MSG_GUI_RESOURCE_UNAVAILABLE, MSG_SYSTEM_RESOURCE_NOT_AVAILABLE},
    {MSG_GUI_DISK_FULL, MSG_DISK_FULL_WRITING_14009},
    {MSG_GUI_STALE_HANDLE, MSG_FILE_HANDLE_STALE},
    {MSG_GUI_FILE_IN_USE, MSG_FILE_OPEN_ANOTHER_PROCESS},
    {MSG_GUI_FILE_EXISTS, MSG_FILE_EXISTS_ALREADY},
    {MSG_GUI_INVALID_HANDLE, MSG_OPERATION_NOT_VALID},
    {MSG_GUI_UNEXPECTED_ERROR, MSG_OPERATION_ENDED_RETURN_CODE},
    {MSG_GUI_AGENT_NOT_RUN, MSG_OPERATION_ENDED_RETURN_CODE},
    {MSG_GUI_FILE_BUSY, MSG_FILE_BUSY},
    {MSG_GUI_NAME_TOO_LONG, MSG_NAME_TOO_LONG},
    {MSG_GUI_CODE_120, MSG_FILE_CHANGED_READ},
    {MSG_GUI_BAD_ATTRIB, MSG_NO_MORE_FILES_OPENED},
    {MSG_GUI_FS_UNSUPPORTED, MSG_FILE_SYSTEM_NOT_SUPPORTED},
    {MSG_GUI_IO_ERROR, MSG_READ_WRITE_ERROR_OCCURRED},
    {MSG_GUI_WRITE_ERROR, MSG_OBJECT_CANNOT_ACCESSED_NOW},
    {MSG_GUI_FILE_TOO_LARGE, MSG_FILE_TOO_LARGE},
    {MSG_GUI_NOT_A_DIRECTORY, MSG_DIRECTORY_COULD_NOT_MADE_14029},
    {MSG_GUI_CODE_127, MSG_DIRECTORY_PATH_NOT_VALID},
    {MSG_GUI_PATH_TOO_LONG, MSG_OBJECT_COULD_NOT_READ},
    {MSG_GUI_NOT_COMPRESSED, MSG_OBJECT_COULD_NOT_WRITTEN},
    {MSG_GUI_COMPRESS_TOO_WIDE, MSG_OBJECT_DAMAGED},
    {MSG_GUI_CODE_265, MSG_OBJECT_COULD_NOT_RESTORED},
};

}   // namespace

// Scans the event table and stops at the first match. The repository messages pass on just the
// first insert, the two general ones add the number reduced modulo 256 (412 is logged as 156), and
// the rest pass the three inserts without it.
void DcgRCLog::cgLog(unsigned message, Sess_o* session, int number, const char* insert1,
                     const char* insert2, const char* insert3, bool toCache)
{
    TRACE(TR_ENTER, "Enter DcgRCMap::cgLog, msg=%d\n", int(message));
    // The flags are built once and used on every path, so toCache counts for messages without an
    // event too.
    int flags = NL_EVT_NEWLINE | NL_EVT_ERRLOG | EVENT_SEND | (toCache ? EVENT_CACHE : 0);
    // Null inserts become empty strings, so the event call gets a valid pointer for each text it
    // is given.
    const char* a = insert1 ? insert1 : "";
    const char* b = insert2 ? insert2 : "";
    const char* c = insert3 ? insert3 : "";
    for (const EventOf& e : events) {
        if (e.msg != message) continue;
        if (message == MSG_MESSAGE_REPOSITORY_NOT_VALID_1130 || message == MSG_GUI_REPOSITORY_UNREADABLE) cuLogEvent(flags, session, e.event, a);
        // The event's text always takes the code, also when it is 0.
        else if (message == MSG_GUI_UNEXPECTED_ERROR || message == MSG_GUI_AGENT_NOT_RUN) cuLogEvent(flags, session, e.event, a, b, c, number % 256);
        else cuLogEvent(flags, session, e.event, a, b, c);
        return;
    }
    // No entry matched: the message is logged under its own number, with a null session in place
    // of the caller's and without the inserts.
    cuLogEvent(flags, nullptr, message);
}

// An unmapped code still gives a box, with the general message, and leaves its number in the log
// as a side effect of the mapping. The box's result is returned unchanged.
int cgAlertRC(int type, int rc, const char* insert)
{
    return msgAlertBoxNLS(type, DpsRCMap::ciMap(rc), insert ? insert : "", "", "");
}
