// The session object: creation in its own memory pool, deletion, the slot
// table, distances from the pool base and the small slot operations.
#include "session/session.h"
#include "session/agentclient.h"
#include "session/commobj.h"
#include "session/policy.h"
#include "session/pswdfile.h"
#include "session/sesscontrol.h"
#include "session/sessprivate.h"
#include "session/verbcodes.h"
#include "session/verbframe.h"
#include "jur/psprivilege.h"
#include "jur/pssocket.h"
#include "runtime/linklist.h"
#include "runtime/memheap.h"
#include "runtime/nlsinfo.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstring>

namespace {

// Bits of the client function map set at creation.
constexpr int kClientFunctions[] = {0, 1, 3, 4, 5, 7, 8, 9, 11};

// Builds, wires and destroys a session. new_SessionObject makes a memory pool first and places the
// private block, the verb buffer and the communication object in it, while the record with the
// operation slots lives on the heap. sessPtrsInit fills the slots, and sessNewpswdFI may then
// replace some of them, so callers should go through the slots and not call the functions
// directly. Blocks in the pool are noted as distances from its base, which works only once
// poolBase is set. Most of the small slot functions go straight to the private block and, unlike
// the item getters, do not check the session pointer.
void setBit(uint8_t* map, int n) { map[n / 8] |= uint8_t(0x80 >> (n % 8)); }
// Bits count from the high end of each byte. Bit 9 lies in byte 1 with mask 0x80 >> 1 = 0x40, so
// that byte is combined with 0xBF.
void clearBit(uint8_t* map, int n) { map[n / 8] &= uint8_t(~(0x80 >> (n % 8))); }
// Neither this nor its two companions check n; callers must keep it below eight times the map
// length.
bool testBit(const uint8_t* map, int n) { return (map[n / 8] & (0x80 >> (n % 8))) != 0; }

// The key is raw bytes without a terminator, so keyOut needs room for SESS_KEY_LEN bytes.
void     sessGetSessKey(Sess_o* s, uint8_t* keyOut) { memcpy(keyOut, s->priv->sessKey, SESS_KEY_LEN); }
void     sessSetSessKey(Sess_o* s, const uint8_t* key) { memcpy(s->priv->sessKey, key, SESS_KEY_LEN); }
uint32_t sessGetServerPort(Sess_o* s) { return s->priv->serverPort; }
void*    sessGetClientUseP(Sess_o* s) { return s->priv->clientUseP; }
void     sessSetClientUseP(Sess_o* s, void* p) { s->priv->clientUseP = p; }
// Sets the state directly, without the transition check that sessOpen makes.
void     sessSetOpenState(Sess_o* s) { s->priv->state = sOpened; }
void     sessSetCommFuncVecIndx(Sess_o* s, uint16_t index) { s->priv->methodIndex = index; }

// Without a communication object the text is made empty and 0 returned. Otherwise the result is
// whatever commGetValue returns, and text must have room for the peer address.
int sessGetCommAddrString(Sess_o* s, char* text)
{
    CommObject* comm = sessGetCommt(s);
    if (!comm) {
        text[0] = '\0';
        return 0;
    }
    return comm->commFunc.commGetValue(comm, COMM_VALUE_PEER_ADDR, text);
}

void sessGetServerLevel(Sess_o* s, uint16_t* ver, uint16_t* rel, uint16_t* lev, uint16_t* sub)
{
    const uint16_t* l = s->priv->serverLevel;
    *ver = l[0];
    *rel = l[1];
    *lev = l[2];
    *sub = l[3];
}

void sessSetServerLevel(Sess_o* s, uint16_t ver, uint16_t rel, uint16_t lev, uint16_t sub)
{
    uint16_t* l = s->priv->serverLevel;
    l[0] = ver;
    l[1] = rel;
    l[2] = lev;
    l[3] = sub;
}

// The vector is cleared before the length is checked, so a vector of the wrong size leaves all
// events off and not the previous set in force.
void sessSetEventVector(Sess_o* s, const uint8_t* bytes, uint16_t length)
{
    memset(s->priv->eventVector, 0, SESS_EVENT_VECTOR_LEN);
    if (length == SESS_EVENT_VECTOR_LEN) {
        memcpy(s->priv->eventVector, bytes, SESS_EVENT_VECTOR_LEN);
        return;
    }
    TRACE(TR_SESSION, "Unable to set event vector, vector size %d does not agree with passed size %d\n",
          SESS_EVENT_VECTOR_LEN, int(length));
}

zqBool_t sessTestEventVector(Sess_o* s, uint16_t event)
{
    if (event < SESS_EVENT_BASE || event >= SESS_EVENT_BASE + 1000) return bFalse;
    // Event SESS_EVENT_BASE + 10 becomes n = 10, which is byte 1, mask 0x20.
    int n = event - SESS_EVENT_BASE;
    // The vector can be shorter than the 1000 event numbers accepted above; this bound keeps the
    // read inside it.
    if (n >= SESS_EVENT_VECTOR_LEN * 8) return bFalse;
    return testBit(s->priv->eventVector, n) ? bTrue : bFalse;
}

// Exactly SESS_FUNC_MAP_LEN bytes are read, so the source must be at least that long.
void sessCopyFuncMap(Sess_o* s, const uint8_t* map) { memcpy(s->priv->serverFuncMap, map, SESS_FUNC_MAP_LEN); }

// A function number outside the map counts as not supported by the server.
zqBool_t sessTestFuncMap(Sess_o* s, int function)
{
    if (function < 0 || function >= SESS_FUNC_MAP_LEN * 8) return bFalse;
    return testBit(s->priv->serverFuncMap, function) ? bTrue : bFalse;
}

// Functions can only be switched off here; they are switched on in new_SessionObject. Numbers
// outside the map are ignored.
void sessResetClientFuncMap(Sess_o* s, int function)
{
    if (function >= 0 && function < SESS_FUNC_MAP_LEN * 8) clearBit(s->priv->clientFuncMap, function);
}

// Acts on the socket alone: the session state and the communication object stay, so sessClose is
// still needed.
void sessTcpShutDown(Sess_o* s)
{
    CommObject* comm = sessGetCommt(s);
    if (comm) psTcpShutDown(&comm->sk);
}

// Belongs before sessInit, which loads the method stored here. A null text leaves its item
// unchanged.
void sessFillSCBstartUp(Sess_o* s, const char* serverAddr, uint32_t port, const char* node,
                        uint16_t method, zqBool_t largeBuffers, const char* language)
{
    sessSetString(s, SI_SERVER_ADDR, serverAddr);
    s->priv->serverPort = port;
    sessSetString(s, SI_NODE_NAME, node);
    s->priv->commMethod = method;
    s->priv->largeBuffers = largeBuffers;
    sessSetString(s, SI_LANGUAGE, language);
}

void sessFillSCBadmin(Sess_o* s, char matchAll, char matchOne, uint8_t adminByte)
{
    s->priv->matchAll = matchAll;
    s->priv->matchOne = matchOne;
    s->priv->adminByte = adminByte;
}

void sessFillSCBsignon(Sess_o* s, uint8_t registration, uint8_t compression, uint8_t b11, uint8_t archiveDelete,
                       uint8_t backupDelete, uint8_t b15, uint8_t authRequired, uint16_t maxTxnObjects)
{
    sessPrivate* p = s->priv;
    p->registration = registration;
    p->compression = compression;
    p->server11 = b11;
    p->archiveDelete = archiveDelete;
    p->backupDelete = backupDelete;
    p->server15 = b15;
    p->authRequired = authRequired;
    p->maxTxnObjects = maxTxnObjects;
}

// Item 42, the server's communication time-out, also bounds the receives.
void sessFillSCBsignonE(Sess_o* s, uint32_t value)
{
    s->priv->signonEValue = value;
    commSetRecvBound(sessGetCommt(s), commRecvBoundFor(value));
}

void sessFillSCBlastCall(Sess_o* s, uint16_t a, uint16_t b, uint16_t c)
{
    s->priv->lastCall[0] = a;
    s->priv->lastCall[1] = b;
    s->priv->lastCall[2] = c;
}

// Each of these tests matches one exact state. After a successful sessOpen the session is signed
// on, so sessIsSignedOn is true and sessIsOpened is false.
zqBool_t sessIsOpened(Sess_o* s) { return s->priv->state == sOpened; }
zqBool_t sessIsInit(Sess_o* s) { return s->priv->state == sInit; }
zqBool_t sessIsSignedOn(Sess_o* s) { return s->priv->state == sSignedOn; }
zqBool_t sessIsUninit(Sess_o* s) { return s->priv->state == sUninit; }
zqBool_t sessIsTransErr(Sess_o* s) { return s->priv->state == sTRANSERR; }

PolicyObject* sessGetPolicy(Sess_o* s) { return s->priv->policy; }
// The session deletes the policy it holds at the end, so it takes over p. The policy replaced is
// not deleted here.
void          sessSetPolicy(Sess_o* s, PolicyObject* p) { s->priv->policy = p; }

void SessSetVBXlate(Sess_o* s, sessVerbName_t routine) { s->verbName = routine; }

} // namespace

