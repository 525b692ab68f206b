// The backup statistics: the engine's status callbacks counted into the
// snapshot, each handed with its mask to the activity controller.
#include "gui/controllers/backstats.h"
#include "gui/controllers/activityctl.h"
#include "gui/controllers/failedlist.h"
#include "gui/controllers/rcmap.h"
#include "gui/controllers/winseam.h"
#include "engine/backup.h"
#include "messages/msgnames.h"
#include "runtime/errorlog.h"
#include "runtime/int64.h"
#include "runtime/mempool.h"
#include "runtime/msgout.h"
#include "runtime/numformat.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_path.h"
#include "runtime/timers.h"
#include "runtime/trace.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A null record gives a null spec, which names() turns into empty texts, so the handlers can pass
// a record on without testing it first.
const fileSpec_t* specOf(const void* record)
{
    // Every record of the object codes begins like a TxnBlock.
    return record ? static_cast<const TxnBlock*>(record)->spec : nullptr;
}

#define ENTER(name) TRACE(TR_ENTER, "Entering --> DcgBackupStats::" name "\n")

}   // namespace

// Only the function and the pool handle are set here. The handle must hold MEMPOOL_INVALID from
// the start, because both cgInitBackupStatus and the destructor pass it to cgFreeFailedList. The
// counters, texts and start time are set up by cgInitBackupStatus, which has to run before the
// first callback.
DcgBackupStats::DcgBackupStats(DcgBaseController* c, Sess_o* s, cliFuncState_t function, bool f)
    : controller(c), flag(f), session(s)
{
    status.function = function;
    status.failedPool = MEMPOOL_INVALID;
}

// The failed list and its pool belong to this object. The controller, session, activity controller
// and list view are borrowed and are not released here.
DcgBackupStats::~DcgBackupStats() { cgFreeFailedList(&status.failedList, &status.failedPool); }

void DcgBackupStats::cgInitBackupStatus()
{
    ENTER("cgInitBackupStatus");
    // The list must be freed before the snapshot is overwritten below, since the assignment wipes
    // the only list pointer and pool handle kept here. The function is carried over by hand for
    // the same reason.
    cgFreeFailedList(&status.failedList, &status.failedPool);
    cliFuncState_t function = status.function;
    status = DcgBackupStatus{};
    status.function = function;
    status.failedPool = MEMPOOL_INVALID;
    setStatusText(MSG_GUI_STATUS_STARTING);
    refreshCount = 0;
    mediaWait = false;
    phase = BST_PHASE_START;
    objectBytes = {0, 0};
    aborted = false;
    skipAnswer = false;
    lastMountAnswer = RC_CONTINUE;
    largeObject = true;
    lastCode = 0;
    lastTimerKind = 0;
    // Every later elapsed() measures from this moment, so the time spent before the engine starts
    // counts as well.
    GetTod(&startTime);
}

void DcgBackupStats::cgSetActivityView(DcgActivityController* a)
{
    activity = a;
    // The session gets the activity controller as callback data. The routine stays registered
    // until cgDestroyActivityView clears it.
    if (session) session->sessSetFeedBackRtn(session, DcgActivityController::cgSessionFeedBack, a);
    if (a) a->cgAdjustNLS(status.function);
    // A new view is painted in full from the snapshot, so cgInitBackupStatus should come first.
    // Otherwise the window would open without the starting text.
    update(BS_ALL);
    SwitchProcess(nullptr);
}

void DcgBackupStats::cgDestroyActivityView()
{
    // The feedback is unhooked before the window is destroyed, so that the session no longer calls
    // into a window that is going away.
    if (session) session->sessSetFeedBackRtn(session, nullptr, nullptr);
    if (activity) activity->cgDestroyActivityWindow();
}

void DcgBackupStats::cgRedisplayStats()
{
    update(BS_ALL);
    SwitchProcess(nullptr);
}

// The view's answer travels back through here to the engine. Zero, or having no view at all,
// becomes RC_CONTINUE, while another value such as RC_USER_ABORT is passed on unchanged.
int DcgBackupStats::update(unsigned mask)
{
    int rc = activity ? activity->cgUpdateStatus(status, mask) : RC_CONTINUE;
    return rc == 0 ? RC_CONTINUE : rc;
}

