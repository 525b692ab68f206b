// The restore specification: its defaults from the session, the final
// preparation before a list is built, and its release.
#include "engine/restobj.h"

#include "fileaccess/fiostat.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Null becomes an empty text, and a long text is cut to size - 1 characters: a 65-byte node field
// keeps 64.
void copyText(char* out, size_t size, const char* text)
{
    snprintf(out, size, "%s", text ? text : "");
}

bool exists(const std::string& path)
{
    struct stat st;
    // An lstat looks at the link itself, so a symbolic link counts as existing even when its
    // target is gone.
    return fioStatCall(FIO_LSTAT, path.c_str(), &st) == 0;
}

// Length of the longest existing prefix of spec's full path; -1 when the
// path has no delimiter left before one exists.
long existingPrefix(fileSpec_t* spec)
{
    const char* full = fmGetFullPath(spec);
    if (!full) return -1;
    std::string path = full;
    const char delim = spec->dirDelimiter ? spec->dirDelimiter : '/';
    // Cuts one component per pass. If only /home exists, /home/a/b is tried, then /home/a, then
    // /home, and the result is 5. If nothing of /x/y exists the path becomes empty and the result
    // is 0; a relative x/y ends with -1.
    for (;;) {
        if (path.empty() || exists(path)) return long(path.size());
        size_t cut = path.rfind(delim);
        if (cut == std::string::npos) return -1;
        // The delimiter goes too, so the path gets shorter on every pass and the loop ends.
        path.resize(cut);
        if (path.empty()) return 0;
    }
}

} // namespace

int rmInitDefaultSpec(Sess_o* session, RestoreSpec* spec, const fileSpec_t* source, const fileSpec_t* dest,
                      uint32_t operation)
{
    // Overwrites the pointers without releasing them, so a spec already in use must first go
    // through rmDestroyRestSpec.
    memset(spec, 0, sizeof(*spec));
    if (session) {
        copyText(spec->node, sizeof(spec->node), session->sessGetString(session, SI_FROM_NODE));
        copyText(spec->owner, sizeof(spec->owner), session->sessGetString(session, SI_FROM_OWNER));
    }
    spec->operation = operation;
    spec->wholeOperand = 1;
    if (source) {
        spec->source = fmCopyFileSpec(source);
        if (!spec->source) return RC_NO_MEMORY;
    }
    if (dest) {
        spec->dest = fmCopyFileSpec(dest);
        if (!spec->dest) {
            // The source copy is already held at this point and must be released; when the source
            // copy itself fails, nothing is held yet.
            rmDestroyRestSpec(spec);
            return RC_NO_MEMORY;
        }
    }
    return RC_OK;
}

int rmInitFinalSpec(RestoreObj* obj, RestoreSpec* spec)
{
    // Must precede the next line, so that latest also selects active and inactive versions.
    if (spec->latest) spec->inactive = 1;
    obj->versions = spec->inactive ? RM_ACTIVE_INACTIVE : RM_ACTIVE_ONLY;

    optionObject* o = optGetThreadOptionObjectP();
    clientOptions* r = o ? optGetOptionP(o) : nullptr;
    spec->automount = r && r->automountList ? 1 : 0;

    // An archive delete includes directories only when the operand covers a whole directory and
    // its subdirectories.
    if (spec->operation == RM_ARCHDELETE && !(spec->wholeDir && spec->subdir)) spec->filesOnly = 1;
    obj->objTypeFilter = spec->dirsOnly ? RM_OBJ_DIRS : spec->filesOnly ? RM_OBJ_FILES : RM_OBJ_BOTH;

    // An existing tree is kept; the object owns it and delete_RestoreObj destroys it.
    if (!obj->dirTree && spec->source) {
        obj->dirTree = dtCreate(long(spec->source->fsID), spec->source->fs);
        if (!obj->dirTree) return RC_NO_MEMORY;
    }
    if (!spec->description[0]) copyText(spec->description, sizeof(spec->description), "*");

    const fileSpec_t* base = spec->dest ? spec->dest : spec->source;
    if (base) {
        // Works on a copy, because the file name is blanked to measure the directory part alone.
        fileSpec_t* probe = fmCopyFileSpec(base);
        if (!probe) return RC_NO_MEMORY;
        fmSetFileName(probe, "");
        long n = existingPrefix(probe);
        // On -1 the field keeps its value, which is 0 after rmInitDefaultSpec.
        if (n >= 0) spec->existingTargetLen = uint32_t(n);
        fmDeleteFileSpec(probe);
    }
    return RC_OK;
}

void rmDestroyRestSpec(RestoreSpec* spec)
{
    if (spec->source) fmDeleteFileSpec(spec->source);
    if (spec->dest) fmDeleteFileSpec(spec->dest);
    // Cleared so that a second call finds nothing to release.
    spec->source = nullptr;
    spec->dest = nullptr;
}
