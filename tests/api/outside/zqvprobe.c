/* An outside program of the interface's tests, built only from the
 * installed headers and library: runs one scenario against the server
 * and prints what each call gave, one "name value" line each. */
#define _POSIX_C_SOURCE 200809L
#include <zqvapi.h>

#include <unistd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const ApiVersionRecord version = {ZQV_API_VERSION, ZQV_API_RELEASE, ZQV_API_LEVEL};

static void line(const char* name, int value) { printf("%s %d\n", name, value); }

static int16_t logText(zqvHandle h, size_t length, uint32_t type)
{
    char* text = malloc(length + 1);
    if (!text) return -1;
    memset(text, 'e', length);
    text[length] = '\0';
    ApiLogInfo info;
    info.message = text;
    info.logType = type;
    int16_t rc = zqvLogEvent(h, &info);
    free(text);
    return rc;
}

static int session(const char* node, const char* password)
{
    zqvHandle h = 0;
    line("pid", (int)getpid());
    line("init", zqvInit(&h, &version, node, NULL, password, "PROBE", NULL, NULL));
    line("handle", (int)h);
    ApiSessionInfo info;
    memset(&info, 0, sizeof info);
    info.version = 2;
    info.reserved = 0x5a5a5a5a;
    line("sessinfo", zqvQuerySessInfo(h, &info));
    printf("host %s\nport %u\nnode %s\nnodetype %s\ndomain %s\npolicyset %s\nclass %s\nmaxtxn %u\n",
           info.serverHost, (unsigned)info.serverPort, info.node, info.nodeType, info.domainName,
           info.policySetName, info.dfltMCName, (unsigned)info.maxObjPerTxn);
    printf("servertype %s\nservername %s\nreserved %x\ndelims %c%c\n", info.serverType, info.serverName,
           (unsigned)info.reserved, info.fsDelim, info.hlDelim);
    line("log1024", logText(h, 1024, ZQV_LOG_SERVER));
    line("log1025", logText(h, 1025, ZQV_LOG_SERVER));
    line("loglocal", logText(h, 10, ZQV_LOG_LOCAL));
    ApiOptionRecord opts;
    memset(&opts, 0, sizeof opts);
    line("sessoptions", zqvQuerySessOptions(h, &opts));
    printf("optnode %s\noptaddress %s\n", opts.nodeName, opts.serverAddress);
    line("clioptions", zqvQueryCliOptions(&opts));
    line("trace", zqvTrace(h, "from the probe"));
    line("terminate", zqvTerminate(h));
    line("afterterminate", zqvQuerySessInfo(h, &info));
    line("traceafter", zqvTrace(h, "x"));
    line("terminateagain", zqvTerminate(h));
    return 0;
}

/* Bad input of every kind: each call returns its code, nothing crashes,
 * no input string is written to. */