// Stores the three parts of the object name separately. The traces and addFailed join them without
// a separator, so they always describe the object of the latest call to this method, not
// necessarily the record being handled.
void DcgBackupStats::names(const void* record)
{
    const fileSpec_t* s = specOf(record);
    const char* fs = s && s->fs ? strCheckRoot(s->fs, s->hl) : "";
    cgCopyText(status.fileSpace, fs);
    cgCopyText(status.path, s ? s->hl : "");
    cgCopyText(status.name, s ? s->ll : "");
}

void DcgBackupStats::elapsed() { cgElapsedSince(&startTime, &status.elapsed, &status.elapsedMicro); }

// Changes the snapshot only. The text reaches the window when a later update() carries BS_STATUS,
// or BS_ERROR in the case of setLastError.
void DcgBackupStats::setStatusText(unsigned msg, const char* insert)
{
    char text[NL_MSGBUF_LEN] = "";
    nlsprintf(text, msg, insert ? insert : "");
    cgCopyText(status.statusText, text);
}

void DcgBackupStats::setLastError(unsigned msg)
{
    char text[NL_MSGBUF_LEN] = "";
    nlsprintf(text, msg);
    cgCopyText(status.lastError, text);
}

// The engine knows only a plain function, so the object comes back through the data pointer given
// to baNewBackupObj. Without it the run goes on uncounted.
int DcgBackupStats::cgBackStatusCallbackInterface(int code, void* record, void* data)
{
    auto* self = static_cast<DcgBackupStats*>(data);
    return self ? self->cgBackStatusCallbackRoutine((unsigned short)code, record) : RC_CONTINUE;
}

// Sends each engine callback to its handler and returns the handler's reply to the engine, which
// is how a stop or a skip reaches the run. Codes without a handler are answered RC_CONTINUE.
int DcgBackupStats::cgBackStatusCallbackRoutine(unsigned short code, void* record)
{
    // A media wait ends with the first callback that is neither SENDING nor SENT. SENDING has to
    // leave the flag set, because msgStart uses it to choose the after-wait text. For example,
    // MEDIA_WAIT sets the flag, SENDING shows that text, and the next THROUGHPUT clears the flag
    // and moves the phase to sending.
    if (mediaWait && code != TL_STATUS_SENDING && code != TL_STATUS_SENT) {
        mediaWait = false;
        phase = BST_PHASE_SENDING;
        SwitchProcess(nullptr);
    }
    // Kept for cgHandleSkipButton, which offers a skip only while the latest callback was a
    // throughput record.
    lastCode = code;
    auto* t = static_cast<const TxnBlock*>(record);
    int reply = RC_CONTINUE;
    switch (code) {
    case TL_STATUS_SENDING: reply = msgStart(t); break;
    case TL_STATUS_COMMITTED: reply = msgCommitted(t); break;
    case TL_STATUS_FAILED: reply = msgFailed(t); break;
    case TL_STATUS_THROUGHPUT: reply = msgTimer(record); break;
    case TL_STATUS_EXAMINING: reply = msgProcessed(record); break;
    case TL_STATUS_SENT: ENTER("cgMsgSent"); break;
    case TL_STATUS_MEDIA_WAIT: reply = msgWait(t); break;
    case TL_STATUS_RECONNECT_1: case TL_STATUS_RECONNECT_2: case TL_STATUS_RECONNECT_3:
    case TL_STATUS_RECONNECT_4: case TL_STATUS_RECONNECT_5: reply = msgReopen(code, record); break;
    case TL_STATUS_SYSTEM_DRIVE: reply = msgStatus(record); break;
    default: break;
    }
    // Once set, this stays set until cgInitBackupStatus, and makes cgFinalStats report the run as
    // stopped rather than completed.
    if (reply == RC_USER_ABORT) aborted = true;
    SwitchProcess(nullptr);
    return reply;
}

