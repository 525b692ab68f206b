/* An outside program of the interface's tests, built only from the
 * installed headers and library: runs one scenario against the server
 * and prints what each call gave, one "name value" line each. */
#define _POSIX_C_SOURCE 200809L
#include <zqvapi.h>

#include <unistd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Each scenario makes its calls in a fixed order and carries on after most failures, because the
   printed codes, refusals included, are the result. The exit status is 0 whatever the library
   returned; only a wrong command line gives 2, so the reader has to judge the printed lines.
   Sequences of several calls, such as a transaction, a query or a restore, sit in helpers that
   hand back one code or print their own lines. They normally close what they opened, so that the
   next step starts from an idle session. */
static const ApiVersionRecord version = {ZQV_API_VERSION, ZQV_API_RELEASE, ZQV_API_LEVEL};

static void line(const char* name, int value) { printf("%s %d\n", name, value); }

/* Logs a message of exactly length characters, so that a limit can be tested on both sides. -1
   means that the probe itself ran out of memory and no call was made. */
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
    /* The text is released as soon as the call returns, so it is valid only during the call. */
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
    /* Zeroed first, so that the prints below show empty strings and zeros rather than stray memory
       if the query fails. */
    memset(&info, 0, sizeof info);
    info.version = 2;
    /* A mark in the reserved field, printed back in hex below to show whether the query wrote
       there. */
    info.reserved = 0x5a5a5a5a;
    line("sessinfo", zqvQuerySessInfo(h, &info));
    printf("host %s\nport %u\nnode %s\nnodetype %s\ndomain %s\npolicyset %s\nclass %s\nmaxtxn %u\n",
           info.serverHost, (unsigned)info.serverPort, info.node, info.nodeType, info.domainName,
           info.policySetName, info.dfltMCName, (unsigned)info.maxObjPerTxn);
    printf("servertype %s\nservername %s\nreserved %x\ndelims %c%c\n", info.serverType, info.serverName,
           (unsigned)info.reserved, info.fsDelim, info.hlDelim);
    /* 1024 and 1025 characters lie on either side of the length limit being tested. */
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
    /* h keeps its old value after zqvTerminate, so this and the next two calls show how a handle
       is answered once its session has ended. */
    line("afterterminate", zqvQuerySessInfo(h, &info));
    line("traceafter", zqvTrace(h, "x"));
    line("terminateagain", zqvTerminate(h));
    return 0;
}

/* Bad input of every kind: each call returns its code, nothing crashes,
 * no input string is written to. */
