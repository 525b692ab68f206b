// The backup progress display.
#include "cli/clprogress.h"
#include "cli/clerror.h"
#include "cli/zqvccb.h"
#include "engine/backup.h"
#include "engine/txnlist.h"
#include "jur/psdelay.h"
#include "jur/pskeyhit.h"
#include "messages/msgnames.h"
#include "runtime/int64.h"
#include "runtime/msgout.h"
#include "runtime/numformat.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_num.h"
#include "runtime/textutil_path.h"
#include "runtime/trace.h"
#include "session/sesscontrol.h"

#include <cstdio>
#include <cstring>
#include <string>

// Turns the notices of a running backup or archive into terminal output, running totals and a
// reply. BackNotifyFunc is the entry: it picks a handler by notice kind, and the reply it returns
// lets the work go on, carries a mount answer or ends the command. The BackupProgress record it is
// given must have been set up by cgInitBackupStatus and is released by cgCleanupBackupStatus.
// Between the two, the start of an object resets the byte count and timers, throughput notices
// advance the percentage drawn from these styles, and the sent notice wipes it. Totals go to the
// shared statistics even when the display is quiet.
const char* const progressStyles[PROGRESS_STYLES] = {"<%02d%%> [-  ]", "<%02d%%> [ - ]", "<%02d%%> [  -]",
                                                     "<%02d%%> [ - ]"};

namespace {

// Values of the third word of a system status notice; msgStatus ignores others.
constexpr int KIND_SYSTEM_STATUS_START = 4, KIND_SYSTEM_STATUS_DONE = 5;
constexpr int INSPECTED_STEP = 500;
constexpr long KEY_POLL_MICROSECONDS = 100000;

// The format has 14 characters and prints 11, since the number takes two places and the doubled
// percent sign one. The result of 16 is thus wider than the text on the screen.
int indicatorWidth() { return int(strlen(progressStyles[0])) + 2; }

// A missing spec or part becomes an empty string, so callers can format the three parts without
// testing them.
const char* nameSpace(const fileSpec_t* s) { return s && s->fs ? strCheckRoot(s->fs, s->hl) : ""; }
const char* namePath(const fileSpec_t* s) { return s && s->hl ? s->hl : ""; }
const char* nameFile(const fileSpec_t* s) { return s && s->ll ? s->ll : ""; }

// A name part as the progress line shows it: a control character (a newline
// in a file name) appears escaped, so that it cannot break the line.
std::string shown(const char* name)
{
    std::string out;
    // Read as unsigned bytes, so those from 0x80 up, as in UTF-8 names, pass unchanged instead of
    // comparing as negative. An escape byte comes out as the four characters \x1b.
    for (const unsigned char* c = (const unsigned char*)name; *c; c++) {
        if (*c >= 0x20 && *c != 0x7f) out += char(*c);
        else if (*c == '\n') out += "\\n";
        else if (*c == '\t') out += "\\t";
        else if (*c == '\r') out += "\\r";
        else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", *c);
            out += hex;
        }
    }
    return out;
}

// The word in front of an object line, by the item's kind.
unsigned kindMessage(const TxnBlock* t)
{
    switch (t->kind) {
    // A file kind may still carry a directory, so the object type in the attributes picks the word
    // here.
    case TL_KIND_BACK_FILE: case TL_KIND_ARCH_FILE: case TL_KIND_BACK_DATA: case TL_KIND_ARCH_FILE_DEL: return attrKind(t->attr.objType) == ATTR_KIND_DIR ? 11138 : 11124;
    case TL_KIND_BACK_DIR: case TL_KIND_ARCH_DIR: return 11127;
    case TL_KIND_BACK_LINK: case TL_KIND_ARCH_LINK: case TL_KIND_ARCH_LINK_DEL: return 11126;
    case TL_KIND_BACK_EXPIRE: return 11128;
    case TL_KIND_ARCH_DELETE: return 11129;
    case TL_KIND_BACK_REBIND: return 11130;
    case TL_KIND_BACK_UPDATTR: case TL_KIND_MIGR_26: case TL_KIND_MIGR_27: return 11131;
    case TL_KIND_MIGR_FILE: return 11124;
    case TL_KIND_MIGR_COPY: case TL_KIND_MIGR_COPY_DEL: return 11125;
    case TL_KIND_BACK_MOUNT: return 11132;
    // Zero means no word, and msgStart then prints the line without one.
    default: return 0;
    }
}

