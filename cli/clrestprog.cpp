// The restore progress display and questions.
#include "cli/clrestprog.h"
#include "cli/clerror.h"
#include "cli/clprogress.h"
#include "console/clprompt.h"
#include "cli/zqvccb.h"
#include "filedesc/fioattrib.h"
#include "messages/msgnames.h"
#include "runtime/int64.h"
#include "runtime/msgout.h"
#include "runtime/numformat.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_num.h"
#include "runtime/textutil_path.h"
#include "session/eventlog.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Newline, standard output, error log, server event, cached in the session.
constexpr int EVENT_FLAGS = 31;
// The running total is shown at 50, 100, 150 and so on.
constexpr int RESTORED_STEP = 50;
constexpr size_t JOINED_NAME_MAX = 2304;
constexpr int KIND_READONLY = 12, KIND_DIR_RESTORED = 13;
constexpr uint8_t REPLACE_ASK = 1;
// What CheckResp gives when no answer can be read (the end of the input):
// every question is then answered as "skip", once.
constexpr int NO_ANSWER = RC_USER_ABORT;

// Borrows its three strings from the callback data or from literals, so it must not outlive the
// notice being handled.
struct Name {
    const char *fs, *hl, *ll;
};

const char* text(const char* t) { return t ? t : ""; }

// Builds the destination name with null parts turned into empty strings, so the messages and
// joined() can use the parts without a test. The file space part goes through strCheckRoot
// together with hl.
Name local(const rCallBackData* cb)
{
    return {strCheckRoot(text(cb->destFs), text(cb->destHl)), text(cb->destHl), text(cb->destLl)};
}

// An object without attributes counts as a file, which then selects the file wording of the
// messages.
bool isDir(const rCallBackData* cb) { return cb->attrib && attrKind(cb->attrib->objType) == ATTR_KIND_DIR; }

// For messages that take the whole name as one insert. A longer name is cut at 2304 bytes.
std::string joined(const Name& n)
{
    std::string s = std::string(n.fs) + n.hl + n.ll;
    if (s.size() > JOINED_NAME_MAX) s.resize(JOINED_NAME_MAX);
    return s;
}

void event(rCallBackData* cb, unsigned msg, const Name& n)
{
    cuLogEvent(EVENT_FLAGS, cb ? cb->session : nullptr, msg, n.fs, n.hl, n.ll);
}

// Numbers the choices from 1 in the order given. The callers' handling of answers depends on that
// order, so moving a choice in a list means changing the matching case too.
void printChoices(unsigned question, std::initializer_list<unsigned> choices)
{
    nlprintf(MSG_NEWLINE_11401);
    int k = 1;
    for (unsigned c : choices) nlprintf(c, k++);
    nlprintf(MSG_NEWLINE_11410);
    nlprintf(question);
}

int msgStart(RestoreProgress* p)
{
    char name[NL_MSGBUF_LEN];
    nlsprintf(name, p->retrieve ? MSG_RETRIEVE : MSG_RESTORE);
    if (snprintf(p->opName, sizeof p->opName, "%s", name) < 0) p->opName[0] = '\0';
    // A timer that already exists is kept, so a repeated start notice does not leak the earlier
    // one.
    if (!p->indicatorTimer) p->indicatorTimer = zqCreateTimer();
    if (!p->keyTimer) p->keyTimer = zqCreateTimer();
    p->styleIndex = 0;
    return RC_CONTINUE;
}

int msgRestoring(RestoreProgress* p, rCallBackData* cb)
{
    zqvcCB_t* ccb = &zqvcCB;
    corrSEntry* e = p->serverTable ? p->serverTable->ctFindItem(p->serverTable, cb->fsID, nullptr) : nullptr;
    const char* srcFs = e ? text(p->serverTable->ctGetFilespaceName(p->serverTable, e)) : "";
    if (!p->verbose) return RC_CONTINUE;
    // The indicator compares received with size, so both are set afresh here for each object.
    // Without this, bytes of the previous file would count towards the new one.
    p->received = {0, 0};
    p->size = cb->attrib ? cb->attrib->size : zqUint64_t{0, 0};
    if (p->indicatorTimer) zqStartTimer(p->indicatorTimer, PROGRESS_REDRAW_SECONDS);
    if (p->keyTimer) zqStartTimer(p->keyTimer, PROGRESS_REDRAW_SECONDS);
    char word[NL_MSGBUF_LEN], size[40] = " ";
    nlsprintf(word, p->retrieve ? MSG_RETRIEVING : MSG_RESTORING);
    // Objects with the API attribute version are shown with a blank in place of the size.
    if (!(cb->attrib && cb->attrib->attrVersion == ATTR_VERSION_API)) {
        const char* s = itoca64(p->size, size, sizeof size);
        if (!s) size[0] = '\0';
    }
    int printed;
    // With a new destination the message names both source and target, otherwise the source alone.
    if (cb->newDest) {
        Name d = local(cb);
        printed = nlprintf(MSG_11172, word, size, strCheckRoot(srcFs, text(cb->hl)), text(cb->hl), text(cb->ll), d.fs,
                           d.hl, d.ll);
    } else {
        printed = nlprintf(MSG_11171, word, size, strCheckRoot(srcFs, text(cb->hl)), text(cb->hl), text(cb->ll));
    }
    // The count of characters just printed tells where the cursor stands, so the indicator can be
    // given a line break if needed. Redirected output gets no indicator and so no break.
    if (!ccb->stdoutRedirected) cgBreakForIndicator(printed, ccb->screenColumns);
    fflush(stdout);
    return RC_CONTINUE;
}