uint8_t* sessPoolBase(const Sess_o* sess) { return sess->poolBase; }

// With the base at 0x1000, a pointer to 0x1040 becomes 0x40. The base address itself would give 0
// and read back as null, so it cannot be stored this way.
intptr_t sessToOffset(const Sess_o* sess, const void* p)
{
    return p ? intptr_t(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(sess->poolBase)) : 0;
}

// Uses the base of the calling process: distance 0x40 with the pool mapped at 0x9000 gives 0x9040.
void* sessFromOffset(const Sess_o* sess, intptr_t offset)
{
    return offset ? reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(sess->poolBase) + uintptr_t(offset))
                  : nullptr;
}

uint8_t* sessGetBufferP(Sess_o* s) { return static_cast<uint8_t*>(sessFromOffset(s, s->priv->verbBuf)); }
uint32_t sessGetBufferSize(Sess_o* s) { return s->priv->verbBufSize; }
MemPool  sessGetPool(Sess_o* s) { return s->priv->pool; }

// Null until new_SessionObject has stored the distance, which includes the time commNewCommMethod
// is running.
CommObject* sessGetCommt(Sess_o* s) { return static_cast<CommObject*>(sessFromOffset(s, s->priv->commObj)); }

clientOptions* sessGetOptions(Sess_o* s) { return s->priv->options; }

