// The typed getters and setters of the session items. Texts from the server
// that do not fit their field are cut to it (and traced), never written
// past it.
#include "session/sessprivate.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads and writes single fields of a session's private block by item number, with separate
// functions for each value type. They check the session pointer first and then switch on the item;
// an item without a case stops the process through sessCheckFailed, except in sessGetDate and
// sessGetVoid, which give back an empty value. Texts are kept in two ways: fixed arrays inside the
// block, filled by setInline, and copies in the session's pool, whose distance from the pool base
// setPooled stores and pooled resolves. The same item number can name different fields in
// different types: SI_EXCHANGE is a busy flag as a boolean and a start value as a 32-bit number.
template <size_t N> void setInline(char (&field)[N], const char* text, int item)
{
    size_t n = strlen(text);
    // One place is kept for the terminator. With a field of 4, "ABCDE" has n = 5, which is above
    // 3, so "ABC" is copied and field[3] becomes the zero.
    if (n > N - 1) {
        TRACE(TR_SESSION, "Session item %d: text of %zu characters cut to %zu.\n", item, n, N - 1);
        n = N - 1;
    }
    memcpy(field, text, n);
    field[n] = '\0';
}

// Items 5, 6, 7 and 9 are pool copies; a copy that is long enough is reused.
int setPooled(Sess_o* s, intptr_t& slot, const char* text)
{
    char* old = static_cast<char*>(sessFromOffset(s, slot));
    size_t n = strlen(text);
    // The room is judged by the length of the present text, not by the size once allocated. After
    // "ABCDE" is overwritten with "AB", a later "ABCD" finds length 2 below 4 and gets a new copy.
    if (old && strlen(old) >= n) {
        memcpy(old, text, n + 1);
        return RC_OK;
    }
    char* copy = static_cast<char*>(mpAlloc(s->priv->pool, long(n) + 1));
    // The slot has not been touched yet, so the item keeps its former text when the pool is
    // exhausted.
    if (!copy) return RC_NO_MEMORY;
    memcpy(copy, text, n + 1);
    // From here on the getters see the new copy. A pointer fetched earlier still refers to the old
    // one, which is not given back to the pool here.
    slot = sessToOffset(s, copy);
    return RC_OK;
}

// A distance of 0, as left by the zero fill at creation, reads as an empty text, so callers of
// sessGetString need no null test for an item that was not set.
const char* pooled(Sess_o* s, intptr_t slot)
{
    const char* t = static_cast<const char*>(sessFromOffset(s, slot));
    return t ? t : "";
}

} // namespace

void sessCheckFailed(const char* expr, const char* file, int line)
{
    // On standard error as well: the error log may not be set up yet.
    fprintf(stderr, "Consistency check failed: %s, file %s, line %d\n", expr, file, line);
    // abort need not flush open streams, so the message is pushed out before it.
    fflush(stderr);
    TRLOG(TR_ERROR, "Consistency check failed: %s, file %s, line %d\n", expr, file, line);
    // Ending here keeps the noreturn promise of the declaration. The getters depend on it: their
    // default branches have no return value.
    abort();
}

// The wildcard characters are zero until sessFillSCBadmin stores them; this file has no setter for
// them.
char sessGetChar(Sess_o* s, int item)
{
    SESS_CHECK_SESSION(s);
    switch (item) {
    case SI_MATCH_ALL: return s->priv->matchAll;
    case SI_MATCH_ONE: return s->priv->matchOne;
    default: SESS_CHECK(bFalse);
    }
}