int msgStart(BackupProgress* p, const TxnBlock* t)
{
    if (!p->verbose) return RC_CONTINUE;
    if (!p->stdoutRedirected) {
        // The percentage is sent against size, so both must be set before the object's first
        // throughput notice.
        p->sent = {0, 0};
        p->size = t->attr.size;
        p->styleIndex = 0;
        zqStartTimer(p->indicatorTimer, PROGRESS_REDRAW_SECONDS);
        // The key check keeps its own pace: restarted per object, it would
        // never come round while many small objects go out.
        if (!p->keyTimer->running) zqStartTimer(p->keyTimer, PROGRESS_REDRAW_SECONDS);
    }
    // Adds up what each part of the line printed, because cgBreakForIndicator needs the cursor
    // column to tell whether the indicator still fits.
    int printed = 0;
    if (t->tries + t->changedTries != 0) printed += nlprintf(MSG_RETRY, int(t->tries + t->changedTries));
    if (unsigned m = kindMessage(t)) printed += nlprintf(m);
    char size[40];
    const char* sz = itoca64(t->attr.size, size, sizeof size);
    printed += nlprintf(MSG_11167, sz ? sz : "", shown(nameSpace(t->spec)).c_str(), shown(namePath(t->spec)).c_str(),
                        shown(nameFile(t->spec)).c_str());
    if (!p->stdoutRedirected) cgBreakForIndicator(printed, p->screenColumns);
    fflush(stdout);
    return RC_CONTINUE;
}

// The line of a local object deleted after its archive (or left, and why);
// an object left makes the operand's result a failure, its copy stays.
void msgDeleted(BackupProgress* p, const TxnBlock* t, int rc)
{
    const char *fs = nameSpace(t->spec), *hl = namePath(t->spec), *ll = nameFile(t->spec);
    char word[NL_MSGBUF_LEN];
    nlsprintf(word, rc == 0 ? MSG_SUCCESSFUL : MSG_UNSUCCESSFUL_11144);
    std::string full = std::string(fs) + hl + ll;
    nlprintf(MSG_DELETING_LOCAL_COPY, word, full.c_str());
    if (rc == 0) return;
    // Clearing this flag is how the failure gets out of the handler; the notice itself is still
    // answered with RC_CONTINUE by msgCommitted.
    if (p->backupRunFlag) *p->backupRunFlag = 0;
    if (rc == RC_FILE_CHANGED) nlfprintf(stderr, t->sawChange ? MSG_FILE_CHANGED_SENT_14037 : MSG_FILE_CHANGED_AFTER_ARCHIVED, fs, hl, ll);
    else ProcessError2(rc, p->session, fs, hl, ll, 0, __FILE__, __LINE__);
}

int msgCommitted(BackupProgress* p, const TxnBlock* t)
{
    zqvcStatVar* s = p->stats;
    switch (t->kind) {
    case TL_KIND_BACK_EXPIRE: case TL_KIND_ARCH_DELETE: case TL_KIND_MIGR_DELETE: s->deleted++; break;
    case TL_KIND_BACK_REBIND: s->rebound++; break;
    case TL_KIND_BACK_UPDATTR: s->updated++; break;
    case TL_KIND_BACK_FILE: case TL_KIND_BACK_DIR: case TL_KIND_BACK_LINK: case TL_KIND_ARCH_FILE: case TL_KIND_MIGR_FILE: case TL_KIND_BACK_DATA: case TL_KIND_MIGR_COPY: case TL_KIND_ARCH_FILE_DEL: case TL_KIND_MIGR_26: case TL_KIND_MIGR_27: case TL_KIND_MIGR_COPY_DEL: case TL_KIND_ARCH_DIR:
    case TL_KIND_BACK_MOUNT: case TL_KIND_ARCH_LINK: case TL_KIND_ARCH_LINK_DEL:
        // Both sums grow on commit, not on sending, so an object that is sent again after a failed
        // transaction counts once it is committed. bytesSent is the amount before compression,
        // bytesWire the amount after it.
        s->bytesBeforeCompression = Add64(s->bytesBeforeCompression, t->bytesSent);
        s->bytesAfterCompression = Add64(s->bytesAfterCompression, t->bytesWire);
        s->sent++;
        if (p->perfActive) {
            p->perf.bytesCommitted = Add64(p->perf.bytesCommitted, t->bytesSent);
            p->perf.objectsCommitted++;
            reportPerformanceCounterData(&p->perf);
        }
        // An archive with DELETEFILES: the local object goes once its copy is committed.
        if (t->kind == TL_KIND_ARCH_FILE_DEL || t->kind == TL_KIND_ARCH_LINK_DEL) msgDeleted(p, t, baDeleteArchived(t));
        break;
    default: break;
    }
    return RC_CONTINUE;
}

