// The trace file: the ring of TRACEMAX bytes with its 35-byte header, which
// wraps within its maximum to offset 36 and always ends at its end marker;
// reuse and refusal of existing files; the close marker; a failed write.
#include "runtime/msgrepo.h"
#include "runtime/trace.h"
#include "tests/support/msgfixture.h"

#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string endMarker = "\nend of data\n\n";

class Ring : public ZqtMessageTest {
protected:
    void SetUp() override
    {
        ZqtMessageTest::SetUp();
        ASSERT_EQ(nlinit(zqtBuiltRepository().c_str(), 10, errorLogPath().c_str()), 0);
        fresh();
    }
    void TearDown() override
    {
        delete_TraceObject();
        ZqtMessageTest::TearDown();
    }
    // A new trace object, as in a new process.
    void fresh()
    {
        delete_TraceObject();
        memset(Trace, 0, TR_CLASS_COUNT);
        ASSERT_EQ(new_TraceObject(), 0);
    }
    std::string file() const { return dir.file("ring.trc"); }
    void begin(unsigned long max)
    {
        trMaxLen(max);
        ASSERT_EQ(trBegin(file().c_str()), 0) << ZqtHooks::all(6);
        Trace[TR_TIMESTAMP] = Trace[TR_PREFIX] = 0;   // lines of known length
        Trace[TR_GENERAL] = 1;
    }
    static unsigned long field(const std::string& f, size_t at, size_t len)
    {
        return std::stoul(f.substr(at, len));
    }
};

