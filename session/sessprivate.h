// The private block of a session (in its pool, zero-filled at creation),
// for the session's own files only. Texts of items 5, 6, 7 and 9 and the
// owned blocks are kept as distances from the pool base.
#pragma once
#include "session/session.h"

struct LinkedList_t;

struct sessPrivate {
    int           shmId;
    MemPool       pool;
    void*         clientUseP;
    intptr_t      nodeName;          // item 5
    intptr_t      platform;          // item 7
    intptr_t      language;          // item 6
    intptr_t      serverAddr;        // item 9
    intptr_t      pswdInfo;          // pswdFI
    intptr_t      verbBuf;
    intptr_t      commObj;
    intptr_t      tcaBlock;
    char          serverName[SESS_NAME_LEN];          // item 34
    char          serverType[SESS_SERVER_TYPE_LEN];   // item 33
    char          signonName[SESS_SIGNON_NAME_LEN];   // item 35
    char          fromNode[SESS_NAME_LEN];            // item 38
    char          fromOwner[SESS_NAME_LEN];           // item 39
    char          owner[SESS_NAME_LEN];               // item 8
    uint32_t      serverPort;
    uint8_t       signonKind;        // item 22
    uint8_t       sessionType;       // item 19
    uint16_t      commMethod;        // item 26
    uint8_t       adminByte;         // item 12
    char          matchAll;          // item 1
    char          matchOne;          // item 2
    zqBool_t      needAgent;         // item 24
    zqBool_t      passwordKnown;     // item 17
    char          password[SESS_PASSWORD_LEN];
    uint8_t       clientFuncMap[SESS_FUNC_MAP_LEN];
    uint8_t       identifyByte;      // item 18
    uint8_t       serverCodePage;    // item 10
    nfDate        serverDate;        // item 27
    uint16_t      serverLevel[4];    // version, release, level, sub-level
    uint8_t       serverFuncMap[SESS_FUNC_MAP_LEN];
    uint8_t       registration;      // item 21
    uint8_t       compression;       // item 20
    uint8_t       server11, archiveDelete, backupDelete, server15;
    uint8_t       authRequired;      // item 16
    uint16_t      maxTxnObjects;     // item 25
    uint16_t      adminValue;        // item 49
    uint8_t       eventVector[SESS_EVENT_VECTOR_LEN];
    uint32_t      signonEValue;      // item 42
    nfDate        authDate;          // item 30
    zqBool_t      largeBuffers;      // item 40
    uint8_t       keyEstablished;    // item 23
    uint8_t       sessKey[SESS_KEY_LEN];
    uint8_t       state;             // item 32
    uint8_t       errorFlag;         // item 31
    uint16_t      methodIndex;
    uint32_t      exchangeStart;     // item 36 (32-bit)
    zqBool_t      exchangeBusy;      // item 36 (boolean)
    zqBool_t      noTiming;          // item 50
    zqBool_t      programSwitch;     // item 37
    zqBool_t      mediaMount;        // item 43
    LinkedList_t* events;            // queued event verbs (heap copies)
    zqBool_t      result19;          // item 45
    uint32_t      reconnects;        // item 46
    void*         programPointer;    // item 47
    PolicyObject* policy;
    clientOptions* options;
    int           optionsShared;
    uint8_t       programByte;       // item 51
    char          charArray[SESS_CHAR_ARRAY_LEN];     // item 3
    zqBool_t      noAuthRetry;       // item 52
    uint16_t      lastCall[3];
    uint32_t      verbBufSize;
};

// Internal consistency check: names the expression, file and line in the
// error log and stops the program.
[[noreturn]] void sessCheckFailed(const char* expr, const char* file, int line);
#define SESS_CHECK(expr) ((expr) ? (void)0 : sessCheckFailed(#expr, __FILE_NAME__, __LINE__))
#define SESS_CHECK_SESSION(s) ((s) ? (void)0 : sessCheckFailed("sessP != NULL", __FILE_NAME__, __LINE__))