int DcgBackupStats::msgStart(const TxnBlock* t)
{
    ENTER("cgMsgStart");
    names(t);
    status.objectSize = t ? t->attr.size : zqUint64_t{0, 0};
    elapsed();
    status.objectPercent = 0;
    // The byte count belongs to one object. Without this reset, msgTimer would add the previous
    // object's bytes to the new percentage.
    objectBytes = {0, 0};
    // Progress is followed for non-directories of at least 32767 bytes, so a file of 32766 bytes
    // stays at 0 percent. A null record counts as not large.
    largeObject = t && attrKind(t->attr.objType) != ATTR_KIND_DIR && pkTo64(status.objectSize) >= BST_LARGE_OBJECT;
    const unsigned object = BS_ELAPSED | BS_FILESPACE | BS_PATH | BS_NAME | BS_SIZE | BS_OBJECT_START;
    // The wait is tested first so that its text wins over the phase. After that, an object that
    // follows another in the sending phase takes the short path and leaves the status text alone.
    // Any other phase, such as inspecting, first switches the text back to sending.
    if (mediaWait) {
        phase = BST_PHASE_AFTER_WAIT;
        setStatusText(MSG_GUI_STATUS_SENDING_AFTER_WAIT);
    } else if (phase == BST_PHASE_SENDING) {
        return update(object);
    } else {
        phase = BST_PHASE_SENDING;
        setStatusText(MSG_GUI_STATUS_SENDING);
    }
    int rc = update(object | BS_STATUS);
    SwitchProcess(nullptr);
    return rc;
}

int DcgBackupStats::msgCommitted(const TxnBlock* t)
{
    ENTER("cgMsgCommitted");
    if (!t) return update(BS_PROCESSED);
    TRACE(TR_AUDIT, "Committed %s%s%s\r", status.fileSpace, status.path, status.name);
    unsigned mask = 0;
    // Shared by the kinds that moved data: counts the object, adds its size and its wire bytes,
    // and marks the fields to redraw in the enclosing mask.
    auto sent = [&] {
        status.sent++;
        status.sizeSum = Add64(status.sizeSum, t->bytesSent);
        status.sentSum = Add64(status.sentSum, t->bytesWire);
        mask |= BS_SENT;
        if (pkTo64(status.sizeSum) > 0) {
            // The saving is what is left of 100 after the share that was sent: 600 wire bytes for
            // 1000 object bytes is 60 percent, so compression is 40. The test above keeps a total
            // of zero out of the division.
            status.compression = 100 - int32_t(Percent64(status.sentSum, status.sizeSum));
            mask |= BS_COMPRESSION;
        }
    };
    switch (t->kind) {
    case TL_KIND_BACK_FILE: case TL_KIND_BACK_DIR: case TL_KIND_BACK_LINK: case TL_KIND_ARCH_FILE:
    case TL_KIND_MIGR_FILE: case TL_KIND_BACK_DATA: case TL_KIND_MIGR_COPY: case TL_KIND_ARCH_DIR:
    case TL_KIND_ARCH_LINK: case TL_KIND_MIGR_COPY_DEL:
        sent();
        break;
    case TL_KIND_ARCH_FILE_DEL: case TL_KIND_ARCH_LINK_DEL: {
        // The object is counted as sent before its deletion is tried, because the archive itself
        // is already committed. If the deletion then fails, the same object counts both as sent
        // and as failed.
        sent();
        // The local object goes only while it is what was archived; one
        // that changed or cannot be deleted is listed as failed.
        int rc = baDeleteArchived(t);
        if (rc == RC_OK) {
            status.deleted++;
            mask |= BS_DELETED;
        } else {
            // msgProcessed may have put another object's name into the snapshot since this one was
            // sent, so the names are set again before they are listed and logged.
            names(t);
            unsigned msg = DpsRCMap::ciMap(rc);
            int added = addFailed(msg, rc);
            setLastError(msg);
            DcgRCLog::cgLog(msg, session, rc, status.fileSpace, status.path, status.name, false);
            mask |= BS_FAILED | BS_ERROR;
            if (added != RC_OK) return added;
        }
        break;
    }
    // These kinds change only their own counter. No bytes are added, so they do not affect the
    // compression figure.
    case TL_KIND_BACK_EXPIRE: status.expired++; mask |= BS_EXPIRED; break;
    case TL_KIND_ARCH_DELETE: status.deleted++; mask |= BS_DELETED; break;
    case TL_KIND_BACK_REBIND: status.rebound++; mask |= BS_REBOUND; break;
    case TL_KIND_BACK_UPDATTR: case TL_KIND_MIGR_27: status.updated++; mask |= BS_UPDATED; break;
    default: break;
    }
    return update(mask | BS_PROCESSED);
}

