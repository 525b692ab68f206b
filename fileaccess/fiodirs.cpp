// Directories of restore destinations, deletion, and the name checks of
// the file primitives.
#include "fileaccess/fileprim.h"
#include "fileaccess/fioattrlocal.h"
#include "fileaccess/fiostat.h"
#include "jur/psfile.h"
#include "jur/psfio.h"
#include "jur/psids.h"
#include "messages/msgnames.h"
#include "runtime/errnotrans.h"
#include "runtime/options/optentries.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Makes the directories a restore destination needs, deletes single objects and answers a few
// small questions about names. fioMkRestorePath first checks whether the object is there and goes
// on to makeDirs, directly or through fioMkDirPath, just when it is missing. makeDirs climbs from
// the wanted path to the nearest existing directory and then creates downwards from there. System
// errors come back as return codes through TransErrno, and makeDirs hands the path that stopped it
// to copyFailed for callers that gave a buffer.
void copyFailed(char* failedPath, const std::string& path)
{
    // The text is cut to the buffer size, so a caller's buffer must hold FIO_PATH_MAX + 1 bytes
    // including the terminator.
    if (failedPath) snprintf(failedPath, FIO_PATH_MAX + 1, "%s", path.c_str());
}

bool followLinks()
{
    // A thread without options counts as not following links.
    clientOptions* o = optGetThreadOptionP();
    return o && o->followsym == 1;
}

// The part of a full path that belongs to the file space and is never made.
size_t fsPartLength(const fileSpec_t* s)
{
    const char* fs = s->fs ? s->fs : "";
    // The drive part takes the first two characters of the path.
    if (s->fsIsLocal && s->driveLetter) return 2;
    // A file space that is just the delimiter keeps nothing back, so "/a" under "/" can still be
    // created.
    if (strcmp(fs, s->dirDelimiterStr ? s->dirDelimiterStr : "/") == 0) return 0;
    return strlen(fs);
}

// Makes the missing directories of path, never the first keep characters.
int makeDirs(const std::string& path, size_t keep, char delim, char* failedPath)
{
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_FILEOPS, MSG_MAKING_DIRECTORIES, path.c_str());
    if (path.size() > FIO_PATH_MAX) {
        copyFailed(failedPath, path);
        return RC_PATH_TOO_LONG;
    }
    std::string existing = path;
    bool follow = followLinks();
    for (;;) {
        // A path cut down to the kept part is taken to exist without a status call. With keep 5
        // for "/home", "/home/u/x" is tested, then "/home/u", and "/home" ends the climb.
        if (existing.size() <= keep || existing.empty()) break;   // the file space itself
        struct stat st;
        // With stat a link to a directory passes as a directory; with lstat the same link ends in
        // RC_NOT_A_DIRECTORY.
        if (fioStatCall(follow ? FIO_STAT : FIO_LSTAT, existing.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                copyFailed(failedPath, existing);
                return RC_NOT_A_DIRECTORY;
            }
            break;
        }
        int rc = TransErrno(errno, follow ? "stat" : "lstat");
        // Missing, or a file where a directory should be (ENOTDIR reads as 106): go up.
        if (rc != RC_FILE_NOT_FOUND && rc != RC_ACCESS_DENIED) return rc;
        size_t cut = existing.rfind(delim);
        if (cut == std::string::npos) return RC_NO_DELIMITER;
        // For "/a" this leaves an empty string, which ends the climb at the top of the loop.
        existing.erase(cut);
    }
    // Create each missing component from the top.
    size_t at = existing.size();
    while (at < path.size()) {
        // Searching from at + 1 steps over the delimiter that at stands on. With "/fs" existing
        // and "/fs/a/b" wanted, at runs 3, 5, 7 and the calls make "/fs/a" and then "/fs/a/b".
        size_t next = path.find(delim, at + 1);
        if (next == std::string::npos) next = path.size();
        std::string dir = path.substr(0, next);
        int rc = fioMakeDirectory(dir.c_str());
        if (rc != RC_OK) {
            if (Trace[TR_GENERAL] || Trace[TR_FILEOPS])
                trNlsTracePoint(__FILE_NAME__, __LINE__, Trace[TR_FILEOPS] ? TR_FILEOPS : TR_GENERAL, MSG_DIRECTORY_COULD_NOT_MADE_RETURN, rc);
            // The caller learns the component that failed, which may lie above the path it asked
            // for.
            copyFailed(failedPath, dir);
            return rc == RC_ACCESS_DENIED ? RC_DIR_ACCESS_DENIED : rc;
        }
        at = next;
    }
    return RC_OK;
}

}   // namespace

int fioMakeDirectory(const char* path)
{
    TRACE(TR_ENTER, "fioMakeDirectory(%s): Entry.\n", path ? path : "");
    // A null path never reaches mkdir and is reported as EINVAL, since errno would hold something
    // unrelated.
    if (!path || psFioMkdir(path, 0777) != 0) return TransErrno(path ? errno : EINVAL, "fioMakeDirectory:mkdir");
    return RC_OK;
}

