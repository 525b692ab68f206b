// The session anchor that a zqvHandle leads to, and the per-session state
// block it holds; one anchor per process, made by zqvInit and deleted with
// the session.
#pragma once
#include "api/include/zqvapitypes.h"

#include <csignal>
#include <cstdint>

struct Sess_o;
struct corrSTable_t;
struct optionObject;
struct ApiQueryInfo;
struct ApiBindRecord;
struct ApiTxnInfo;
struct ApiSendInfo;
struct ApiGetInfo;

constexpr uint32_t AN_ANCHOR_MAGIC = 0x22222222;
constexpr uint32_t AN_STATE_MAGIC  = 0x11111111;
constexpr int      AN_PASSWORD_LEN = 65;   // 64 characters and the zero

// The work areas of the later calls (bindings, gets, sends, queries,
// transactions, access rules) join this block as those calls arrive.
struct ApiSessionState {
    uint32_t         magic;
    uint16_t         state;          // the call-sequence state; 9 when made
    uint16_t         pending;        // the state the running call enters on success; 0 none
    char*            configFile;     // no call fills it
    char*            password;       // copy of zqvInit's password (AN_PASSWORD_LEN bytes)
    sigset_t         savedMask;      // the signal mask before SIGCHLD was unblocked
    struct sigaction savedChild;     // the SIGCHLD disposition before the session
    bool             signalsSaved;   // savedMask and savedChild hold the caller's
    Sess_o*          session;
    corrSTable_t*    fsTable;        // the server's file spaces, after sign-on
    optionObject*    options;        // the process's option object
    ApiQueryInfo*    query;          // the query area, made at the first query
    ApiBindRecord*   binding;        // made at the first zqvBindMC
    ApiTxnInfo*      txn;            // the open transaction
    ApiSendInfo*     send;           // the object being sent
    ApiGetInfo*      get;            // the get sequence
    ApiAccessRule*   rules;          // the array of the last zqvQueryAccess
    uint16_t         rulesRoom;      // its capacity in entries
};

struct ApiAnchor {
    uint32_t         magic;
    uint32_t         handle;
    ApiSessionState* state;
    ApiAnchor*       next;
    ApiAnchor*       prev;
};

// The first (and only) anchor; null while no session exists.
extern ApiAnchor* globalAnchor;

// 0 and *handleOut = 1; 2041 when a session exists; 102 without memory
// (nothing left allocated).
int anCreateAnchor(zqvHandle* handleOut);
// 0 and *anchorOut; 2014 for an unknown handle or a damaged anchor.
int anFindAnchor(zqvHandle handle, ApiAnchor** anchorOut);
// Frees the state block with all it holds (the password wiped first) and
// the anchor; 0, or anFindAnchor's code.
int anDeleteAnchor(zqvHandle handle);
// The entry gate of the calls: always admits the caller (0).
int anEntryAllowed(int flag);
