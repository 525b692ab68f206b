// The secure-socket layer of the TCP/IP method. The kit it would run on
// offers no functions on this platform: its start-up hook clears the kit
// table and fails, so the global object is never made and starting the
// secure method gives -50. The records and the sequence stand for a
// platform that has a kit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

constexpr const char* SSL_KEYRING_FILE        = "certkey.kyr";
constexpr const char* SSL_KEYRING_PASSWORD_DEFAULT = "quirel";
constexpr int         SSL_KEYRING_PASSWORD_LEN = 65;
constexpr int         SSL_V2_TIMEOUT = 100;
constexpr int         SSL_V3_TIMEOUT = 100;

struct SslKeyRingData;

// The kit's five operations (all empty on this platform).
struct SslKitTable {
    int     (*initialise)(SslKeyRingData* data, void** kitGlobal);
    int     (*openHandle)(void* setup, void** handle);
    ssize_t (*read)(void* handle, void* buf, size_t len);
    ssize_t (*write)(void* handle, const void* buf, size_t len);
    int     (*closeHandle)(void* handle);
};

struct SslKeyRingData {
    const char* securityTypes;                   // "ALL"
    char*       keyRingPath;
    char        keyRingPassword[SSL_KEYRING_PASSWORD_LEN];
    int         v2Timeout;
    int         v3Timeout;
};

struct SslGlobalObj {
    void*           kitGlobal;
    SslKitTable     kit;
    SslKeyRingData* keyRing;
};

typedef ssize_t (*SslIoCallback)(int sock, void* buf, size_t len);

// The per-connection handle set-up record.
struct SslHandleSetup {
    int           sock;
    int           one;              // 1
    const char*   distinguishedName;
    int           zero;
    const char*   v2Ciphers;        // "24"
    const char*   v3Ciphers;        // "030609"
    SslIoCallback recvCallback;
    SslIoCallback sendCallback;
    int           error;
    void*         kitGlobal;
};

struct SslSocketObj {
    ssize_t (*sslSocketRecv)(SslSocketObj* obj, void* buf, size_t len);
    ssize_t (*sslSocketSend)(SslSocketObj* obj, const void* buf, size_t len);
    const SslKitTable* kit;
    void*              handle;
    SslHandleSetup     setup;
};

// The key-ring password: KEYRINGPASSWORD of the process's options when set,
// else the process setting, else the built-in SSL_KEYRING_PASSWORD_DEFAULT
// that peers' key rings are made with. Setting null or "" goes back to the
// built-in one. Never traced or logged.
void        sslSetKeyRingPassword(const char* password);
const char* sslGetKeyRingPassword();

int  psVrelInit(SslKitTable* kit);   // clears the table; -1 on this platform
void psVrelTerm();

SslGlobalObj* new_SslGlobalObj();
void          delete_SslGlobalObj(SslGlobalObj* obj);

SslSocketObj* new_SslSocketObj(const SslGlobalObj* global, int sock, SslIoCallback recvCb,
                               SslIoCallback sendCb);
void          delete_SslSocketObj(SslSocketObj* obj);

// Through the kit; a negative kit result is logged and gives -50.
ssize_t sslSocketRecv(SslSocketObj* obj, void* buf, size_t len);
ssize_t sslSocketSend(SslSocketObj* obj, const void* buf, size_t len);

// The secure forms the socket record uses when it carries an SslSocketObj.
struct psSecureSocketOps;
extern const psSecureSocketOps sslSocketOps;

// The socket layer's callbacks: the system's recv and send on the socket.
ssize_t SslRecvCallback(int sock, void* buf, size_t len);
ssize_t SslSendCallback(int sock, void* buf, size_t len);
