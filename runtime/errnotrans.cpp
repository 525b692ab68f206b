// The errno table, keyed by the symbolic names so that it follows this
// system's numbering; every number not listed is RC_SYSTEM_ERROR.
#include "runtime/errnotrans.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <array>

namespace {

struct ErrnoRow { int err; int rc; };

// Row order matters only where two names share one number, as EDEADLK and EDEADLOCK do on many
// Linux systems: the later row wins, so both must carry the same code.
constexpr ErrnoRow kRows[] = {
    {0, RC_OK},
    {E2BIG, RC_NO_MEMORY},            {ENOMEM, RC_NO_MEMORY},
    {ENOENT, RC_FILE_NOT_FOUND},      {ENODEV, RC_FILE_NOT_FOUND},
    {EPERM, RC_ACCESS_DENIED},        {EACCES, RC_ACCESS_DENIED},     {ENOTDIR, RC_ACCESS_DENIED},
    {EISDIR, RC_ACCESS_DENIED},       {EROFS, RC_ACCESS_DENIED},      {EDEADLK, RC_ACCESS_DENIED},
    {EDEADLOCK, RC_ACCESS_DENIED},    {ETOOMANYREFS, RC_ACCESS_DENIED},
    {EEXIST, RC_FILE_EXISTS},
    {ENOSPC, RC_DISK_FULL},
    {EAGAIN, RC_RESOURCE_UNAVAILABLE},
    {ETXTBSY, RC_FILE_BUSY},
    {ELOOP, RC_SYMLINK_LOOP},
    {ENAMETOOLONG, RC_NAME_TOO_LONG},
    {EREMOTE, RC_OBJECT_REMOTE},
    {EIO, RC_IO_ERROR},               {ENFILE, RC_IO_ERROR},          {EMFILE, RC_IO_ERROR},
    {ENOTEMPTY, RC_IO_ERROR},         {ECONNREFUSED, RC_IO_ERROR},    {EHOSTDOWN, RC_IO_ERROR},
    {EHOSTUNREACH, RC_IO_ERROR},
    {EFBIG, RC_FILE_TOO_LARGE},
    {ESTALE, RC_STALE_HANDLE},        // also what the stat helper reports for a call that timed out
    {ENOSYS, RC_NOT_APPLICABLE},
};

// Evaluated at compile time for kTable, so a row whose number falls outside the array stops the
// build.
constexpr std::array<int, ERRNO_TABLE_SIZE> buildTable()
{
    std::array<int, ERRNO_TABLE_SIZE> t{};
    // The default must go in before the rows, or it would overwrite them.
    for (int& rc : t) rc = RC_SYSTEM_ERROR;
    for (const ErrnoRow& r : kRows) t[r.err] = r.rc;
    return t;
}

constexpr std::array<int, ERRNO_TABLE_SIZE> kTable = buildTable();

}   // namespace

// Indexes kTable directly by err: ENOENT gives RC_FILE_NOT_FOUND, and 0 gives RC_OK without the
// unexpected-error entry.
int TransErrno(int err, const char* callName)
{
    const char* call = callName ? callName : "?";
    // Numbers past the table leave here, before the lookup and without reaching the trace point
    // below.
    if (err >= ERRNO_TABLE_SIZE) {
        TRLOG(TR_FILEOPS, "TransErrno: Larger than errno in %s, errno = %d\n", call, err);
        return RC_SYSTEM_ERROR;
    }
    // A negative number must not become an index; it takes the default and is logged like an
    // unlisted one.
    int rc = err < 0 ? RC_SYSTEM_ERROR : kTable[err];
    if (rc == RC_SYSTEM_ERROR)
        TRLOG(TR_FILEOPS, "TransErrno: Unexpected error from %s, errno = %d\n", call, err);
    // Either trace class is enough; with both on, the point is recorded once, under TR_FILEOPS.
    if (Trace[TR_FILEOPS] || Trace[TR_ERROR])
        trTracePoint(__FILE_NAME__, __LINE__, Trace[TR_FILEOPS] ? TR_FILEOPS : TR_ERROR,
                     "TransErrno: Received error from %s, errno = %d, rc = %d\n", call, err, rc);
    return rc;
}
