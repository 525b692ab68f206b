// The restore statistics: the restore engine's callbacks counted into the
// snapshot, answered, and handed with their masks to the activity controller.
#include "gui/controllers/reststats.h"
#include "gui/controllers/activityctl.h"
#include "gui/controllers/failedlist.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/restseam.h"
#include "gui/controllers/winseam.h"
#include "engine/restobj.h"
#include "fileaccess/fioattrlocal.h"
#include "filespace/corrstab.h"
#include "messages/msgnames.h"
#include "runtime/dates.h"
#include "runtime/errorlog.h"
#include "runtime/int64.h"
#include "runtime/mempool.h"
#include "runtime/msgout.h"
#include "runtime/numformat.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_path.h"
#include "runtime/timers.h"
#include "runtime/trace.h"
#include "session/eventlog.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace {

constexpr int EVENT_FLAGS_OBJECT = 28;   // error log, cached for the server
// The values of the engine's replace setting, as cgMapReplaceOption produces them; msgFileExists
// compares the record's replace field with them.
constexpr int REPLACE_ASK = 1, REPLACE_ALL = 2, REPLACE_SKIP = 3, REPLACE_ACCESS_ALL = 4;

// The name is joined to the prefix by the preprocessor, so it must be a string literal and bring
// its own line end.
#define ENTER(name) TRACE(TR_ENTER, "Entering --> DcgRestoreStats::" name)

// "size date" texts of attributes, or the no-value text twice.
void describe(const Attrib* a, bool ok, std::string* size, std::string* date)
{
    // An object whose attributes can't be read still gets a line in the dialog, with the "not
    // available" text for both size and date.
    if (!a || !ok) {
        char text[NL_MSGBUF_LEN] = "";
        nlsprintf(text, MSG_GUI_NOT_AVAILABLE);
        *size = *date = text;
        return;
    }
    char buf[40] = "";
    // The formatter's result is used rather than buf, and a null result becomes an empty text.
    const char* t = numFormatUint64ToMegKB(a->size, buf, sizeof buf, 8);
    *size = t ? t : "";
    time_t m = a->mtime;
    struct tm tm;
    localtime_r(&m, &tm);
    nfDate d;
    dateConvert(&tm, &d);
    char out[64] = "";
    dateNfDateToString(&d, out);
    *date = out;
}

}   // namespace

// The function and the invalid pool are set before the reset, because the reset frees the failed
// list through that pool and carries the function over.
DcgRestoreStats::DcgRestoreStats(DcgBaseController* c, Sess_o* s, cliFuncState_t function, bool f,
                                 corrSTable_t* table)
    : controller(c), serverTable(table), flag(f), session(s)
{
    status.function = function;
    status.failedPool = MEMPOOL_INVALID;
    cgInitRestoreStatus(0);
}

DcgRestoreStats::~DcgRestoreStats() { cgFreeFailedList(&status.failedList, &status.failedPool); }

// Makes the object ready for a new run. The failed list is freed first, since the assignment below
// would lose the only pointers to it; the function is saved across that assignment. With message 0
// the status text stays empty.
void DcgRestoreStats::cgInitRestoreStatus(unsigned message)
{
    cgFreeFailedList(&status.failedList, &status.failedPool);
    cliFuncState_t function = status.function;
    status = DcgRestoreStatus{};
    status.function = function;
    status.failedPool = MEMPOOL_INVALID;
    if (message > 0) setStatus(message);
    skipRequested = aborted = waitPending = false;
    messageState = RST_NONE;
    objectBytes = {0, 0};
    largeObject = true;
    // The elapsed time of the whole run counts from here, not from the first object.
    GetTod(&startTime);
    callbackMicro = 0;
}

// Connects the progress window: the session reports to it from now on, its texts are fitted to the
// function, and everything gathered so far is painted at once. A status text set before this call
// is therefore visible immediately.
void DcgRestoreStats::cgSetActivityView(DcgActivityController* a)
{
    activity = a;
    if (session) session->sessSetFeedBackRtn(session, DcgActivityController::cgSessionFeedBack, a);
    if (a) a->cgAdjustNLS(status.function);
    update(RS_ALL);
    SwitchProcess(nullptr);
}

void DcgRestoreStats::cgDestroyActivityView()
{
    // The session is disconnected first, so it no longer holds a pointer to the activity
    // controller when the window goes.
    if (session) session->sessSetFeedBackRtn(session, nullptr, nullptr);
    if (activity) activity->cgDestroyActivityWindow();
}

