// The progress displays as callbacks: object lines, counts kept for the
// statistics, the indicator (never into redirected output), QUIET, failed
// and excluded objects, the restore questions with their answers, and
// unknown notice kinds answered as errors.
#include "cli/clprogress.h"
#include "cli/clrestprog.h"
#include "cli/zqvccb.h"
#include "engine/txnlist.h"
#include "runtime/retcodes.h"
#include "tests/support/clitest.h"

namespace {

// Splits a 64-bit value into the two 32-bit halves of zqUint64_t, high half first: 4096 becomes
// {0, 4096}, and 4294967296 would become {1, 0}.
zqUint64_t u64(uint64_t v) { return {uint32_t(v >> 32), uint32_t(v)}; }

// Holds one file object that the tests reuse and alter between notices. It has 5000 bytes sent and
// 1000 on the wire, two different numbers, so that a swap of the byte statistics shows up.
struct Progress : CliMessages {
    fileSpec_t* spec = nullptr;
    TxnBlock item{};
    BackupProgress bp{};
    void SetUp() override
    {
        CliMessages::SetUp();
        // zqvcStats is global and outlives a test, so it is cleared here; otherwise the exact
        // counts below would depend on which tests ran earlier.
        memset(&zqvcStats, 0, sizeof zqvcStats);
        spec = fmNewFileSpec("/home", "/u", "/a.txt");
        item.kind = TL_KIND_BACK_FILE;
        item.spec = spec;
        item.attr.objType = ATTR_KIND_FILE;
        item.attr.size = u64(5000);
        item.bytesSent = u64(5000);
        item.bytesWire = u64(1000);
        ASSERT_TRUE(cgInitBackupStatus(&bp));
        // These fields are set after cgInitBackupStatus, so the values hold whatever the
        // initialisation put there. The tests switch verbose to 0 for the quiet cases.
        bp.verbose = 1;
        bp.stdoutRedirected = 1;
        bp.session = nullptr;
    }
    void TearDown() override
    {
        cgCleanupBackupStatus(&bp);
        fmDeleteFileSpec(spec);
    }
    // Sends one notice through the callback and returns what it wrote to standard output; the
    // callback's answer comes back in reply. The record is untyped, so the caller must match it to
    // the kind: the item for object notices, a tlThroughput for throughput, an int32_t array for
    // the system drive. Standard error is not captured here.
    std::string notice(int kind, void* record, int* reply)
    {
        testing::internal::CaptureStdout();
        *reply = BackNotifyFunc(kind, record, &bp);
        return testing::internal::GetCapturedStdout();
    }
};

} // namespace

TEST_F(Progress, BackupObjectLinesAndCounts)
{
    int reply = 0;
    std::string out = notice(TL_STATUS_SENDING, &item, &reply);
    EXPECT_EQ(reply, RC_CONTINUE);
    // The line has no newline yet: the result of the same object is appended by the next notice,
    // which prints " [Sent]" and ends the line.
    EXPECT_EQ(out, "Normal File-->        5,000 /home/u/a.txt");
    item.rc = 0;
    EXPECT_EQ(notice(TL_STATUS_SENT, &item, &reply), " [Sent]\n");
    // The statistics are checked only after both the sent and the committed notice, so the test
    // does not depend on which of the two adds the object.
    notice(TL_STATUS_COMMITTED, &item, &reply);
    tlThroughput tick{TL_TP_DATA_VERB, 0, u64(4096), 0.25, 1};
    EXPECT_EQ(notice(TL_STATUS_THROUGHPUT, &tick, &reply), "");   // redirected: no indicator
    for (int i = 0; i < 500; i++) notice(TL_STATUS_EXAMINING, &item, &reply);
    EXPECT_EQ(zqvcStats.inspected, 500u);
    EXPECT_EQ(zqvcStats.sent, 1u);
    EXPECT_EQ(pkTo64(zqvcStats.bytesBeforeCompression), 5000u);
    EXPECT_EQ(pkTo64(zqvcStats.bytesAfterCompression), 1000u);
    EXPECT_EQ(pkTo64(zqvcStats.bytesTransferred), 4096u);
    // The 0.25 of the tick is kept multiplied by a million, hence 250000.
    EXPECT_DOUBLE_EQ(zqvcStats.dataTransferTime, 250000.0);

    // A try count above zero puts "Retry # 2" in place of "Normal", and the changed type turns the
    // label from File to Directory.
    item.tries = 2;
    item.kind = TL_KIND_BACK_DIR;
    item.attr.objType = ATTR_KIND_DIR;
    out = notice(TL_STATUS_SENDING, &item, &reply);
    EXPECT_EQ(out, "Retry # 2 Directory-->        5,000 /home/u/a.txt");
    EXPECT_EQ(out.find('\b'), std::string::npos);
}

