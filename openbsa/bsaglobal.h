// The layer's one global record: the session's facts, the node override,
// the transaction, query and get flags, the object state and the query's
// look-ahead reply.
#pragma once
#include "api/include/zqvapitypes.h"
#include "openbsa/include/zqvbsatypes.h"

#include <cstdint>

// Flags of xopenGbl.flags.
constexpr uint16_t BSA_FL_TXN        = 0x01;   // a BSA transaction is open
constexpr uint16_t BSA_FL_API_TXN    = 0x02;   // the interface's transaction is open
constexpr uint16_t BSA_FL_QUERY      = 0x04;   // a query is open
constexpr uint16_t BSA_FL_EXPIRED    = 0x08;   // the password had expired at BSAInit
constexpr uint16_t BSA_FL_WILL_ABORT = 0x10;   // a send heard that the server will abort
constexpr uint16_t BSA_FL_GET_ENDED  = 0x20;   // the get was ended after an error

// Object states of xopenGbl.state.
enum BsaObjState : uint16_t {
    BSA_ST_IDLE = 0, BSA_ST_CREATE_BEGUN = 1, BSA_ST_SENDING = 2, BSA_ST_GET_BEGUN = 3, BSA_ST_READING = 4,
};

constexpr char BSA_DB_AGENT[] = "DBAGENT";   // the database agent's node, signed on as the configured one

struct XOpenGlobal {
    ApiSessionInfo sessInfo;                     // version 2 once filled
    char           nodeOverride[ZQV_NAME_LEN];
    uint16_t       flags;
    uint16_t       state;
    uint32_t       queryCopyType;                // BSA_COPY_* of the open query
    void*          lookAhead;                    // a copy of the next reply record, or null
    BSAHandle      handle;                       // the open session's, 0 without one
};

extern XOpenGlobal xopenGbl;

// Frees the look-ahead copy.
void bsaDropLookAhead();
// Whether owner may own objects of this session: upper-cased it is the
// session's node, or as given it is the node override.
bool bsaOwnerMatches(const char* owner);
// Length of s, or max + 1 when it holds more than max characters (s is not
// read beyond that).
size_t bsaLen(const char* s, size_t max);
