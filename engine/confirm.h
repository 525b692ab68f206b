// Confirm settings of a transaction list (or the programming interface's
// send path): when the sender asks the server, with a Confirm verb, whether
// it still wants the data, so that a long transaction keeps the connection
// alive. Every operation does nothing (or gives 0) for null settings.
#pragma once
#include "runtime/timers.h"

#include <cstdint>

constexpr uint32_t CONFIRM_FIRST_DELAY    = 10;   // seconds before the first Confirm of a transaction
constexpr uint32_t CONFIRM_TXN_INTERVAL   = 45;   // seconds between later Confirms
constexpr uint32_t CONFIRM_TIMEOUT_LIMIT  = 55;   // a shorter server time-out shortens the interval
constexpr uint32_t CONFIRM_TIMEOUT_MARGIN = 10;

struct ConfirmSettings {
    uint32_t   objInterval;        // 0: the object timer never runs
    uint32_t   txnInterval;        // seconds between Confirms after the first
    uint32_t   firstDelay;         // seconds before the first Confirm
    zqTimer_t* objTimer;           // never made
    zqTimer_t* txnTimer;
    int        objTimerRunning;
    int        txnTimerRunning;
    int        compression;        // the COMPRESSION value
    int        extendedVerbs;      // session item 40
    int        firstConfirmDone;   // the transaction timer ran out once: later starts use the interval
    int        spare;
    int        txnConfirms;        // Confirms of this transaction
    int        totalConfirms;      // Confirms in the life of the settings
    uint32_t   commTimeout;        // seconds; 0 when the server reports none
};

// Zero-filled settings with the given values, or null without memory.
ConfirmSettings* zqCreateConfirmSettings(int compression, uint32_t commTimeout, int extendedVerbs);
void zqDestroyConfirmSettings(ConfirmSettings* cs);
// Makes the transaction timer and works out the first delay and the
// interval (test flags CONFIRMINIT and CONFIRMTXNTIME override them).
void zqSetupConfirmThresholds(ConfirmSettings* cs);

// Starts the transaction timer: the first delay until it has run out once,
// the interval after that. Nothing without a timer or with an interval of 0.
void zqStartTxnConfirmTimer(ConfirmSettings* cs);
// 1 when the running transaction timer ran out (and notes the first Confirm).
int  zqHasTxnConfirmTimerPopped(ConfirmSettings* cs);
// The object timer: never made here, so it never runs.
void zqStartObjConfirmTimer(ConfirmSettings* cs);
int  zqHasObjConfirmTimerPopped(ConfirmSettings* cs);

void zqInitNumberOfConfirmsDone(ConfirmSettings* cs);   // clears the transaction's count
void zqIncrNumberOfConfirmsDone(ConfirmSettings* cs);   // one more in both counts
int  zqGetNumberOfConfirmsDone(const ConfirmSettings* cs);
int  zqGetTotalConfirmsDone(const ConfirmSettings* cs);