int msgFailed(BackupProgress* p, const TxnBlock* t)
{
    const char *fs = nameSpace(t->spec), *hl = namePath(t->spec), *ll = nameFile(t->spec);
    // An excluded object is no failure: it returns before the failure counts and the run flag are
    // touched, and is shown in verbose mode alone.
    if (t->rc == RC_OBJECT_EXCLUDED) {
        trNlsPrintf(__FILE__, __LINE__, MSG_FAILED_RETURN_CODE, fs, hl, ll, t->rc);
        if (p->verbose) nlprintf(MSG_OBJECT_EXCLUDED_INCLUDE_EXCLUDE, fs, hl, ll);
        return RC_CONTINUE;
    }
    p->stats->failed++;
    // Counted apart from the statistics, so that this record has a failure count of its own.
    p->operandFailures++;
    if (p->backupRunFlag) *p->backupRunFlag = 0;
    nlprintf(MSG_OBJECT_COULD_NOT_PROCESSED, fs, hl, ll);
    trNlsPrintf(__FILE__, __LINE__, MSG_FAILED_RETURN_CODE, fs, hl, ll, t->rc);
    switch (t->rc) {
    case RC_NOT_AUTHORIZED: nlfprintf(stderr, MSG_NOT_AUTHORIZED_BACK_UP); break;
    case RC_FILE_CHANGED: nlfprintf(stderr, MSG_FILE_CHANGED_SENT_14037, fs, hl, ll); break;
    case 12: nlfprintf(stderr, MSG_SERVER_ENDED_OPERATION_REASON_12); break;
    // Return codes without a message of their own go to the general error routine, together with
    // the session and the name parts.
    default: ProcessError2(t->rc, p->session, fs, hl, ll, 0, __FILE__, __LINE__); break;
    }
    return RC_CONTINUE;
}

int msgTimer(BackupProgress* p, const tlThroughput* r)
{
    if (r->kind == TL_TP_DATA_VERB) {
        // Seconds become microseconds: 0.25 is added as 250000. This stands before the display
        // tests, so transfer totals are complete in quiet and redirected runs too.
        p->stats->dataTransferTime += r->seconds * 1000000.0;
        p->stats->bytesTransferred = Add64(p->stats->bytesTransferred, r->bytes);
        if (p->perfActive) {
            p->perf.bytesSent = Add64(p->perf.bytesSent, r->bytes);
            reportPerformanceCounterData(&p->perf);
        }
    }
    if (!p->verbose || p->stdoutRedirected) return RC_CONTINUE;
    // Reads and the data verbs flagged as last move the indicator; other throughput notices end
    // here, having updated the totals if they were data verbs.
    if (!((r->kind == TL_TP_DATA_VERB && r->last == 1) || r->kind == TL_TP_READ)) return RC_CONTINUE;
    // An empty object has no percentage to show.
    if (p->size.hi == 0 && p->size.lo == 0) return RC_CONTINUE;
    // The bytes are added on each such notice, but drawing waits for the timer, so that many small
    // pieces do not flood the terminal.
    p->sent = Add64(p->sent, r->bytes);
    if (zqHasTimerPopped(p->indicatorTimer)) {
        cgDrawIndicator(p->sent, p->size, &p->styleIndex);
        zqStartTimer(p->indicatorTimer, PROGRESS_REDRAW_SECONDS);
    }
    return RC_CONTINUE;
}

