// The confirm settings: the transaction timer that tells the data senders
// when to send a Confirm, its thresholds and the Confirm counts.
#include "engine/confirm.h"

#include "runtime/memheap.h"
#include "runtime/testflags.h"
#include "runtime/trace.h"

// Keeps the timing and the counts by which a sender decides when a Confirm is due. Settings are
// created zero-filled, zqSetupConfirmThresholds then makes the timer and resets the
// per-transaction state, and the sender alternates between starting the timer and asking whether
// it popped. The first pop switches later starts from the first delay to the interval. Sending the
// Confirm and counting it are left to the caller.
ConfirmSettings* zqCreateConfirmSettings(int compression, uint32_t commTimeout, int extendedVerbs)
{
    auto* cs = static_cast<ConfirmSettings*>(ZQ_CALLOC(1, sizeof(ConfirmSettings)));
    if (!cs) return nullptr;
    cs->compression = compression;
    cs->commTimeout = commTimeout;
    cs->extendedVerbs = extendedVerbs;
    return cs;
}

void zqDestroyConfirmSettings(ConfirmSettings* cs)
{
    if (!cs) return;
    TRACE(TR_TXN, "zqDestroyConfirmSettings(): Total cuConfirms issued: %d .\n", cs->totalConfirms);
    zqDestroyTimer(cs->txnTimer);
    zqDestroyTimer(cs->objTimer);
    ZQ_FREE(cs);
}

void zqSetupConfirmThresholds(ConfirmSettings* cs)
{
    if (!cs) return;
    cs->txnConfirms = 0;
    cs->spare = 1;
    cs->txnTimerRunning = 1;
    cs->firstConfirmDone = 0;
    // The timer is kept from one transaction to the next; while it is null, starting and polling
    // it do nothing.
    if (!cs->txnTimer) cs->txnTimer = zqCreateTimer();

    // A test value of 0 is taken as it is here, unlike for the interval below, where 0 would keep
    // zqStartTxnConfirmTimer from starting the timer.
    cs->firstDelay = trTestVec[TF_CONFIRMINIT].set ? trTestVec[TF_CONFIRMINIT].value : CONFIRM_FIRST_DELAY;
    // The test flag wins over the server's time-out. Without it, a time-out of 30 gives 20, 54
    // gives 44, 8 gives 1, and 0 or anything from 55 up gives 45. Each branch leaves at least 1.
    if (trTestVec[TF_CONFIRMTXNTIME].set) {
        uint32_t v = trTestVec[TF_CONFIRMTXNTIME].value;
        cs->txnInterval = v ? v : CONFIRM_TXN_INTERVAL;
        TRACE(TR_TXN, "zqSetupConfirmThesholds(): Time betwen Txn cuConfirms = %d Seconds.\n", (int)cs->txnInterval);
    } else if (cs->commTimeout != 0 && cs->commTimeout < CONFIRM_TIMEOUT_LIMIT) {
        // Stay well inside the server's patience; a time-out of 10 s or less still
        // gets a Confirm every second rather than none at all.
        cs->txnInterval = cs->commTimeout > CONFIRM_TIMEOUT_MARGIN ? cs->commTimeout - CONFIRM_TIMEOUT_MARGIN : 1;
    } else {
        cs->txnInterval = CONFIRM_TXN_INTERVAL;
    }
    TRACE(TR_TXN,
          "zqSetupConfirmThesholds(): Confirm Parameters: \n\n"
          "   Calculation Method               : Total Txn Time\n"
          "   Compression Mode                 : %s\n"
          "   Extended Verbs Used              : %s\n"
          "   Server Comm Timeout              : %d Seconds\n"
          "   Time Before Initial cuConfirm    : %d Seconds\n"
          "   Maximum cuConfirm/cuEndtxn Time  : %d Seconds\n",
          cs->compression ? "Yes" : "No", cs->extendedVerbs ? "Yes" : "No", (int)cs->commTimeout,
          (int)cs->firstDelay, (int)cs->txnInterval);
}

void zqStartTxnConfirmTimer(ConfirmSettings* cs)
{
    if (!cs || !cs->txnTimer || cs->txnInterval == 0) return;
    zqStartTimer(cs->txnTimer, cs->firstConfirmDone ? cs->txnInterval : cs->firstDelay);
    cs->txnTimerRunning = 1;
}

int zqHasTxnConfirmTimerPopped(ConfirmSettings* cs)
{
    if (!cs || !cs->txnTimer || !cs->txnTimerRunning) return 0;
    if (!zqHasTimerPopped(cs->txnTimer)) return 0;
    // Later starts use txnInterval until the next zqSetupConfirmThresholds. The timer is not
    // restarted here; the caller starts it again for the next wait.
    cs->firstConfirmDone = 1;
    return 1;
}

void zqStartObjConfirmTimer(ConfirmSettings* cs)
{
    if (!cs || !cs->objTimer || cs->objInterval == 0) return;
    zqStartTimer(cs->objTimer, cs->objInterval);
    cs->objTimerRunning = 1;
}

int zqHasObjConfirmTimerPopped(ConfirmSettings* cs)
{
    if (!cs || !cs->objTimer || !cs->objTimerRunning) return 0;
    return zqHasTimerPopped(cs->objTimer) ? 1 : 0;
}

void zqInitNumberOfConfirmsDone(ConfirmSettings* cs)
{
    // The lifetime total stays, as zqDestroyConfirmSettings traces it.
    if (cs) cs->txnConfirms = 0;
}

void zqIncrNumberOfConfirmsDone(ConfirmSettings* cs)
{
    if (!cs) return;
    cs->txnConfirms++;
    cs->totalConfirms++;
}

int zqGetNumberOfConfirmsDone(const ConfirmSettings* cs) { return cs ? cs->txnConfirms : 0; }
int zqGetTotalConfirmsDone(const ConfirmSettings* cs) { return cs ? cs->totalConfirms : 0; }
