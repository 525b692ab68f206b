/* zqvsample: signs on to the server, shows the session's facts, logs one
 * event, stores one small object, lists the file space's backups, gets the
 * newest back and ends. Each step is a function of its own.
 *
 * Build:  cc -std=c99 zqvsample.c $(pkg-config --cflags --libs zqvapi)
 * Run:    ZQVI_DIR=<prefix>/oryx ZQVI_LOG=/tmp ./a.out NODE PASSWORD
 */
#include <zqvapi.h>

#include <stdio.h>
#include <string.h>

/* Prints the text of a return code (the bare code when no text can be had,
   as with no message repository); returns the code. */
static int report(const char* step, int16_t rc)
{
    char text[ZQV_RCMSG_LEN];
    if (rc == 0) return rc;
    if (zqvRCMsg(0, rc, text) == 0) fprintf(stderr, "%s: %s\n", step, text);
    else fprintf(stderr, "%s: return code %d\n", step, (int)rc);
    return rc;
}

static int signOn(zqvHandle* handle, const char* node, const char* password)
{
    ApiVersionRecord version = {ZQV_API_VERSION, ZQV_API_RELEASE, ZQV_API_LEVEL};
    return report("zqvInit", zqvInit(handle, &version, node, NULL, password, "SAMPLE", NULL, NULL));
}

static int showSession(zqvHandle handle)
{
    ApiSessionInfo info;
    memset(&info, 0, sizeof info);
    info.version = ZQV_SESSINFO_VERSION;
    int rc = report("zqvQuerySessInfo", zqvQuerySessInfo(handle, &info));
    if (rc != 0) return rc;
    printf("server %s port %u, node %s\n", info.serverHost, (unsigned)info.serverPort, info.node);
    printf("domain %s, policy set %s, default class %s, %u objects per transaction\n", info.domainName,
           info.policySetName, info.dfltMCName, (unsigned)info.maxObjPerTxn);
    return 0;
}

static int logEvent(zqvHandle handle, const char* text)
{
    ApiLogInfo event;
    event.message = text;
    event.logType = ZQV_LOG_SERVER;
    return report("zqvLogEvent", zqvLogEvent(handle, &event));
}

/* Registers the file space (when it is not there yet) and backs one object
   up in a transaction of its own. */
static int storeOne(zqvHandle handle, const char* fs, const char* ll, const char* text)
{
    ApiRegFSData reg;
    memset(&reg, 0, sizeof reg);
    reg.version = ZQV_FSDATA_VERSION;
    reg.fsName = fs;
    reg.fsType = "SAMPLE";
    int16_t rc = zqvRegisterFS(handle, &reg);
    if (rc != 0 && rc != ZQV_RC_FS_ALREADY_REGISTERED) return report("zqvRegisterFS", rc);

    ApiObjectName name;
    memset(&name, 0, sizeof name);
    snprintf(name.fs, sizeof name.fs, "%s", fs);
    snprintf(name.ll, sizeof name.ll, "%s", ll);
    name.objType = ZQV_OBJ_FILE;
    ApiMCBindKey key;
    memset(&key, 0, sizeof key);
    key.version = ZQV_MCBINDKEY_VERSION;
    if (report("zqvBindMC", zqvBindMC(handle, &name, ZQV_SEND_BACKUP, &key)) != 0) return 1;
    if (report("zqvBeginTxn", zqvBeginTxn(handle)) != 0) return 1;

    ApiObjectAttributes attr;
    memset(&attr, 0, sizeof attr);
    attr.version = ZQV_OBJATTR_VERSION;
    attr.sizeEst.lo = (uint32_t)strlen(text);
    char buffer[256];
    snprintf(buffer, sizeof buffer, "%s", text);
    DataBlk data = {ZQV_DATABLK_VERSION, attr.sizeEst.lo, 0, buffer};
    rc = report("zqvSendObj", zqvSendObj(handle, ZQV_SEND_BACKUP, NULL, &name, &attr, &data));
    if (rc == 0) rc = report("zqvEndSendObj", zqvEndSendObj(handle));
    uint16_t reason = 0;
    int16_t end = zqvEndTxn(handle, rc == 0 ? ZQV_VOTE_COMMIT : ZQV_VOTE_ABORT, &reason);
    if (rc != 0) return rc;
    if (report("zqvEndTxn", end) != 0) {
        fprintf(stderr, "reason %u\n", (unsigned)reason);
        return end;
    }
    printf("stored %s%s (%u bytes, class %s)\n", fs, ll, (unsigned)data.numBytes, key.mcName);
    return 0;
}