// The result points into the session's own storage and is not a copy. A later sessSetString on the
// same item may change the text under the holder, and deleting the session ends its life.
const char* sessGetString(Sess_o* s, int item)
{
    SESS_CHECK_SESSION(s);
    sessPrivate* p = s->priv;
    switch (item) {
    case SI_NODE_NAME:   return pooled(s, p->nodeName);
    case SI_LANGUAGE:    return pooled(s, p->language);
    case SI_PLATFORM:    return pooled(s, p->platform);
    case SI_SERVER_ADDR: return pooled(s, p->serverAddr);
    case SI_OWNER:       return p->owner;
    case SI_SERVER_TYPE: return p->serverType;
    case SI_SERVER_NAME: return p->serverName;
    case SI_SIGNON_NAME: return p->signonName;
    case SI_FROM_NODE:   return p->fromNode;
    case SI_FROM_OWNER:  return p->fromOwner;
    default: SESS_CHECK(bFalse);
    }
}

// These are writable addresses inside the private block, so a write through them changes the
// session at once. The two function maps are raw bits, not terminated text, and must not be passed
// to string functions.
char* sessGetCharP(Sess_o* s, int item)
{
    SESS_CHECK_SESSION(s);
    switch (item) {
    case SI_CHAR_ARRAY:      return s->priv->charArray;
    case SI_CLIENT_FUNC_MAP: return reinterpret_cast<char*>(s->priv->clientFuncMap);
    case SI_SERVER_FUNC_MAP: return reinterpret_cast<char*>(s->priv->serverFuncMap);
    default: SESS_CHECK(bFalse);
    }
}

zqBool_t sessGetBool(Sess_o* s, int item)
{
    SESS_CHECK_SESSION(s);
    sessPrivate* p = s->priv;
    switch (item) {
    case SI_PASSWORD_KNOWN: return p->passwordKnown;
    case SI_NEED_AGENT:     return p->needAgent;
    case SI_EXCHANGE:       return p->exchangeBusy;
    case SI_PROGRAM_SWITCH: return p->programSwitch;
    case SI_LARGE_BUFFERS:  return p->largeBuffers;
    case SI_MEDIA_MOUNT:    return p->mediaMount;
    case SI_RESULT_19:      return p->result19;
    case SI_NO_TIMING:      return p->noTiming;
    case SI_NO_AUTH_RETRY:  return p->noAuthRetry;
    default: SESS_CHECK(bFalse);
    }
}

// SI_STATE gives the raw state byte, which sessStateName can turn into a name.
uint8_t sessGetUint8(Sess_o* s, int item)
{
    SESS_CHECK_SESSION(s);
    sessPrivate* p = s->priv;
    switch (item) {
    case SI_SERVER_CODEPAGE: return p->serverCodePage;
    case SI_SERVER_11:       return p->server11;
    case SI_ADMIN_BYTE:      return p->adminByte;
    case SI_ARCHIVE_DELETE:  return p->archiveDelete;
    case SI_BACKUP_DELETE:   return p->backupDelete;
    case SI_SERVER_15:       return p->server15;
    case SI_AUTH_REQUIRED:   return p->authRequired;
    case SI_IDENTIFY_BYTE:   return p->identifyByte;
    case SI_SESSION_TYPE:    return p->sessionType;
    case SI_COMPRESSION:     return p->compression;
    case SI_REGISTRATION:    return p->registration;
    case SI_SIGNON_KIND:     return p->signonKind;
    case SI_KEY_ESTABLISHED: return p->keyEstablished;
    case SI_ERROR_FLAG:      return p->errorFlag;
    case SI_STATE:           return p->state;
    case SI_PROGRAM_BYTE:    return p->programByte;
    default: SESS_CHECK(bFalse);
    }
}

uint16_t sessGetUint16(Sess_o* s, int item)
{
    SESS_CHECK_SESSION(s);
    switch (item) {
    case SI_MAX_TXN_OBJECTS: return s->priv->maxTxnObjects;
    case SI_COMM_METHOD:     return s->priv->commMethod;
    case SI_ADMIN_VALUE:     return s->priv->adminValue;
    default: SESS_CHECK(bFalse);
    }
}

