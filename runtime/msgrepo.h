// The process's message object: the open message repository, its cache of
// recently used messages, the buffers where messages are read, assembled
// and formatted, the output hooks by severity and the switches of the
// message family. nlinit opens a repository; GetMsg reads a message by
// number through a move-to-front cache.
#pragma once
#include "runtime/msgform.h"
#include "runtime/nlsinfo.h"
#include "runtime/options/optrecord.h"

#include <cstdint>
#include <cstdio>

// An output hook takes one formatted text; hooks are kept by severity 0 to 8.
typedef int (*nlOutputHook_t)(const char* text);
constexpr int NL_HOOK_COUNT      = 9;
constexpr int NL_SEVERITY_ERROR  = 6;    // hook that also receives the internal error texts
constexpr int NL_INSERT_PTRS     = 32;
constexpr int NL_RESPONSE_LEN    = 8;    // response characters and a zero byte
constexpr int NL_NAME_LEN        = 4096; // repository and error log names, with the zero byte

// One cached message. text holds the identifier (severity 3 to 7), the
// stored text and a zero byte; an ordered-form text holds zero bytes of its
// own, so textLen gives its length (identifier included, zero excluded).
struct NlsMessage {
    NlsMessage* next;                    // older record in the circular list
    NlsMessage* prev;                    // newer record; the head's prev is the oldest
    uint16_t    number;
    uint8_t     severity;                // of the last segment read
    char        response[NL_RESPONSE_LEN];
    uint32_t    textLen;
    char*       text;                    // in the same block, behind the record
};

// Repository state, one per process (newNlsInstanceData zero-fills it). It
// lives outside the heap, with its names, so that reports about the heap
// never depend on the heap they report on.
struct NlsInstanceData {
    NlsMessage* cacheHead;               // most recently used; 0 when empty
    FILE*       errorLogStream;          // open only while one entry is written
    FILE*       schedLogStream;
    FILE*       repos;                   // the open repository
    char*       reposName;               // copy of the name given to nlinit (in reposStore)
    char        msgBuf[NL_MSGBUF_LEN];   // messages read, assembled and formatted here
    uint32_t    cacheSize;
    char*       errorLogName;            // owned copy (in errorLogStore), or 0
    void*       headerP;                 // header record while nlinit checks it
    int32_t     loggingMode;             // 0: the logs write nothing
    char        insertBuf[NL_MSGBUF_LEN];// formatted inserts of one ordered message
    char*       insertP[NL_INSERT_PTRS]; // start of each insert, by position
    int32_t     openFailureTold;         // error log open failure shown once
    int32_t     pruned;                  // error log pruned (or skipped) in this process
    int32_t     schedLineStart;          // the last schedule log text ended a line
    char        reposStore[NL_NAME_LEN];
    char        errorLogStore[NL_NAME_LEN];
};

struct NlsGlobalObject {
    int32_t          schedCopy;          // copy printed messages to the schedule log
    int32_t          silent;             // most formatting operations produce nothing
    int32_t          numberFmtFixed;     // NUMBERFORMAT set the separators
    int32_t          dateFmtFixed;
    int32_t          timeFmtFixed;
    nlOutputHook_t   hooks[NL_HOOK_COUNT];   // 0: standard output
    NlsInfoObject*   nlsInfoP;
    int32_t          oemLog;
    int32_t          oemRepos;
    int32_t          oemDisplay;
    NlsInstanceData* privP;
};

extern NlsGlobalObject nlsGlobalObject;

NlsInstanceData* newNlsInstanceData();
void             destroyNlsInstanceData(NlsInstanceData* p);

// 0, or RC_NO_MEMORY; hooks may be null (nine empty hooks).
int              newNlsGlobalObject(const nlOutputHook_t* hooks);
void             destroyNlsGlobalObject();
NlsGlobalObject* getNlsGlobalObjectHandle();

// 0, or RC_NLS_CANT_OPEN_REPOSITORY, RC_NLS_BAD_HEADER,
// RC_NLS_BAD_CONTROL_RECORD, RC_NLS_BAD_NUMBER_FORMAT.
int  nlinit(const char* reposName, unsigned cacheSize, const char* errorLogName);
int  nlterm();
// 0, or RC_NAME_TOO_LONG (the old name stays).
int  nlResetErrorLogName(const char* name);

// The cached record of message n, read on demand; 0 when it cannot be had
// (the reason was reported). The record stays valid until the next GetMsg.
NlsMessage* GetMsg(unsigned n);
void        FlushNLSCache();

// Within the runtime: the message state when it exists, else 0.
NlsInstanceData* nlPriv();
// Shows a text through the output hook of a severity, or on standard output.
int  nlShowText(int severity, const char* text);
// Formats an internal error text into the message buffer and shows it
// through the severity-6 hook (and as an NLS trace line).
void nlReportInternal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The client type of the process's option object (command-line backup
// when there is none).
cliType_t nlClientType();