void DcgRestoreStats::cgRedisplayStats()
{
    update(RS_ALL);
    SwitchProcess(nullptr);
}

// Paints the fields named in mask and reduces the answer to two cases: the user's stop is passed
// on, everything else means continue. Without an activity controller the run simply goes on.
int DcgRestoreStats::update(unsigned mask)
{
    int rc = activity ? activity->cgUpdateStatus(status, mask) : 0;
    return rc == RC_USER_ABORT ? RC_USER_ABORT : RC_CONTINUE;
}

// Called only when an object is opened. The later callbacks for that object count, trace and list
// it under the names stored here, so this has to happen first. A null record or missing part gives
// empty texts.
void DcgRestoreStats::names(const rCallBackData* d)
{
    const char* fs = d && d->destFs ? d->destFs : "";
    const char* hl = d && d->destHl ? d->destHl : "";
    cgCopyText(status.fileSpace, *fs ? strCheckRoot(fs, hl) : "");
    cgCopyText(status.path, hl);
    cgCopyText(status.name, d && d->destLl ? d->destLl : "");
}

void DcgRestoreStats::elapsed() { cgElapsedSince(&startTime, &status.elapsed, &status.elapsedMicro); }

void DcgRestoreStats::setStatus(unsigned msg, const char* insert)
{
    char text[NL_MSGBUF_LEN] = "";
    // The insert is always passed, empty if there is none, so a message with a text insert never
    // meets a null pointer.
    nlsprintf(text, msg, insert ? insert : "");
    cgCopyText(status.statusText, text);
}

// Message logging is off only while the text is formatted, because this text is meant for the
// window. There must be no return between the two switches, or logging would stay off.
void DcgRestoreStats::failureText(int rc)
{
    SetMsgLoggingMode(0);
    char text[NL_MSGBUF_LEN] = "";
    nlsprintf(text, DpsRCMap::ciMap(rc));
    cgCopyText(status.lastError, text);
    SetMsgLoggingMode(1);
}

// One failed object listed (silently dropped when memory runs out).
void DcgRestoreStats::addFailed(int code)
{
    // On success this also replaces lastError with the text of code. The order with failureText
    // therefore decides what the window shows: whichever is called last wins, and if memory runs
    // out here the earlier text stays.
    std::string full = std::string(status.fileSpace) + status.path + status.name;
    FailedObjInfo* item = cgAddFailedObject(&status.failedList, &status.failedPool, DpsRCMap::ciMap(code), full.c_str());
    if (!item) return;
    cgCopyText(status.lastError, item->msgText);
    // An open failed-list view gets the new line at once; otherwise the item just waits in the
    // list.
    if (failedView) failedView->ciInsertItemToListView(item);
}

void DcgRestoreStats::objectEvent(const rCallBackData* d, unsigned msg)
{
    // The record's own session is preferred, with the controller's as fallback.
    Sess_o* s = d && d->session ? d->session : session;
    cuLogEvent(EVENT_FLAGS_OBJECT, s, msg, status.fileSpace, status.path, status.name);
}

// The engine knows only a plain function, so this one finds the object through userData and passes
// the call on. Without an object the engine is told to continue.
int DcgRestoreStats::cgRestStatusCallbackInterface(int kind, rCallBackData* data, void* userData, int rc,
                                                   zqUint64_t bytes, double seconds, int subkind)
{
    auto* self = static_cast<DcgRestoreStats*>(userData);
    return self ? self->cgRestStatusCallbackRoutine(kind, data, rc, bytes, seconds, subkind) : RC_CONTINUE;
}