TEST_F(Progress, FailuresExclusionsQuietAndUnknownKinds)
{
    int reply = 0;
    // The callback reaches this flag through a pointer in bp. An excluded object leaves it at 1,
    // while a real failure clears it to 0, as checked further down.
    int32_t runFlag = 1;
    bp.backupRunFlag = &runFlag;
    item.rc = RC_OBJECT_EXCLUDED;
    EXPECT_NE(notice(TL_STATUS_FAILED, &item, &reply).find("QEL1115E"), std::string::npos);
    EXPECT_EQ(zqvcStats.failed, 0u);
    EXPECT_EQ(runFlag, 1);

    bp.verbose = 0;   // QUIET
    EXPECT_EQ(notice(TL_STATUS_FAILED, &item, &reply), "");
    EXPECT_EQ(notice(TL_STATUS_SENDING, &item, &reply), "");
    // A real failure is reported even when quiet, and on two streams: the object's name on
    // standard output, the reason on standard error. Standard error is captured around the helper,
    // which captures standard output itself.
    item.rc = 12;
    testing::internal::CaptureStderr();
    std::string out = notice(TL_STATUS_FAILED, &item, &reply);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("QEL1228E The object /home/u/a.txt could not be processed."), std::string::npos) << out;
    EXPECT_NE(err.find("QEL1312E"), std::string::npos) << err;
    // Three failed notices were sent by now, but the two with RC_OBJECT_EXCLUDED do not count, so
    // both counters stand at 1.
    EXPECT_EQ(zqvcStats.failed, 1u);
    EXPECT_EQ(bp.operandFailures, 1u);
    EXPECT_EQ(runFlag, 0);
    int32_t words[3] = {1, 0, 4};
    EXPECT_NE(notice(TL_STATUS_SYSTEM_DRIVE, words, &reply).find("QEL1445I"), std::string::npos);

    notice(99, &item, &reply);
    EXPECT_EQ(reply, RC_SYSTEM_ERROR);
}

TEST_F(Progress, IndicatorNeverShowsAHundredAndMovesBack)
{
    // The style is the animation's position, read and advanced by each draw. Two draws take it
    // from 3 past the wrap to 1.
    int32_t style = 3;
    testing::internal::CaptureStdout();
    cgDrawIndicator(u64(100), u64(100), &style);
    cgDrawIndicator(u64(0), u64(100), &style);
    std::string out = testing::internal::GetCapturedStdout();
    // A full 100 of 100 is drawn as 99, which keeps the percentage at two digits. Each frame is 11
    // characters wide, so 11 backspaces return the cursor to its start and the next frame
    // overwrites it exactly.
    EXPECT_EQ(out, "<99%> [ - ]" + std::string(11, '\b') + "<00%> [-  ]" + std::string(11, '\b'));
    EXPECT_EQ(style, 1);
}

namespace {

struct RestoreQuestions : CliMessages {
    RestoreProgress rp{};
    Attrib attr{};
    rCallBackData cb{};
    void SetUp() override
    {
        CliMessages::SetUp();
        memset(&zqvcStats, 0, sizeof zqvcStats);
        cgInitRestoreStatus(&rp);
        rp.verbose = 0;   // no key checks from a test
        attr.objType = ATTR_KIND_FILE;
        attr.size = u64(10);
        cb.destFs = "/home";
        cb.destHl = "/u";
        cb.destLl = "/a.txt";
        cb.attrib = &attr;
    }
    void TearDown() override { cgCleanupRestoreStatus(&rp); }
    // Asks the restore callback about the shared cb record. A test that expects a question must
    // call feedStdin first, since the answer is read during this call. The text in out is replaced
    // on each call, not appended.
    int notice(int kind, int rc = 0, std::string* out = nullptr)
    {
        testing::internal::CaptureStdout();
        int reply = RestNotifyFunc(kind, &cb, &rp, rc, u64(0), 0, 0);
        std::string text = testing::internal::GetCapturedStdout();
        if (out) *out = text;
        return reply;
    }
};

} // namespace

