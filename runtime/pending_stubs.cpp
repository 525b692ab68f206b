// Least versions of operations whose own modules have not landed yet. Each
// definition leaves this file when its module arrives; the file goes when
// it is empty.
#include "fileaccess/fileprim.h"
#include "runtime/memheap.h"
#include "runtime/msgrepo.h"
#include "runtime/nlsinfo.h"
#include "runtime/optrecord.h"
#include "runtime/pending_stubs.h"
#include "runtime/trace.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>


// File primitives.
void fioMutexInit() {}
void fioMutexDestroy() {}

// --- National language: the wildcard texts of this platform. -----------------
char gStrOSAnyMatch[8]   = "*";
char gStrOSExactMatch[8] = "?";

// --- Communication methods: the table as data. ----------------------------------
const commMethodRow commMethodTable[] = {
    { "TCPIP",      3,  1, "TCP/IP",        0xFFFFFFFFu },
    { "SNALU6.2",   3,  6, "SNA LU6.2",     0x00000001u },
    { "IPXSPX",     3,  7, "IPX/SPX",       0x00000001u },
    { "NETBIOS",    4,  8, "NETBIOS",       0x00000001u },
    { "NAMEDPIPES", 4,  9, "Named Pipe",    0x00000001u },
    { "SHAREDMEM",  5, 11, "Shared Memory", 0x00000001u },
    { "",           0,  0, "INVALID",       0 },
};
// Directory builder of the file primitives: until they land.
int fioBuildPath(const char* path)
{
    if (!path || !*path || !strchr(path, '/')) return -1;
    if (mkdir(path, 0777) == 0 || errno == EEXIST) return 0;
    char parent[4096];
    size_t n = strnlen(path, sizeof parent - 1);
    memcpy(parent, path, n);
    parent[n] = '\0';
    char* slash = strrchr(parent, '/');
    if (!slash || slash == parent) return -1;
    *slash = '\0';
    if (fioBuildPath(parent) != 0) return -1;
    return (mkdir(path, 0777) == 0 || errno == EEXIST) ? 0 : -1;
}

// Session control: until the sign-on issue lands, the slots a session is
// made with.
#include "runtime/retcodes.h"
int GetPassword(Sess_o*) { return RC_AUTH_FAILURE; }
int NegotiateSession(Sess_o*) { return RC_SYSTEM_ERROR; }
int PasswordExpiredGenerate(Sess_o*) { return RC_SYSTEM_ERROR; }