static int badInput(const char* node, const char* password)
{
    char longName[200], longPassword[100];
    memset(longName, 'N', sizeof longName - 1);
    longName[sizeof longName - 1] = '\0';
    memset(longPassword, 'p', 65);
    longPassword[65] = '\0';
    zqvHandle h = 77;
    line("init.nullhandle", zqvInit(NULL, &version, node, NULL, password, NULL, NULL, NULL));
    line("init.nullversion", zqvInit(&h, NULL, node, NULL, password, NULL, NULL, NULL));
    line("init.longpassword", zqvInit(&h, &version, node, NULL, longPassword, NULL, NULL, NULL));
    line("init.longnode", zqvInit(&h, &version, longName, NULL, password, NULL, NULL, NULL));
    line("init.longowner", zqvInit(&h, &version, node, longName, password, NULL, NULL, NULL));
    line("init.badoption", zqvInit(&h, &version, node, NULL, password, NULL, NULL, "-E2AOBJNAME=Yes"));
    line("init.failedhandle", (int)h);
    line("unknown.sessinfo", zqvQuerySessInfo(2, NULL));
    line("unknown.logevent", zqvLogEvent(2, NULL));
    line("unknown.changepw", zqvChangePW(5, "a", "b"));
    line("unknown.terminate", zqvTerminate(9));
    line("unknown.trace", zqvTrace(2, "x"));
    line("rcmsg.null", zqvRCMsg(0, 0, NULL));
    line("setup.badversion", zqvSetUp(0, &(ApiEnvSetUp){.version = 9}));

    char nodeCopy[65];
    snprintf(nodeCopy, sizeof nodeCopy, "%s", node);
    char lower[65];
    snprintf(lower, sizeof lower, "%s", node);
    for (char* p = lower; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = (char)(*p - 'A' + 'a');
    line("init", zqvInit(&h, &version, lower, NULL, password, NULL, NULL, NULL));
    line("input.unchanged", strcmp(lower, nodeCopy) != 0 && strlen(lower) == strlen(nodeCopy));
    line("init.second", zqvInit(&h, &version, node, NULL, password, NULL, NULL, NULL));
    line("handle.kept", (int)h);
    line("sessinfo.null", zqvQuerySessInfo(h, NULL));
    ApiSessionInfo info;
    memset(&info, 0, sizeof info);
    info.version = 3;
    line("sessinfo.badversion", zqvQuerySessInfo(h, &info));
    line("logevent.null", zqvLogEvent(h, NULL));
    ApiLogInfo event = {NULL, 0};
    line("logevent.nulltext", zqvLogEvent(h, &event));
    line("changepw.nullold", zqvChangePW(h, NULL, "new"));
    line("changepw.emptynew", zqvChangePW(h, "old", ""));
    line("changepw.long", zqvChangePW(h, "old", longPassword));
    line("sessoptions.null", zqvQuerySessOptions(h, NULL));
    line("clioptions.insession", zqvQueryCliOptions(&(ApiOptionRecord){{0}}));
    line("setup.insession", zqvSetUp(0, NULL));
    line("cleanup.insession", zqvCleanUp(0));
    line("stillworks", zqvQuerySessInfo(h, &(ApiSessionInfo){.version = 1}));
    line("terminate", zqvTerminate(h));
    return 0;
}

static int expired(const char* node, const char* oldPassword, const char* newPassword)
{
    zqvHandle h = 0;
    line("init", zqvInit(&h, &version, node, NULL, oldPassword, NULL, NULL, NULL));
    line("handle", (int)h);
    line("changepw", zqvChangePW(h, oldPassword, newPassword));
    line("sessinfo", zqvQuerySessInfo(h, &(ApiSessionInfo){.version = 1}));
    line("terminate", zqvTerminate(h));
    line("init.new", zqvInit(&h, &version, node, NULL, newPassword, NULL, NULL, NULL));
    line("terminate.new", zqvTerminate(h));
    line("init.old", zqvInit(&h, &version, node, NULL, oldPassword, NULL, NULL, NULL));
    return 0;
}

static int rcmsg(void)
{
    char text[ZQV_RCMSG_LEN];
    line("rcmsg", zqvRCMsg(0, 2041, text));
    printf("text %s\n", text);
    return 0;
}

/* zqvSetUp held across two sessions, then zqvCleanUp. */
static int setUp(const char* node, const char* password, const char* dir)
{
    ApiEnvSetUp env;
    memset(&env, 0, sizeof env);
    env.version = 1;
    snprintf(env.installDir, sizeof env.installDir, "%s", dir);
    line("setup", zqvSetUp(0, &env));
    line("setup.again", zqvSetUp(0, &env));
    for (int i = 0; i < 2; ++i) {
        zqvHandle h = 0;
        line("init", zqvInit(&h, &version, node, NULL, password, NULL, NULL, NULL));
        line("terminate", zqvTerminate(h));
    }
    line("cleanup", zqvCleanUp(0));
    return 0;
}

/* One query of the file space "/app" into a record of version v in a
 * buffer of size bytes: the codes, what came back and whether the
 * information equals info. */
static void queryFs(zqvHandle h, const char* name, uint16_t v, size_t size, ApiFSReply* reply, const char* info,
                    size_t infoLength)
{
    char key[64];
    ApiFSQueryDesc desc = {ZQV_FSQUERY_VERSION, "/a*"};
    snprintf(key, sizeof key, "%s.begin", name);
    line(key, zqvBeginQuery(h, ZQV_QUERY_FS, &desc));
    memset(reply, 0x7e, sizeof *reply);
    reply->version = v;
    DataBlk data = {ZQV_DATABLK_VERSION, (uint32_t)size, 0, (char*)reply};
    snprintf(key, sizeof key, "%s.next", name);
    int16_t rc = zqvGetNextQObj(h, &data);
    line(key, rc);
    if (rc == ZQV_RC_MORE_DATA) {
        printf("%s.bytes %u\n%s.name %s\n%s.type %s\n%s.infolen %u\n", name, (unsigned)data.numBytes, name,
               reply->fsName, name, reply->fsType, name, (unsigned)reply->fsInfoLength);
        snprintf(key, sizeof key, "%s.info", name);
        line(key, reply->fsInfoLength == infoLength && memcmp(reply->fsInfo, info, infoLength) == 0);
        snprintf(key, sizeof key, "%s.end", name);
        line(key, zqvGetNextQObj(h, &data));
    }
    snprintf(key, sizeof key, "%s.endquery", name);
    line(key, zqvEndQuery(h));
}

/* File spaces: registered, refused, queried, updated and deleted. */
static int fileSpaces(const char* node, const char* password)
{
    zqvHandle h = 0;
    line("init", zqvInit(&h, &version, node, NULL, password, NULL, NULL, NULL));
    ApiRegFSData reg;
    memset(&reg, 0, sizeof reg);
    reg.version = ZQV_FSDATA_VERSION;
    reg.fsName = "/app";
    reg.fsType = "T";
    reg.occupancy.lo = 1000;
    reg.capacity.hi = 1;
    reg.fsInfoLength = ZQV_FS_INFO_MAX_REG;
    for (int i = 0; i < ZQV_FS_INFO_MAX_REG; ++i) reg.fsInfo[i] = (char)('a' + i % 26);
    line("register", zqvRegisterFS(h, &reg));
    line("register.again", zqvRegisterFS(h, &reg));
    line("after.again", zqvQuerySessOptions(h, &(ApiOptionRecord){{0}}));
    reg.fsName = "/big";
    reg.fsInfoLength = ZQV_FS_INFO_MAX_REG + 1;
    line("register.481", zqvRegisterFS(h, &reg));
    reg.fsInfoLength = 0;
    reg.fsName = "noslash";
    line("register.noslash", zqvRegisterFS(h, &reg));
    reg.fsName = "";
    line("register.empty", zqvRegisterFS(h, &reg));
    reg.fsName = NULL;
    line("register.nullname", zqvRegisterFS(h, &reg));
    reg.fsName = "/other";
    reg.version = 2;
    line("register.badversion", zqvRegisterFS(h, &reg));
    line("register.null", zqvRegisterFS(h, NULL));

    ApiFSReply reply;
    memset(&reply, 0, sizeof reply);
    queryFs(h, "v1", 1, sizeof reply, &reply, reg.fsInfo, ZQV_FS_INFO_MAX_REG);
    queryFs(h, "v2", 2, sizeof reply, &reply, reg.fsInfo, ZQV_FS_INFO_MAX_REG);
    printf("v2.occupancy %u-%u\nv2.capacity %u-%u\n", (unsigned)reply.occupancy.hi, (unsigned)reply.occupancy.lo,
           (unsigned)reply.capacity.hi, (unsigned)reply.capacity.lo);
    queryFs(h, "short", 2, sizeof reply - 1, &reply, reg.fsInfo, ZQV_FS_INFO_MAX_REG);
    queryFs(h, "v1exact", 1, ZQV_FSREPLY_V1_SIZE, &reply, reg.fsInfo, ZQV_FS_INFO_MAX_REG);

    ApiUpdFSData upd;
    memset(&upd, 0, sizeof upd);
    upd.version = ZQV_FSDATA_VERSION;
    upd.fsType = "T";
    upd.fsInfoLength = ZQV_FS_INFO_MAX_UPD;
    memset(upd.fsInfo, 'u', sizeof upd.fsInfo);
    line("update", zqvUpdateFS(h, "/app", &upd, ZQV_FSUPD_INFO));
    queryFs(h, "updated", 1, sizeof reply, &reply, upd.fsInfo, ZQV_FS_INFO_MAX_UPD);
    upd.fsInfoLength = ZQV_FS_INFO_MAX_UPD + 1;
    line("update.501", zqvUpdateFS(h, "/app", &upd, ZQV_FSUPD_INFO));
    line("update.noaction", zqvUpdateFS(h, "/app", &upd, 0x01));
    upd.fsInfoLength = 0;
    line("update.unknown", zqvUpdateFS(h, "/none", &upd, ZQV_FSUPD_OCCUPANCY));
    line("delete.unknown", zqvDeleteFS(h, "/none", ZQV_REPOS_ALL));
    line("delete.badrepository", zqvDeleteFS(h, "/app", 2));
    line("terminate", zqvTerminate(h));
    return 0;
}

static int deleteFileSpace(const char* node, const char* password, const char* name)
{
    zqvHandle h = 0;
    line("init", zqvInit(&h, &version, node, NULL, password, NULL, NULL, NULL));
    line("delete", zqvDeleteFS(h, name, ZQV_REPOS_ALL));
    line("delete.again", zqvDeleteFS(h, name, ZQV_REPOS_ALL));
    line("terminate", zqvTerminate(h));
    return 0;
}

int main(int argc, char** argv)
{
    if (argc >= 4 && strcmp(argv[1], "session") == 0) return session(argv[2], argv[3]);
    if (argc >= 4 && strcmp(argv[1], "badinput") == 0) return badInput(argv[2], argv[3]);
    if (argc >= 5 && strcmp(argv[1], "expired") == 0) return expired(argv[2], argv[3], argv[4]);
    if (argc >= 5 && strcmp(argv[1], "setup") == 0) return setUp(argv[2], argv[3], argv[4]);
    if (argc >= 2 && strcmp(argv[1], "rcmsg") == 0) return rcmsg();
    if (argc >= 4 && strcmp(argv[1], "filespaces") == 0) return fileSpaces(argv[2], argv[3]);
    if (argc >= 5 && strcmp(argv[1], "deletefs") == 0) return deleteFileSpace(argv[2], argv[3], argv[4]);
    fprintf(stderr, "usage: zqvprobe session|badinput|expired|setup|rcmsg|filespaces|deletefs ...\n");
    return 2;
}