TEST_F(RestoreQuestions, FileExistsAnswers)
{
    std::string out;
    cb.replace = 3;   // REPLACE NO: no question
    EXPECT_EQ(notice(RM_CB_EXISTS, 0, &out), RC_SKIP);
    EXPECT_NE(out.find("The file /home/u/a.txt exists and is not replaced."), std::string::npos) << out;
    cb.replace = 1;
    // An answer outside the choices is refused and the next line is read, so "9" and then "3"
    // gives RC_SKIP. End of input counts as stopping the operation.
    struct { const char* answer; int reply; } answers[] = {
        {"1\n", RC_REPLACE}, {"2\n", RC_REPLACE_ALL}, {"3\n", RC_SKIP}, {"4\n", RC_SKIP_ALL},
        {"5\n", RC_USER_ABORT}, {"9\n3\n", RC_SKIP}, {"", RC_USER_ABORT},
    };
    for (const auto& a : answers) {
        feedStdin(a.answer);
        EXPECT_EQ(notice(RM_CB_EXISTS, 0, &out), a.reply) << a.answer;
        // The full stop and newline tell the question apart from the REPLACE NO notice, which goes
        // on with "and is not replaced".
        EXPECT_NE(out.find("The file /home/u/a.txt exists.\n"), std::string::npos) << out;
        EXPECT_NE(out.find("5 stops the operation"), std::string::npos) << out;
    }
}

TEST_F(RestoreQuestions, DiskFullAccessDeniedAndRestart)
{
    // The last column says whether the object counts as failed. A full disk counts whatever the
    // answer is; denied access counts for answers 3 to 5 but not for 1 and 2; the restart question
    // never counts.
    struct { int kind; const char* answer; int reply; unsigned failed; } cases[] = {
        {RM_CB_DISK_FULL, "1\n", 143, 1},      {RM_CB_DISK_FULL, "2\n", 144, 1},
        {RM_CB_DISK_FULL, "3\n", RC_USER_ABORT, 1},
        {RM_CB_ACCESS_DENIED, "1\n", 143, 0},  {RM_CB_ACCESS_DENIED, "2\n", RC_REPLACE_ALL, 0},
        {RM_CB_ACCESS_DENIED, "3\n", 144, 1},  {RM_CB_ACCESS_DENIED, "4\n", RC_SKIP_ALL, 1},
        {RM_CB_ACCESS_DENIED, "5\n", RC_USER_ABORT, 1},
        {RM_CB_NO_RESTART, "1\n", 143, 0},     {RM_CB_NO_RESTART, "2\n", RC_USER_ABORT, 0},
    };
    for (const auto& c : cases) {
        zqvcStats.failed = 0;
        feedStdin(c.answer);
        EXPECT_EQ(notice(c.kind), c.reply) << c.kind << " " << c.answer;
        EXPECT_EQ(zqvcStats.failed, c.failed) << c.kind << " " << c.answer;
    }
    zqvcStats.failed = 0;
    cb.noMoreDenied = 1;   // no question: counted and skipped
    EXPECT_EQ(notice(RM_CB_ACCESS_DENIED), 144);
    EXPECT_EQ(zqvcStats.failed, 1u);
}

TEST_F(RestoreQuestions, CountsSkipsAndUnknownKinds)
{
    std::string out;
    // Each call overwrites out, so the text checked below is that of the 50th notice alone.
    for (int i = 0; i < 50; i++) notice(RM_CB_RESTORED, 0, &out);
    EXPECT_EQ(zqvcStats.restored, 50u);
    EXPECT_NE(out.find("QEL1896I 50 objects restored so far."), std::string::npos) << out;   // also when quiet
    // A failed notice that carries RC_SKIPPED is worded as a skip and leaves the failure count
    // alone; code 14 below does raise it.
    EXPECT_EQ(notice(RM_CB_FAILED, RC_SKIPPED, &out), RC_CONTINUE);
    EXPECT_NE(out.find("was skipped"), std::string::npos) << out;
    EXPECT_EQ(zqvcStats.failed, 0u);
    notice(RM_CB_FAILED, 14, &out);
    EXPECT_EQ(zqvcStats.failed, 1u);
    EXPECT_NE(out.find("** Unsuccessful **"), std::string::npos) << out;
    // An unknown kind comes back to the engine as an error; the process goes on.
    EXPECT_EQ(notice(77, 0, &out), RC_SYSTEM_ERROR);
    EXPECT_NE(out.find("QEL4027E"), std::string::npos) << out;
}
