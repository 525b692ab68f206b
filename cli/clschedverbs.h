// The scheduler's own verbs: the pending-schedule query and its answer,
// the start and result reports, the schedule list, and the ping that opens
// a connection the server made. Every text the server or an inbound peer
// sends is checked against the verb and against its field; a text that
// lies outside the verb or does not fit its field is a bad verb (136),
// never cut.
#pragma once
#include "session/session.h"
#include "runtime/zqtypes.h"

#include <cstdint>

constexpr uint32_t VB_SchedPing = 38;   // first verb on a connection the server opened

constexpr uint32_t CSQRYPENDING_LEN  = 20;
constexpr uint32_t CSQRYPENDRESP_LEN = 49;
constexpr uint32_t CSSTARTOP_LEN     = 19;
constexpr uint32_t CSRESULTS_LEN     = 25;
constexpr uint32_t CSQRYSCHEDS_LEN   = 8;
constexpr uint32_t CSQRYSCHEDRESP_LEN = 61;
constexpr uint32_t SCHEDPING_LEN     = 8;

constexpr int SCHED_MODE_POLLING  = 1;
constexpr int SCHED_MODE_PROMPTED = 2;

constexpr int SCHED_NAME_MAX    = 30;
constexpr int SCHED_ACTION_MAX  = 13;
constexpr int SCHED_TEXT_MAX    = 511;   // options and objects
constexpr int SCHED_DESC_MAX    = 261;
constexpr int SCHED_ACTION_COUNT = 7;

// The action names of the pending schedule, by code.
const char* schedActionName(int code);

// The pending schedule.
struct schedRecord {
    char     name[SCHED_NAME_MAX + 1];
    int      nameLen;
    nfDate   startDate;            // start of the start-up window, as received
    int32_t  minutesToStart;       // 0: start now
    int32_t  secondTime;
    int      actionCode;
    char     action[SCHED_ACTION_MAX + 1];
    char     options[SCHED_TEXT_MAX + 1];
    char     objects[SCHED_TEXT_MAX + 1];
    int16_t  retryCount;           // negative: not set by the server
    int16_t  retryPeriod;          // minutes
    int16_t  queryPeriod;          // hours
    int32_t  mode;
};

// One schedule of the node's list.
struct schedListRecord {
    char     name[SCHED_NAME_MAX + 1];
    char     description[SCHED_DESC_MAX + 1];
    uint32_t minutes;
    int      actionCode;
    char     options[SCHED_TEXT_MAX + 1];
    char     objects[SCHED_TEXT_MAX + 1];
    uint16_t priority;
    uint32_t interval1, unit1, interval2, unit2;
    uint32_t dayCode;
    nfDate   date;
};

// Sends the query (address and port follow the node name in prompted mode)
// and reads the answer into rec.
int cuGetSchedCmd(Sess_o* sess, schedRecord* rec, int mode, const char* port, const char* address);
int SendSchedQuery(Sess_o* sess, int mode, const char* port, const char* address);
int RecvSchedResp(Sess_o* sess, schedRecord* rec);

// Start and result reports, each answered by ConfirmResp: 0, 136 for
// another verb, 306 when the server does not agree.
int cuSendStartOp(Sess_o* sess, const schedRecord* rec);
int cuSendSchedResult(Sess_o* sess, const schedRecord* rec, int32_t result);

// The schedule list, inside the caller's transaction: 0 with rec filled,
// 121 at its end, -1 for an unknown action, the abort reason of the
// server's EndTxn, 136 for another verb.
int cuRequestScheds(Sess_o* sess);
int cuReceiveScheds(Sess_o* sess, schedListRecord* rec);

// Readies the session for a connection the server will open: 0, or the
// session's initialisation code (the session is ended then).
int cuInboundInit(Sess_o* sess);

// The first verb of an inbound connection: 0, 136, or 307 when it names
// another node than the session's.
int cuRecvSchedPing(Sess_o* sess);