uint32_t sessGetUint32(Sess_o* s, int item)
{
    SESS_CHECK_SESSION(s);
    switch (item) {
    case SI_EXCHANGE:       return s->priv->exchangeStart;
    case SI_SIGNON_E_VALUE: return s->priv->signonEValue;
    case SI_RECONNECTS:     return s->priv->reconnects;
    default: SESS_CHECK(bFalse);
    }
}

// An unknown item yields a zeroed date here, while sessSetDate stops the process for the same
// item.
nfDate sessGetDate(Sess_o* s, int item)
{
    SESS_CHECK_SESSION(s);
    switch (item) {
    case SI_SERVER_DATE: return s->priv->serverDate;
    case SI_AUTH_DATE:   return s->priv->authDate;
    default:             return nfDate{};
    }
}

// The maps returned here are the same bytes that sessGetCharP hands out, only untyped. A null
// result can mean an unknown item or a program pointer that was not set.
void* sessGetVoid(Sess_o* s, int item)
{
    SESS_CHECK_SESSION(s);
    switch (item) {
    case SI_PROGRAM_POINTER: return s->priv->programPointer;
    case SI_CLIENT_FUNC_MAP: return s->priv->clientFuncMap;
    case SI_SERVER_FUNC_MAP: return s->priv->serverFuncMap;
    default:                 return nullptr;
    }
}

// A text cut by setInline still counts as RC_OK. Only the four pooled items can return
// RC_NO_MEMORY.
int sessSetString(Sess_o* s, int item, const char* text)
{
    SESS_CHECK_SESSION(s);
    sessPrivate* p = s->priv;
    // The item is checked in this branch too, so a wrong item number shows up even when there is
    // no text to store.
    if (!text) {
        // A null text leaves the item as it is (but it must be a text item).
        switch (item) {
        case SI_NODE_NAME: case SI_LANGUAGE: case SI_PLATFORM: case SI_SERVER_ADDR: case SI_OWNER:
        case SI_SERVER_TYPE: case SI_SERVER_NAME: case SI_SIGNON_NAME: case SI_FROM_NODE:
        case SI_FROM_OWNER:
            return RC_OK;
        default: SESS_CHECK(bFalse);
        }
    }
    switch (item) {
    case SI_NODE_NAME:   return setPooled(s, p->nodeName, text);
    case SI_LANGUAGE:    return setPooled(s, p->language, text);
    case SI_PLATFORM:    return setPooled(s, p->platform, text);
    case SI_SERVER_ADDR: return setPooled(s, p->serverAddr, text);
    // The array members are passed by reference, which lets setInline take the size of each field
    // from its type. The item number serves only the trace line.
    case SI_OWNER:       setInline(p->owner, text, item); return RC_OK;
    case SI_SERVER_TYPE: setInline(p->serverType, text, item); return RC_OK;
    case SI_SERVER_NAME: setInline(p->serverName, text, item); return RC_OK;
    case SI_SIGNON_NAME: setInline(p->signonName, text, item); return RC_OK;
    case SI_FROM_NODE:   setInline(p->fromNode, text, item); return RC_OK;
    case SI_FROM_OWNER:  setInline(p->fromOwner, text, item); return RC_OK;
    default: SESS_CHECK(bFalse);
    }
}

// The value is stored as given; it is not reduced to bTrue or bFalse.
int sessSetBool(Sess_o* s, int item, zqBool_t v)
{
    SESS_CHECK_SESSION(s);
    sessPrivate* p = s->priv;
    switch (item) {
    case SI_PASSWORD_KNOWN: p->passwordKnown = v; break;
    case SI_NEED_AGENT:     p->needAgent = v; break;
    case SI_EXCHANGE:       p->exchangeBusy = v; break;
    case SI_PROGRAM_SWITCH: p->programSwitch = v; break;
    case SI_LARGE_BUFFERS:  p->largeBuffers = v; break;
    case SI_MEDIA_MOUNT:    p->mediaMount = v; break;
    case SI_RESULT_19:      p->result19 = v; break;
    case SI_NO_TIMING:      p->noTiming = v; break;
    case SI_NO_AUTH_RETRY:  p->noAuthRetry = v; break;
    default: SESS_CHECK(bFalse);
    }
    return RC_OK;
}