static int badInput(const char* node, const char* password)
{
    /* These become a name of 199 characters and a password of 65, both properly terminated, so
       that length is the only thing wrong with them. */
    char longName[200], longPassword[100];
    memset(longName, 'N', sizeof longName - 1);
    longName[sizeof longName - 1] = '\0';
    memset(longPassword, 'p', 65);
    longPassword[65] = '\0';
    /* A value other than 0, so that init.failedhandle shows what the failed calls did to the
       handle. */
    zqvHandle h = 77;
    line("init.nullhandle", zqvInit(NULL, &version, node, NULL, password, NULL, NULL, NULL));
    line("init.nullversion", zqvInit(&h, NULL, node, NULL, password, NULL, NULL, NULL));
    line("init.longpassword", zqvInit(&h, &version, node, NULL, longPassword, NULL, NULL, NULL));
    line("init.longnode", zqvInit(&h, &version, longName, NULL, password, NULL, NULL, NULL));
    line("init.longowner", zqvInit(&h, &version, node, longName, password, NULL, NULL, NULL));
    line("init.badoption", zqvInit(&h, &version, node, NULL, password, NULL, NULL, "-E2AOBJNAME=Yes"));
    line("init.failedhandle", (int)h);
    /* No session is open yet. A bad handle together with a null argument shows which of the two
       the library reports. */
    line("unknown.sessinfo", zqvQuerySessInfo(2, NULL));
    line("unknown.logevent", zqvLogEvent(2, NULL));
    line("unknown.changepw", zqvChangePW(5, "a", "b"));
    line("unknown.terminate", zqvTerminate(9));
    line("unknown.trace", zqvTrace(2, "x"));
    line("rcmsg.null", zqvRCMsg(0, 0, NULL));
    /* Members not named in the literal are zero, so the version is what is wrong here. */
    line("setup.badversion", zqvSetUp(0, &(ApiEnvSetUp){.version = 9}));

    char nodeCopy[65];
    snprintf(nodeCopy, sizeof nodeCopy, "%s", node);
    char lower[65];
    snprintf(lower, sizeof lower, "%s", node);
    /* Lower-cases the name by hand. The library works with node names in upper case, so a
       lower-case name is the one it would be tempted to change in place. */
    for (char* p = lower; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = (char)(*p - 'A' + 'a');
    line("init", zqvInit(&h, &version, lower, NULL, password, NULL, NULL, NULL));
    /* Prints 1 if the caller's string was left alone. With PROBE as the node, lower is "probe" and
       still differs from the copy; had the library upper-cased it in place, the two would be equal
       and this would print 0. It needs a node name with at least one capital letter. */
    line("input.unchanged", strcmp(lower, nodeCopy) != 0 && strlen(lower) == strlen(nodeCopy));
    /* Tried while the first session is open and with the same variable, so the next line shows
       whether the session's handle survives the refusal. */
    line("init.second", zqvInit(&h, &version, node, NULL, password, NULL, NULL, NULL));
    line("handle.kept", (int)h);
    line("sessinfo.null", zqvQuerySessInfo(h, NULL));
    ApiSessionInfo info;
    memset(&info, 0, sizeof info);
    info.version = 3;
    line("sessinfo.badversion", zqvQuerySessInfo(h, &info));
    line("logevent.null", zqvLogEvent(h, NULL));
    /* A record that is present but has no text, as distinct from the null record in the call
       before. */
    ApiLogInfo event = {NULL, 0};
    line("logevent.nulltext", zqvLogEvent(h, &event));
    line("changepw.nullold", zqvChangePW(h, NULL, "new"));
    line("changepw.emptynew", zqvChangePW(h, "old", ""));
    line("changepw.long", zqvChangePW(h, "old", longPassword));
    line("sessoptions.null", zqvQuerySessOptions(h, NULL));
    line("clioptions.insession", zqvQueryCliOptions(&(ApiOptionRecord){{0}}));
    /* Environment calls made in the middle of a session; the query further down shows whether the
       session outlived them. */
    line("setup.insession", zqvSetUp(0, NULL));
    line("cleanup.insession", zqvCleanUp(0));
    /* A valid call after the whole series of refused ones, to show that the session is still
       usable. */
    line("stillworks", zqvQuerySessInfo(h, &(ApiSessionInfo){.version = 1}));
    line("terminate", zqvTerminate(h));
    return 0;
}

static int expired(const char* node, const char* oldPassword, const char* newPassword)
{
    zqvHandle h = 0;
    line("init", zqvInit(&h, &version, node, NULL, oldPassword, NULL, NULL, NULL));
    /* The handle is printed beside the code because the calls below use it even when zqvInit gave
       a code other than 0. */
    line("handle", (int)h);
    line("changepw", zqvChangePW(h, oldPassword, newPassword));
    line("sessinfo", zqvQuerySessInfo(h, &(ApiSessionInfo){.version = 1}));
    line("terminate", zqvTerminate(h));
    /* The new password is tried in a session of its own, after the one that changed it has ended.
       The old one comes last and shows whether the change took effect on the server. */
    line("init.new", zqvInit(&h, &version, node, NULL, newPassword, NULL, NULL, NULL));
    line("terminate.new", zqvTerminate(h));
    line("init.old", zqvInit(&h, &version, node, NULL, oldPassword, NULL, NULL, NULL));
    return 0;
}

static int rcmsg(void)
{
    /* The buffer has the length the interface lays down; the call is given no size and cannot
       check it. Handle 0 is used because this scenario opens no session. */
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
    /* Calls it again without a clean-up in between, to show what a repeated set-up gives. */
    line("setup.again", zqvSetUp(0, &env));
    /* Set-up and clean-up stay outside the loop, so the second session runs in an environment that
       has already served one. */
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
    /* The pattern matches "/app" but not the other names fileSpaces tries, such as "/big" and
       "/other". */
    ApiFSQueryDesc desc = {ZQV_FSQUERY_VERSION, "/a*"};
    snprintf(key, sizeof key, "%s.begin", name);
    line(key, zqvBeginQuery(h, ZQV_QUERY_FS, &desc));
    /* The record is overwritten before each query, so values from the previous one cannot pass for
       a fresh answer. The version must be set after the fill, as it tells the library which layout
       to return. */
    memset(reply, 0x7e, sizeof *reply);
    reply->version = v;
    /* The size is passed separately from the real buffer, so a caller can claim less room than
       there is and test the limit without risking an overrun. */
    DataBlk data = {ZQV_DATABLK_VERSION, (uint32_t)size, 0, (char*)reply};
    snprintf(key, sizeof key, "%s.next", name);
    int16_t rc = zqvGetNextQObj(h, &data);
    line(key, rc);
    /* This code means that a file space was delivered. The second zqvGetNextQObj below then shows
       the code that ends the list. */
    if (rc == ZQV_RC_MORE_DATA) {
        printf("%s.bytes %u\n%s.name %s\n%s.type %s\n%s.infolen %u\n", name, (unsigned)data.numBytes, name,
               reply->fsName, name, reply->fsType, name, (unsigned)reply->fsInfoLength);
        snprintf(key, sizeof key, "%s.info", name);
        /* The lengths are compared first, so memcmp runs only when the reply is as long as the
           expected bytes. */
        line(key, reply->fsInfoLength == infoLength && memcmp(reply->fsInfo, info, infoLength) == 0);
        snprintf(key, sizeof key, "%s.end", name);
        line(key, zqvGetNextQObj(h, &data));
    }
    snprintf(key, sizeof key, "%s.endquery", name);
    /* Runs after a refused fetch as well, because an open query would get in the way of the next
       call. */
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
    /* Occupancy has only its low half set and capacity only its high half, so swapped halves would
       show. They should print as 0-1000 and 1-0, the latter being 4294967296. */
    reg.occupancy.lo = 1000;
    reg.capacity.hi = 1;
    reg.fsInfoLength = ZQV_FS_INFO_MAX_REG;
    /* A repeating alphabet instead of one letter, so that shifted bytes would be noticed in the
       comparison. */
    for (int i = 0; i < ZQV_FS_INFO_MAX_REG; ++i) reg.fsInfo[i] = (char)('a' + i % 26);
    line("register", zqvRegisterFS(h, &reg));
    line("register.again", zqvRegisterFS(h, &reg));
    /* A plain query straight after the repeated registration shows whether that refusal left the
       session in order. */
    line("after.again", zqvQuerySessOptions(h, &(ApiOptionRecord){{0}}));
    reg.fsName = "/big";
    /* One byte over the limit, under a name not used before, so that the length is the only reason
       to refuse. */
    reg.fsInfoLength = ZQV_FS_INFO_MAX_REG + 1;
    line("register.481", zqvRegisterFS(h, &reg));
    /* Back to a valid length, so that the next refusals are about the name. */
    reg.fsInfoLength = 0;
    reg.fsName = "noslash";
    line("register.noslash", zqvRegisterFS(h, &reg));
    reg.fsName = "";
    line("register.empty", zqvRegisterFS(h, &reg));
    reg.fsName = NULL;
    line("register.nullname", zqvRegisterFS(h, &reg));
    /* A valid name again, leaving the version as the only fault. */
    reg.fsName = "/other";
    reg.version = 2;
    line("register.badversion", zqvRegisterFS(h, &reg));
    line("register.null", zqvRegisterFS(h, NULL));

    ApiFSReply reply;
    memset(&reply, 0, sizeof reply);
    /* reg.fsInfo still holds the bytes registered for "/app", since the refused calls changed only
       the length, name and version. That is why it can serve as the expected value. */
    queryFs(h, "v1", 1, sizeof reply, &reply, reg.fsInfo, ZQV_FS_INFO_MAX_REG);
    queryFs(h, "v2", 2, sizeof reply, &reply, reg.fsInfo, ZQV_FS_INFO_MAX_REG);
    /* Must follow the version 2 query directly, because the next queryFs overwrites reply. */
    printf("v2.occupancy %u-%u\nv2.capacity %u-%u\n", (unsigned)reply.occupancy.hi, (unsigned)reply.occupancy.lo,
           (unsigned)reply.capacity.hi, (unsigned)reply.capacity.lo);
    /* One byte less than the full record, to test the size check for version 2. The next call
       gives version 1 exactly the room it needs. */
    queryFs(h, "short", 2, sizeof reply - 1, &reply, reg.fsInfo, ZQV_FS_INFO_MAX_REG);
    queryFs(h, "v1exact", 1, ZQV_FSREPLY_V1_SIZE, &reply, reg.fsInfo, ZQV_FS_INFO_MAX_REG);

    ApiUpdFSData upd;
    memset(&upd, 0, sizeof upd);
    upd.version = ZQV_FSDATA_VERSION;
    upd.fsType = "T";
    upd.fsInfoLength = ZQV_FS_INFO_MAX_UPD;
    memset(upd.fsInfo, 'u', sizeof upd.fsInfo);
    /* The flag names what is to be changed, here the information only. */
    line("update", zqvUpdateFS(h, "/app", &upd, ZQV_FSUPD_INFO));
    queryFs(h, "updated", 1, sizeof reply, &reply, upd.fsInfo, ZQV_FS_INFO_MAX_UPD);
    upd.fsInfoLength = ZQV_FS_INFO_MAX_UPD + 1;
    line("update.501", zqvUpdateFS(h, "/app", &upd, ZQV_FSUPD_INFO));
    line("update.noaction", zqvUpdateFS(h, "/app", &upd, 0x01));
    /* Length 0 again, so that an unknown file space is the only thing wrong in the next call. */
    upd.fsInfoLength = 0;
    line("update.unknown", zqvUpdateFS(h, "/none", &upd, ZQV_FSUPD_OCCUPANCY));
    line("delete.unknown", zqvDeleteFS(h, "/none", ZQV_REPOS_ALL));
    /* "/app" exists, so the refusal can only be about the repository value. */
    line("delete.badrepository", zqvDeleteFS(h, "/app", 2));
    line("terminate", zqvTerminate(h));
    return 0;
}

/* Deletes the same name twice: the first code is that of the deletion, the second that of a name
   already gone. */
static int deleteFileSpace(const char* node, const char* password, const char* name)
{
    zqvHandle h = 0;
    line("init", zqvInit(&h, &version, node, NULL, password, NULL, NULL, NULL));
    line("delete", zqvDeleteFS(h, name, ZQV_REPOS_ALL));
    line("delete.again", zqvDeleteFS(h, name, ZQV_REPOS_ALL));
    line("terminate", zqvTerminate(h));
    return 0;
}

/* Zeroing the record first leaves no stray bytes behind the strings. A part too long for its field
   is cut by snprintf rather than written past the end. */
static void objectName(ApiObjectName* name, const char* fs, const char* hl, const char* ll)
{
    memset(name, 0, sizeof *name);
    snprintf(name->fs, sizeof name->fs, "%s", fs);
    snprintf(name->hl, sizeof name->hl, "%s", hl);
    snprintf(name->ll, sizeof name->ll, "%s", ll);
    name->objType = ZQV_OBJ_FILE;
}

/* Stores one small object of sendType under /acc. */
static int16_t store(zqvHandle h, int sendType, const char* hl, const char* ll)
{
    ApiObjectName name;
    objectName(&name, "/acc", hl, ll);
    ApiMCBindKey key;
    memset(&key, 0, sizeof key);
    key.version = ZQV_MCBINDKEY_VERSION;
    int16_t rc = zqvBeginTxn(h);
    /* From here on each call runs only if the ones before it succeeded, so rc keeps the first
       failure. */
    if (rc == 0) rc = zqvBindMC(h, &name, (uint32_t)sendType, &key);
    ApiObjectAttributes attr;
    memset(&attr, 0, sizeof attr);
    attr.version = ZQV_OBJATTR_VERSION;
    attr.sizeEst.lo = 5;
    ApiArchiveSendBuffer descr = {ZQV_ARCHSEND_VERSION, "d"};
    char bytes[] = "hello";
    /* Five bytes, the same as the size estimate; the terminator of "hello" is not sent. */
    DataBlk data = {ZQV_DATABLK_VERSION, 5, 0, bytes};
    /* Only an archive copy takes a description; a backup passes NULL. */
    if (rc == 0) rc = zqvSendObj(h, sendType, sendType == ZQV_SEND_ARCHIVE ? &descr : NULL, &name, &attr, &data);
    if (rc == 0) rc = zqvEndSendObj(h);
    uint16_t reason = 0;
    /* Called on every path, with an abort vote after a failure, so that neither a half-stored
       object nor an open transaction is left behind. */
    int16_t end = zqvEndTxn(h, rc == 0 ? ZQV_VOTE_COMMIT : ZQV_VOTE_ABORT, &reason);
    /* The first failure is returned before the code of zqvEndTxn, which might otherwise hide the
       cause. */
    return rc ? rc : end;
}

/* Access rules: refused patterns, twelve rules listed in one array, one
 * deleted; the rules left are printed one per line. */
static int accessRules(const char* node, const char* password)
{
    zqvHandle h = 0;
    line("init", zqvInit(&h, &version, node, NULL, password, NULL, NULL, NULL));
    ApiRegFSData reg;
    memset(&reg, 0, sizeof reg);
    reg.version = ZQV_FSDATA_VERSION;
    reg.fsName = "/acc";
    reg.fsType = "T";
    line("register", zqvRegisterFS(h, &reg));
    /* One object of each kind, under different paths: the rules set below need something to match,
       and the patterns under "/none" must find nothing. */
    line("store.backup", store(h, ZQV_SEND_BACKUP, "/docs", "/a.txt"));
    line("store.archive", store(h, ZQV_SEND_ARCHIVE, "/arch", "/b.txt"));

    ApiObjectName name;
    objectName(&name, "/acc", "/none", "/*");
    line("set.nobackup", zqvSetAccess(h, ZQV_ACCESS_BACKUP, &name, "OTHER", NULL));
    line("set.noarchive", zqvSetAccess(h, ZQV_ACCESS_ARCHIVE, &name, "OTHER", NULL));
    /* "/docs" is a path inside "/acc" and was not registered as a file space. */
    objectName(&name, "/docs", "/x", "/*");
    line("set.unknownfs", zqvSetAccess(h, ZQV_ACCESS_BACKUP, &name, "OTHER", NULL));
    objectName(&name, "/acc", "/docs", "/*");
    line("set.emptynode", zqvSetAccess(h, ZQV_ACCESS_BACKUP, &name, "", NULL));
    line("set.badtype", zqvSetAccess(h, 2, &name, "OTHER", NULL));
    line("set.nullname", zqvSetAccess(h, ZQV_ACCESS_BACKUP, NULL, "OTHER", NULL));
    /* The high-level part lacks its leading delimiter; the rest equals a pattern that is accepted
       below. */
    objectName(&name, "/acc", "docs", "/*");
    line("set.badhl", zqvSetAccess(h, ZQV_ACCESS_BACKUP, &name, "OTHER", NULL));

    /* Twelve rules: ten for nodes N0..N9, one for root, one for everything. */
    int failed = 0;
    objectName(&name, "/acc", "/docs", "/*");
    for (int i = 0; i < 10; ++i) {
        char to[8];
        snprintf(to, sizeof to, "N%d", i);
        if (zqvSetAccess(h, ZQV_ACCESS_BACKUP, &name, to, "app") != 0) ++failed;
    }
    /* Prints the number of failures, not a return code, so 0 means that all ten rules were set. */
    line("set.ten", failed);
    /* A literal lies in read-only memory: a library that wrote to it would crash here. */
    objectName(&name, "/acc", "/arch", "/b.txt");
    line("set.root", zqvSetAccess(h, ZQV_ACCESS_ARCHIVE, &name, "ROOTNODE", "root"));
    objectName(&name, "*", "", "");
    line("set.everything", zqvSetAccess(h, ZQV_ACCESS_BACKUP, &name, "ALLNODE", NULL));

    ApiAccessRule* first = NULL;
    uint16_t count = 0;
    /* The library supplies the array and sets the pointer and the count; the probe neither
       allocates nor frees it. */
    line("query", zqvQueryAccess(h, &first, &count));
    line("count", count);
    /* Takes the fourth rule, and 0 if fewer than four came back, which avoids reading past the
       array. The number is copied, so it stays valid whatever later calls do with the array. */
    uint32_t deleteNumber = count > 3 ? first[3].ruleNumber : 0;
    line("delete", zqvDeleteAccess(h, deleteNumber));
    line("delete.again", zqvDeleteAccess(h, deleteNumber));
    /* A pointer of its own for the second list; the first array is not read after this. With
       twelve rules set and one deleted, the count should be 11. */
    ApiAccessRule* rules = NULL;
    line("query.again", zqvQueryAccess(h, &rules, &count));
    line("count.again", count);
    for (uint16_t i = 0; i < count; ++i)
        printf("rule%u %s|%s|%s|%s|%s|%u|%u\n", (unsigned)i, rules[i].node, rules[i].owner, rules[i].objName.fs,
               rules[i].objName.hl, rules[i].objName.ll, (unsigned)rules[i].accessType,
               (unsigned)rules[i].ruleNumber);
    line("query.null", zqvQueryAccess(h, NULL, &count));
    line("terminate", zqvTerminate(h));
    return 0;
}

/* The id of the one object of ll under /acc/obj that the query finds. */
static int16_t findOne(zqvHandle h, int archive, const char* ll, zqvUint64* id, uint32_t* copyGroup, char* info)
{
    ApiObjectName name;
    objectName(&name, "/acc", "/obj", ll);
    int16_t rc;
    if (archive) {
        ApiArchiveQueryDesc d;
        memset(&d, 0, sizeof d);
        d.version = ZQV_ARCHQUERY_VERSION;
        d.objName = &name;
        /* The lower bounds are zero from the memset, and 65535 is the largest 16-bit year, so the
           dates shut out no object. */
        d.insDateUpperBound.year = d.expDateUpperBound.year = 65535;
        rc = zqvBeginQuery(h, ZQV_QUERY_ARCHIVE, &d);
    } else {
        ApiBackupQueryDesc d;
        memset(&d, 0, sizeof d);
        d.version = ZQV_BACKQUERY_VERSION;
        d.objName = &name;
        /* Asks for the active version only, so an older version of the same name is not what comes
           back. */
        d.objState = ZQV_STATE_ACTIVE;
        rc = zqvBeginQuery(h, ZQV_QUERY_BACKUP, &d);
    }
    if (rc != 0) return rc;
    ApiArchiveReply a;
    ApiBackupReply b;
    a.version = ZQV_ARCHREPLY_VERSION;
    b.version = ZQV_BACKREPLY_VERSION;
    DataBlk data = {ZQV_DATABLK_VERSION, archive ? sizeof a : sizeof b, 0, archive ? (char*)&a : (char*)&b};
    rc = zqvGetNextQObj(h, &data);
    if (rc == ZQV_RC_MORE_DATA) {
        *id = archive ? a.objId : b.objId;
        /* Read from the backup reply only, so a caller asking for an archive copy must pass NULL
           for copyGroup. */
        if (copyGroup) *copyGroup = b.copyGroup;
        /* The reply gives the information with a length, so the print is bounded by that and not
           by a terminator. The caller's buffer must have at least 64 bytes. */
        if (info) snprintf(info, 64, "%.*s", archive ? a.objInfoLen : b.objInfoLen, archive ? a.objInfo : b.objInfo);
        /* A found object is reported as 0. Any other code goes back unchanged, which is how the
           caller learns that nothing matched. */
        rc = 0;
    }
    /* Its code is dropped on purpose, so that the result of the fetch is what the caller sees. */
    zqvEndQuery(h);
    return rc;
}

/* Gets the parts (NULL: whole objects) of the ids back through a buffer of
   size bytes into out, one after the other; the first failure. */
static int16_t getBack(zqvHandle h, int getType, zqvUint64* ids, ApiPartialObjData* parts, uint32_t n, uint32_t size,
                       char* out, size_t room, size_t* got)
{
    /* The version field tells the library whether the list has parts, so it has to agree with the
       parts pointer. */
    zqvGetList list = {(uint16_t)(parts ? ZQV_GETLIST_PARTIAL : ZQV_GETLIST_VERSION), n, ids, parts};
    int16_t rc = zqvBeginGetData(h, 0, getType, &list);
    if (rc != 0) return rc;
    *got = 0;
    for (uint32_t i = 0; i < n && rc == 0; ++i) {
        char buffer[4096];
        /* A size above 4096 is cut to the local buffer, so the library is not told of more room
           than there is. */
        DataBlk data = {ZQV_DATABLK_VERSION, size < sizeof buffer ? size : sizeof buffer, 0, buffer};
        rc = zqvGetObj(h, &ids[i], &data);
        /* zqvGetObj delivers the first piece and zqvGetData the following ones. Each piece is
           copied before its code is looked at, because the last one comes with a code other than
           ZQV_RC_MORE_DATA and would be lost otherwise. An object of 50000 bytes needs at least 50
           rounds with a buffer of 1000. */
        for (;;) {
            /* The room is checked before the copy. -1 is the probe's own code and leaves at once,
               without the closing calls. */
            if (*got + data.numBytes > room) return -1;
            memcpy(out + *got, buffer, data.numBytes);
            *got += data.numBytes;
            if (rc != ZQV_RC_MORE_DATA) break;
            rc = zqvGetData(h, &data);
        }
        /* The normal end of an object is replaced by the code of zqvEndGetObj. If that is 0 the
           loop goes on to the next id; any failure stops it. */
        if (rc == ZQV_RC_NO_MORE_DATA) rc = zqvEndGetObj(h);
    }
    /* Ends the restore after a failure too, but its code is returned only if everything before it
       went well. */
    int16_t end = zqvEndGetData(h);
    return rc ? rc : end;
}

/* Objects: an object backed up and archived, got back whole and in part, its
   information updated, and it and an archived copy deleted. */
static int objects(const char* node, const char* password)
{
    zqvHandle h = 0;
    line("init", zqvInit(&h, &version, node, NULL, password, NULL, NULL, NULL));
    ApiRegFSData reg;
    memset(&reg, 0, sizeof reg);
    reg.version = ZQV_FSDATA_VERSION;
    reg.fsName = "/acc";
    reg.fsType = "T";
    line("register", zqvRegisterFS(h, &reg));
    /* Static because 110000 bytes are a lot for the stack. */
    static char text[50000], back[60000];
    /* The phrase has 20 characters, and each block of 1000 is shifted by 0, 1 or 2. Byte 0 is 't',
       byte 1000 is 'u', byte 2000 is 'v' and byte 3000 is 't' again, so a lost, repeated or
       swapped neighbouring block of 1000 shows in the comparison. */
    for (size_t i = 0; i < sizeof text; ++i) text[i] = "the quick brown fox "[i % 20] + (char)(i / 1000 % 3);
    ApiObjectName name;
    objectName(&name, "/acc", "/obj", "/data");
    int16_t rc = 0;
    /* Stores the same text under the same name once as a backup and once as an archive copy, each
       in its own transaction. A failure in the first skips the second. */
    for (int sendType = ZQV_SEND_BACKUP; sendType <= ZQV_SEND_ARCHIVE && rc == 0; ++sendType) {
        ApiMCBindKey key;
        memset(&key, 0, sizeof key);
        key.version = ZQV_MCBINDKEY_VERSION;
        ApiObjectAttributes attr;
        memset(&attr, 0, sizeof attr);
        attr.version = ZQV_OBJATTR_VERSION;
        attr.sizeEst.lo = sizeof text;
        attr.objInfo = "first";
        attr.objInfoLen = 5;
        ApiArchiveSendBuffer descr = {ZQV_ARCHSEND_VERSION, "d"};
        DataBlk data = {ZQV_DATABLK_VERSION, sizeof text, 0, text};
        rc = zqvBeginTxn(h);
        if (rc == 0) rc = zqvBindMC(h, &name, (uint32_t)sendType, &key);
        if (rc == 0) rc = zqvSendObj(h, sendType, sendType == ZQV_SEND_ARCHIVE ? &descr : NULL, &name, &attr, &data);
        if (rc == 0) rc = zqvEndSendObj(h);
        uint16_t reason = 0;
        int16_t end = zqvEndTxn(h, rc == 0 ? ZQV_VOTE_COMMIT : ZQV_VOTE_ABORT, &reason);
        if (rc == 0) rc = end;
    }
    line("store", rc);
    zqvUint64 backupId, archiveId;
    uint32_t copyGroup = 0;
    /* The copy group is kept because deleting the backup copy needs it later. */
    line("find.backup", findOne(h, 0, "/data", &backupId, &copyGroup, NULL));
    line("find.archive", findOne(h, 1, "/data", &archiveId, NULL, NULL));
    size_t got = 0;
    line("get", getBack(h, ZQV_GET_BACKUP, &backupId, NULL, 1, 1000, back, sizeof back, &got));
    /* The length is checked first. If the restore could not even begin, got is still 0 and this
       prints 0. */
    line("get.same", got == sizeof text && memcmp(back, text, got) == 0);
    /* Offset 12345 and length 6789, so bytes 12345 to 19133 of the text. That is more than one
       buffer of 4096, so the part also arrives in several pieces. */
    ApiPartialObjData part = {0, {0, 12345}, {0, 6789}};
    line("part", getBack(h, ZQV_GET_ARCHIVE, &archiveId, &part, 1, 4096, back, sizeof back, &got));
    line("part.same", got == 6789 && memcmp(back, text + 12345, got) == 0);

    ApiObjectAttributes attr;
    memset(&attr, 0, sizeof attr);
    attr.version = ZQV_OBJATTR_VERSION;
    attr.objInfo = "second";
    attr.objInfoLen = 6;
    /* Only the object information is selected for the change; the rest of attr is zero. */
    line("update", zqvUpdateObj(h, ZQV_SEND_BACKUP, NULL, &name, &attr, ZQV_UPDATE_OBJINFO));
    /* attr was zeroed and no size was set, so anything but 0 here was written by the call. */
    line("update.size", (int)attr.sizeEst.lo);
    char info[64] = "";
    zqvUint64 again;
    /* Asks the server again instead of trusting the update's code, and fetches the information for
       the comparison. */
    line("find.updated", findOne(h, 0, "/data", &again, NULL, info));
    line("info.second", strcmp(info, "second") == 0);

    ApiDeleteInfo arch, backup;
    /* The two kinds are named differently: an archive copy by its id, a backup copy by object name
       and copy group. */
    arch.archive.version = ZQV_DELINFO_VERSION;
    arch.archive.objId = archiveId;
    backup.backup.version = ZQV_DELINFO_VERSION;
    backup.backup.objName = &name;
    backup.backup.copyGroup = copyGroup;
    /* Both deletions share one transaction, so a failure of either votes to abort them together. */
    rc = zqvBeginTxn(h);
    if (rc == 0) rc = zqvDeleteObj(h, ZQV_DELETE_ARCHIVE, arch);
    if (rc == 0) rc = zqvDeleteObj(h, ZQV_DELETE_BACKUP, backup);
    uint16_t reason = 0;
    int16_t end = zqvEndTxn(h, rc == 0 ? ZQV_VOTE_COMMIT : ZQV_VOTE_ABORT, &reason);
    line("delete", rc ? rc : end);
    /* Both copies should be gone, so the code of an empty query is wanted here, not 0. */
    line("find.deleted.archive", findOne(h, 1, "/data", &again, NULL, NULL));
    line("find.deleted.backup", findOne(h, 0, "/data", &again, NULL, NULL));
    line("terminate", zqvTerminate(h));
    return 0;
}

/* Each scenario checks its own number of arguments, program and scenario name included: "expired"
   needs five for the node and two passwords. Too few arguments or an unknown name fall through to
   the usage text and status 2. */
int main(int argc, char** argv)
{
    if (argc >= 4 && strcmp(argv[1], "session") == 0) return session(argv[2], argv[3]);
    if (argc >= 4 && strcmp(argv[1], "badinput") == 0) return badInput(argv[2], argv[3]);
    if (argc >= 5 && strcmp(argv[1], "expired") == 0) return expired(argv[2], argv[3], argv[4]);
    if (argc >= 5 && strcmp(argv[1], "setup") == 0) return setUp(argv[2], argv[3], argv[4]);
    if (argc >= 2 && strcmp(argv[1], "rcmsg") == 0) return rcmsg();
    if (argc >= 4 && strcmp(argv[1], "filespaces") == 0) return fileSpaces(argv[2], argv[3]);
    if (argc >= 5 && strcmp(argv[1], "deletefs") == 0) return deleteFileSpace(argv[2], argv[3], argv[4]);
    if (argc >= 4 && strcmp(argv[1], "access") == 0) return accessRules(argv[2], argv[3]);
    if (argc >= 4 && strcmp(argv[1], "objects") == 0) return objects(argv[2], argv[3]);
    fprintf(stderr, "usage: zqvprobe session|badinput|expired|setup|rcmsg|filespaces|deletefs|access ...\n");
    return 2;
}