// This is the live buffer, not a copy; sessClearPassword wipes what the caller sees through it.
char* sessGetPasswordAddr(Sess_o* s) { return s->priv->password; }

// A longer password is cut without notice to SESS_PASSWORD_LEN - 1 characters. passwordKnown is
// not set here; that is left to the caller.
void sessSetPassword(Sess_o* s, const char* text)
{
    char* pw = s->priv->password;
    size_t n = strnlen(text, SESS_PASSWORD_LEN - 1);
    memcpy(pw, text, n);
    pw[n] = '\0';
    nls.StrUpper(pw);
}

void sessClearPassword(Sess_o* s)
{
    // Volatile keeps the compiler from dropping these writes as useless, which it could otherwise
    // do because the memory is soon released.
    volatile char* pw = s->priv->password;
    for (int i = 0; i < SESS_PASSWORD_LEN; ++i) pw[i] = 0;
    s->priv->passwordKnown = bFalse;
}

int sessNewpswdFI(Sess_o* s)
{
    pswdFI* info = psSetUpPswdFI(s, s->priv->pool);
    if (!info) return RC_NO_MEMORY;
    // Stored before the branch below, so sessGetpswdFIp finds the block on both paths.
    s->priv->pswdInfo = sessToOffset(s, info);
    if (pswdFIgetneedTA(info)) {
        // The agent runs this session's operations.
        s->priv->needAgent = bTrue;
        agentPtrsInit(s);
        return RC_OK;
    }
    // The prompt routine is handed over first, then getPassword is redirected to the password
    // file. getPasswordPrompt keeps pointing at the routine that asks.
    pswdFISetGetVer(info, s->getPasswordPrompt);
    s->getPassword = pswdFGetPassword;
    return RC_OK;
}

pswdFI* sessGetpswdFIp(Sess_o* s) { return static_cast<pswdFI*>(sessFromOffset(s, s->priv->pswdInfo)); }