// Two of these bytes steer sessstate.cpp. SI_STATE is stored without consulting the transition
// table, and a nonzero SI_ERROR_FLAG makes sessClose skip the SignOff.
int sessSetUint8(Sess_o* s, int item, uint8_t v)
{
    SESS_CHECK_SESSION(s);
    sessPrivate* p = s->priv;
    switch (item) {
    case SI_SERVER_CODEPAGE: p->serverCodePage = v; break;
    case SI_SERVER_11:       p->server11 = v; break;
    case SI_ADMIN_BYTE:      p->adminByte = v; break;
    case SI_ARCHIVE_DELETE:  p->archiveDelete = v; break;
    case SI_BACKUP_DELETE:   p->backupDelete = v; break;
    case SI_SERVER_15:       p->server15 = v; break;
    case SI_AUTH_REQUIRED:   p->authRequired = v; break;
    case SI_IDENTIFY_BYTE:   p->identifyByte = v; break;
    case SI_SESSION_TYPE:    p->sessionType = v; break;
    case SI_COMPRESSION:     p->compression = v; break;
    case SI_REGISTRATION:    p->registration = v; break;
    case SI_SIGNON_KIND:     p->signonKind = v; break;
    case SI_KEY_ESTABLISHED: p->keyEstablished = v; break;
    case SI_ERROR_FLAG:      p->errorFlag = v; break;
    case SI_STATE:           p->state = v; break;
    case SI_PROGRAM_BYTE:    p->programByte = v; break;
    default: SESS_CHECK(bFalse);
    }
    return RC_OK;
}

// The communication method takes effect when sessInit loads it, so SI_COMM_METHOD has to be set
// before that call.
int sessSetUint16(Sess_o* s, int item, uint16_t v)
{
    SESS_CHECK_SESSION(s);
    switch (item) {
    case SI_MAX_TXN_OBJECTS: s->priv->maxTxnObjects = v; break;
    case SI_COMM_METHOD:     s->priv->commMethod = v; break;
    case SI_ADMIN_VALUE:     s->priv->adminValue = v; break;
    default: SESS_CHECK(bFalse);
    }
    return RC_OK;
}

// Setting SI_SIGNON_E_VALUE here stores the number alone. sessFillSCBsignonE stores it and also
// adjusts the bound on receives.
int sessSetUint32(Sess_o* s, int item, uint32_t v)
{
    SESS_CHECK_SESSION(s);
    switch (item) {
    case SI_EXCHANGE:       s->priv->exchangeStart = v; break;
    case SI_SIGNON_E_VALUE: s->priv->signonEValue = v; break;
    case SI_RECONNECTS:     s->priv->reconnects = v; break;
    default: SESS_CHECK(bFalse);
    }
    return RC_OK;
}

// The date is copied out of v, which must therefore point to one; unlike in sessSetString, null
// does not mean "leave as it is".
int sessSetDate(Sess_o* s, int item, const nfDate* v)
{
    SESS_CHECK_SESSION(s);
    switch (item) {
    case SI_SERVER_DATE: s->priv->serverDate = *v; break;
    case SI_AUTH_DATE:   s->priv->authDate = *v; break;
    default: SESS_CHECK(bFalse);
    }
    return RC_OK;
}

// The pointer is kept as it is and is not freed with the session, so its target stays the
// caller's. The function maps can be read as void pointers but have no setter here.
int sessSetVoid(Sess_o* s, int item, void* v)
{
    SESS_CHECK_SESSION(s);
    switch (item) {
    case SI_PROGRAM_POINTER: s->priv->programPointer = v; break;
    default: SESS_CHECK(bFalse);
    }
    return RC_OK;
}
