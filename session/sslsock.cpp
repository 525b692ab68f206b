// The secure-socket layer: global object, per-connection objects and their
// reads and writes through the kit.
#include "session/sslsock.h"
#include "jur/pssocket.h"
#include "runtime/memheap.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstdio>
#include <cstring>
#include <sys/socket.h>

namespace {

// The process setting, empty for the built-in password; KEYRINGPASSWORD of
// the system options file wins over both.
char keyRingPassword[SSL_KEYRING_PASSWORD_LEN] = "";
// sslGetKeyRingPassword() may hand out the option's own array, and new_SslGlobalObj() copies at
// most SSL_KEYRING_PASSWORD_LEN - 1 bytes of it. A larger option field would compile without this
// check and have long passwords cut short.
static_assert(sizeof(clientOptions::keyRingPassword) <= SSL_KEYRING_PASSWORD_LEN,
              "the option must fit the key-ring record");

// Takes the result of the kit's initialise. The path is read here, so this must run before
// freeKeyRing() releases it. The -1 used when the kit has no initialise lands in the default case.
void logKeyRingError(int rc, const char* path)
{
    switch (rc) {
    case 1:   TRLOG(TR_COMM, "new_SslGlobalObj(): An I/O error occurred whilereading keyring file '%s'.\n", path); break;
    case 2:   TRLOG(TR_COMM, "new_SslGlobalObj(): Error opening keyring file '%s'.\n", path); break;
    case 3:   TRLOG(TR_COMM, "new_SslGlobalObj(): The format for keyring file '%s' is invalid.\n", path); break;
    case 4:   TRLOG(TR_COMM, "new_SslGlobalObj(): The password for keyring file '%s' is in invalid.\n", path); break;
    case 5:   TRLOG(TR_COMM, "new_SslGlobalObj(): Malloc was not nvalidfor vrelInitData.\n"); break;
    case 9:   TRLOG(TR_COMM, "new_SslGlobalObj(): The certificate contained in keyring file '%s' has an invalid distinguished name.\n", path); break;
    case 100: TRLOG(TR_COMM, "new_SslGlobalObj(): Error initializing cipher specs.\n"); break;
    case 101: TRLOG(TR_COMM, "new_SslGlobalObj(): Keyring file %s not found.\n", path); break;
    case 102: TRLOG(TR_COMM, "new_SslGlobalObj(): Invalid handshake type.\n"); break;
    case 103: TRLOG(TR_COMM, "new_SslGlobalObj(): Invalid V2 timeout value.\n"); break;
    case 104: TRLOG(TR_COMM, "new_SslGlobalObj(): Invalid V3 timeout value.\n"); break;
    case 105: TRLOG(TR_COMM, "new_SslGlobalObj(): The certificate contained in keyring file '%s' has expired.\n", path); break;
    default:  TRLOG(TR_COMM, "An error occurred while processing keyring file '%s'. RC = %d\n", path, rc); break;
    }
}

// Accepts null and a half-built record whose path was never allocated. The password is wiped with
// explicit_bzero because a plain memset just before a free may be optimised away. securityTypes
// points at a literal and is not freed.
void freeKeyRing(SslKeyRingData* d)
{
    if (!d) return;
    if (d->keyRingPath) ZQ_FREE(d->keyRingPath);
    explicit_bzero(d->keyRingPassword, sizeof d->keyRingPassword);
    ZQ_FREE(d);
}

} // namespace

// Clearing the whole buffer first leaves no tail of a longer old password and keeps the copy
// terminated; at most 64 bytes are kept. The argument must not point into this buffer, which is
// emptied before it is read.
void sslSetKeyRingPassword(const char* password)
{
    explicit_bzero(keyRingPassword, sizeof keyRingPassword);
    if (password) memcpy(keyRingPassword, password, strnlen(password, SSL_KEYRING_PASSWORD_LEN - 1));
}

// The result is borrowed, not a copy: it points into the thread's options, the static buffer or
// the built-in literal, so the caller must not free it.
const char* sslGetKeyRingPassword()
{
    const clientOptions* o = optGetThreadOptionP();
    if (o && o->keyRingPassword[0]) return o->keyRingPassword;
    return keyRingPassword[0] ? keyRingPassword : SSL_KEYRING_PASSWORD_DEFAULT;
}

int psVrelInit(SslKitTable* kit)
{
    memset(kit, 0, sizeof *kit);
    return -1;
}

void psVrelTerm() {}