// Counts a failure and lists it: RC_OK, or RC_NO_MEMORY when it cannot be listed.
int DcgBackupStats::addFailed(unsigned msg, int)
{
    // Counted before listing, so the total includes a failure that could not be listed. The name
    // is built from the snapshot, which means names() must have run for this object.
    status.failed++;
    std::string full = std::string(status.fileSpace) + status.path + status.name;
    FailedObjInfo* item = cgAddFailedObject(&status.failedList, &status.failedPool, msg, full.c_str());
    if (!item) return RC_NO_MEMORY;
    if (failedView) failedView->ciInsertItemToListView(item);
    return RC_OK;
}

int DcgBackupStats::msgFailed(const TxnBlock* t)
{
    ENTER("cgMsgFailed");
    if (!t) return update(BS_PROCESSED);
    names(t);
    TRACE(TR_AUDIT, "Failed %s%s%s\r", status.fileSpace, status.path, status.name);
    // Message logging is off while the texts are built, and each way out below has to switch it on
    // again, including the early return when memory runs out.
    SetMsgLoggingMode(0);
    unsigned mask = 0;
    unsigned msg = DpsRCMap::ciMap(t->rc);
    // An excluded object is not a failure: it is neither counted nor listed, and its mask holds no
    // BS_ERROR. Its message is still stored as the last error and logged.
    if (t->rc == RC_OBJECT_EXCLUDED) {
        if (Trace[TR_GENERAL] || Trace[TR_AUDIT])
            trPrint("Object '%s%s%s' was excluded from backup.\r", status.fileSpace, status.path, status.name);
    } else {
        int rc = addFailed(msg, t->rc);
        if (rc != RC_OK) {
            SetMsgLoggingMode(1);
            return rc;
        }
        mask = BS_FAILED | BS_ERROR;
    }
    setLastError(msg);
    TRACE(TR_ERROR, "cgMsgFailed: lastErrMsg = %s, messageID = %u\n", status.lastError, msg);
    SetMsgLoggingMode(1);
    DcgRCLog::cgLog(msg, session, t->rc, status.fileSpace, status.path, status.name, false);
    return update(mask | BS_PROCESSED);
}

int DcgBackupStats::msgTimer(const void* record)
{
    ENTER("cgMsgTimer");
    auto* r = static_cast<const tlThroughput*>(record);
    elapsed();
    unsigned mask = BS_ELAPSED;
    lastTimerKind = r ? r->kind : 0;
    // Only data verbs count towards the bytes and time behind the network rate. Seconds become
    // microseconds here, so 0.25 adds 250000.
    if (r && r->kind == TL_TP_DATA_VERB) {
        status.bytesTransferred = Add64(status.bytesTransferred, r->bytes);
        status.transferMicro += r->seconds * 1000000.0;
        mask |= BS_BYTES | BS_RATES;
    }
    // The object's own progress grows with read records and with data verbs marked last. For an
    // object of 40000 bytes, 10000 bytes so far give 25 percent; a size of zero gives 0 instead of
    // a division by zero.
    if (r && largeObject && ((r->kind == TL_TP_DATA_VERB && r->last == 1) || r->kind == TL_TP_READ)) {
        objectBytes = Add64(objectBytes, r->bytes);
        status.objectPercent = pkTo64(status.objectSize) ? Percent64(objectBytes, status.objectSize) : 0;
        mask |= BS_PERCENT;
    }
    int rc = update(mask);
    // A skip agreed to in cgHandleSkipButton is delivered with the next throughput record, ahead
    // of the view's answer. It is cleared at once so that it applies to one object only.
    if (skipAnswer) {
        skipAnswer = false;
        return RC_SKIPPED;
    }
    return rc;
}

int DcgBackupStats::msgProcessed(const void* record)
{
    ENTER("cgMsgProcessed");
    status.processed++;
    TRACE(TR_AUDIT, "Processed %s%s%s\r", status.fileSpace, status.path, status.name);
    unsigned mask = 0;
    // The first 50 objects are all shown, then one in 50 to keep redrawing cheap. With the last
    // refresh at 50, objects 51 to 99 are only counted and the next refresh comes at 100.
    if (status.processed <= 50 || status.processed >= refreshCount + 50) {
        elapsed();
        refreshCount = status.processed;
        names(record);
        mask = BS_PROCESSED | BS_ELAPSED | BS_FILESPACE | BS_PATH | BS_NAME;
    }
    // A change of phase is shown even when the count above held back the names.
    if (phase != BST_PHASE_INSPECTING) {
        phase = BST_PHASE_INSPECTING;
        setStatusText(MSG_GUI_STATUS_INSPECTING);
        int rc = update(mask | BS_STATUS);
        SwitchProcess(nullptr);
        return rc;
    }
    // The call is made even with an empty mask, because its return value carries the view's answer
    // and a stop must not wait for the next refresh.
    return update(mask);
}

