// The session object Sess_o: one per server session. Its 72 operation
// slots, the numbered session items read and written through typed getters
// and setters, and the five-state machine that guards the connection. All
// data but the slots live in the session's memory pool, pointers there as
// distances from the pool base (session/sesspool.h).
#pragma once
#include "runtime/options/optrecord.h"
#include "runtime/zqtypes.h"
#include "session/sesspool.h"

#include <cstdint>

struct CommObject;
struct PolicyObject;
struct pswdFI;
struct sessPrivate;

// Session items (the item numbers other modules use). Items 11 and 15 are
// settings of the sign-on response that the client only stores and traces;
// 13 and 14 are the node's archive-delete and backup-delete permissions
// (1 granted, 2 not).
enum SessItem : int {
    SI_MATCH_ALL = 1, SI_MATCH_ONE = 2, SI_CHAR_ARRAY = 3, SI_NODE_NAME = 5, SI_LANGUAGE = 6,
    SI_PLATFORM = 7, SI_OWNER = 8, SI_SERVER_ADDR = 9, SI_SERVER_CODEPAGE = 10, SI_SERVER_11 = 11,
    SI_ADMIN_BYTE = 12, SI_ARCHIVE_DELETE = 13, SI_BACKUP_DELETE = 14, SI_SERVER_15 = 15,
    SI_AUTH_REQUIRED = 16, SI_PASSWORD_KNOWN = 17, SI_IDENTIFY_BYTE = 18, SI_SESSION_TYPE = 19,
    SI_COMPRESSION = 20, SI_REGISTRATION = 21, SI_SIGNON_KIND = 22, SI_KEY_ESTABLISHED = 23,
    SI_NEED_AGENT = 24, SI_MAX_TXN_OBJECTS = 25, SI_COMM_METHOD = 26, SI_SERVER_DATE = 27,
    SI_AUTH_DATE = 30, SI_ERROR_FLAG = 31, SI_STATE = 32, SI_SERVER_TYPE = 33, SI_SERVER_NAME = 34,
    SI_SIGNON_NAME = 35, SI_EXCHANGE = 36, SI_PROGRAM_SWITCH = 37, SI_FROM_NODE = 38,
    SI_FROM_OWNER = 39, SI_LARGE_BUFFERS = 40, SI_CLIENT_FUNC_MAP = 41, SI_SIGNON_E_VALUE = 42,
    SI_MEDIA_MOUNT = 43, SI_RESULT_19 = 45, SI_RECONNECTS = 46, SI_PROGRAM_POINTER = 47,
    SI_SERVER_FUNC_MAP = 48, SI_ADMIN_VALUE = 49, SI_NO_TIMING = 50, SI_PROGRAM_BYTE = 51,
    SI_NO_AUTH_RETRY = 52,
};

// Functions of the server's function map (sessTestFuncMap).
enum ServerFunc : int {
    SERVER_FUNC_PARTIAL_RETRIEVE = 3,    // partial object retrieve
    SERVER_FUNC_LARGE_BUFFERS    = 5,
    SERVER_FUNC_ENHANCED         = 6,    // option and description queries, no-query and point-in-time restore
    SERVER_FUNC_ARCHIVE_DIRS     = 9,    // archived-directory handling
    SERVER_FUNC_LONG_NAMES       = 12,
};

// Field sizes of the inline texts (with the zero) and of the other blocks.
constexpr int SESS_NAME_LEN        = 65;    // server name, owner, from-node, from-owner
constexpr int SESS_SERVER_TYPE_LEN = 33;
constexpr int SESS_SIGNON_NAME_LEN = 17;
constexpr int SESS_PASSWORD_LEN    = 65;    // 64 characters and the zero
constexpr int SESS_FUNC_MAP_LEN    = 16;
constexpr int SESS_EVENT_VECTOR_LEN = 125;  // bit n: event 14000 + n
constexpr int SESS_CHAR_ARRAY_LEN  = 1027;
constexpr int SESS_KEY_LEN         = 8;
constexpr int SESS_EVENT_BASE      = 14000;

// Pool sizes in KB and verb buffer sizes (32 KB or 1 MB, plus 8).
constexpr int      SESS_POOL_UNITS       = 85;
constexpr int      SESS_POOL_UNITS_LARGE = 1077;
constexpr uint32_t VERB_BUF_LEN          = 32776;
constexpr uint32_t VERB_BUF_LEN_LARGE    = 1048584;

// The client platform name: first field of the sign-on verb.
constexpr const char* SESS_PLATFORM_NAME = "Jur";

