/* An outside program of the layer's tests, built only from the installed
 * header and library: stores four objects, lists them, reads two back,
 * deactivates a backup and deletes an archived copy, printing what each
 * call gave, one "name value" line each. */
#define _POSIX_C_SOURCE 200809L
#include <zqvbsa.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void line(const char* name, int value) { printf("%s %d\n", name, value); }

static BSAObjectOwner owner(const char* node)
{
    BSAObjectOwner o;
    memset(&o, 0, sizeof o);
    snprintf(o.bsaObjectOwner, sizeof o.bsaObjectOwner, "%s", node);
    return o;
}

/* The bytes of object n: length bytes of a pattern of its own. */
static char* bytes(int n, size_t length)
{
    char* b = malloc(length ? length : 1);
    for (size_t i = 0; b && i < length; ++i) b[i] = (char)((i * (size_t)(n + 3)) % 251);
    return b;
}

/* Four objects in one transaction: a backup and an archive of known size,
 * a backup and an archive of unknown size; data in pieces of 4000. */
static void store(BSAHandle h, const char* node)
{
    static const struct {
        const char* path;
        uint32_t copyType;
        size_t length;
        int sizeKnown;
    } objects[] = {
        {"/obj/backup.known", BSA_COPY_BACKUP, 10000, 1},
        {"/obj/backup.unknown", BSA_COPY_BACKUP, 9000, 0},
        {"/obj/archive.known", BSA_COPY_ARCHIVE, 300, 1},
        {"/obj/archive.unknown", BSA_COPY_ARCHIVE, 12345, 0},
    };
    line("begintxn", BSABeginTxn(h));
    for (int n = 0; n < 4; ++n) {
        ObjectDescriptor d;
        memset(&d, 0, sizeof d);
        d.version = 1;
        d.owner = owner(node);
        snprintf(d.objectSpaceName, sizeof d.objectSpaceName, "/probe");
        snprintf(d.pathName, sizeof d.pathName, "%s", objects[n].path);
        d.copyType = objects[n].copyType;
        d.size.lo = objects[n].sizeKnown ? (uint32_t)objects[n].length : 0;
        snprintf(d.resourceType, sizeof d.resourceType, "PROBE");
        d.objectType = BSA_OBJ_FILE;
        snprintf(d.desc, sizeof d.desc, "copy %d", n);
        char* data = bytes(n, objects[n].length);
        BsaDataBlock block = {0, 0, NULL};
        char name[64];
        snprintf(name, sizeof name, "create%d", n);
        line(name, BSACreateObject(h, &d, &block));
        int sent = 0;
        for (size_t at = 0; at < objects[n].length; at += 4000) {
            size_t piece = objects[n].length - at < 4000 ? objects[n].length - at : 4000;
            BsaDataBlock b = {(uint16_t)piece, 0, data + at};
            int rc = BSASendData(h, &b);
            if (rc != 0) sent = rc;
        }
        snprintf(name, sizeof name, "send%d", n);
        line(name, sent);
        snprintf(name, sizeof name, "enddata%d", n);
        line(name, BSAEndData(h));
        free(data);
    }
    line("endtxn", BSAEndTxn(h, BSA_VOTE_COMMIT));
}

/* What the last list found. */
static ObjectDescriptor found[8];
static int foundCount;

static const ObjectDescriptor* lookUp(const char* path)
{
    for (int i = 0; i < foundCount; ++i)
        if (strcmp(found[i].pathName, path) == 0) return &found[i];
    return NULL;
}

/* Every object of one copy type under a wildcard path: one line each with
 * the code, the path, the status and the size. */