int msgProcessed(BackupProgress* p)
{
    p->stats->inspected++;
    // Prints at 500, 1000, 1500 and so on; the count itself rises in quiet mode as well.
    if (p->verbose && p->stats->inspected % INSPECTED_STEP == 0) {
        char count[40];
        const char* c = numFormatUint32ToString(p->stats->inspected, count, sizeof count, 0);
        nlprintf(MSG_OBJECTS_INSPECTED_FAR, c ? c : "");
    }
    return RC_CONTINUE;
}

int msgSent(BackupProgress* p, const TxnBlock* t)
{
    if (!p->verbose) return RC_CONTINUE;
    p->sent = {0, 0};
    // The indicator left the cursor at its own start, so it is blanked before the result is
    // written in the same place.
    if (!p->stdoutRedirected) cgEraseIndicator();
    const char *fs = nameSpace(t->spec), *hl = namePath(t->spec), *ll = nameFile(t->spec);
    switch (t->rc) {
    case RC_OK: nlprintf(MSG_SENT_11119); return RC_CONTINUE;
    case RC_READ_ERROR: nlprintf(MSG_OBJECT_NOT_VALID_SEND, fs, hl, ll); break;
    case RC_FILE_CHANGED: nlprintf(MSG_FILE_CHANGED_SENT_11117, fs, hl, ll); break;
    case RC_COMPRESS_GREW: nlprintf(MSG_COMPRESSION_MADE_LARGER_SENT, fs, hl, ll); break;
    default: nlprintf(MSG_UNSUCCESSFUL); break;
    }
    // Reached for results other than RC_OK. The reply stays RC_CONTINUE; the failure totals are
    // kept by msgFailed.
    trNlsPrintf(__FILE__, __LINE__, MSG_OBJECT_NOT_SENT_RETURN, t->rc);
    return RC_CONTINUE;
}

int msgWait(BackupProgress* p, const TxnBlock* t)
{
    // A nonzero code just announces the wait; with zero the user is asked what to do.
    if (t->rc != 0) {
        nlprintf(MSG_SERVER_WAITING_VOLUME_MOUNTED);
        return RC_CONTINUE;
    }
    char name[1281];
    snprintf(name, sizeof name, "%s%s%s", nameSpace(t->spec), namePath(t->spec), nameFile(t->spec));
    // Choices 3 and 4 are not offered, so the reply is 908, 909, 912 or RC_USER_ABORT.
    p->lastMediaReply = ciDoMountPrompt(name, "N/A", "N/A", 0, 0);
    // The session is checked after the prompt, which may have stood open for long; an error found
    // there takes precedence over the user's answer.
    int rc = p->session ? CheckSession(p->session, 0) : 0;
    return rc != 0 ? rc : p->lastMediaReply;
}

int msgReopen(int kind, const tlReconnectRecord* r)
{
    // Every notice but the repeated wait report restarts the count, so the next wait begins with
    // an attempt line.
    if (kind != TL_STATUS_RECONNECT_2) cgReconnectAttemptBegins(0);
    switch (kind) {
    case TL_STATUS_RECONNECT_1: fputc('\n', stdout); nlprintf(MSG_CONNECTION_SERVER_LOST_TRYING); break;
    case TL_STATUS_RECONNECT_2:
        if (!cgReconnectAttemptBegins(2)) return RC_CONTINUE;
        nlprintf(MSG_RECONNECT_ATTEMPT, r && r->text ? r->text : "");
        break;
    case TL_STATUS_RECONNECT_3: fputc('\n', stdout); break;
    case TL_STATUS_RECONNECT_4: nlprintf(MSG_CONNECTION_SERVER_RESTORED); break;
    case TL_STATUS_RECONNECT_5: nlprintf(MSG_CONNECTION_SERVER_COULD_NOT_RESTORED); break;
    default: break;
    }
    fflush(stdout);
    return RC_CONTINUE;
}

