/* The library side of api_bench.py: backs up the files named on standard
 * input (one path a line, below TOP) through libApiZQ, up to the server's
 * limit of objects in each transaction, each file read in pieces of 1 MiB.
 *
 *   api_store NODE PASSWORD TOP < list
 */
#define _POSIX_C_SOURCE 200809L
#include <zqvapi.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define PIECE (1 << 20)

static int fail(const char* step, int rc)
{
    char text[ZQV_RCMSG_LEN];
    if (zqvRCMsg(0, (int16_t)rc, text) != 0) snprintf(text, sizeof text, "code %d", rc);
    fprintf(stderr, "api_store: %s: %s\n", step, text);
    return 1;
}

/* One file as one backup object; 0 or the failing code. */
static int storeFile(zqvHandle h, const char* top, const char* rel, char* buffer)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", top, rel);
    int fd = open(path, O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        perror(path);
        if (fd >= 0) close(fd);
        return -1;
    }
    ApiObjectName name;
    memset(&name, 0, sizeof name);
    snprintf(name.fs, sizeof name.fs, "/bench");
    const char* slash = strrchr(rel, '/');
    if (slash) snprintf(name.hl, sizeof name.hl, "/%.*s", (int)(slash - rel), rel);
    snprintf(name.ll, sizeof name.ll, "/%s", slash ? slash + 1 : rel);
    name.objType = ZQV_OBJ_FILE;
    ApiMCBindKey key;
    memset(&key, 0, sizeof key);
    key.version = ZQV_MCBINDKEY_VERSION;
    int rc = zqvBindMC(h, &name, ZQV_SEND_BACKUP, &key);
    ApiObjectAttributes attr;
    memset(&attr, 0, sizeof attr);
    attr.version = ZQV_OBJATTR_VERSION;
    attr.sizeEst.hi = (uint32_t)((uint64_t)st.st_size >> 32);
    attr.sizeEst.lo = (uint32_t)st.st_size;
    ssize_t n = rc == 0 ? read(fd, buffer, PIECE) : 0;
    DataBlk data = {ZQV_DATABLK_VERSION, (uint32_t)(n > 0 ? n : 0), 0, buffer};
    if (rc == 0) rc = zqvSendObj(h, ZQV_SEND_BACKUP, NULL, &name, &attr, &data);
    while (rc == 0 && n > 0 && (n = read(fd, buffer, PIECE)) > 0) {
        data.bufferLen = (uint32_t)n;
        rc = zqvSendData(h, &data);
    }
    if (rc == 0) rc = zqvEndSendObj(h);
    close(fd);
    return rc;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: api_store NODE PASSWORD TOP < list\n");
        return 2;
    }
    const ApiVersionRecord version = {ZQV_API_VERSION, ZQV_API_RELEASE, ZQV_API_LEVEL};
    zqvHandle h = 0;
    int rc = zqvInit(&h, &version, argv[1], NULL, argv[2], "BENCH", NULL, NULL);
    if (rc != 0) return fail("zqvInit", rc);
    ApiSessionInfo info;
    memset(&info, 0, sizeof info);
    info.version = ZQV_SESSINFO_VERSION;
    if ((rc = zqvQuerySessInfo(h, &info)) != 0) return fail("zqvQuerySessInfo", rc);
    ApiRegFSData reg;
    memset(&reg, 0, sizeof reg);
    reg.version = ZQV_FSDATA_VERSION;
    reg.fsName = "/bench";
    reg.fsType = "BENCH";
    rc = zqvRegisterFS(h, &reg);
    if (rc != 0 && rc != ZQV_RC_FS_ALREADY_REGISTERED) return fail("zqvRegisterFS", rc);
    char* buffer = malloc(PIECE);
    char line[4096];
    unsigned inTxn = 0, stored = 0;
    while (buffer && fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\n")] = '\0';
        if (!line[0]) continue;
        if (inTxn == 0 && (rc = zqvBeginTxn(h)) != 0) return fail("zqvBeginTxn", rc);
        if ((rc = storeFile(h, argv[3], line, buffer)) != 0) return fail(line, rc);
        ++stored;
        if (++inTxn == info.maxObjPerTxn) {
            uint16_t reason = 0;
            if ((rc = zqvEndTxn(h, ZQV_VOTE_COMMIT, &reason)) != 0) return fail("zqvEndTxn", rc);
            inTxn = 0;
        }
    }
    if (inTxn) {
        uint16_t reason = 0;
        if ((rc = zqvEndTxn(h, ZQV_VOTE_COMMIT, &reason)) != 0) return fail("zqvEndTxn", rc);
    }
    free(buffer);
    zqvTerminate(h);
    printf("stored %u objects\n", stored);
    return 0;
}
