// The statistics of a restore or retrieve: the engine's callbacks counted
// into a snapshot for the progress window, the failed objects, the
// file-exists, access and mount questions, and the final events.
#pragma once
#include "gui/controllers/basectl.h"
#include "gui/controllers/runstatus.h"
#include "session/session.h"

#include <sys/time.h>

class DcgActivityController;
class DFailedListView;
struct corrSTable_t;
struct rCallBackData;

// Message states of a restore.
enum : int { RST_NONE = 0, RST_RESTORING = 1, RST_RESTORING_AFTER_WAIT = 2, RST_WAITING_FOR_FILES = 4,
             RST_RECONNECTING = 5 };

class DcgRestoreStats {
public:
    DcgRestoreStats(DcgBaseController* controller, Sess_o* session, cliFuncState_t function, bool flag,
                    corrSTable_t* serverTable);
    virtual ~DcgRestoreStats();

    virtual void cgSetFailedListView(DFailedListView* window) { failedView = window; }
    virtual void cgSetActivityView(DcgActivityController* activity);
    virtual void cgDestroyActivityView();
    virtual void cgInitRestoreStatus(unsigned message);
    virtual void cgFinalStats();
    // Skip pressed: asks while data flows; RC_SKIPPED when the user agreed, else 0.
    virtual int  cgHandleSkipButton(const char* name, bool prompt);
    virtual void cgRedisplayStats();

    // The callback given to the restore object, with the statistics as user data.
    static int cgRestStatusCallbackInterface(int kind, rCallBackData* data, void* userData, int rc,
                                             zqUint64_t bytes, double seconds, int subkind);
    int cgRestStatusCallbackRoutine(int kind, rCallBackData* data, int rc, zqUint64_t bytes, double seconds,
                                    int subkind);

    const DcgRestoreStatus& cgGetStatus() const { return status; }
    bool cgWasAborted() const { return aborted; }

private:
    int  update(unsigned mask);
    void names(const rCallBackData* d);
    void elapsed();
    void setStatus(unsigned msg, const char* insert = nullptr);
    void failureText(int rc);
    void addFailed(int code);
    void objectEvent(const rCallBackData* d, unsigned msg);
    int  ask(const rCallBackData* d, int accessDenied);

    int msgRestoring(const rCallBackData* d);
    int msgFailed(const rCallBackData* d, int rc);
    int msgFileExists(const rCallBackData* d);
    int msgDiskFull(const rCallBackData* d, int rc);
    int msgAccessDenied(const rCallBackData* d, int rc);
    int msgWait(const rCallBackData* d);
    int msgData(zqUint64_t bytes, double seconds, int subkind);
    int msgCounted(const rCallBackData* d, int rc, int code, unsigned event, const char* what, bool processed);
    int msgReopen(int kind, const rCallBackData* d);
    void logEvents(int flags);

    DcgRestoreStatus       status{};
    DcgBaseController*     controller;
    DcgActivityController* activity = nullptr;
    DFailedListView*       failedView = nullptr;
    corrSTable_t*          serverTable;
    struct timeval         startTime{};
    double                 callbackMicro = 0;   // time spent inside callbacks, dialogs included
    bool                   flag;
    bool                   waitPending = false;
    int                    lastMountAnswer = 0;
    zqUint64_t             objectBytes{0, 0};
    int                    lastKind = 0;
    bool                   largeObject = true;
    int                    messageState = RST_NONE;
    bool                   aborted = false;
    bool                   skipRequested = false;
    bool                   fileExistsSeen = false;
    Sess_o*                session;
};