static void list(BSAHandle h, const char* node, uint32_t copyType, const char* what)
{
    foundCount = 0;
    QueryDescriptor q;
    memset(&q, 0, sizeof q);
    q.owner = owner(node);
    snprintf(q.objectSpaceName, sizeof q.objectSpaceName, "/probe");
    snprintf(q.pathName, sizeof q.pathName, "/obj/*");
    q.copyType = copyType;
    q.createTimeUpperBound.tm_year = 0xFFFF;
    q.expireTimeUpperBound.tm_year = 0xFFFF;
    q.objectType = BSA_OBJ_ANY;
    q.status = BSA_STATUS_ANY;
    ObjectDescriptor r;
    line("begintxn", BSABeginTxn(h));
    int rc = BSAQueryObject(h, &q, &r);
    while (rc == BSA_RC_MORE_DATA || rc == BSA_RC_NO_MORE_DATA) {
        printf("%s %d %s status %u size %u desc '%s' type %s\n", what, rc, r.pathName, (unsigned)r.status,
               (unsigned)r.size.lo, r.desc, r.resourceType);
        if (foundCount < 8) found[foundCount++] = r;
        if (rc == BSA_RC_NO_MORE_DATA) break;
        rc = BSAGetNextQueryObject(h, &r);
    }
    line("queryend", rc);
    line("after", BSAGetNextQueryObject(h, &r));
    line("endtxn", BSAEndTxn(h, BSA_VOTE_COMMIT));
}

/* The object of path (of the last list) read back in buffers of 3000
 * bytes and compared with the bytes object n was made of. */
static void get(BSAHandle h, const char* path, int n, size_t length, const char* what)
{
    char name[64];
    const ObjectDescriptor* d = lookUp(path);
    if (!d) {
        snprintf(name, sizeof name, "%s.found", what);
        line(name, 0);
        return;
    }
    ObjectDescriptor desc = *d;
    char* want = bytes(n, length);
    char* got = malloc(length + 3000);
    char buffer[3000];
    size_t have = 0;
    BsaDataBlock b = {sizeof buffer, 0, buffer};
    line("begintxn", BSABeginTxn(h));
    int rc = BSAGetObject(h, &desc, &b);
    int calls = 1;
    for (;;) {
        if ((rc == BSA_RC_MORE_DATA || rc == BSA_RC_NO_MORE_DATA) && have + b.numBytes <= length + 3000) {
            memcpy(got + have, buffer, b.numBytes);
            have += b.numBytes;
        }
        if (rc != BSA_RC_MORE_DATA) break;
        rc = BSAGetData(h, &b);
        ++calls;
    }
    snprintf(name, sizeof name, "%s.rc", what);
    line(name, rc);
    snprintf(name, sizeof name, "%s.same", what);
    line(name, have == length && memcmp(got, want, length) == 0);
    snprintf(name, sizeof name, "%s.calls", what);
    line(name, calls);
    snprintf(name, sizeof name, "%s.enddata", what);
    line(name, BSAEndData(h));
    line("endtxn", BSAEndTxn(h, BSA_VOTE_COMMIT));
    free(want);
    free(got);
}

static void change(BSAHandle h, const char* node)
{
    BsaObjectName name;
    memset(&name, 0, sizeof name);
    snprintf(name.objectSpaceName, sizeof name.objectSpaceName, "/probe");
    snprintf(name.pathName, sizeof name.pathName, "/obj/backup.unknown");
    line("begintxn", BSABeginTxn(h));
    line("inactive", BSAMarkObjectInactive(h, &name));
    line("endtxn", BSAEndTxn(h, BSA_VOTE_COMMIT));
    list(h, node, BSA_COPY_ARCHIVE, "archive");
    const ObjectDescriptor* a = lookUp("/obj/archive.known");
    line("begintxn", BSABeginTxn(h));
    line("delete", a ? BSADeleteObject(h, BSA_COPY_ARCHIVE, NULL, &a->copyId) : -1);
    line("endtxn", BSAEndTxn(h, BSA_VOTE_COMMIT));
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: bsaprobe store NODE TOKEN\n");
        return 2;
    }
    BSAObjectOwner o = owner(argv[2]);
    BSAHandle h = 0;
    line("init", BSAInit(&h, argv[3], &o, NULL));
    line("handle", (int)h);
    if (strcmp(argv[1], "store") == 0) {
        store(h, argv[2]);
        list(h, argv[2], BSA_COPY_BACKUP, "backup");
        list(h, argv[2], BSA_COPY_ARCHIVE, "archive");
        get(h, "/obj/archive.unknown", 3, 12345, "get.archive");
        list(h, argv[2], BSA_COPY_BACKUP, "backup");
        get(h, "/obj/backup.known", 0, 10000, "get.backup");
        change(h, argv[2]);
        list(h, argv[2], BSA_COPY_BACKUP, "changed.backup");
        list(h, argv[2], BSA_COPY_ARCHIVE, "changed.archive");
    }
    line("terminate", BSATerminate(h));
    return 0;
}