enum SessType : uint8_t {
    ST_OPEN_REGISTRATION = 2, ST_NODE_UPDATE = 3, ST_BACKUP_CLIENT = 4, ST_SCHEDULED = 5,
    ST_ADMIN_CONSOLE = 6, ST_ADMIN = 7, ST_ADMIN_UPDATE = 8, ST_ADMIN_MOUNT = 10,
};
const char* sessTypeName(uint8_t type);   // the names the VERBINFO trace prints

enum SessState : uint8_t { sUninit = 0, sInit = 1, sOpened = 2, sSignedOn = 3, sTRANSERR = 4 };
enum SessEvent : int {
    SE_INIT = 0, SE_OPEN = 1, SE_OPEN_STEP2 = 2, SE_VERB = 3, SE_CLOSE = 4, SE_TERMINATE = 5,
};
const char* sessStateName(uint8_t state);

enum sessFeedbackState_t : int { sfIdle = 0, sfSending = 1, sfReceiving = 2 };
typedef void (*sessFeedback_t)(sessFeedbackState_t state, void* data);
typedef const char* (*sessVerbName_t)(uint32_t code);

struct Sess_o {
    // 0 to 8
    int  (*sessInit)(Sess_o*);
    int  (*sessOpen)(Sess_o*);
    int  (*sessRecvVerb)(Sess_o*, uint8_t* buffer);
    int  (*sessSendVerb)(Sess_o*, uint8_t* verb);
    int  (*sessFlushVerb)(Sess_o*);
    int  (*sessClose)(Sess_o*);
    int  (*sessTerminate)(Sess_o*);
    int  (*sessCacheEvent)(Sess_o*, const uint8_t* verb);
    int  (*sessFlushEvent)(Sess_o*);
    // 9 to 13
    int  (*getPassword)(Sess_o*);
    int  (*getPasswordPrompt)(Sess_o*);
    int  (*NegotiateSession)(Sess_o*);
    int  (*PasswordExpiredGenerate)(Sess_o*);
    int  (*reopenHook)(Sess_o*);
    // 14 to 22
    char        (*sessGetChar)(Sess_o*, int item);
    const char* (*sessGetString)(Sess_o*, int item);
    char*       (*sessGetCharP)(Sess_o*, int item);
    zqBool_t    (*sessGetBool)(Sess_o*, int item);
    uint8_t     (*sessGetUint8)(Sess_o*, int item);
    uint16_t    (*sessGetUint16)(Sess_o*, int item);
    uint32_t    (*sessGetUint32)(Sess_o*, int item);
    nfDate      (*sessGetDate)(Sess_o*, int item);
    void*       (*sessGetVoid)(Sess_o*, int item);
    // 23 to 28
    void        (*sessGetSessKey)(Sess_o*, uint8_t* keyOut);
    uint32_t    (*sessGetServerPort)(Sess_o*);
    uint8_t*    (*sessGetBufferP)(Sess_o*);
    void*       (*sessGetClientUseP)(Sess_o*);
    CommObject* (*sessGetCommt)(Sess_o*);
    int         (*sessGetCommAddrString)(Sess_o*, char* text);
    // 29, 30
    void (*sessSetOpenState)(Sess_o*);
    void (*sessSetClientUseP)(Sess_o*, void*);
    // 31 to 37
    int (*sessSetString)(Sess_o*, int item, const char* text);
    int (*sessSetBool)(Sess_o*, int item, zqBool_t value);
    int (*sessSetUint8)(Sess_o*, int item, uint8_t value);
    int (*sessSetUint16)(Sess_o*, int item, uint16_t value);
    int (*sessSetUint32)(Sess_o*, int item, uint32_t value);
    int (*sessSetDate)(Sess_o*, int item, const nfDate* value);
    int (*sessSetVoid)(Sess_o*, int item, void* value);
    // 38, 39
    void (*sessSetCommFuncVecIndx)(Sess_o*, uint16_t index);
    void (*sessSetSessKey)(Sess_o*, const uint8_t* key);
    // 40, 41
    void (*sessGetServerLevel)(Sess_o*, uint16_t* ver, uint16_t* rel, uint16_t* lev, uint16_t* sub);
    void (*sessSetServerLevel)(Sess_o*, uint16_t ver, uint16_t rel, uint16_t lev, uint16_t sub);
    // 42 to 46
    void     (*sessSetEventVector)(Sess_o*, const uint8_t* bytes, uint16_t length);
    zqBool_t (*sessTestEventVector)(Sess_o*, uint16_t event);
    void     (*sessCopyFuncMap)(Sess_o*, const uint8_t* map);
    zqBool_t (*sessTestFuncMap)(Sess_o*, int function);
    void     (*sessResetClientFuncMap)(Sess_o*, int function);
    // 47 to 51
    char*   (*sessGetPasswordAddr)(Sess_o*);
    void    (*sessSetPassword)(Sess_o*, const char* text);
    void    (*sessClearPassword)(Sess_o*);
    int     (*sessNewpswdFI)(Sess_o*);
    pswdFI* (*sessGetpswdFIp)(Sess_o*);
    // 52 to 55
    void (*sessSetFeedBackRtn)(Sess_o*, sessFeedback_t routine, void* data);
    sessFeedback_t feedback;
    void*          feedbackData;
    void (*sessTcpShutDown)(Sess_o*);
    // 56 to 60
    void (*sessFillSCBstartUp)(Sess_o*, const char* serverAddr, uint32_t port, const char* node,
                               uint16_t method, zqBool_t largeBuffers, const char* language);
    void (*sessFillSCBadmin)(Sess_o*, char matchAll, char matchOne, uint8_t adminByte);
    void (*sessFillSCBsignon)(Sess_o*, uint8_t registration, uint8_t compression, uint8_t b11,
                              uint8_t archiveDelete, uint8_t backupDelete, uint8_t b15, uint8_t authRequired,
                              uint16_t maxTxnObjects);
    void (*sessFillSCBsignonE)(Sess_o*, uint32_t value);
    void (*sessFillSCBlastCall)(Sess_o*, uint16_t a, uint16_t b, uint16_t c);
    // 61 to 65
    zqBool_t (*sessIsOpened)(Sess_o*);
    zqBool_t (*sessIsInit)(Sess_o*);
    zqBool_t (*sessIsSignedOn)(Sess_o*);
    zqBool_t (*sessIsUninit)(Sess_o*);
    zqBool_t (*sessIsTransErr)(Sess_o*);
    // 66 to 71
    PolicyObject*  (*sessGetPolicy)(Sess_o*);
    void           (*sessSetPolicy)(Sess_o*, PolicyObject*);
    sessVerbName_t verbName;
    void           (*SessSetVBXlate)(Sess_o*, sessVerbName_t routine);
    clientOptions* (*sessGetOptions)(Sess_o*);
    int            (*NewTcaObj)(Sess_o*);