// Feeds three separate tallies. The statistics leave out expanded data and the indicator leaves
// out compressed data. If 100 bytes are reported as compressed and 250 as expanded, the statistics
// gain 100 and the indicator 250, which suits a file size measured after expansion.
int msgWakeup(RestoreProgress* p, zqUint64_t bytes, double seconds, int dataMode)
{
    if (p->perfActive) {
        p->perf.bytesReceived = Add64(p->perf.bytesReceived, bytes);
        reportPerformanceCounterData(&p->perf);
    }
    if (dataMode != RM_DATA_EXPANDED) {
        // Seconds become microseconds: 0.25 adds 250000.
        p->stats->dataTransferTime += seconds * 1000000.0;
        p->stats->bytesTransferred = Add64(p->stats->bytesTransferred, bytes);
    }
    if (!p->verbose || dataMode == RM_DATA_COMPRESSED || zqvcCB.stdoutRedirected) return RC_CONTINUE;
    // Without a size there is nothing to measure progress against. Restored directories set the
    // size to zero to end up here.
    if (p->size.hi == 0 && p->size.lo == 0) return RC_CONTINUE;
    p->received = Add64(p->received, bytes);
    // Bytes are added at each notice, but drawing waits for the timer, so small blocks do not
    // flood the screen.
    if (p->indicatorTimer && zqHasTimerPopped(p->indicatorTimer)) {
        cgDrawIndicator(p->received, p->size, &p->styleIndex);
        zqStartTimer(p->indicatorTimer, PROGRESS_REDRAW_SECONDS);
    }
    return RC_CONTINUE;
}

int msgRestored(RestoreProgress* p, rCallBackData* cb)
{
    if (p->perfActive) {
        if (cb->attrib) p->perf.bytesRestored = Add64(p->perf.bytesRestored, cb->attrib->size);
        p->perf.objectsRestored++;
        reportPerformanceCounterData(&p->perf);
    }
    if (p->verbose) {
        // The indicator must be wiped before the closing word is printed, or its remains would
        // stay on the line.
        if (!zqvcCB.stdoutRedirected) cgEraseIndicator();
        nlprintf(MSG_DONE_11120);
    }
    // The counter goes up first, so the fiftieth object itself triggers the message. This happens
    // in quiet mode too.
    if (++p->stats->restored % RESTORED_STEP == 0) {
        char count[40];
        const char* c = numFormatUint32ToString(p->stats->restored, count, sizeof count, 0);
        nlprintf(p->retrieve ? MSG_OBJECTS_RETRIEVED_FAR : MSG_OBJECTS_RESTORED_FAR, c ? c : "");
    }
    return RC_CONTINUE;
}

// A skipped object is reported but not counted as failed. Both outcomes return RC_CONTINUE, so one
// bad object does not end the restore.
int msgFailed(RestoreProgress* p, rCallBackData* cb, int rc)
{
    Name n = local(cb);
    if (rc == RC_SKIPPED) {
        nlprintf(MSG_OBJECT_SKIPPED, n.fs, n.hl, n.ll);
        return RC_CONTINUE;
    }
    p->stats->failed++;
    nlprintf(MSG_UNSUCCESSFUL);
    ProcessError2(rc, cb->session, n.fs, n.hl, n.ll, 1, __FILE__, __LINE__);
    return RC_CONTINUE;
}