// Tries the plain mkdir first and climbs by recursion when that fails, making the levels on the
// way back. With just "/a" there, "/a/b/c" fails, the call for "/a/b" succeeds, and "/a/b/c" is
// then made by the last line.
int fioBuildPath(const char* path)
{
    // The result here is -1, not a return code; a relative path ends here too once its parent has
    // no slash left.
    if (!path || !*path || !strchr(path, '/')) return -1;
    struct stat st;
    if (fioStatCall(FIO_STAT, path, &st) == 0 && S_ISDIR(st.st_mode)) return RC_OK;
    if (fioMakeDirectory(path) == RC_OK) return RC_OK;
    std::string parent(path);
    parent.erase(parent.rfind('/'));
    // The parent of "/x" is empty, so nothing is left to climb to and the mkdir is simply tried
    // again for its return code.
    if (!parent.empty()) {
        int rc = fioBuildPath(parent.c_str());
        if (rc != RC_OK) return rc;
    }
    return fioMakeDirectory(path);
}

int fioMkDirPath(fileSpec_t* spec, char* failedPath)
{
    const char* full = fmGetFullPath(spec);
    if (!full) return RC_NO_MEMORY;
    // A root has no directories above it to make.
    if (spec->fnIsRoot) return RC_OK;
    return makeDirs(full, fsPartLength(spec), spec->dirDelimiter, failedPath);
}

int fioMkRestorePath(fileSpec_t* spec, const Attrib* attr)
{
    int rc = fioCheckFileAccess(spec, F_OK);
    // An existing object gives RC_OK here and nothing is made; other failures of the check are
    // passed on as they are.
    if (rc != RC_FILE_NOT_FOUND) return rc;
    // A directory object must itself be made, so the path runs down to its own name; for other
    // objects the directories above them are enough.
    if (attr && attrKind(attr->objType) == ATTR_KIND_DIR) {
        const char* full = fmGetFullName(spec);
        if (!full) return RC_NO_MEMORY;
        if (spec->fnIsRoot) return RC_OK;
        return makeDirs(full, fsPartLength(spec), spec->dirDelimiter, nullptr);
    }
    return fioMkDirPath(spec, nullptr);
}

// Removes one object that is not a directory. A directory is left in place and still answers
// RC_OK, so success does not prove that the name is gone.
int fioDelete(fileSpec_t* spec)
{
    const char* name = fmGetFullName(spec);
    if (!name) return RC_NO_MEMORY;
    struct stat st;
    if (spec->dirFdSet) {
        // unlinkat without AT_REMOVEDIR leaves a directory alone (EISDIR).
        TRACE(TR_FILEOPS, "fioDelete: Deleting file '%s'\n", name);
        if (psUnlinkAt(spec->dirFd, fioLastName(name)) == 0 || errno == EISDIR) return RC_OK;
        return TransErrno(errno, "unlink");
    }
    // lstat looks at the name itself, so a link that points to a directory is unlinked like a
    // file.
    if (fioStatCall(FIO_LSTAT, name, &st) != 0) return TransErrno(errno, "lstat");
    if (S_ISDIR(st.st_mode)) {
        TRACE(TR_FILEOPS, "fioDelete: Tried to delete a directory '%s'.\n", name);
        return RC_OK;
    }
    TRACE(TR_FILEOPS, "fioDelete: Deleting file '%s'\n", name);
    if (psFioUnlink(name) != 0) return TransErrno(errno, "unlink");
    return RC_OK;
}

// A link whose target cannot be reached fails stat but passes lstat, and just that pair gives 1. A
// missing name fails both and gives 0.
int fioUnxIsSymlinkToNowhere(const char* path)
{
    struct stat st;
    if (!path || fioStatCall(FIO_STAT, path, &st) == 0) return 0;
    return fioStatCall(FIO_LSTAT, path, &st) == 0 ? 1 : 0;
}

int fioIsSymlinkToNowhere(fileSpec_t* spec) { return fioUnxIsSymlinkToNowhere(fmGetFullName(spec)); }

// The file type is a value within the S_IFMT bits, not a bit of its own, so it is compared after
// masking.
int IsSocketFile(const struct stat* st) { return st && (st->st_mode & S_IFMT) == S_IFSOCK; }

int IsVirtual(const char* path)
{
    clientOptions* o = optGetThreadOptionP();
    // The comparison is exact: a listed "/home" does not match "/home/" or a path below it.
    for (const DomainEntry* v = o ? o->fileSpaceList : nullptr; v && path; v = v->next)
        if (strcmp(v->name, path) == 0) return 1;
    return 0;
}

// Names beginning "/.:" or "/:/" belong to a distributed file system this
// platform lacks; they are left as they are (changing the process's
// directory to expand them would also disturb every other thread).
int fioFileSpaceExpand(const char*, char*) { return RC_OK; }

int fioStartKey(char* buffer)
{
    if (!buffer) return RC_INVALID_KEYWORD;
    // The buffer must have room for 65 bytes, and whatever goes wrong is reported as
    // RC_SYSTEM_ERROR.
    return psGetHostName(buffer, 65) == RC_OK ? RC_OK : RC_SYSTEM_ERROR;
}