int DcgBackupStats::msgWait(const TxnBlock* t)
{
    ENTER("cgMsgWait");
    const fileSpec_t* s = t ? t->spec : nullptr;
    std::string fs = s && s->fs ? strCheckRoot(s->fs, s->hl) : "";
    std::string full = fs + (s && s->hl ? s->hl : "") + (s && s->ll ? s->ll : "");
    if (Trace[TR_AUDIT]) trPrint("Wait for Tape ==> %s\n", full.c_str());
    // A result of zero means the user is asked, and the answer goes straight back to the engine.
    // With any other result the run just waits, and the flag makes the next msgStart show the
    // after-wait text.
    if (t && t->rc == 0) {
        char text[NL_MSGBUF_LEN] = "";
        nlsprintf(text, MSG_GUI_NOT_AVAILABLE);
        DProgressWindow* w = activity ? activity->cgGetWindowAsSupervisor() : nullptr;
        lastMountAnswer = DMountPromptDialog::ciDoMountPrompt(full.c_str(), text, text, 0, 0, w, w);
        return lastMountAnswer;
    }
    mediaWait = true;
    return RC_CONTINUE;
}

int DcgBackupStats::msgReopen(unsigned short code, const void* record)
{
    ENTER("cgMsgReopen");
    // Leaving the sending or inspecting phase makes the next msgStart or msgProcessed write its
    // status text again, replacing the reconnect text.
    phase = BST_PHASE_RECONNECTING;
    unsigned mask = BS_STATUS;
    switch (code) {
    case TL_STATUS_RECONNECT_1:
        setStatusText(MSG_GUI_STATUS_SESSION_LOST);
        setLastError(MSG_GUI_STATUS_TRYING_RECONNECT);
        mask |= BS_ERROR;
        break;
    case TL_STATUS_RECONNECT_2: {
        auto* r = static_cast<const tlReconnectRecord*>(record);
        setStatusText(MSG_GUI_STATUS_RECONNECT_WAIT, r && r->text ? r->text : "");
        elapsed();
        mask |= BS_ELAPSED;
        break;
    }
    case TL_STATUS_RECONNECT_3:
        setStatusText(MSG_GUI_STATUS_RECONNECTED);
        setLastError(MSG_GUI_STATUS_RESENDING);
        mask |= BS_ERROR;
        break;
    case TL_STATUS_RECONNECT_4:
        // A single blank overwrites the reconnect message in the error field.
        cgCopyText(status.lastError, " ");
        mask |= BS_ERROR;
        break;
    default: break;
    }
    int rc = update(mask);
    SwitchProcess(nullptr);
    return rc;
}

int DcgBackupStats::msgStatus(const void* record)
{
    ENTER("cgMsgStatus");
    phase = BST_PHASE_START;
    auto* words = static_cast<const int32_t*>(record);
    // The third 32-bit word holds the kind: 4 shows the starting text and 5 the done text. Other
    // kinds change nothing on screen, though the phase has already been reset.
    int kind = words ? words[2] : 0;
    if (kind != 4 && kind != 5) return RC_CONTINUE;
    setStatusText(kind == 4 ? MSG_GUI_STATUS_SYSTEM_STARTING : MSG_GUI_STATUS_SYSTEM_DONE);
    int rc = update(BS_STATUS);
    SwitchProcess(nullptr);
    return rc;
}

int DcgBackupStats::cgHandleSkipButton(const char* name)
{
    // A skip makes sense only while object data flows, since msgTimer is what hands the answer to
    // the engine. At other moments the button does nothing and no question appears.
    if (lastCode != TL_STATUS_THROUGHPUT || lastTimerKind != TL_TP_DATA_VERB) return 0;
    char text[NL_MSGBUF_LEN] = "";
    nlsprintf(text, MSG_GUI_SKIP_QUESTION, name ? name : "");
    // Refusing stores false, so an earlier agreement not yet delivered is withdrawn.
    skipAnswer = msgAlertBoxString(MB_QUESTION, text) == MB_BUTTON_FIRST;
    return skipAnswer ? RC_SKIPPED : 0;
}
