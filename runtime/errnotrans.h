// System error translation: the errno of a failed system call becomes one
// of the suite's return codes, so that file-system trouble reads the same
// everywhere. Errors the table does not know reach the error log.
#pragma once
#include <cerrno>

// One entry for every error number this system defines (EHWPOISON is the highest).
constexpr int ERRNO_TABLE_SIZE = EHWPOISON + 1;

// The return code for err; callName names the failed call in the log.
int TransErrno(int err, const char* callName);
