// Running out of memory at every allocation in turn: the heap's countdown
// fails the first, the second, ... request of loading the options files
// (user file, system file with stanzas, include-exclude file), until a run
// goes through without meeting the failure. Every run must end with success
// or the no-memory code, report no other error, and leave the heap as it
// found it.
#include "tests/support/heaptest.h"
#include "runtime/options/optfiles.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optvalidate.h"
#include "runtime/retcodes.h"
#include "tests/support/opttest.h"
#include "tests/support/reports.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

TEST(AllocFail, CountdownFailsExactlyTheNthRequest)
{
    void* keep = ZQ_MALLOC(40);
    zqvFailNthAllocation(3);
    void* a = ZQ_MALLOC(10);
    char* b = ZQ_STRDUP("text");
    void* grown = ZQ_REALLOC(keep, 4000);            // the third: fails, keep stays
    EXPECT_FALSE(zqvAllocationFailurePending());
    void* c = ZQ_CALLOC(2, 8);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(grown, nullptr);
    EXPECT_NE(c, nullptr);
    zqvFailNthAllocation(2);
    EXPECT_TRUE(zqvAllocationFailurePending());
    zqvFailNthAllocation(0);
    EXPECT_FALSE(zqvAllocationFailurePending());
    void* d = ZQ_MALLOC(10);
    EXPECT_NE(d, nullptr);
    for (void* p : {keep, a, (void*)b, c, d}) ZQ_FREE(p);
}

// A client installation in a temporary tree with both options files and an
// include-exclude file.
class AllocFailOptions : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override
    {
        zqtOptInstallation(dir.path());
        zqtWriteFile(dir.file("ie.list"),
                     "EXCLUDE /home/.../*.o\n"
                     "INCLUDE /home/.../keep.o mgmt7\n"
                     "EXCLUDE.DIR /home/cache\n");
        zqtWriteFile(dir.file("user.opt"),
                     "SERVERNAME srv2\n"
                     "DOMAIN /home,/srv\n"
                     "COMPRESSALWAYS no\n"
                     "MACHINENAME fromuser\n");
        zqtWriteFile(dir.file("inst/zqv.sys"),
                     "DEFAULTSERVER srv1\n"
                     "SERVERNAME srv1\n"
                     "   TCPSERVERADDRESS one.example\n"
                     "   TCPPORT 1601\n"
                     "SERVERNAME srv2\n"
                     "   TCPSERVERADDRESS two.example\n"
                     "   TCPPORT 1602\n"
                     "   INCLEXCL " + dir.file("ie.list") + "\n"
                     "   MAILPROG /usr/bin/mail\n");
    }
    void TearDown() override
    {
        zqvFailNthAllocation(0);
        zqtOptClearEnvironment();
    }
};

// One load of both files; the first code that is not 0, or 0.
int loadOptions(std::string* where)
{
    optionObject* obj = new_optionObject(ctCLBackup, nullptr);
    if (!obj) { *where = "object"; return RC_NO_MEMORY; }
    optError err;
    optErrorReset(&err);
    int rc = obj->optEnvVarInit(obj);
    if (rc) *where = "environment";
    char name[OPT_LONGPATH_LEN] = "";
    if (!rc && (rc = obj->optProcessOptions(obj, OPT_FILE_USER, name, SRC_FILE, &err)) != 0) *where = "user file";
    name[0] = 0;
    if (!rc && (rc = obj->optProcessOptions(obj, OPT_FILE_SYSTEM, name, SRC_FILE, &err)) != 0) *where = "system file";
    if (rc) *where += std::string(" (") + err.keyword + ")";
    if (!rc && (!obj->options->fileInExList || !obj->options->domainList)) {
        *where = "lists missing after success";
        rc = -1;
    }
    delete_optionObject(obj);
    return rc;
}

TEST_F(AllocFailOptions, EveryFailedAllocationEndsInTheNoMemoryCode)
{
    std::string where;
    zqvMemStats base = zqtHeapStats();
    ASSERT_EQ(loadOptions(&where), 0) << where;
    ASSERT_EQ(zqtHeapStats().totalAlloced, base.totalAlloced);

    long n = 1;
    for (; n < 100000; ++n) {
        where.clear();
        zqvFailNthAllocation(n);
        int rc = 0;
        ZqtReports r = zqtCaptureReports([&] { rc = loadOptions(&where); });
        bool failed = !zqvAllocationFailurePending();
        zqvFailNthAllocation(0);
        if (!failed) {
            EXPECT_EQ(rc, 0) << where;                 // the countdown outlived the load
            break;
        }
        EXPECT_TRUE(rc == 0 || rc == RC_NO_MEMORY) << "request " << n << ": " << rc << " at " << where << "\n" << r.text();
        zqvMemStats s = zqtHeapStats();
        EXPECT_EQ(s.totalAlloced, base.totalAlloced) << "request " << n << " left blocks in use";
        EXPECT_EQ(s.dirBlockCount, base.dirBlockCount) << "request " << n;
    }
    EXPECT_GT(n, 10) << "the load should allocate more than a few times";
}

} // namespace