int msgStatus(BackupProgress* p, const int32_t* words)
{
    // Without a record the sub-kind is 0, which is neither of the two and prints nothing.
    int sub = words ? words[2] : 0;
    if (sub != KIND_SYSTEM_STATUS_START && sub != KIND_SYSTEM_STATUS_DONE) return RC_CONTINUE;
    char count[40];
    const char* c = numFormatUint32ToString(p->stats->inspected, count, sizeof count, 0);
    nlprintf(sub == KIND_SYSTEM_STATUS_START ? MSG_BACKING_UP_SYSTEM_STATE : MSG_SYSTEM_STATE_BACKED_UP, c ? c : "");
    return RC_CONTINUE;
}

} // namespace

void cgDrawIndicator(zqUint64_t done, zqUint64_t size, int32_t* styleIndex)
{
    uint32_t pct = Percent64(done, size);
    // Held at 99 so that the number keeps two digits: a third would widen the text beyond what the
    // other draws cover.
    if (pct > 99) pct = 99;
    char text[32];
    snprintf(text, sizeof text, progressStyles[*styleIndex], int(pct));
    *styleIndex = (*styleIndex + 1) % PROGRESS_STYLES;
    int n = putString(text);
    // Goes back over what was just written, so the next draw or the erase overwrites it in place.
    doBackSpace((unsigned char)n, 0);
    fflush(stdout);
}

void cgEraseIndicator()
{
    // Fourteen blanks cover the eleven characters of the indicator; the cursor then returns to
    // where it started.
    int n = indicatorWidth() - 2;
    for (int i = 0; i < n; i++) fputc(' ', stdout);
    doBackSpace((unsigned char)n, 0);
}

void cgBreakForIndicator(int printed, int columns)
{
    if (columns <= 0) return;
    // The column on the last screen line: 150 characters on 80 columns leave 70. The limit is 80 -
    // 16 + 2 = 66, so a newline is written and the indicator starts on a fresh line. At 66 the 14
    // columns still fit exactly.
    int used = (printed % 256) % columns % 256;
    if (used > columns - indicatorWidth() + 2) fputc('\n', stdout);
}

bool cgReconnectAttemptBegins(int phase)
{
    // The wait is reported every second, COMMRESTARTINTERVAL times (at
    // least once) before each attempt.
    static uint32_t reports = 0;
    if (phase != 2) {
        reports = 0;
        return false;
    }
    const clientOptions* o = optGetThreadOptionP();
    const uint32_t turns = o && o->commRestartInterval ? o->commRestartInterval : 1;
    // True on the first report and then once per interval: with 15 turns, on reports 1, 16 and 31.
    // The count is static, hence shared by all callers, and must be reset with another phase
    // before a new wait.
    return reports++ % turns == 0;
}

int cgCheckQuit()
{
    char key;
    // Without a waiting key, or with another key than q, the work goes on at once; the first q
    // alone makes the function wait.
    if (!psKeyhit(&key) || (key != 'q' && key != 'Q')) return 0;
    nlprintf(MSG_PRESS_Q_ONCE_MORE_STOP);
    fflush(stdout);
    // The second key, unless a signal ends the wait for it.
    while (!psKeyhit(&key)) {
        if (zqvcSignal) return RC_USER_ABORT;
        // Sleeps a tenth of a second between looks, so the wait neither burns processor time nor
        // delays the signal test for long.
        psDelay(KEY_POLL_MICROSECONDS);
    }
    return key == 'q' || key == 'Q' ? RC_USER_ABORT : 0;
}

bool cgInitBackupStatus(BackupProgress* p)
{
    zqvcCB_t* cb = &zqvcCB;
    // Must come first: the cleanup tells a timer that was created from one that was not by its
    // null pointer.
    memset(p, 0, sizeof *p);
    clientOptions* o = optGetThreadOptionP();
    p->stats = &zqvcStats;
    // Verbose unless options exist and their message mode is 0.
    p->verbose = o && o->msgMode == 0 ? 0 : 1;
    p->stdoutRedirected = cb->stdoutRedirected;
    p->lastMediaReply = RC_CONTINUE;
    p->screenRows = cb->screenRows;
    p->screenColumns = cb->screenColumns;
    // Points into the control block, so a handler that clears it changes the command's own flag.
    p->backupRunFlag = &cb->backupRunFlag;
    p->session = cb->session;
    p->indicatorTimer = zqCreateTimer();
    p->keyTimer = zqCreateTimer();
    if (!p->indicatorTimer || !p->keyTimer) {
        // One of the two timers may exist by now; the cleanup destroys it. The counters are
        // started after this point, so none are left open.
        cgCleanupBackupStatus(p);
        return false;
    }
    if (initPerformanceCounterData(&p->perf)) p->perfActive = 1;
    return true;
}

