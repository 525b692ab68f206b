// Identities, names and groups of the running process.
#include "jur/psids.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

// Answers questions about ids, names, groups, the host name and the working directory by asking
// the system, keeping nothing between calls. The two name look-ups use kind to choose between the
// user and the group database, and treat any other kind as a bad argument. Results go into the
// caller's storage, except the group list, which is handed over as a heap block. Most failures
// come back as runtime return codes, while the directory test answers 1, 0 or -1.
int psIsSetIdProcess()
{
    return (getuid() != geteuid() || getgid() != getegid()) ? 1 : 0;
}

uid_t psRealUid() { return getuid(); }
gid_t psRealGid() { return getgid(); }
uid_t psEffectiveUid() { return geteuid(); }

int psIdFromName(const char* name, int kind, unsigned* id)
{
    if (!name || !id || (kind != 0 && kind != 1)) return RC_INVALID_KEYWORD;
    char scratch[16384];
    int err;
    if (kind == 0) {
        struct passwd pw, *res = nullptr;
        err = getpwnam_r(name, &pw, scratch, sizeof scratch, &res);
        // A missing entry is a return of 0 with res null, so both are tested; *id is written only
        // on a hit.
        if (err == 0 && res) *id = res->pw_uid;
        else err = -1;
    } else {
        struct group gr, *res = nullptr;
        err = getgrnam_r(name, &gr, scratch, sizeof scratch, &res);
        if (err == 0 && res) *id = res->gr_gid;
        else err = -1;
    }
    return err == 0 ? RC_OK : RC_FILE_NOT_FOUND;
}

int psIdName(unsigned id, int kind, char* buf, size_t size)
{
    if (!buf || size == 0 || (kind != 0 && kind != 1)) return RC_INVALID_KEYWORD;
    long hint = sysconf(kind == 0 ? _SC_GETPW_R_SIZE_MAX : _SC_GETGR_R_SIZE_MAX);
    // sysconf gives -1 when it has no figure; the hint is only a starting size.
    size_t scratchSize = hint > 0 ? (size_t)hint : 16384;
    const char* name = nullptr;
    char* scratch = nullptr;
    // ERANGE doubles the buffer: from 1024 bytes, the eighth and last try has 131072.
    for (int tries = 0; tries < 8 && !name; tries++) {
        scratch = (char*)ZQ_MALLOC(scratchSize);
        if (!scratch) return RC_NO_MEMORY;
        int err;
        if (kind == 0) {
            struct passwd pw, *res = nullptr;
            err = getpwuid_r((uid_t)id, &pw, scratch, scratchSize, &res);
            if (err == 0 && res) name = res->pw_name;
        } else {
            struct group gr, *res = nullptr;
            err = getgrgid_r((gid_t)id, &gr, scratch, scratchSize, &res);
            if (err == 0 && res) name = res->gr_name;
        }
        // A found name points into scratch, so that block must live until the snprintf below has
        // copied it.
        if (name || err != ERANGE) break;
        ZQ_FREE(scratch);
        scratch = nullptr;
        scratchSize *= 2;
    }
    int rc = RC_OK;
    int n = name ? snprintf(buf, size, "%s", name) : snprintf(buf, size, "%u", id);
    // snprintf returns the length it needed: an 8-character name with size 8 gives 8, so buf holds
    // 7 characters and the result is RC_NAME_TOO_LONG.
    if (n < 0 || (size_t)n >= size) rc = RC_NAME_TOO_LONG;
    if (scratch) ZQ_FREE(scratch);
    return rc;
}

int psGetGroups(gid_t** groups, int* count)
{
    *groups = nullptr;
    *count = 0;
    int n = getgroups(0, nullptr);
    if (n < 0) return RC_SYSTEM_ERROR;
    if (n == 0) return RC_OK;
    gid_t* g = (gid_t*)ZQ_MALLOC((long)n * (long)sizeof(gid_t));
    if (!g) return RC_NO_MEMORY;
    // The second call's result is the count handed out, as the list may have shrunk since the
    // first.
    n = getgroups(n, g);
    if (n < 0) {
        ZQ_FREE(g);
        return RC_SYSTEM_ERROR;
    }
    *groups = g;
    *count = n;
    return RC_OK;
}

int psGetHostName(char* buf, size_t size)
{
    char host[HOST_NAME_MAX + 1];
    if (!buf || size == 0 || gethostname(host, sizeof host) != 0) return RC_SYSTEM_ERROR;
    // A name cut by gethostname may lack its zero.
    host[HOST_NAME_MAX] = '\0';
    snprintf(buf, size, "%s", host);
    return RC_OK;
}

int psDirIsOwnPath(const char* dir)
{
    // Held open so that fchdir can return here even if the directory is renamed meanwhile.
    int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0) return -1;
    int result = -1;
    if (chdir(dir) == 0) {
        char cwd[PATH_MAX];
        // The comparison is textual: "/tmp/" is entered but read back as "/tmp", which gives 0.
        result = (getcwd(cwd, sizeof cwd) && strcmp(cwd, dir) == 0) ? 1 : 0;
        if (fchdir(here) != 0) result = -1;
    }
    close(here);
    return result;
}