// Must run before sessNewpswdFI, since a later call would undo the replacements made there.
void sessPtrsInit(Sess_o* s)
{
    s->sessInit = sessInit;
    s->sessOpen = sessOpen;
    s->sessRecvVerb = sessRecvVerb;
    s->sessSendVerb = sessSendVerb;
    s->sessFlushVerb = sessFlushVerb;
    s->sessClose = sessClose;
    s->sessTerminate = sessTerminate;
    s->sessCacheEvent = sessCacheEvent;
    s->sessFlushEvent = sessFlushEvent;
    s->getPassword = GetPassword;
    s->getPasswordPrompt = GetPassword;
    s->NegotiateSession = NegotiateSession;
    s->PasswordExpiredGenerate = PasswordExpiredGenerate;
    s->reopenHook = nullptr;
    s->sessGetChar = sessGetChar;
    s->sessGetString = sessGetString;
    s->sessGetCharP = sessGetCharP;
    s->sessGetBool = sessGetBool;
    s->sessGetUint8 = sessGetUint8;
    s->sessGetUint16 = sessGetUint16;
    s->sessGetUint32 = sessGetUint32;
    s->sessGetDate = sessGetDate;
    s->sessGetVoid = sessGetVoid;
    s->sessGetSessKey = sessGetSessKey;
    s->sessGetServerPort = sessGetServerPort;
    s->sessGetBufferP = sessGetBufferP;
    s->sessGetClientUseP = sessGetClientUseP;
    s->sessGetCommt = sessGetCommt;
    s->sessGetCommAddrString = sessGetCommAddrString;
    s->sessSetOpenState = sessSetOpenState;
    s->sessSetClientUseP = sessSetClientUseP;
    s->sessSetString = sessSetString;
    s->sessSetBool = sessSetBool;
    s->sessSetUint8 = sessSetUint8;
    s->sessSetUint16 = sessSetUint16;
    s->sessSetUint32 = sessSetUint32;
    s->sessSetDate = sessSetDate;
    s->sessSetVoid = sessSetVoid;
    s->sessSetCommFuncVecIndx = sessSetCommFuncVecIndx;
    s->sessSetSessKey = sessSetSessKey;
    s->sessGetServerLevel = sessGetServerLevel;
    s->sessSetServerLevel = sessSetServerLevel;
    s->sessSetEventVector = sessSetEventVector;
    s->sessTestEventVector = sessTestEventVector;
    s->sessCopyFuncMap = sessCopyFuncMap;
    s->sessTestFuncMap = sessTestFuncMap;
    s->sessResetClientFuncMap = sessResetClientFuncMap;
    s->sessGetPasswordAddr = sessGetPasswordAddr;
    s->sessSetPassword = sessSetPassword;
    s->sessClearPassword = sessClearPassword;
    s->sessNewpswdFI = sessNewpswdFI;
    s->sessGetpswdFIp = sessGetpswdFIp;
    s->sessSetFeedBackRtn = sessSetFeedBackRtn;
    // Null means no feedback wanted; sessClose tests the slot before calling it.
    s->feedback = nullptr;
    s->feedbackData = nullptr;
    s->sessTcpShutDown = sessTcpShutDown;
    s->sessFillSCBstartUp = sessFillSCBstartUp;
    s->sessFillSCBadmin = sessFillSCBadmin;
    s->sessFillSCBsignon = sessFillSCBsignon;
    s->sessFillSCBsignonE = sessFillSCBsignonE;
    s->sessFillSCBlastCall = sessFillSCBlastCall;
    s->sessIsOpened = sessIsOpened;
    s->sessIsInit = sessIsInit;
    s->sessIsSignedOn = sessIsSignedOn;
    s->sessIsUninit = sessIsUninit;
    s->sessIsTransErr = sessIsTransErr;
    s->sessGetPolicy = sessGetPolicy;
    s->sessSetPolicy = sessSetPolicy;
    s->verbName = SessVerbType;
    s->SessSetVBXlate = SessSetVBXlate;
    s->sessGetOptions = sessGetOptions;
    s->NewTcaObj = nullptr;
}

// Every slot is a pointer: the record has 72 of them before the pool base.
static_assert(offsetof(Sess_o, poolBase) == 72 * sizeof(void*), "72 operation slots");