// Takes each engine callback, lets the handler for its kind update the snapshot, and returns the
// handler's answer, which steers the engine. Kinds that need no answer, and unknown ones, return
// RC_CONTINUE.
int DcgRestoreStats::cgRestStatusCallbackRoutine(int kind, rCallBackData* d, int rc, zqUint64_t bytes,
                                                 double seconds, int subkind)
{
    // Ends the client wait: after RM_CB_CLIENT_WAIT the first callback that doesn't open an object
    // brings the normal sending text back. An opening is left out because msgRestoring shows its
    // own after-wait text and leaves the flag set, so the next progress callback clears it.
    if (waitPending && kind != RM_CB_OPENING) {
        waitPending = false;
        messageState = RST_RESTORING;
        setStatus(MSG_GUI_STATUS_SENDING);
        update(RS_STATUS);
        SwitchProcess(nullptr);
    }
    // cgHandleSkipButton reads this to see whether data are flowing.
    lastKind = kind;
    struct timeval before, after;
    // The time spent in here is summed in callbackMicro, including the time a dialog stays open
    // waiting for the user.
    GetTod(&before);
    int reply = RC_CONTINUE;
    switch (kind) {
    case RM_CB_START:
        ENTER("cgMsgStart\n");
        fileExistsSeen = false;
        setStatus(MSG_GUI_STATUS_STARTING);
        update(RS_STATUS);
        SwitchProcess(nullptr);
        break;
    case RM_CB_OPENING: reply = msgRestoring(d); break;
    case RM_CB_RESTORED:
        ENTER("cgMsgRestored\n");
        status.processed++;
        status.restored++;
        TRACE(TR_AUDIT, "Restored ==> %s%s%s\n", status.fileSpace, status.path, status.name);
        reply = update(RS_PROCESSED | RS_RESTORED);
        break;
    case RM_CB_FAILED: reply = msgFailed(d, rc); break;
    case RM_CB_EXISTS: reply = msgFileExists(d); break;
    case RM_CB_DISK_FULL: reply = msgDiskFull(d, rc); break;
    case RM_CB_ACCESS_DENIED: reply = msgAccessDenied(d, rc); break;
    case RM_CB_MEDIA_WAIT: reply = msgWait(d); break;
    case RM_CB_END: ENTER("cgMsgFinished\n"); break;
    case RM_CB_PROGRESS: reply = msgData(bytes, seconds, subkind); break;
    case RM_CB_UNAVAILABLE:
        ENTER("cgMsgDataUnavailable  ");
        reply = msgCounted(d, rc, 14, MSG_DATA_NOT_AVAILABLE_SERVER, "Data Unavailable", false);
        reply = RC_CONTINUE;
        break;
    case 12:
        ENTER("cgMsgFileReadonly\n");
        reply = msgCounted(d, rc, 106, MSG_ACCESS_DENIED_14007, "File Read Only", true);
        // A read-only object is skipped with 142 once it is counted; only the user's stop takes
        // precedence over that.
        if (reply != RC_USER_ABORT) reply = 142;
        break;
    case 13:
        ENTER("cgMsgDirRest ");
        TRACE(TR_AUDIT, "Directory Restored (?] ==> %s%s%s\n", status.fileSpace, status.path, status.name);
        break;
    case RM_CB_TOO_LARGE:
        ENTER("cgMsgSizeExceeded\n");
        reply = msgCounted(d, rc, 166, MSG_FILE_TOO_LARGE, "Size Exceeded", true);
        break;
    case RM_CB_CLIENT_WAIT:
        ENTER("cgMsgWaitMsg\n");
        // Only noted here. The texts change with the next callback, which shows whether an object
        // follows the wait.
        waitPending = true;
        break;
    case RM_CB_COLLECTING:
        ENTER("cgMsgWaitForFiles\n");
        messageState = RST_WAITING_FOR_FILES;
        setStatus(MSG_GUI_STATUS_WAITING_FOR_FILES);
        reply = update(RS_STATUS);
        SwitchProcess(nullptr);
        TRACE(TR_GENERAL, "Waiting for restore files from the server...\n");
        break;
    case RM_CB_NO_RESTART: {
        ENTER("cgMsgRestartNotPossible\n");
        char text[NL_MSGBUF_LEN] = "";
        nlsprintf(text, MSG_GUI_RESTART_NOT_POSSIBLE);
        // The first button goes on with 143; any other answer ends the run.
        reply = msgAlertBoxString(MB_QUESTION, text) == MB_BUTTON_FIRST ? 143 : RC_USER_ABORT;
        break;
    }
    default:
        if (kind >= RM_CB_REOPEN_1 && kind <= RM_CB_REOPEN_5) reply = msgReopen(kind, d);
        break;
    }
    GetTod(&after);
    callbackMicro += SubTod(&after, &before);
    // The stop is recorded in this one place, so a handler only has to return RC_USER_ABORT.
    if (reply == RC_USER_ABORT) aborted = true;
    SwitchProcess(nullptr);
    return reply;
}

