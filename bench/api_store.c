/* The library side of api_bench.py: backs up the files named on standard
 * input (one path a line, below TOP) through libApiZQ, up to the server's
 * limit of objects in each transaction, each file read in pieces of 1 MiB;
 * or gets every active backup of its file space back into files below
 * DEST, as many objects in one get sequence as the library takes, through
 * a buffer of 1 MiB.
 *
 *   api_store NODE PASSWORD TOP < list
 *   api_store NODE PASSWORD -get DEST
 */
#define _POSIX_C_SOURCE 200809L
#include <zqvapi.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* 1 << 20 is 1048576 bytes. main allocates one buffer of this size and every object passes through
   it, so no read or DataBlk length may go above it. */
#define PIECE (1 << 20)

/* Gives 1 for every failure, so that main and getAll can end the program with its result. A step
   of -1 is a local file error that perror has mostly reported already. Handle 0 will do because
   the text of a code needs no session, which also covers a failed zqvInit. */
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
    /* The path is split at its last slash: "a/b/c.txt" gives hl "/a/b" and ll "/c.txt", while
       "c.txt" leaves hl empty and gives ll "/c.txt". ll must begin with "/" in both cases. */
    const char* slash = strrchr(rel, '/');
    if (slash) snprintf(name.hl, sizeof name.hl, "/%.*s", (int)(slash - rel), rel);
    snprintf(name.ll, sizeof name.ll, "/%s", slash ? slash + 1 : rel);
    name.objType = ZQV_OBJ_FILE;
    ApiMCBindKey key;
    memset(&key, 0, sizeof key);
    key.version = ZQV_MCBINDKEY_VERSION;
    /* A refusal, such as 185 for an excluded file, skips all the sending below, but the descriptor
       is still closed and the code returned. */
    int rc = zqvBindMC(h, &name, ZQV_SEND_BACKUP, &key);
    ApiObjectAttributes attr;
    memset(&attr, 0, sizeof attr);
    attr.version = ZQV_OBJATTR_VERSION;
    /* The size goes over as two 32-bit halves: 5 GiB (5368709120) becomes hi 1 and lo 1073741824. */
    attr.sizeEst.hi = (uint32_t)((uint64_t)st.st_size >> 32);
    attr.sizeEst.lo = (uint32_t)st.st_size;
    /* The first piece travels with zqvSendObj itself. An empty file gives n 0, so an object
       without data is sent and the loop below never runs. */
    ssize_t n = rc == 0 ? read(fd, buffer, PIECE) : 0;
    DataBlk data = {ZQV_DATABLK_VERSION, (uint32_t)(n > 0 ? n : 0), 0, buffer};
    if (rc == 0) rc = zqvSendObj(h, ZQV_SEND_BACKUP, NULL, &name, &attr, &data);
    /* A file of 2.5 MiB takes two rounds here, of 1 MiB and 0.5 MiB, after the first piece; the
       next read gives 0 and ends the loop. */
    while (rc == 0 && n > 0 && (n = read(fd, buffer, PIECE)) > 0) {
        data.bufferLen = (uint32_t)n;
        rc = zqvSendData(h, &data);
    }
    if (rc == 0) rc = zqvEndSendObj(h);
    close(fd);
    return rc;
}

/* The ids and names of the file space's active backups, in the order the
   server lists them; *count of them. */
struct Stored {
    zqvUint64 id;
    char      path[ZQV_HL_LEN + ZQV_LL_LEN];
};

/* On success the caller owns *out and frees it. If the query cannot begin, *out and *count stay as
   they were. */
static int listStored(zqvHandle h, struct Stored** out, size_t* count)
{
    ApiObjectName name;
    memset(&name, 0, sizeof name);
    snprintf(name.fs, sizeof name.fs, "/bench");
    snprintf(name.hl, sizeof name.hl, "*");
    snprintf(name.ll, sizeof name.ll, "/*");
    name.objType = ZQV_OBJ_FILE;
    ApiBackupQueryDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.version = ZQV_BACKQUERY_VERSION;
    desc.objName = &name;
    /* The zeroed rest of the descriptor has a meaning: a null owner stands for the session's, and
       year 0 in pitDate for no point in time. */
    desc.objState = ZQV_STATE_ACTIVE;
    int rc = zqvBeginQuery(h, ZQV_QUERY_BACKUP, &desc);
    if (rc != 0) return rc;
    size_t room = 1024;
    *count = 0;
    *out = malloc(room * sizeof **out);
    static ApiBackupReply reply;
    DataBlk data = {ZQV_DATABLK_VERSION, sizeof reply, 0, (char*)&reply};
    for (;;) {
        reply.version = ZQV_BACKREPLY_VERSION;
        rc = zqvGetNextQObj(h, &data);
        /* A returned record gives ZQV_RC_MORE_DATA, not 0; the normal end and an error both leave
           here and are told apart after zqvEndQuery. */
        if (rc != ZQV_RC_MORE_DATA) break;
        if (*count == room) *out = realloc(*out, (room *= 2) * sizeof **out);
        if (!*out) return ZQV_RC_NO_MEMORY;
        (*out)[*count].id = reply.objId;
        snprintf((*out)[*count].path, sizeof (*out)[*count].path, "%s%s", reply.objName.hl, reply.objName.ll);
        ++*count;
    }
    zqvEndQuery(h);
    return rc == ZQV_RC_NO_MORE_DATA ? 0 : rc;
}