    uint8_t*     poolBase;   // base of the distances kept in the pool
    sessPrivate* priv;
};

Sess_o* new_SessionObject(clientOptions* opts);
void    delete_SessionObject(Sess_o* sess);
void    sessPtrsInit(Sess_o* sess);

// The operations of the slots, for the session's own module and its tests.
int         sessInit(Sess_o* sess);
int         sessOpen(Sess_o* sess);
int         sessClose(Sess_o* sess);
int         sessTerminate(Sess_o* sess);
int         sessCacheEvent(Sess_o* sess, const uint8_t* verb);
int         sessFlushEvent(Sess_o* sess);
char        sessGetChar(Sess_o* sess, int item);
const char* sessGetString(Sess_o* sess, int item);
char*       sessGetCharP(Sess_o* sess, int item);
zqBool_t    sessGetBool(Sess_o* sess, int item);
uint8_t     sessGetUint8(Sess_o* sess, int item);
uint16_t    sessGetUint16(Sess_o* sess, int item);
uint32_t    sessGetUint32(Sess_o* sess, int item);
nfDate      sessGetDate(Sess_o* sess, int item);
void*       sessGetVoid(Sess_o* sess, int item);
int         sessSetString(Sess_o* sess, int item, const char* text);
int         sessSetBool(Sess_o* sess, int item, zqBool_t value);
int         sessSetUint8(Sess_o* sess, int item, uint8_t value);
int         sessSetUint16(Sess_o* sess, int item, uint16_t value);
int         sessSetUint32(Sess_o* sess, int item, uint32_t value);
int         sessSetDate(Sess_o* sess, int item, const nfDate* value);
int         sessSetVoid(Sess_o* sess, int item, void* value);
uint8_t*    sessGetBufferP(Sess_o* sess);
uint32_t    sessGetBufferSize(Sess_o* sess);   // capacity of the verb buffer
CommObject* sessGetCommt(Sess_o* sess);
char*       sessGetPasswordAddr(Sess_o* sess);
void        sessSetPassword(Sess_o* sess, const char* text);
void        sessClearPassword(Sess_o* sess);
int         sessNewpswdFI(Sess_o* sess);
pswdFI*     sessGetpswdFIp(Sess_o* sess);
MemPool     sessGetPool(Sess_o* sess);
clientOptions* sessGetOptions(Sess_o* sess);

// The state machine: the next state for an event, 136 with the messages and
// state sTRANSERR when the table forbids it (silently when already there).
int  sessCheckState(Sess_o* sess, int event, uint8_t* next, unsigned msgNum, const char* opName);
void sessEnterState(Sess_o* sess, uint8_t next, const char* opName);