// Starts the display of a new object: names, size and elapsed time are set and its percentage goes
// back to zero. The status text is painted only when the state changes, so in a row of small files
// the second and later ones update the object's fields alone.
int DcgRestoreStats::msgRestoring(const rCallBackData* d)
{
    ENTER("cgMsgRestoring\n");
    names(d);
    status.objectSize = d && d->attrib ? d->attrib->size : zqUint64_t{0, 0};
    elapsed();
    status.objectPercent = 0;
    objectBytes = {0, 0};
    // Percentages are kept only for objects of at least 32767 bytes; one of 32766 bytes goes
    // through without them, which saves repainting for objects that are done quickly.
    largeObject = pkTo64(status.objectSize) >= 32767;
    const unsigned object = RS_ELAPSED | RS_FILESPACE | RS_PATH | RS_NAME | RS_SIZE | RS_OBJECT_START;
    if (waitPending) {
        messageState = RST_RESTORING_AFTER_WAIT;
        setStatus(MSG_GUI_STATUS_SENDING_AFTER_WAIT);
    } else if (messageState == RST_RESTORING) {
        return update(object);
    } else {
        messageState = RST_RESTORING;
        setStatus(MSG_GUI_STATUS_SENDING);
    }
    int rc = update(object | RS_STATUS);
    SwitchProcess(nullptr);
    return rc;
}

// An object the user skipped counts as processed but is neither failed nor listed, so processed
// can exceed the sum of restored and failed.
int DcgRestoreStats::msgFailed(const rCallBackData* d, int rc)
{
    TRACE(TR_ENTER, "Entering --> DcgRestoreStats::cgMsgFailed rc=%d\n", rc);
    if (rc != RC_SKIPPED) {
        TRACE(TR_AUDIT, "Failed ==> %s%s%s\n", status.fileSpace, status.path, status.name);
        status.failed++;
        addFailed(rc);
        // Comes after addFailed, so the text for the engine's own code is the one left in
        // lastError.
        failureText(rc);
        TRACE(TR_ERROR, "cgMsgFailed: lastErrMsg = %s, messageID = %u\n", status.lastError, DpsRCMap::ciMap(rc));
        DcgRCLog::cgLog(DpsRCMap::ciMap(rc), d && d->session ? d->session : session, rc, status.fileSpace,
                        status.path, status.name, true);
    }
    status.processed++;
    return update(RS_PROCESSED | RS_ERROR | RS_FAILED);
}

// Every object that finds the disk full is counted and listed, so that the
// final statistics and the failed list show each one.
int DcgRestoreStats::msgDiskFull(const rCallBackData* d, int rc)
{
    ENTER("cgMsgDiskFull\n");
    TRACE(TR_AUDIT, "Disk Full ==> %s%s%s\n", status.fileSpace, status.path, status.name);
    status.failed++;
    status.processed++;
    failureText(rc);
    // Listed under 111 whatever rc was. As this follows failureText, the text of 111 is the one
    // that remains, unless the item couldn't be added.
    addFailed(111);
    objectEvent(d, MSG_DISK_FULL_WRITING_14009);
    // The engine gets 111 back, not continue, unless the user stopped the run.
    return update(RS_PROCESSED | RS_ERROR | RS_FAILED) == RC_USER_ABORT ? RC_USER_ABORT : 111;
}

// A failure of kinds 11, 12 and 14: counted, listed with code, logged as event.
int DcgRestoreStats::msgCounted(const rCallBackData* d, int rc, int code, unsigned event, const char* what,
                                bool processed)
{
    TRACE(TR_AUDIT, "%s ==> %s%s%s\n", what, status.fileSpace, status.path, status.name);
    status.failed++;
    if (processed) status.processed++;
    failureText(rc);
    addFailed(code);
    objectEvent(d, event);
    return update((processed ? unsigned(RS_PROCESSED) : 0u) | RS_ERROR | RS_FAILED);
}

