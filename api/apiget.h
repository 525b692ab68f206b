// The get area of a session: the objects of a get sequence, the state of
// the object being read (its stream reader, its expansion) and the steps
// that zqvBeginGetData, zqvGetObj, zqvGetData and zqvEndGetData run.
#pragma once
#include "api/include/zqvapitypes.h"

#include <cstdint>

struct ApiSessionState;
struct cmObject;

// One object of the list: its id and the part of its bytes the caller
// gets here (a compressed part is cut from the expanded data).
struct ApiGetEntry {
    zqvUint64 id;
    uint64_t  skip;                 // bytes of the object dropped before the part
    uint64_t  keep;                 // bytes of the part; UINT64_MAX: to the end
};

struct ApiGetInfo {
    ApiGetEntry*   list;
    uint32_t       count;
    bool           txnActive;       // until the server's EndTxn
    bool           mountWait;
    // The object being read.
    bool           firstData;       // no data verb seen yet
    uint8_t        compressed;      // its marker byte
    bool           raw;             // PartialObjData: plain bytes, no stream header
    bool           ended;           // EndObjData or EndTxn seen: endRc is the result
    int            endRc;
    const uint8_t* pend;            // stream bytes of the received verb not delivered yet
    uint32_t       pendLen;
    // The stream reader.
    bool           typeSeen;
    uint8_t        header[9];
    uint8_t        headerLen;
    uint64_t       blockLeft;
    uint64_t       skip, keep;      // of the part (ApiGetEntry)
    // The expansion.
    cmObject*      cm;
    uint8_t*       out;
    uint32_t       outRoom, outLen, outPos;
    int            expStatus;       // of the last expander step; 0 none
    bool           expDone;
    bool           expanded;        // the expander gave output for this object
};

// Frees the get area; 0.
int apiFreeGet(ApiSessionState* state);