/* Lists the active backed-up objects directly in the file space matching
   ll; *last gets the id of the last one listed. */
static int listBackups(zqvHandle handle, const char* fs, const char* ll, zqvUint64* last)
{
    ApiObjectName name;
    memset(&name, 0, sizeof name);
    snprintf(name.fs, sizeof name.fs, "%s", fs);
    snprintf(name.ll, sizeof name.ll, "%s", ll);
    name.objType = ZQV_OBJ_ANY;
    ApiBackupQueryDesc desc;
    memset(&desc, 0, sizeof desc);
    desc.version = ZQV_BACKQUERY_VERSION;
    desc.objName = &name;
    desc.objState = ZQV_STATE_ACTIVE;
    if (report("zqvBeginQuery", zqvBeginQuery(handle, ZQV_QUERY_BACKUP, &desc)) != 0) return 1;
    ApiBackupReply reply;
    DataBlk data = {ZQV_DATABLK_VERSION, sizeof reply, 0, (char*)&reply};
    int16_t rc;
    for (;;) {
        reply.version = ZQV_BACKREPLY_VERSION;
        rc = zqvGetNextQObj(handle, &data);
        if (rc != ZQV_RC_MORE_DATA) break;
        printf("backed up %s%s%s, id %u-%u, %u bytes, class %s\n", reply.objName.fs, reply.objName.hl,
               reply.objName.ll, (unsigned)reply.objId.hi, (unsigned)reply.objId.lo,
               (unsigned)reply.sizeEstimate.lo, reply.mcName);
        *last = reply.objId;
    }
    /* The query is ended also after an error. */
    int16_t end = zqvEndQuery(handle);
    if (rc != ZQV_RC_NO_MORE_DATA) return report("zqvGetNextQObj", rc);
    return report("zqvEndQuery", end);
}

/* Gets the object's data back and prints it; a small buffer shows the
   further calls that a larger object needs. */
static int getBack(zqvHandle handle, zqvUint64 id)
{
    zqvGetList list = {ZQV_GETLIST_VERSION, 1, &id, NULL};
    if (report("zqvBeginGetData", zqvBeginGetData(handle, 0, ZQV_GET_BACKUP, &list)) != 0) return 1;
    char buffer[8];
    DataBlk data = {ZQV_DATABLK_VERSION, sizeof buffer, 0, buffer};
    unsigned long total = 0;
    printf("got back: ");
    int16_t rc = zqvGetObj(handle, &id, &data);
    for (;;) {
        fwrite(buffer, 1, data.numBytes, stdout);
        total += data.numBytes;
        if (rc != ZQV_RC_MORE_DATA) break;
        rc = zqvGetData(handle, &data);
    }
    printf("(%lu bytes)\n", total);
    if (rc == ZQV_RC_NO_MORE_DATA) rc = report("zqvEndGetObj", zqvEndGetObj(handle));
    else report("zqvGetObj", rc);
    /* The sequence is ended also after an error. */
    int16_t end = zqvEndGetData(handle);
    if (rc != 0) return rc;
    return report("zqvEndGetData", end);
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s NODE PASSWORD\n", argv[0]);
        return 2;
    }
    zqvHandle handle = 0;
    int rc = signOn(&handle, argv[1], argv[2]);
    if (rc == 0) rc = showSession(handle);
    if (rc == 0) rc = logEvent(handle, "zqvsample was here");
    if (rc == 0) rc = storeOne(handle, "/zqvsample", "/hello.txt", "Hello from zqvsample.\n");
    zqvUint64 id = {0, 0};
    if (rc == 0) rc = listBackups(handle, "/zqvsample", "/*", &id);
    if (rc == 0) rc = getBack(handle, id);
    if (handle != 0) report("zqvTerminate", zqvTerminate(handle));
    return rc == 0 ? 0 : 1;
}