int msgFileExists(rCallBackData* cb)
{
    Name n = local(cb);
    // With a replace setting other than "ask", the decision is already made: the user is told and
    // the object skipped. The question below is for the asking mode alone.
    if (cb->replace != REPLACE_ASK) {
        nlprintf(isDir(cb) ? MSG_DIRECTORY_EXISTS_NOT_REPLACED : MSG_FILE_EXISTS_NOT_REPLACED, n.fs, n.hl, n.ll);
        return RC_SKIP;
    }
    fputc('\n', stdout);
    nlprintf(MSG_USER_ACTION_REQUIRED);
    nlprintf(isDir(cb) ? MSG_DIRECTORY_EXISTS : MSG_FILE_EXISTS, n.fs, n.hl, n.ll);
    printChoices(MSG_SELECT_ACTION_1_4, {MSG_REPLACE_OBJECT, MSG_REPLACE_OBJECTS_EXIST, MSG_SKIP_OBJECT, MSG_SKIP_OBJECTS_EXIST});
    switch (int a = CheckResp(MSG_SELECT_ACTION_1_4)) {
    case 1: return RC_REPLACE;
    case 2: return RC_REPLACE_ALL;
    case 3: return RC_SKIP;
    case 4: return RC_SKIP_ALL;
    // Answer 5 is not among the four printed choices and ends the whole restore.
    case 5: return RC_USER_ABORT;
    case NO_ANSWER: return RC_SKIP;
    default: return a;
    }
}

int msgDiskFull(RestoreProgress* p, rCallBackData* cb)
{
    Name n = local(cb);
    p->stats->failed++;
    fputc('\n', stdout);
    nlprintf(MSG_USER_ACTION_REQUIRED);
    nlprintf(MSG_DISK_FULL_WRITING_11501, p->opName, n.fs, n.hl, n.ll);
    printChoices(MSG_SELECT_ACTION_1_2, {MSG_TRY_AGAIN_ONCE_SPACE, MSG_SKIP_OBJECT});
    int a = CheckResp(MSG_SELECT_ACTION_1_2);
    // Skip is answer 2 or no answer, and 3 ends the restore. Anything else tries again, including
    // codes that are not a printed choice.
    int reply = a == 2 || a == NO_ANSWER ? RC_SKIP_DELETE_OR_ENV_UNSET : a == 3 ? RC_USER_ABORT : RC_RETRY;
    // A retry may still succeed, so the event is logged only for other answers.
    if (a != 1) event(cb, MSG_DISK_FULL_WRITING_14009, n);
    return reply;
}

int msgAccessDenied(RestoreProgress* p, rCallBackData* cb)
{
    Name n = local(cb);
    fputc('\n', stdout);
    // The user is no longer asked once this flag is set: the object is logged, counted as failed
    // and skipped.
    if (cb->noMoreDenied) {
        event(cb, MSG_ACCESS_DENIED_14007, n);
        p->stats->failed++;
        return RC_SKIP_DELETE_OR_ENV_UNSET;
    }
    nlprintf(MSG_USER_ACTION_REQUIRED);
    nlprintf(MSG_ACCESS_DENIED_11500, n.fs, n.hl, n.ll);
    printChoices(MSG_SELECT_ACTION_1_4, {MSG_TRY_AGAIN, MSG_TRY_AGAIN_OBJECTS_DENIED, MSG_SKIP_OBJECT, MSG_SKIP_OBJECTS_DENIED});
    int a = CheckResp(MSG_SELECT_ACTION_1_4);
    if (a == 1) return RC_RETRY;
    // The second choice is to try again for all denied objects. The reply borrows the "replace
    // all" code for it.
    if (a == 2) return RC_REPLACE_ALL;
    // Answers 1 and 2 have returned by now, so choosing either leaves no event and no failure for
    // this object.
    event(cb, MSG_ACCESS_DENIED_14007, n);
    p->stats->failed++;
    switch (a) {
    case 3: case NO_ANSWER: return RC_SKIP_DELETE_OR_ENV_UNSET;
    case 4: return RC_SKIP_ALL;
    case 5: return RC_USER_ABORT;
    default: return RC_RETRY;
    }
}

int msgFinished(RestoreProgress* p, int rc)
{
    if (p->verbose) nlprintf(rc == 0 ? MSG_PROCESSING_FINISHED : MSG_PROCESSING_ENDED_FAILURE, p->opName);
    // Releases the timers and performance data whether the restore succeeded or not, and in quiet
    // mode too.
    cgCleanupRestoreStatus(p);
    return RC_CONTINUE;
}

