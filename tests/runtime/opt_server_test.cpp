// Server-supplied options over local values from real options files:
// non-administered refused, administered non-forced keeping the local
// value, forced applied, the always-forced lists added and dropped again.
#include "runtime/options/optentries.h"
#include "runtime/options/optfiles.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optserver.h"
#include "runtime/options/optvalidate.h"
#include "runtime/retcodes.h"
#include "tests/support/opttest.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

namespace {

class OptServer : public ::testing::Test {
protected:
    TempDir dir;
    optionObject* obj = nullptr;
    void SetUp() override
    {
        setenv("ZQV_DIR", dir.path().c_str(), 1);
        setenv("ZQV_CONFIG", dir.file("user.opt").c_str(), 1);
        zqtWriteFile(dir.file("user.opt"), "QUIET\nTAPEPROMPT yes\nMEMORYEFFICIENTBACKUP yes\n");
        zqtWriteFile(dir.file("zqv.sys"), "SERVERNAME s1\n TCPSERVERADDRESS a\n TCPPORT 1600\n"
                                          " COMPRESSION no\n EXCLUDE /local/*\n DOMAIN /home\n");
        obj = new_optionObject(ctCLBackup, nullptr);
        ASSERT_EQ(obj->optEnvVarInit(obj), 0);
        optError err;
        optErrorReset(&err);
        char name[OPT_LONGPATH_LEN] = "";
        ASSERT_EQ(obj->optProcessOptions(obj, OPT_FILE_USER, name, SRC_FILE, &err), 0);
        name[0] = '\0';
        ASSERT_EQ(obj->optProcessOptions(obj, OPT_FILE_SYSTEM, name, SRC_FILE, &err), 0) << err.rc;
    }
    void TearDown() override
    {
        delete_optionObject(obj);
        unsetenv("ZQV_DIR");
        unsetenv("ZQV_CONFIG");
    }
    uint8_t source(int id)
    {
        uint8_t s = 0;
        obj->optGetSourceEntry(obj, id, &s);
        return s;
    }
};

TEST_F(OptServer, PrecedenceTable)
{
    clientOptions* r = obj->options;
    struct { int id; const char* value; int forced; int rc; } cases[] = {
        {367, "1700", 0, 417},   // TCPPORT: not administered
        {367, "1700", 1, 417},
        {302, "SECRET", 1, 417}, // PASSWORD: never from the server
        {149, "yes", 0, 418},    // COMPRESSION set in the system file: the local value stays
        {361, "no", 0, 418},     // TAPEPROMPT from the user file
        {355, "no", 0, 418},     // SLOWINCREMENTAL: its field was set through MEMORYEFFICIENTBACKUP
        {377, "400", 0, 0},      // TXNBYTELIMIT: a system-file option, accepted in user mode
        {141, "9", 0, 400},      // CHANGINGRETRIES: administered, but the value breaks the rule
        {422, "x", 1, 400},      // an id without a keyword
        {999, "x", 1, 400},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(obj->optApplyServerOption(obj, c.id, c.value, c.forced), c.rc);
    }
    EXPECT_EQ(r->tcpPortNum, 1600);
    EXPECT_EQ(r->compression, 0);
    EXPECT_EQ(r->tapePrompt, 1);
    EXPECT_EQ(r->slowIncr, 1);
    EXPECT_EQ(r->maxTxnByteLimit, 400 * 1024);
    EXPECT_EQ(source(377), SRC_SERVER);
    EXPECT_EQ(r->maxRetries, 4);
    uint32_t mode;
    obj->optGetValidMode(obj, &mode);
    EXPECT_EQ(mode, VALID_USER);   // restored after each server option

    // Forced: the server's value replaces the file's and the source shows it.
    int isForced = -1;
    EXPECT_EQ(obj->optIsOptServerForced(obj, 149, &isForced), 0);
    EXPECT_EQ(isForced, 0);
    EXPECT_EQ(obj->optApplyServerOption(obj, 149, "yes", 1), 0);
    EXPECT_EQ(r->compression, 1);
    EXPECT_EQ(source(149), SRC_FILE | SRC_SERVERFORCE);
    EXPECT_EQ(obj->optIsOptServerForced(obj, 149, &isForced), 0);
    EXPECT_EQ(isForced, 1);
    EXPECT_EQ(obj->optIsOptServerForced(obj, 999, &isForced), 400);
}

TEST_F(OptServer, AlwaysForcedOptionsAndTheirRemoval)
{
    clientOptions* r = obj->options;
    EXPECT_EQ(r->msgMode, 0);                                        // QUIET from the user file
    EXPECT_EQ(obj->optApplyServerOption(obj, 391, "", 0), 0);        // VERBOSE, not forced
    EXPECT_EQ(r->msgMode, 4);
    EXPECT_EQ(obj->optApplyServerOption(obj, 187, "/srv/*.tmp", 0), 0);
    EXPECT_EQ(obj->optApplyServerOption(obj, 223, "/srv/keep.tmp SRVCLASS", 1), 0);
    EXPECT_EQ(obj->optApplyServerOption(obj, 189, "/srv/cache", 0), 0);
    EXPECT_EQ(obj->optApplyServerOption(obj, 167, "/srvdomain", 0), 0);
    ASSERT_NE(r->fileInExList, nullptr);
    EXPECT_STREQ(r->fileInExList->rawForm, "/srv/keep.tmp");
    EXPECT_EQ(r->fileInExList->source, SRC_SERVERFORCE);
    EXPECT_STREQ(r->fileInExList->mcName, "SRVCLASS");
    int n = 0;
    for (OptInclExcl* e = r->fileInExList; e; e = e->next) n++;
    EXPECT_EQ(n, 3);
    ASSERT_NE(r->domainList, nullptr);
    ASSERT_NE(r->domainList->next, nullptr);
    EXPECT_STREQ(r->domainList->next->name, "/srvdomain");   // added to the local entries

    // Before the options are fetched again the server's entries go.
    EXPECT_EQ(obj->optTypeFreeOptions(obj, SRC_SERVER | SRC_SERVERFORCE), 0);
    ASSERT_NE(r->fileInExList, nullptr);
    EXPECT_STREQ(r->fileInExList->rawForm, "/local/*");
    EXPECT_EQ(r->fileInExList->next, nullptr);
    EXPECT_EQ(r->dirExList, nullptr);
}

}  // namespace
