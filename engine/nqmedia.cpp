// The server waits for a volume during a no-query restore: the front end
// chooses between waiting and skipping, and the client answers the server
// when it answers mounts at all.
#include "engine/noquery.h"
#include "engine/rcprivate.h"
#include "messages/msgnames.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/cutxn.h"

#include <cstring>
#include <string>

namespace {

// MediaMountResp answers.
enum : uint8_t { MM_WAIT = 1, MM_CANCEL = 2, MM_SKIP = 3, MM_WAIT_NO_MORE = 4 };

}   // namespace

// Returns RC_OK whenever the restore goes on, also after a skip. The front end's choice is kept in
// obj->mediaWaitMode, so an "ask no more" choice also decides the later requests.
int HandleMediaWaitCallBack(RestoreObj* obj, RestoreSpec* spec, NqrData* nd)
{
    (void)spec;
    Sess_o* sess = obj->session;
    CuMediaMount* mm = static_cast<CuMediaMount*>(ZQ_CALLOC(1, sizeof(CuMediaMount)));
    if (!mm) return RC_NO_MEMORY;
    int rc = cuGetMediaMount(nd->rd.verb, sess->sessGetUint8(sess, SI_SERVER_CODEPAGE), mm);
    // Read before the switch below can turn the setting off: the request at hand still gets its
    // answer, and only later ones go without.
    bool answers = sess->sessGetBool(sess, SI_MEDIA_MOUNT) != bFalse;
    if (rc) {
        ZQ_FREE(mm);
        return rc;
    }
    rCallBackData* cb = obj->cbData;
    if (cb) {
        cb->volume = mm->volume;
        cb->device = mm->device;
        cb->hl = mm->path;
        cb->ll = mm->name;
    }
    std::string full = std::string(mm->path) + mm->name;
    int mode = obj->mediaWaitMode;
    int answer = 0;
    if (!IsThisTheRestartItem(full.c_str(), &nd->rd)) {
        // Written before the interruption: not wanted again.
        if (answers) answer = MM_SKIP;
        // Matches none of the modes tested further down, and obj->mediaWaitMode keeps the earlier
        // choice.
        mode = -1;
    } else {
        snprintf(nd->fullName, sizeof nd->fullName, "%s", full.c_str());
        bool same = strcmp(obj->lastVolume, mm->volume) == 0 && strcmp(obj->lastDevice, mm->device) == 0;
        // Skipping a volume holds only for the volume and device it was chosen for. If A was
        // skipped and B is now awaited, the front end is asked again.
        if (mode == RC_MEDIA_SKIP_VOLUME && !same) mode = RC_MEDIA_WAIT_ASK_AGAIN;
        // When mounts are not answered, nobody is asked and the stored mode applies as it is.
        if ((mode == RC_MEDIA_WAIT_ASK_AGAIN || mode == RC_MEDIA_SKIP_ASK_AGAIN) && answers) {
            mode = rmCall(obj, RM_CB_MEDIA_WAIT, (int)mm->value, zqUint64_t{0, 0}, 0.0, 0);
            if (mode == RC_CONTINUE) mode = RC_MEDIA_WAIT_ASK_AGAIN;
            if (mode == RC_MEDIA_SKIP_VOLUME) {
                snprintf(obj->lastVolume, sizeof obj->lastVolume, "%s", mm->volume);
                snprintf(obj->lastDevice, sizeof obj->lastDevice, "%s", mm->device);
            }
        }
        switch (mode) {
        case RC_USER_ABORT:
            if (answers) answer = MM_CANCEL;
            break;
        case RC_MEDIA_WAIT_ASK_AGAIN:
            if (answers) answer = MM_WAIT;
            TRNLSLOG(TR_GENERAL, MSG_WAITING_VOLUME_22202, mm->volume);
            rcAsk(obj, RM_CB_CLIENT_WAIT, (int)mm->value);
            break;
        case RC_MEDIA_WAIT_ASK_NO_MORE:
            if (answers) answer = MM_WAIT_NO_MORE;
            // From the next request on, answers is false and nothing is sent to the server. A
            // resumed attempt sets this again from spec->waitNotice.
            sess->sessSetBool(sess, SI_MEDIA_MOUNT, bFalse);
            rcAsk(obj, RM_CB_CLIENT_WAIT, (int)mm->value);
            break;
        case RC_MEDIA_SKIP_ASK_AGAIN:
        case RC_MEDIA_SKIP_ASK_NO_MORE:
        case RC_MEDIA_SKIP_VOLUME:
            if (answers) answer = MM_SKIP;
            // A skipped object is reported as failed with RC_SKIPPED, and its progress is closed
            // with zero bytes.
            rcAsk(obj, RM_CB_FAILED, RC_SKIPPED);
            rcProgress(obj, zqUint64_t{0, 0}, rcNow() - nd->rd.objStartTime, RM_DATA_COMPRESSED);
            break;
        default:
            mode = RC_MEDIA_WAIT_ASK_AGAIN;
            break;
        }
        if (mode == RC_USER_ABORT || mode == RC_MEDIA_SKIP_ASK_AGAIN || mode == RC_MEDIA_SKIP_ASK_NO_MORE ||
            mode == RC_MEDIA_SKIP_VOLUME)
            rcDeletePartial(&nd->rd);
        // Stored only for an object that was wanted, so those before the restart item never change
        // the choice.
        obj->mediaWaitMode = mode;
    }
    ZQ_FREE(mm);
    rc = RC_OK;
    // Zero means that no answer is due, either because mounts are not answered or because no case
    // chose one.
    if (answer) {
        rc = cuMediaMountResp(sess, (uint8_t)answer);
        if (rc) TRNLSLOG(TR_GENERAL, MSG_ANSWERING_MOUNT_REQUEST_FAILED, rc);
    }
    // The cancellation is returned only after the server has been answered. If sending that answer
    // failed, its error is returned instead.
    if (rc == RC_OK && mode == RC_USER_ABORT) rc = RC_USER_ABORT;
    return rc;
}