// The file-exists (or access-denied) dialog for the record's object.
int DcgRestoreStats::ask(const rCallBackData* d, int accessDenied)
{
    const char* ll = d->destLl ? d->destLl : "";
    // The first character of the low-level name is left out, so "/a.txt" is shown as "a.txt". An
    // empty name is tested first, as stepping past its end would be wrong.
    std::string fileName = *ll ? ll + 1 : "";
    const char* fs = d->destFs ? d->destFs : "";
    const char* hl = d->destHl ? d->destHl : "";
    std::string localDir = std::string(*hl ? strCheckRoot(fs, hl) : fs) + hl;
    fileSpec_t* local = fmNewFileSpec(fs, hl, ll);
    Attrib la{};
    // The attributes count only if the specification was made and the read succeeded; otherwise
    // describe shows the local side as not available. The specification is needed for this read
    // alone and is deleted right after it.
    bool have = local && fioGetAttrib(local, &la, 0) == RC_OK;
    if (local) fmDeleteFileSpec(local);
    std::string localSize, localDate, serverSize, serverDate;
    describe(&la, have, &localSize, &localDate);
    describe(d->attrib, d->attrib != nullptr, &serverSize, &serverDate);
    std::string serverName = d->hl ? d->hl : "";
    // With a table, the file space name found by the object's id is put in front. A restartable
    // restore passes no table, so its server name begins with the directory part.
    if (serverTable) {
        corrSEntry* e = serverTable->ctFindItem(serverTable, d->fsID, nullptr);
        const char* n = e ? serverTable->ctGetFilespaceName(serverTable, e) : nullptr;
        serverName = std::string(n ? n : "") + serverName;
    }
    serverName += d->ll ? d->ll : "";
    DProgressWindow* w = activity ? activity->cgGetWindowAsSupervisor() : nullptr;
    int reply = DFileExistsDialog::ciDoFileExists(fileName.c_str(), localDir.c_str(), localDate.c_str(),
                                                  localSize.c_str(), serverName.c_str(), serverDate.c_str(),
                                                  serverSize.c_str(), accessDenied, w, w);
    SwitchProcess(nullptr);
    return reply;
}

// Objects to be replaced are not counted here, since a later callback reports how they ended.
// Every other answer counts the object as processed now. With replace 3, for example, no dialog
// opens, processed goes up by one, restored stays the same, and the engine gets 142.
int DcgRestoreStats::msgFileExists(const rCallBackData* d)
{
    ENTER("cgMsgFileExists\n");
    TRACE(TR_AUDIT, "File Exists ==> %s%s%s\n", status.fileSpace, status.path, status.name);
    fileExistsSeen = true;
    // Without a record there is nothing to ask about, so the object is skipped uncounted.
    if (!d) return 142;
    int reply;
    if (d->replace == REPLACE_ALL || d->replace == REPLACE_ACCESS_ALL) return 141;
    if (d->replace != REPLACE_ASK) reply = 142;
    else reply = ask(d, 0);
    if (reply == 141 || reply == 904) return reply;
    status.processed++;
    return update(RS_PROCESSED) == RC_USER_ABORT ? RC_USER_ABORT : reply;
}

int DcgRestoreStats::msgAccessDenied(const rCallBackData* d, int rc)
{
    ENTER("cgMsgAccessDenied\n");
    TRACE(TR_AUDIT, "Access Denied ==> %s%s%s\n", status.fileSpace, status.path, status.name);
    // 144 is the answer when no question is asked, either for want of a record or because
    // noMoreDenied is set.
    int reply = 144;
    if (d && d->noMoreDenied == 0) {
        reply = ask(d, 1);
        // The dialog is shared with the file-exists question, but the engine expects other codes
        // here: 141 becomes 143 and 142 becomes 144. The remaining answers, such as 904 and 905,
        // pass unchanged.
        if (reply == 141) reply = 143;
        else if (reply == 142) reply = 144;
    }
    // Only 143 and 904 go on with the object. All other answers, cancel included, count and list
    // it as failed.
    if (reply != 143 && reply != 904) {
        status.failed++;
        status.processed++;
        failureText(rc);
        addFailed(106);
        objectEvent(d, MSG_ACCESS_DENIED_14007);
    }
    return update(RS_PROCESSED | RS_ERROR | RS_FAILED) == RC_USER_ABORT ? RC_USER_ABORT : reply;
}

int DcgRestoreStats::msgWait(const rCallBackData* d)
{
    ENTER("cgMsgWait\n");
    TRACE(TR_AUDIT, "Wait for Tape ==> %s%s%s\n", status.fileSpace, status.path, status.name);
    std::string full = std::string(status.fileSpace) + status.path + status.name;
    DProgressWindow* w = activity ? activity->cgGetWindowAsSupervisor() : nullptr;
    // The mount answer is kept as well as returned, so it can still be looked up after the
    // callback.
    lastMountAnswer = DMountPromptDialog::ciDoMountPrompt(full.c_str(), d && d->volume ? d->volume : "",
                                                          d && d->device ? d->device : "", 1, 0, w, w);
    return lastMountAnswer;
}