TEST_F(Ring, WrapsWithinItsMaximumAndEndsAtItsMarker)
{
    begin(10240);
    std::string f = zqtReadFile(file());
    ASSERT_GE(f.size(), 35u);
    EXPECT_EQ(f.substr(0, 12), "ORYX trace  ");
    EXPECT_EQ(f.substr(24, 11), "10240     \n");
    bool wrapped = false;
    unsigned long lastEnd = 0;
    const unsigned long entry = std::string("line 000 ").size() + 40 + 1;
    for (int i = 0; i < 500; ++i) {
        TRACE(TR_GENERAL, "line %03d %s\n", i, std::string(40, 'x').c_str());
        f = zqtReadFile(file());
        ASSERT_LE(f.size(), 10240u) << i;
        unsigned long end = field(f, 12, 12);
        ASSERT_EQ(f.substr(end, endMarker.size()), endMarker) << i;
        char want[64];
        snprintf(want, sizeof want, "line %03d ", i);
        ASSERT_EQ(f.substr(end - entry, 9), want) << i;
        if (end < lastEnd) {
            wrapped = true;
            EXPECT_EQ(end, 36u + entry);                 // the entry went to offset 36
            EXPECT_EQ(f.substr(36, 9), want);
        }
        lastEnd = end;
    }
    EXPECT_TRUE(wrapped);
    // Entries of the previous round still follow the newest one.
    f = zqtReadFile(file());
    EXPECT_NE(f.find("line 499", 0), std::string::npos);
    struct stat st;
    stat(file().c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // An entry larger than the whole ring is cut to fit.
    TRACE(TR_GENERAL, "%s\n", std::string(20000, 'y').c_str());
    f = zqtReadFile(file());
    EXPECT_LE(f.size(), 10240u);
    unsigned long end = field(f, 12, 12);
    EXPECT_EQ(f.substr(end, endMarker.size()), endMarker);

    trClose();
    f = zqtReadFile(file());
    EXPECT_EQ(f.substr(end, 21), "end of data - close\n\n");
}

TEST_F(Ring, ExistingRingsContinueOrStartAfresh)
{
    begin(20000);
    TRACE(TR_GENERAL, "from the first run\n");
    trClose();
    std::string first = zqtReadFile(file());
    unsigned long end = field(first, 12, 12);

    // A larger maximum: the ring continues at its end of data.
    fresh();
    begin(30000);
    TRACE(TR_GENERAL, "from the second run\n");
    std::string second = zqtReadFile(file());
    EXPECT_EQ(field(second, 24, 10), 30000u);
    EXPECT_NE(second.find("from the first run\n"), std::string::npos);
    EXPECT_EQ(second.substr(0, 12), "ORYX trace  ");
    EXPECT_GT(field(second, 12, 12), end);
    trClose();

    // A smaller maximum, or a stored maximum below 10240: started afresh.
    struct Case { unsigned long stored, max; };
    for (Case c : {Case{30000, 20000}, Case{5000, 20000}}) {
        SCOPED_TRACE(c.stored);
        char hdr[64];
        snprintf(hdr, sizeof hdr, "ORYX trace  %-12lu%-10lu\n", 40ul, c.stored);
        zqtWriteFile(file(), std::string(hdr) + "old stuff\n");
        fresh();
        begin(c.max);
        std::string f = zqtReadFile(file());
        EXPECT_EQ(f.find("old stuff"), std::string::npos);
        EXPECT_EQ(field(f, 24, 10), c.max);
        trClose();
    }
}

// The close marker is longer than the end marker it replaces; a ring whose
// last entry ends just short of the maximum must still close within it, or
// the next run would find it too long and start it afresh.
TEST_F(Ring, ARingClosedNearItsMaximumIsContinuedNextTime)
{
    const unsigned long max = 10240;
    begin(max);
    auto end = [&] { return field(zqtReadFile(file()), 12, 12); };
    while (max - 18 - end() > 1100) TRACE(TR_GENERAL, "%s\n", std::string(999, 'a').c_str());
    unsigned long last = max - 18 - end();   // ends 18 bytes before the maximum
    TRACE(TR_GENERAL, "%s\n", std::string(last - 1, 'b').c_str());
    trClose();
    EXPECT_LE(zqtReadFile(file()).size(), max);

    fresh();
    begin(max);
    TRACE(TR_GENERAL, "next run\n");
    std::string f = zqtReadFile(file());
    EXPECT_NE(f.find(std::string(999, 'a') + "\n"), std::string::npos);
    EXPECT_NE(f.find("next run\n"), std::string::npos);
}

TEST_F(Ring, AFileThatIsNoTraceIsNeverOverwritten)
{
    zqtWriteFile(file(), "precious data, not a trace\n");
    trMaxLen(10240);
    EXPECT_EQ(trBegin(file().c_str()), 0);
    EXPECT_EQ(zqtReadFile(file()), "precious data, not a trace\n");
    EXPECT_NE(ZqtHooks::all(6).find("QEL1826E The trace file '" + file() + "' could not be opened"), std::string::npos);
    EXPECT_EQ(trGet(), stderr);

    // An empty file gets the header.
    fresh();
    zqtWriteFile(file(), "");
    begin(10240);
    std::string f = zqtReadFile(file());
    EXPECT_EQ(f.substr(0, 12), "ORYX trace  ");
    EXPECT_EQ(f.substr(24, 11), "10240     \n");
    EXPECT_NE(f.find("Trace output goes to the file"), std::string::npos);
}

TEST_F(Ring, APlainTraceOfThisProcessBecomesARing)
{
    ASSERT_EQ(trBegin(file().c_str()), 0);
    Trace[TR_GENERAL] = 1;
    TRACE(TR_GENERAL, "plain first\n");
    EXPECT_NE(zqtReadFile(file()).find("plain first\n"), std::string::npos);
    trMaxLen(10240);
    std::string f = zqtReadFile(file());
    EXPECT_EQ(f.substr(0, 12), "ORYX trace  ");
    EXPECT_EQ(f.substr(24, 11), "10240     \n");
    EXPECT_EQ(f.find("plain first"), std::string::npos);
    EXPECT_EQ(trMaxLen(50000), 0);                      // once per process
    EXPECT_EQ(traceObj->maxLen, 10240u);
}

TEST_F(Ring, AFailedWriteClosesTheFileAndTellsTheUser)
{
    ASSERT_EQ(trBegin(file().c_str()), 0);
    Trace[TR_GENERAL] = 1;
    TRACE(TR_GENERAL, "fits\n");
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = (rlim_t)zqtReadFile(file()).size();
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ZqtHooks::clear();
    TRACE(TR_GENERAL, "does not fit\n");
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ZqtHooks::all(6), "QEL1830E Writing to the trace file '" + file() +
                                "' failed; the file is closed and trace output goes to standard error.\n");
    EXPECT_EQ(trGet(), stderr);
    EXPECT_EQ(Trace[TR_GENERAL], 0);
}

}   // namespace