// Takes the addresses of the fields so it can clear them after the release; a second call then
// finds nothing to do.
void cgReleaseDisplay(zqTimer_t** indicatorTimer, zqTimer_t** keyTimer, int32_t* perfActive,
                      PerformanceCounterData* perf)
{
    if (*indicatorTimer) zqDestroyTimer(*indicatorTimer);
    if (*keyTimer) zqDestroyTimer(*keyTimer);
    *indicatorTimer = *keyTimer = nullptr;
    if (*perfActive) cleanupPerformanceCounterData(perf);
    *perfActive = 0;
}

void cgCleanupBackupStatus(BackupProgress* p)
{
    cgReleaseDisplay(&p->indicatorTimer, &p->keyTimer, &p->perfActive, &p->perf);
}

int BackNotifyFunc(int kind, void* item, void* data)
{
    // The type of item depends on kind: a transaction block for object notices, other records for
    // throughput, reconnect and system status. t may be used just where the kind says it is a
    // block.
    BackupProgress* p = static_cast<BackupProgress*>(data);
    const TxnBlock* t = static_cast<const TxnBlock*>(item);
    // A signal ends the command at this step: nothing more starts, waits
    // or is asked; what has happened is still counted.
    if (zqvcSignal && (kind == TL_STATUS_SENDING || kind == TL_STATUS_MEDIA_WAIT ||
                       (kind >= TL_STATUS_RECONNECT_1 && kind <= TL_STATUS_RECONNECT_5)))
        return RC_USER_ABORT;
    int reply = RC_CONTINUE;
    switch (kind) {
    case TL_STATUS_SENDING: reply = msgStart(p, t); break;
    case TL_STATUS_COMMITTED: reply = msgCommitted(p, t); break;
    case TL_STATUS_FAILED: reply = msgFailed(p, t); break;
    case TL_STATUS_THROUGHPUT: reply = msgTimer(p, static_cast<const tlThroughput*>(item)); break;
    case TL_STATUS_EXAMINING: reply = msgProcessed(p); break;
    case TL_STATUS_SENT: reply = msgSent(p, t); break;
    case TL_STATUS_MEDIA_WAIT: reply = msgWait(p, t); break;
    case TL_STATUS_ERROR: break;
    case TL_STATUS_RECONNECT_1: case TL_STATUS_RECONNECT_2: case TL_STATUS_RECONNECT_3:
    case TL_STATUS_RECONNECT_4: case TL_STATUS_RECONNECT_5:
        reply = msgReopen(kind, static_cast<const tlReconnectRecord*>(item));
        break;
    case TL_STATUS_SYSTEM_DRIVE: reply = msgStatus(p, static_cast<const int32_t*>(item)); break;
    default:
        trNlsPrintf(__FILE__, __LINE__, MSG_NOTICE_UNKNOWN_KIND, kind);
        // An unknown kind ends the work with an error instead of passing unnoticed.
        return RC_SYSTEM_ERROR;
    }
    // Tested again because a signal may arrive while a handler prints or waits. The handler has
    // done its counting by then, and its reply gives way to the abort.
    if (zqvcSignal) return RC_USER_ABORT;
    // Keys are looked at when the timer has run out, not on each notice, and only with a live
    // display. The timer is restarted before the check, and a confirmed quit replaces the
    // handler's reply.
    if (p->verbose && !p->stdoutRedirected && zqHasTimerPopped(p->keyTimer)) {
        zqStartTimer(p->keyTimer, PROGRESS_REDRAW_SECONDS);
        if (cgCheckQuit() == RC_USER_ABORT) return RC_USER_ABORT;
    }
    return reply;
}