// Keeps two byte counts. Plain data enter both; compressed data count only as transferred, and
// expanded data only toward the object. If 4000 compressed bytes expand to 10000 of a 40000-byte
// object, bytesTransferred grows by 4000 and the object stands at 25 percent.
int DcgRestoreStats::msgData(zqUint64_t bytes, double seconds, int subkind)
{
    elapsed();
    unsigned mask = RS_ELAPSED;
    if (subkind == RM_DATA_PLAIN || subkind == RM_DATA_COMPRESSED) {
        status.bytesTransferred = Add64(status.bytesTransferred, bytes);
        // Seconds are added as microseconds, so 0.25 becomes 250000.
        status.transferMicro += seconds * 1000000.0;
        mask |= RS_BYTES | RS_RATES;
    }
    if (largeObject && (subkind == RM_DATA_PLAIN || subkind == RM_DATA_EXPANDED)) {
        objectBytes = Add64(objectBytes, bytes);
        // The size can be zero before the first object is opened, when largeObject is still true
        // from the reset; the test avoids dividing by it.
        status.objectPercent = pkTo64(status.objectSize) ? Percent64(objectBytes, status.objectSize) : 0;
        mask |= RS_PERCENT;
    }
    int rc = update(mask);
    // The request is used up by one callback, so it skips the current object and not the next one
    // too.
    if (skipRequested) {
        skipRequested = false;
        return RC_SKIPPED;
    }
    return rc;
}

int DcgRestoreStats::msgReopen(int kind, const rCallBackData* d)
{
    ENTER("cgMsgReopen\n");
    // Any state other than RST_RESTORING makes the next opened object paint the sending text
    // again, which clears the reconnect message.
    messageState = RST_RECONNECTING;
    unsigned mask = RS_STATUS;
    // The five kinds follow each other, so the difference gives the stage: 0 connection lost, 1
    // waiting to try again, 2 connected again, 3 clear the error line. The last one only repaints
    // the status.
    switch (kind - RM_CB_REOPEN_1) {
    case 0:
        setStatus(MSG_GUI_STATUS_SESSION_LOST);
        {
            char text[NL_MSGBUF_LEN] = "";
            nlsprintf(text, MSG_GUI_STATUS_TRYING_RECONNECT);
            cgCopyText(status.lastError, text);
        }
        mask |= RS_ERROR;
        break;
    case 1: {
        char insert[32];
        // The number from the record is turned into text because setStatus takes its insert as a
        // string.
        snprintf(insert, sizeof insert, "%d", d ? d->reopenState : 0);
        setStatus(MSG_GUI_STATUS_RECONNECT_WAIT, insert);
        elapsed();
        mask |= RS_ELAPSED;
        break;
    }
    case 2: {
        setStatus(MSG_GUI_STATUS_RECONNECTED);
        char text[NL_MSGBUF_LEN] = "";
        nlsprintf(text, MSG_GUI_STATUS_RESENDING);
        cgCopyText(status.lastError, text);
        mask |= RS_ERROR;
        break;
    }
    case 3: status.lastError[0] = '\0'; mask |= RS_ERROR; break;
    default: break;
    }
    int rc = update(mask);
    SwitchProcess(nullptr);
    return rc;
}

// Works only while the latest callback was a progress one, as msgData is where the request is
// picked up. The flag set here makes the next data callback answer RC_SKIPPED. In any other state,
// or if the user declines, 0 is returned and nothing is skipped.
int DcgRestoreStats::cgHandleSkipButton(const char* name, bool prompt)
{
    if (lastKind != RM_CB_PROGRESS) return 0;
    // Without prompt the plain restore question is used. With it, the wording depends on whether a
    // file-exists callback has come since the run started.
    unsigned msg = !prompt ? MSG_GUI_SKIP_RESTORE_QUESTION
                 : fileExistsSeen ? MSG_GUI_SKIP_QUESTION_AFTER_EXISTS : MSG_GUI_SKIP_QUESTION;
    char text[NL_MSGBUF_LEN] = "";
    nlsprintf(text, msg, name ? name : "");
    skipRequested = msgAlertBoxString(MB_QUESTION, text) == MB_BUTTON_FIRST;
    return skipRequested ? RC_SKIPPED : 0;
}