SslGlobalObj* new_SslGlobalObj()
{
    SslGlobalObj global;
    memset(&global, 0, sizeof global);
    // Nothing is on the heap yet, so this exit has nothing to free.
    if (psVrelInit(&global.kit) != 0) return nullptr;

    SslKeyRingData* d = static_cast<SslKeyRingData*>(ZQ_CALLOC(1, sizeof(SslKeyRingData)));
    if (!d) {
        TRLOG(TR_COMM, "new_SslGlobalObj(): Unable to allocate %d bytes of memory.\n", int(sizeof(SslKeyRingData)));
        return nullptr;
    }
    const clientOptions* opts = optGetThreadOptionP();
    const char* dir = opts ? opts->zq_dir : "";
    // Room for the directory, a possible slash, the file name and the terminator: "/opt/x" gives 6
    // + 1 + 11 + 1 = 19. One byte stays unused when no slash is added.
    size_t n = strlen(dir) + 1 + strlen(SSL_KEYRING_FILE) + 1;
    d->keyRingPath = static_cast<char*>(ZQ_MALLOC(n));
    if (!d->keyRingPath) {
        TRLOG(TR_COMM, "new_SslGlobalObj(): Unable to allocate %d bytes of memory.\n", int(n));
        freeKeyRing(d);
        return nullptr;
    }
    // An empty directory gets no slash, so the name stays relative instead of landing in the root;
    // testing *dir first also keeps the index from going below zero.
    bool slash = *dir && dir[strlen(dir) - 1] != '/';
    snprintf(d->keyRingPath, n, "%s%s%s", dir, slash ? "/" : "", SSL_KEYRING_FILE);
    TRACE(TR_COMM, "new_SslGlobalObj(): Using keyring file '%s'.\n", d->keyRingPath);
    d->securityTypes = "ALL";
    const char* pw = sslGetKeyRingPassword();
    // ZQ_CALLOC zeroed the record and the last byte is never written, so the password stays
    // terminated.
    memcpy(d->keyRingPassword, pw, strnlen(pw, SSL_KEYRING_PASSWORD_LEN - 1));
    d->v2Timeout = SSL_V2_TIMEOUT;
    d->v3Timeout = SSL_V3_TIMEOUT;

    int rc = global.kit.initialise ? global.kit.initialise(d, &global.kitGlobal) : -1;
    if (rc != 0) {
        logKeyRingError(rc, d->keyRingPath);
        freeKeyRing(d);
        return nullptr;
    }
    SslGlobalObj* obj = static_cast<SslGlobalObj*>(ZQ_MALLOC(sizeof(SslGlobalObj)));
    if (!obj) {
        freeKeyRing(d);
        return nullptr;
    }
    *obj = global;
    // The copied local still has a null keyRing; from here the new object owns the record and
    // delete_SslGlobalObj() frees it.
    obj->keyRing = d;
    return obj;
}

// Connection objects keep a pointer to the kit table inside this object, so they must be deleted
// before it.
void delete_SslGlobalObj(SslGlobalObj* obj)
{
    if (!obj) return;
    psVrelTerm();
    freeKeyRing(obj->keyRing);
    ZQ_FREE(obj);
}

SslSocketObj* new_SslSocketObj(const SslGlobalObj* global, int sock, SslIoCallback recvCb,
                               SslIoCallback sendCb)
{
    SslSocketObj* obj = static_cast<SslSocketObj*>(ZQ_CALLOC(1, sizeof(SslSocketObj)));
    if (!obj) {
        TRLOG(TR_COMM, "new_SslSocketObj(): Unable to allocate %d bytes of memory.\n", int(sizeof(SslSocketObj)));
        return nullptr;
    }
    obj->sslSocketRecv = sslSocketRecv;
    obj->sslSocketSend = sslSocketSend;
    obj->kit = &global->kit;
    // The values are positional and must follow the field order of SslHandleSetup.
    obj->setup = {sock, 1, nullptr, 0, "24", "030609", recvCb, sendCb, 0, global->kitGlobal};
    // The kit is given the record inside the object, not a temporary, so its address holds until
    // delete_SslSocketObj().
    int rc = global->kit.openHandle ? global->kit.openHandle(&obj->setup, &obj->handle) : -1;
    if (rc != 0) {
        TRLOG(TR_COMM, "new_SslSocketObj(): Error %d obtaining sslhandle.\n", obj->setup.error);
        ZQ_FREE(obj);
        return nullptr;
    }
    return obj;
}

// The handle is closed before the memory holding its set-up record goes. The socket itself is left
// open here.
void delete_SslSocketObj(SslSocketObj* obj)
{
    if (!obj) return;
    if (obj->kit && obj->kit->closeHandle && obj->handle) obj->kit->closeHandle(obj->handle);
    ZQ_FREE(obj);
}

// Zero and short counts pass through unchanged, so a caller wanting len bytes has to loop.
ssize_t sslSocketRecv(SslSocketObj* obj, void* buf, size_t len)
{
    ssize_t n = obj->kit->read ? obj->kit->read(obj->handle, buf, len) : -1;
    if (n < 0) {
        TRLOG(TR_COMM, "sslSocketRead(): Error %d reading data.\n", int(n));
        return RC_TCPIP_FAILURE;
    }
    return n;
}

ssize_t sslSocketSend(SslSocketObj* obj, const void* buf, size_t len)
{
    ssize_t n = obj->kit->write ? obj->kit->write(obj->handle, buf, len) : -1;
    if (n < 0) {
        TRLOG(TR_COMM, "sslSocketWrite(): Error %d writing data.\n", int(n));
        return RC_TCPIP_FAILURE;
    }
    return n;
}

ssize_t SslRecvCallback(int sock, void* buf, size_t len) { return psSocketRecvFd(sock, buf, len); }
// The buffer is not const because SslIoCallback is one type for both directions.
ssize_t SslSendCallback(int sock, void* buf, size_t len) { return psSocketSendFd(sock, buf, len); }

namespace {
// These adapters give the socket layer untyped entry points; conn must be an SslSocketObj, as the
// cast is unchecked. After secureClose() the pointer is dead.
ssize_t secureRecv(void* conn, void* b, size_t n) { return sslSocketRecv(static_cast<SslSocketObj*>(conn), b, n); }
ssize_t secureSend(void* conn, const void* b, size_t n) { return sslSocketSend(static_cast<SslSocketObj*>(conn), b, n); }
void secureClose(void* conn) { delete_SslSocketObj(static_cast<SslSocketObj*>(conn)); }
} // namespace

const psSecureSocketOps sslSocketOps = {secureRecv, secureSend, secureClose};
