/* An outside program that links both libApiZQ and libOpenBsa: a session of
 * each at the same time, each library with its own state. */
#define _POSIX_C_SOURCE 200809L
#include <zqvapi.h>
#include <zqvbsa.h>

#include <stdio.h>
#include <string.h>

/* Opens one session in each library with the same node and token, then interleaves calls to the
   two and prints what each returns as a "name value" line. The program judges nothing itself: it
   goes on after a failed call and exits with 0, or with 2 when arguments are lacking, so its
   output is the result to check. */
static void line(const char* name, int value) { printf("%s %d\n", name, value); }

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: bothlibs NODE TOKEN\n");
        return 2;
    }
    const ApiVersionRecord v = {ZQV_API_VERSION, ZQV_API_RELEASE, ZQV_API_LEVEL};
    zqvHandle api = 0;
    line("zqvInit", zqvInit(&api, &v, argv[1], "apiowner", argv[2], "BOTH", NULL, NULL));
    BSAObjectOwner owner;
    memset(&owner, 0, sizeof owner);
    snprintf(owner.bsaObjectOwner, sizeof owner.bsaObjectOwner, "%s", argv[1]);
    /* This owner differs from the "apiowner" given to zqvInit, so the two owner lines printed
       below would show one session's state leaking into the other. */
    snprintf(owner.appObjectOwner, sizeof owner.appObjectOwner, "bsaowner");
    BSAHandle bsa = 0;
    line("BSAInit", BSAInit(&bsa, argv[2], &owner, NULL));
    printf("handles %u %u\n", (unsigned)api, (unsigned)bsa);

    ApiSessionInfo info;
    memset(&info, 0, sizeof info);
    info.version = 2;
    line("zqvQuerySessInfo", zqvQuerySessInfo(api, &info));
    printf("apiowner %s\n", info.owner);
    BSAObjectOwner got;
    char* env[3] = {NULL, NULL, NULL};
    line("BSAGetEnvironment", BSAGetEnvironment(bsa, &got, env));
    printf("bsaowner %s\n", got.appObjectOwner);

    /* A transaction open in one library does not stop the other. */
    line("BSABeginTxn", BSABeginTxn(bsa));
    ObjectDescriptor d;
    memset(&d, 0, sizeof d);
    d.version = 1;
    d.owner = owner;
    snprintf(d.objectSpaceName, sizeof d.objectSpaceName, "/both");
    snprintf(d.pathName, sizeof d.pathName, "/via/bsa");
    d.copyType = BSA_COPY_BACKUP;
    /* The size agrees with the three bytes of "bsa" in the block, which leaves out the literal's
       closing zero. */
    d.size.lo = 3;
    d.objectType = BSA_OBJ_FILE;
    BsaDataBlock b = {3, 0, "bsa"};
    line("BSACreateObject", BSACreateObject(bsa, &d, &b));
    line("BSAEndData", BSAEndData(bsa));
    line("zqvQuerySessInfo.intxn", zqvQuerySessInfo(api, &info));
    line("BSAEndTxn", BSAEndTxn(bsa, BSA_VOTE_COMMIT));

    line("BSATerminate", BSATerminate(bsa));
    line("zqvQuerySessInfo.after", zqvQuerySessInfo(api, &info));
    line("zqvTerminate", zqvTerminate(api));
    /* The same call as before, now on a handle whose session has ended, to show the code it gives
       then. */
    line("zqvQuerySessInfo.ended", zqvQuerySessInfo(api, &info));
    return 0;
}