/* One object's data into dest/path; 0 or the failing code. */
static int getOne(zqvHandle h, const char* dest, const struct Stored* o, char* buffer)
{
    char path[4096];
    snprintf(path, sizeof path, "%s%s", dest, o->path);
    /* The name is cut at its last slash just long enough to make the directory. EEXIST is no
       error, since several objects may share one. */
    char* slash = strrchr(path, '/');
    *slash = '\0';
    if (mkdir(path, 0700) != 0 && errno != EEXIST) {
        perror(path);
        return -1;
    }
    *slash = '/';
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        perror(path);
        return -1;
    }
    DataBlk data = {ZQV_DATABLK_VERSION, PIECE, 0, buffer};
    int rc = zqvGetObj(h, &o->id, &data);
    /* Both codes can come with data, so the bytes are written before the code is tested for the
       end. Any other code, such as ZQV_RC_NO_MATCH, leaves the loop and goes back to the caller. */
    while (rc == ZQV_RC_MORE_DATA || rc == ZQV_RC_NO_MORE_DATA) {
        if (write(fd, buffer, data.numBytes) != (ssize_t)data.numBytes) {
            perror(path);
            rc = -1;
            break;
        }
        if (rc == ZQV_RC_NO_MORE_DATA) {
            rc = zqvEndGetObj(h);
            break;
        }
        rc = zqvGetData(h, &data);
    }
    /* A write error may show only at close; an earlier failure keeps its own code. */
    if (close(fd) != 0 && rc == 0) rc = -1;
    return rc;
}

static int getAll(zqvHandle h, const char* dest, char* buffer)
{
    struct Stored* objects = NULL;
    size_t count = 0;
    int rc = listStored(h, &objects, &count);
    if (rc != 0) return fail("query", rc);
    zqvUint64* ids = malloc(ZQV_GET_MAX_IDS * sizeof *ids);
    /* One get sequence takes at most 4080 ids, so 10000 objects need three, of 4080, 4080 and
       1840. Within each, getOne must follow the order of the ids in the list. */
    for (size_t at = 0; ids && at < count; at += ZQV_GET_MAX_IDS) {
        uint32_t n = (uint32_t)(count - at < ZQV_GET_MAX_IDS ? count - at : ZQV_GET_MAX_IDS);
        for (uint32_t i = 0; i < n; ++i) ids[i] = objects[at + i].id;
        zqvGetList list = {ZQV_GETLIST_VERSION, n, ids, NULL};
        if ((rc = zqvBeginGetData(h, 0, ZQV_GET_BACKUP, &list)) != 0) return fail("zqvBeginGetData", rc);
        for (uint32_t i = 0; i < n; ++i)
            if ((rc = getOne(h, dest, &objects[at + i], buffer)) != 0) return fail(objects[at + i].path, rc);
        if ((rc = zqvEndGetData(h)) != 0) return fail("zqvEndGetData", rc);
    }
    free(ids);
    free(objects);
    zqvTerminate(h);
    printf("got %zu objects\n", count);
    return 0;
}

int main(int argc, char** argv)
{
    const int get = argc == 5 && strcmp(argv[3], "-get") == 0;
    if (argc != 4 && !get) {
        fprintf(stderr, "usage: api_store NODE PASSWORD TOP < list\n       api_store NODE PASSWORD -get DEST\n");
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
    /* A second run finds the file space registered already, which leaves the session usable. */
    if (rc != 0 && rc != ZQV_RC_FS_ALREADY_REGISTERED) return fail("zqvRegisterFS", rc);
    char* buffer = malloc(PIECE);
    if (!buffer) return fail("malloc", ZQV_RC_NO_MEMORY);
    if (get) return getAll(h, argv[4], buffer);
    char line[4096];
    unsigned inTxn = 0, stored = 0;
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\n")] = '\0';
        if (!line[0]) continue;
        /* The transaction begins only when a file is at hand, so blank lines or an empty list open
           none. */
        if (inTxn == 0 && (rc = zqvBeginTxn(h)) != 0) return fail("zqvBeginTxn", rc);
        if ((rc = storeFile(h, argv[3], line, buffer)) != 0) return fail(line, rc);
        ++stored;
        /* With a limit of 100, 250 files are committed after 100 and 200, and the last 50 after
           the loop. Setting inTxn back to 0 makes the next file begin a new transaction. */
        if (++inTxn == info.maxObjPerTxn) {
            uint16_t reason = 0;
            if ((rc = zqvEndTxn(h, ZQV_VOTE_COMMIT, &reason)) != 0) return fail("zqvEndTxn", rc);
            inTxn = 0;
        }
    }
    /* Nothing is open here when the count of files was an exact multiple of the limit. */
    if (inTxn) {
        uint16_t reason = 0;
        if ((rc = zqvEndTxn(h, ZQV_VOTE_COMMIT, &reason)) != 0) return fail("zqvEndTxn", rc);
    }
    free(buffer);
    zqvTerminate(h);
    printf("stored %u objects\n", stored);
    return 0;
}
