// The statistics of a backup, archive or archive delete run: the engine's
// status callbacks counted into a snapshot for the progress window, the
// failed objects, the skip and mount questions and the final events.
#pragma once
#include "gui/controllers/basectl.h"
#include "gui/controllers/runstatus.h"
#include "session/session.h"

#include <sys/time.h>

class DcgActivityController;
class DFailedListView;
struct TxnBlock;

// Display phases of a run.
enum : int { BST_PHASE_START = 0, BST_PHASE_SENDING = 1, BST_PHASE_AFTER_WAIT = 2, BST_PHASE_INSPECTING = 3,
             BST_PHASE_RECONNECTING = 4 };
constexpr uint32_t BST_LARGE_OBJECT = 32767;   // bytes from which an object's progress is shown

class DcgBackupStats {
public:
    DcgBackupStats(DcgBaseController* controller, Sess_o* session, cliFuncState_t function, bool flag);
    virtual ~DcgBackupStats();

    virtual void cgSetActivityView(DcgActivityController* activity);
    virtual void cgDestroyActivityView();
    virtual void cgSetFailedListView(DFailedListView* window) { failedView = window; }
    virtual void cgInitBackupStatus();
    virtual void cgFinalStats();
    // Skip pressed: asks while data flows; RC_SKIPPED when the user agreed, else 0.
    virtual int  cgHandleSkipButton(const char* name);
    virtual void cgRedisplayStats();

    // The callback given to the engine, with the statistics as data.
    static int cgBackStatusCallbackInterface(int code, void* record, void* data);
    int cgBackStatusCallbackRoutine(unsigned short code, void* record);

    const DcgBackupStatus& cgGetStatus() const { return status; }
    bool cgWasAborted() const { return aborted; }

private:
    int  update(unsigned mask);
    void names(const void* spec);
    void elapsed();
    void setStatusText(unsigned msg, const char* insert = nullptr);
    void setLastError(unsigned msg);
    int  addFailed(unsigned msg, int rc);

    int msgStart(const TxnBlock* t);
    int msgCommitted(const TxnBlock* t);
    int msgFailed(const TxnBlock* t);
    int msgTimer(const void* record);
    int msgProcessed(const void* record);
    int msgWait(const TxnBlock* t);
    int msgReopen(unsigned short code, const void* record);
    int msgStatus(const void* record);
    void logEvents(int flags);

    DcgBackupStatus        status{};
    DcgBaseController*     controller;
    DcgActivityController* activity = nullptr;
    DFailedListView*       failedView = nullptr;
    zqUint64_t             largeThreshold{0, BST_LARGE_OBJECT};
    struct timeval         startTime{};
    uint32_t               refreshCount = 0;
    bool                   flag;
    bool                   mediaWait = false;
    int                    lastMountAnswer = 0;
    int                    phase = BST_PHASE_START;
    zqUint64_t             objectBytes{0, 0};
    unsigned short         lastCode = 0;
    uint32_t               lastTimerKind = 0;   // kind of the last timer record
    bool                   largeObject = true;
    bool                   aborted = false;
    bool                   skipAnswer = false;
    Sess_o*                session;
};
