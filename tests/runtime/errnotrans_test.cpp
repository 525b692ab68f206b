// System error translation by this system's errno names and numbers.
#include "runtime/errnotrans.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "tests/support/msgfixture.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

// Every name of the table with its return code; numbers come from Python's errno.
static const std::map<std::string, int> kByName = {
    {"E2BIG", 102}, {"ENOMEM", 102}, {"ENOENT", 104}, {"ENODEV", 104},
    {"EPERM", 106}, {"EACCES", 106}, {"ENOTDIR", 106}, {"EISDIR", 106}, {"EROFS", 106},
    {"EDEADLK", 106}, {"EDEADLOCK", 106}, {"ETOOMANYREFS", 106},
    {"EEXIST", 108}, {"ENOSPC", 111}, {"EAGAIN", 112}, {"ETXTBSY", 116},
    {"ELOOP", 118}, {"ENAMETOOLONG", 119}, {"EREMOTE", 163},
    {"EIO", 164}, {"ENFILE", 164}, {"EMFILE", 164}, {"ENOTEMPTY", 164},
    {"ECONNREFUSED", 164}, {"EHOSTDOWN", 164}, {"EHOSTUNREACH", 164},
    {"EFBIG", 166}, {"ESTALE", 171}, {"ENOSYS", 180},
};

// Lines holding needle on the standard streams and in the error log of a
// scratch log folder: a line may reach both, but never one of them twice.
class LogWatch {
public:
    // Gives the watch an empty log folder and starts capturing both streams, so lines from earlier
    // calls are not counted. dir_ is made before this body runs. Google Test allows one capture of
    // a stream at a time, so a new watch may start only after count() has ended the last one's
    // capture.
    LogWatch()
    {
        setenv("ZQV_LOG", dir_.path().c_str(), 1);
        zqtReportsTo(dir_.path());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    // Ends both captures, so it is called once per watch. The larger count is returned, as a line
    // may show up in one place or in both: 3 and 0 give 3, 3 and 3 give 3, while 3 and 6 mean some
    // line was doubled and fail the test.
    int count(const std::string& needle)
    {
        std::string streams = testing::internal::GetCapturedStderr();
        streams += testing::internal::GetCapturedStdout();
        int a = lines(streams, needle), b = lines(zqtReadFile(dir_.file("zqverror.log")), needle);
        EXPECT_FALSE(a > 0 && b > 0 && a != b) << streams;
        return a > b ? a : b;
    }
private:
    // Counts lines, not occurrences: a line that holds the text twice adds 1.
    static int lines(const std::string& text, const std::string& needle)
    {
        std::istringstream in(text);
        int n = 0;
        for (std::string l; std::getline(in, l);) n += l.find(needle) != std::string::npos;
        return n;
    }
    TempDir dir_;
};

TEST(TransErrno, LinuxNamesGiveTheirCodes)
{
    TempDir dir;
    std::string names;
    for (auto& [name, rc] : kByName) names += name + "\n";
    zqtWriteFile(dir.file("names"), names);
    // The \n after the import is a real line break inside the quoted script, needed because Python
    // does not allow a for statement after a semicolon on the same line.
    std::string cmd = "/usr/bin/python3 -c 'import errno, sys\nfor n in open(sys.argv[1]): print(getattr(errno, n.strip()))' " +
                      dir.file("names") + " > " + dir.file("numbers");
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::istringstream numbers(zqtReadFile(dir.file("numbers")));
    // The initializer sets element 0 alone; the others start false and are marked as their names
    // are looked up.
    bool listed[ERRNO_TABLE_SIZE] = {true};   // 0 is RC_OK
    for (auto& [name, rc] : kByName) {
        // Python prints one number per name in the order of the map, so reading along the same map
        // keeps names and numbers paired. A name it does not know stops the test here.
        int n = -1;
        ASSERT_TRUE(numbers >> n) << name;
        ASSERT_GT(n, 0);
        ASSERT_LT(n, ERRNO_TABLE_SIZE) << name;
        // Two names may share one number, as EDEADLK and EDEADLOCK do on common Linux systems.
        // Marking the slot instead of counting names keeps the sweep below right.
        listed[n] = true;
        EXPECT_EQ(TransErrno(n, "names"), rc) << name << " = " << n;
    }
    EXPECT_EQ(ESTALE, 116);
    EXPECT_EQ(ELOOP, 40);
    EXPECT_EQ(ENAMETOOLONG, 36);

    // Created after the loop over the names, so the count below covers the sweep alone.
    LogWatch log;
    int unlisted = 0;
    for (int n = 1; n < ERRNO_TABLE_SIZE; ++n) {
        if (listed[n]) continue;
        ++unlisted;
        EXPECT_EQ(TransErrno(n, "sweep"), RC_SYSTEM_ERROR) << n;
    }
    // One line per unlisted number is expected, so neither a listed number nor a repeat may add
    // one.
    EXPECT_EQ(log.count("TransErrno: Unexpected error from sweep"), unlisted);
}

TEST(TransErrno, LogLinesForUnknownErrors)
{
    // A row without a line must log nothing. The table size itself is the first number past the
    // end and already gets the "Larger than errno" text; its line stops before the number, which
    // depends on the table. A negative number gets the "Unexpected error" text instead.
    struct { int err; const char* call; int rc; const char* line; } rows[] = {
        {ENOENT, "open", RC_FILE_NOT_FOUND, nullptr},
        {0, "stat", RC_OK, nullptr},
        {EINVAL, "fioOpenRead", RC_SYSTEM_ERROR, "TransErrno: Unexpected error from fioOpenRead, errno = 22"},
        {ERRNO_TABLE_SIZE, "lstat", RC_SYSTEM_ERROR, "TransErrno: Larger than errno in lstat, errno = "},
        {100000, "readdir", RC_SYSTEM_ERROR, "TransErrno: Larger than errno in readdir, errno = 100000"},
        {-1, "chmod", RC_SYSTEM_ERROR, "TransErrno: Unexpected error from chmod, errno = -1"},
    };
    for (auto& r : rows) {
        LogWatch log;
        // EXDEV is not among the errors passed in, so a match afterwards shows that errno was kept
        // and not set from the argument.
        errno = EXDEV;
        EXPECT_EQ(TransErrno(r.err, r.call), r.rc) << r.err;
        EXPECT_EQ(errno, EXDEV);   // the caller's errno survives the log call
        EXPECT_EQ(log.count("TransErrno:"), r.line ? 1 : 0) << r.err;
        if (r.line) {
            // The first count ended its capture, so the exact text is checked with a second watch
            // and a second call.
            LogWatch again;
            TransErrno(r.err, r.call);
            EXPECT_EQ(again.count(r.line), 1) << r.line;
        }
    }
}

TEST(TransErrno, TracedWhenFileOpsOrErrorIsOn)
{
    // Each class is switched on alone and off again afterwards, which shows that either one is
    // enough for the trace line, even for an error that is in the table.
    for (int cls : {TR_FILEOPS, TR_ERROR}) {
        Trace[cls] = 1;
        LogWatch log;
        EXPECT_EQ(TransErrno(ENOSPC, "write"), RC_DISK_FULL);
        EXPECT_EQ(log.count("TransErrno: Received error from write, errno = 28, rc = 111"), 1);
        Trace[cls] = 0;
    }
    // With both classes off, the same translated error leaves no trace.
    LogWatch quiet;
    TransErrno(ENOSPC, "write");
    EXPECT_EQ(quiet.count("Received error"), 0);
}