// Returns null on failure, after releasing what was built so far. The options are kept by pointer,
// not copied, so they must outlive the session.
Sess_o* new_SessionObject(clientOptions* opts)
{
    if (!opts) return nullptr;
    bool large = opts->useExtendedDataVerb != 0;
    // Pool size and buffer size are chosen by the same switch, because the buffer is taken from
    // this pool.
    int units = large ? SESS_POOL_UNITS_LARGE : SESS_POOL_UNITS;
    uint32_t bufSize = large ? VERB_BUF_LEN_LARGE : VERB_BUF_LEN;

    // A process that may not read the password file shares the pool with
    // the trusted agent.
    int shared = !psGetpswdA() && opts->passwordAccess != 0;
    MemPool pool = psCreateSessionPool(units, shared);
    if (pool == MEMPOOL_INVALID) {
        TRLOG(TR_SESSION, "new_SessionObject(): unable to make the session's memory pool.\n");
        return nullptr;
    }

    Sess_o* s = static_cast<Sess_o*>(ZQ_CALLOC(1, sizeof(Sess_o)));
    // If the record could not be allocated, the pool is not asked and p is null, so the one test
    // below covers both failures.
    sessPrivate* p = s ? static_cast<sessPrivate*>(mpAlloc(pool, sizeof(sessPrivate))) : nullptr;
    if (!p) {
        mpDestroy(pool);
        if (s) ZQ_FREE(s);
        return nullptr;
    }
    sessPtrsInit(s);
    // Needed before the first sessToOffset, which sessSetString already uses further down.
    s->poolBase = static_cast<uint8_t*>(mpGetShmPoolAddr(pool));
    s->priv = p;
    // Zero is also the "no pointer" distance, so all pooled items start out empty. The pool handle
    // has to be written after this, or it would be wiped.
    memset(p, 0, sizeof *p);
    p->pool = pool;
    p->shmId = shared ? mpGetShmPoolID(pool) : -1;

    // The list lives on the heap, so destroying the pool does not free it and each failure path
    // deletes it separately.
    p->events = new_LinkedList(StandardFreeDestructor);
    p->state = sUninit;
    p->options = opts;
    p->sessionType = ST_BACKUP_CLIENT;
    p->signonKind = 2;
    // The list of bits gives 0xDD in the first byte (0, 1, 3, 4, 5, 7) and 0xD0 in the second (8,
    // 9, 11).
    for (int bit : kClientFunctions) setBit(p->clientFuncMap, bit);

    uint8_t* buf = static_cast<uint8_t*>(mpAlloc(pool, bufSize));
    CommObject* comm = buf ? commNewCommMethod(pool, s) : nullptr;
    // A failed buffer leaves comm null, so four possible failures share this release.
    // sessSetString comes last and relies on the private block, pool and base set above.
    if (!comm || !p->events || sessSetString(s, SI_PLATFORM, SESS_PLATFORM_NAME) != RC_OK) {
        delete_LinkedList(p->events);
        mpDestroy(pool);
        ZQ_FREE(s);
        return nullptr;
    }
    p->verbBuf = sessToOffset(s, buf);
    p->verbBufSize = bufSize;
    p->commObj = sessToOffset(s, comm);
    p->policy = new_PolicyObject(opts);
    if (!p->policy) {
        delete_LinkedList(p->events);
        mpDestroy(pool);
        ZQ_FREE(s);
        return nullptr;
    }

    // Only the value 1 brings in the password file, while any nonzero value counted when deciding
    // whether to share the pool.
    if (opts->passwordAccess == 1) {
        if (sessNewpswdFI(s) != RC_OK) {
            delete_PolicyObject(p->policy);
            delete_LinkedList(p->events);
            mpDestroy(pool);
            ZQ_FREE(s);
            return nullptr;
        }
        // sessPtrsInit leaves this slot null, so it is called only if the agent set-up has filled
        // it.
        if (p->needAgent && s->NewTcaObj) s->NewTcaObj(s);
    }
    return s;
}

// Does not close the session: a caller that wants a SignOff sent calls sessClose first. The policy
// and the event list go before the pool, because the pointers to them lie in the private block
// inside it.
void delete_SessionObject(Sess_o* s)
{
    if (!s) return;
    delete_PolicyObject(s->priv->policy);
    s->priv->policy = nullptr;
    delete_LinkedList(s->priv->events);
    s->priv->events = nullptr;
    // Wipes the password while the memory still belongs to the session.
    sessClearPassword(s);
    // The handle is copied out because the block that holds it disappears with the pool.
    MemPool pool = s->priv->pool;
    mpDestroy(pool);
    ZQ_FREE(s);
}
