/* zqvsample: signs on to the server, shows the session's facts, logs one
 * event and ends. Each step is a function of its own, so that the file
 * space, store, query and get steps slot in between as they come.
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
    if (handle != 0) report("zqvTerminate", zqvTerminate(handle));
    return rc == 0 ? 0 : 1;
}