// Kind 21, a single attempt, is shown only if cgReconnectAttemptBegins(2) allows it. The other
// kinds call it with 0, ignore its answer and go on to their message.
int msgReopen(int kind, const rCallBackData* cb)
{
    if (kind != 21) cgReconnectAttemptBegins(0);
    else if (!cgReconnectAttemptBegins(2)) return RC_CONTINUE;
    switch (kind) {
    case 20: fputc('\n', stdout); nlprintf(MSG_CONNECTION_SERVER_LOST_TRYING); break;
    case 21: {
        char number[16];
        snprintf(number, sizeof number, "%d", cb ? cb->reopenState : 0);
        nlprintf(MSG_RECONNECT_ATTEMPT, number);
        break;
    }
    case 22: fputc('\n', stdout); break;
    case 23: nlprintf(MSG_CONNECTION_SERVER_RESTORED); break;
    case 24: nlprintf(MSG_CONNECTION_SERVER_COULD_NOT_RESTORED); break;
    default: break;
    }
    fflush(stdout);
    return RC_CONTINUE;
}

} // namespace

// The caller must set serverTable beforehand, even if to null, because it is read first and
// carried over the memset. The memset also drops timer pointers, so a structure still in use has
// to go through cgCleanupRestoreStatus before it comes here again.
void cgInitRestoreStatus(RestoreProgress* p)
{
    corrSTable_t* table = p->serverTable;
    memset(p, 0, sizeof *p);
    p->serverTable = table;
    clientOptions* o = optGetThreadOptionP();
    // Message mode 0 means quiet. With no options record the display is verbose.
    p->verbose = o && o->msgMode == 0 ? 0 : 1;
    // Counts go straight into the program-wide statistics, so the memset above does not reset
    // them.
    p->stats = &zqvcStats;
    p->retrieve = zqvcCB.command == CMD_RETRIEVE ? 1 : 0;
    if (initPerformanceCounterData(&p->perf)) p->perfActive = 1;
}

void cgCleanupRestoreStatus(RestoreProgress* p)
{
    cgReleaseDisplay(&p->indicatorTimer, &p->keyTimer, &p->perfActive, &p->perf);
}

namespace {

// What happened is still counted after a signal; what would begin, wait
// or ask is not.
bool beginsOrAsks(int kind)
{
    switch (kind) {
    case RM_CB_START: case RM_CB_OPENING: case RM_CB_EXISTS: case RM_CB_DISK_FULL: case RM_CB_ACCESS_DENIED:
    case RM_CB_MEDIA_WAIT: case RM_CB_NO_RESTART: case KIND_READONLY:
        return true;
    default:
        return kind >= RM_CB_REOPEN_1 && kind <= RM_CB_REOPEN_5;
    }
}

int notify(int kind, rCallBackData* cb, void* userData, int rc, zqUint64_t count, double seconds, int dataMode);

} // namespace

// Wraps notify() with a signal test on either side. The first keeps a new object, wait or question
// from starting. Other notices still reach notify(), so an object that finished or failed is
// counted before the restore is told to stop.
int RestNotifyFunc(int kind, rCallBackData* cb, void* userData, int rc, zqUint64_t count, double seconds,
                   int dataMode)
{
    // A signal ends the restore at its next step (nothing more is read
    // from the server then); the command loop ends the program.
    if (zqvcSignal && beginsOrAsks(kind)) return RC_USER_ABORT;
    int reply = notify(kind, cb, userData, rc, count, seconds, dataMode);
    // Tested again because a signal can arrive while notify() waits for an answer. The end notice
    // keeps its own reply, as nothing is left to stop.
    return zqvcSignal && kind != RM_CB_END ? RC_USER_ABORT : reply;
}

namespace {

int notify(int kind, rCallBackData* cb, void* userData, int rc, zqUint64_t count, double seconds, int dataMode)
{
    RestoreProgress* p = static_cast<RestoreProgress*>(userData);
    if (p->verbose) {
        // Creates the timer here if the start notice has not done so. The keyboard is then checked
        // about once a second and not at each notice, before the notice itself is handled.
        if (!p->keyTimer && (p->keyTimer = zqCreateTimer()) != nullptr) zqStartTimer(p->keyTimer, 1);
        if (p->keyTimer && zqHasTimerPopped(p->keyTimer)) {
            zqStartTimer(p->keyTimer, 1);
            if (cgCheckQuit() == RC_USER_ABORT) return RC_USER_ABORT;
        }
    }
    // A notice without data gets this empty record, so the handlers can read cb without a null
    // test. It is shared and const, hence no handler may write through cb.
    static const rCallBackData none{};
    if (!cb) cb = const_cast<rCallBackData*>(&none);
    Name n = local(cb);
    switch (kind) {
    case RM_CB_START: return msgStart(p);
    case RM_CB_OPENING: return msgRestoring(p, cb);
    case RM_CB_RESTORED: return msgRestored(p, cb);
    case RM_CB_FAILED: return msgFailed(p, cb, rc);
    case RM_CB_EXISTS: return msgFileExists(cb);
    case RM_CB_DISK_FULL: return msgDiskFull(p, cb);
    case RM_CB_ACCESS_DENIED: return msgAccessDenied(p, cb);
    case RM_CB_MEDIA_WAIT:
        return ciDoMountPrompt(joined(n).c_str(), text(cb->volume), text(cb->device), 1, int(cb->one));
    case RM_CB_END: return msgFinished(p, rc);
    case RM_CB_PROGRESS: return msgWakeup(p, count, seconds, dataMode);
    case RM_CB_UNAVAILABLE:
        p->stats->failed++;
        event(cb, MSG_DATA_NOT_AVAILABLE_SERVER, n);
        return RC_CONTINUE;
    // No question is asked for this kind: the object is reported as not replaced, counted as
    // failed and skipped.
    case KIND_READONLY:
        p->stats->failed++;
        nlprintf(isDir(cb) ? MSG_DIRECTORY_EXISTS_NOT_REPLACED : MSG_FILE_EXISTS_NOT_REPLACED, n.fs, n.hl, n.ll);
        return RC_SKIP;
    case KIND_DIR_RESTORED:
        if (p->verbose) {
            // A zero size keeps msgWakeup from drawing an indicator for a directory.
            p->size = p->received = {0, 0};
            nlprintf(MSG_RESTORING_DIRECTORY, n.fs, n.hl, n.ll, "/");
        }
        return RC_CONTINUE;
    case RM_CB_TOO_LARGE: {
        p->stats->failed++;
        char size[40];
        // The size is unknown without attributes, and an empty insert stands in for it.
        const char* s = cb->attrib ? itoca64(cb->attrib->size, size, sizeof size) : "";
        cuLogEvent(EVENT_FLAGS, cb->session, MSG_OBJECT_BYTES_LARGER_FILE, n.fs, n.hl, n.ll, s ? s : "");
        return RC_CONTINUE;
    }
    case RM_CB_CLIENT_WAIT:
        nlprintf(MSG_WAITING_VOLUME_11121);
        nlprintf(MSG_SERVER_WAITING_VOLUME_MOUNTED);
        return RC_CONTINUE;
    case RM_CB_COLLECTING:
        nlprintf(MSG_WAITING_SERVER_COLLECT_FILES);
        fputc('\n', stdout);
        return RC_CONTINUE;
    case RM_CB_NO_RESTART: {
        nlprintf(MSG_INTERRUPTED_RESTORE_CANNOT_RESTARTED);
        nlprintf(MSG_NEWLINE_1250);
        int a = CheckResp(MSG_INTERRUPTED_RESTORE_CANNOT_RESTARTED);
        // Other answers go back unchanged. NO_ANSWER equals RC_USER_ABORT, so the end of the input
        // ends the restore at this question.
        return a == 1 ? RC_RETRY : a == 2 ? RC_USER_ABORT : a;
    }
    case RM_CB_QUERY_PROGRESS: {
        char c[40];
        const char* t = itoca64(cb->responses, c, sizeof c);
        nlprintf(MSG_FILES_PROCESSED_FAR, t ? t : "");
        return RC_CONTINUE;
    }
    case RM_CB_LINK_NO_TARGET: nlprintf(MSG_SYMBOLIC_LINK_NO_TARGET, joined(n).c_str()); return RC_CONTINUE;
    default:
        // The reconnect kinds form a range, so they are tested here and not listed as cases.
        // beginsOrAsks() uses the same bounds, and the two must change together.
        if (kind >= RM_CB_REOPEN_1 && kind <= RM_CB_REOPEN_5) return msgReopen(kind, cb);
        // An unknown notice is the engine's error to handle: the program
        // must not end in the middle of writing a file.
        char k[16];
        snprintf(k, sizeof k, "%d", kind);
        cuLogEvent(EVENT_FLAGS, cb->session, MSG_RESTORE_RECEIVED_NOTICE_UNKNOWN, joined(n).c_str(), k);
        return RC_SYSTEM_ERROR;
    }
}

} // namespace
