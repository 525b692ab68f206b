// Building the restore list from the server's answers: the queries for
// an operand, the response loop with its date, IFNEWER and never-replace
// filters, the destination names under PRESERVEPATH, and the directories
// the restore needs above and between the listed objects.
#include "engine/restlist.h"
#include "engine/rldirs.h"
#include "engine/rlnames.h"
#include "fileaccess/fioattrlocal.h"
#include "fileaccess/fiostat.h"
#include "messages/msgnames.h"

#include "runtime/dates.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "runtime/yieldhook.h"
#include "session/cuarchverbs.h"
#include "session/cuobjname.h"
#include "session/cubackverbs.h"
#include "session/curestverbs.h"
#include "session/cutxn.h"

#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>

namespace {

// Names in a fileSpec_t may be null; a null pointer becomes an empty string here, so the results
// can be joined and compared without further tests.
std::string txt(const char* s) { return s ? s : ""; }
const char* cs(const char* s) { return s ? s : ""; }

char delimOf(const RestoreSpec* spec)
{
    // A source that is missing or has no delimiter set falls back to '/', so the path splitting
    // below has a usable character in either case.
    return spec->source && spec->source->dirDelimiter ? spec->source->dirDelimiter : '/';
}

// The last component of path, with its delimiter; "" for an empty path.
std::string lastComponent(const std::string& path, char d)
{
    // The delimiter stays with the component: "/a/b" gives "/b". Joining parentOf() and this
    // result therefore restores the path without adding anything.
    size_t at = path.rfind(d);
    return at == std::string::npos ? path : path.substr(at);
}

// "/a/b" gives "/a", and "/a" gives an empty string, as does a path without a delimiter. The loops
// that climb towards the root rely on this to end.
std::string parentOf(const std::string& path, char d)
{
    size_t at = path.rfind(d);
    return at == std::string::npos ? std::string() : path.substr(0, at);
}

// full without base and the delimiter after it; false when full is not below base.
bool below(const std::string& full, const std::string& base, char d, std::string* rest)
{
    if (base.empty()) {
        *rest = full;
        return true;
    }
    // The prefix test alone would accept "/a/bc" as lying below "/a/b"; the check of the character
    // after the base rules that out.
    if (full.compare(0, base.size(), base) != 0) return false;
    if (full.size() == base.size()) {
        rest->clear();
        return true;
    }
    if (full[base.size()] != d) return false;
    // The rest keeps its leading delimiter: "/a/b/c" below "/a/b" leaves "/c", which can be
    // appended to another trimmed base as it is.
    rest->assign(full, base.size());
    return true;
}

bool existsLocally(const std::string& path)
{
    // lstat looks at the name itself, so a symbolic link counts as existing even when its target
    // is gone. A lookup that fails for whatever reason counts as not existing.
    struct stat st;
    return fioStatCall(FIO_LSTAT, path.c_str(), &st) == 0;
}

// The three parts form the full name by plain concatenation, so hl and ll carry their own leading
// delimiters.
struct DestNames {
    std::string fs, hl, ll;
    bool        self = false;   // the destination directory itself: nothing to make
};

// Strips every trailing delimiter: "/a/b/" becomes "/a/b" and "/" becomes empty. Paths trimmed
// this way can be compared with each other and take a "/name" behind them without doubling the
// delimiter.
std::string trimmed(const char* text, char d)
{
    std::string s = txt(text);
    while (!s.empty() && s.back() == d) s.pop_back();
    return s;
}

// What the destinations of one specification share: its base and the
// operand's path trimmed once, and room for the names put together.
struct PreserveParts {
    // Reads spec->source without a test, so the source must be set before a PreserveParts, or the
    // Builder that holds one, is made. Without a destination the base stays empty.
    explicit PreserveParts(const RestoreSpec* spec)
    {
        const char d = delimOf(spec);
        if (spec->dest) base = trimmed(spec->dest->hl, d);
        opPath = trimmed(spec->source->hl, d);
        opParent = parentOf(opPath, d);
    }
    std::string base, opPath, opParent;
    // Scratch strings that makePreservePath() overwrites on every call that puts a name together;
    // they are kept here to reuse their memory and carry no result from one object to the next.
    std::string full, joined, rest;
};

// The destination of object hl, ll under the specification's PRESERVEPATH.
void makePreservePath(RestoreSpec* spec, const char* hl, const char* ll, DestNames* out, PreserveParts* parts)
{
    const char d = delimOf(spec);
    const fileSpec_t* src = spec->source;
    const fileSpec_t* dst = spec->dest;
    const bool single = !spec->wildcards && !spec->subdir;
    out->self = false;
    // Without a destination the object goes back to its own path in the source's file space,
    // whatever the PRESERVEPATH setting.
    if (!dst) {
        out->fs = cs(src->fs);
        out->hl = cs(hl);
        out->ll = cs(ll);
        if (single) spec->singleTarget = 1;
        return;
    }
    out->fs = cs(dst->fs);
    // A destination that names a file gives that one name to whatever object is passed in; the
    // object's own path and name play no part.
    if (dst->ll && dst->ll[0]) {
        out->hl = cs(dst->hl);
        out->ll = cs(dst->ll);
        if (dst->nameSpace != 7) spec->singleTarget = 1;
        return;
    }
    const std::string& base = parts->base;
    const std::string& opPath = parts->opPath;
    std::string& full = parts->full;
    std::string& joined = parts->joined;
    std::string& rest = parts->rest;
    full.assign(cs(hl)).append(cs(ll));
    joined.assign(base);
    // One object, named without wildcards or subdirectories. With base "/new" and object "/a/b"
    // "/f", COMPLETE gives "/new/a/b/f" and the other settings give "/new/f".
    if (single) {
        if (spec->preservePath == RM_PP_COMPLETE) joined.append(cs(hl));
        joined.append(cs(ll));
        if (spec->preservePath != RM_PP_COMPLETE) spec->singleTarget = 1;
    } else {
        switch (spec->preservePath) {
        case RM_PP_SUBTREE:
            // Keeps the operand's last directory. For operand "/a/b", the parent is "/a", so
            // "/a/b/c/f" leaves "/b/c/f" and becomes "/new/b/c/f" under base "/new". An object
            // outside the parent falls back to its bare name.
            joined.append(below(full, parts->opParent, d, &rest) ? rest : cs(ll));
            break;
        case RM_PP_COMPLETE:
            joined.append(full);
            break;
        case RM_PP_NOBASE:
            // Drops the operand's directory too: for operand "/a/b", "/a/b/c/f" becomes
            // "/new/c/f". The directory "/a/b" itself leaves nothing to append, which the self
            // test below picks up. An empty operand path has nothing to drop, so the full name is
            // kept.
            if (opPath.empty()) joined.append(full);
            else if (below(full, opPath, d, &rest)) joined.append(rest);
            else joined.append(cs(ll));
            break;
        default:
            // Flattens the tree: objects from different directories land side by side in the base
            // under their own names.
            joined.append(cs(ll));
            break;
        }
    }
    // Nothing was appended, so the object is the destination directory. It must not be split at
    // its last delimiter, or the base would be taken for an object inside its own parent.
    if (joined == base) out->self = true;
    size_t at = joined.rfind(d);
    if (at == std::string::npos || out->self) {
        out->hl = base;
        out->ll.clear();
        return;
    }
    // The split leaves the delimiter at the front of ll: "/new/c/f" becomes hl "/new/c" and ll
    // "/f", the same shape as the server's names.
    out->hl.assign(joined, 0, at);
    out->ll.assign(joined, at);
}

std::string fullOf(const DestNames& n) { return n.fs + n.hl + n.ll; }

// Widening hi before the shift keeps its bits: hi 1 and lo 5 give 4294967301. The result serves as
// the key for telling versions apart in listedIds.
uint64_t idOf(const ServerAttrib& sa) { return uint64_t(sa.objId.hi) << 32 | sa.objId.lo; }

// One Builder serves all queries of one operand. Its sets remember what earlier queries added, so
// later ones can leave out directory versions already listed and work out which directories are
// still to be asked for.
struct Builder {
    Builder(RestoreObj* o, RestoreSpec* s) : obj(o), spec(s), parts(s) {}
    RestoreObj*  obj;
    RestoreSpec* spec;
    PreserveParts parts;
    // Runs on across the queries of this Builder, so the progress notices follow the total and do
    // not start again with each query.
    uint32_t     responses = 0;
    bool         found = false;
    std::set<std::string> treeDirs;     // directories of listed objects (paths)
    std::set<std::string> listedDirs;   // directory objects in the list (full server names)
    std::set<uint64_t>    listedIds;    // their versions: a second query may name one again
    std::string           lastTreeDir;  // the path added to treeDirs last
    RlWithinBase          within;       // where the destinations must stay (refused)
    bool                  withinSet = false;

    char d() const { return delimOf(spec); }

    // Whether a directory with these names and this destination is needed.
    bool dirNeeded(const DestNames& dest, const char* hl, const char* ll)
    {
        return rlDirNeeded(spec, fullOf(dest).size(), dest.self, hl, ll);
    }

    // Calls the front end about an object not listed, its names in the
    // callback data for that call only (they do not outlive it).
    int tell(int kind, int rc, const char* hl, const char* ll, const DestNames& dest, Attrib* a)
    {
        rCallBackData* cb = obj->cbData;
        cb->hl = hl;
        cb->ll = ll;
        cb->destFs = dest.fs.c_str();
        cb->destHl = dest.hl.c_str();
        cb->destLl = dest.ll.c_str();
        cb->attrib = a;
        int reply = rmCall(obj, kind, rc, zqUint64_t{0, 0}, 0, 0);
        cb->hl = cb->ll = cb->destFs = cb->destHl = cb->destLl = nullptr;
        cb->attrib = nullptr;
        return reply;
    }

    // An object reported failed by the names the server gave it.
    int failed(int rc, const char* hl, const char* ll)
    {
        // The names shown as the destination are the source's own, because a failure can be
        // reported before a destination has been worked out, as with a name that was too long.
        DestNames shown;
        shown.fs = txt(spec->source->fs);
        shown.hl = txt(hl);
        shown.ll = txt(ll);
        // Just the abort answer matters to the caller; every other reply means carry on with the
        // next object.
        return tell(RM_CB_FAILED, rc, hl, ll, shown, nullptr) == RC_USER_ABORT ? RC_USER_ABORT : RC_OK;
    }

    // Refuses a name that is not sound or whose destination leaves its base.
    bool refused(const char* hl, const char* ll, const DestNames& dest)
    {
        const char dl = d();
        bool ok = rlServerNameSafe(hl, ll, dl);
        if (ok) {
            // The base depends on the specification alone, so it is built once, at the first name
            // that passes the name check. It is the destination's file space and path, or the
            // source's file space when the objects go back where they came from.
            if (!withinSet) {
                const std::string base =
                    spec->dest ? txt(spec->dest->fs) + trimmed(spec->dest->hl, dl) : txt(spec->source->fs);
                rlWithinSetBase(&within, base.c_str(), dl);
                withinSet = true;
            }
            ok = rlWithinBase(&within, dest.fs, dest.hl, dest.ll);
        }
        if (ok) return false;
        TRNLSLOG(TR_GENERAL, MSG_SERVER_NAMED_OBJECT_LEAVE, txt(hl).c_str(), txt(ll).c_str());
        failed(RC_UNSAFE_NAME, hl, ll);
        return true;
    }

    // The sets, the flags and the directory tree change only after rpAdd() has succeeded, so they
    // never name an object the list does not hold.
    int add(uint32_t fsID, const char* hl, const char* ll, const Attrib& a, const ServerAttrib& sa,
            const DestNames& dest)
    {
        // Connection and type values come from where the object will be written: the destination
        // when there is one, else the source.
        const fileSpec_t* fsSpec = spec->dest ? spec->dest : spec->source;
        int rc = rpAdd(obj, spec, fsID, hl, ll, fsSpec->connection, uint8_t(fsSpec->tsaType),
                       uint8_t(fsSpec->nameSpace), dest.fs.c_str(), dest.hl.c_str(), dest.ll.c_str(), &a, &sa);
        if (rc != RC_OK) return rc;
        spec->objectsAdded = 1;
        found = true;
        if (attrKind(a.objType) == ATTR_KIND_DIR) {
            // Keyed by the joined server name, "/a" and "/b" as "/a/b", the form in which
            // ancestors() and remainingDirs() look paths up.
            listedDirs.insert(txt(hl) + txt(ll));
            listedIds.insert(idOf(sa));
        }
        // The objects of one directory come together.
        if ((!spec->dest || !spec->singleTarget) && (treeDirs.empty() || lastTreeDir != (hl ? hl : ""))) {
            // Remembering the last path saves a set insertion for each further object of that
            // directory. lastTreeDir starts out empty and would match an empty path, so the test
            // for an empty set is what lets such a path in when it comes first.
            lastTreeDir = txt(hl);
            treeDirs.insert(lastTreeDir);
        }
        // A directory enters the tree with its attributes and server record. For other objects
        // just the containing path is entered, with neither, and an empty path is passed over.
        if (obj->dirTree) {
            if (attrKind(a.objType) == ATTR_KIND_DIR)
                dtInsDir(obj->dirTree, (txt(hl) + txt(ll)).c_str(), &a, reinterpret_cast<const uint8_t*>(&sa));
            else if (hl && hl[0])
                dtInsDir(obj->dirTree, hl, nullptr, nullptr);
        }
        return RC_OK;
    }

    // Asks the front end about an object the list leaves out; 101 ends the build.
    int notKept(const char* hl, const char* ll, const DestNames& dest, Attrib* a)
    {
        // The state is set before the call, so the front end sees the local object as one that is
        // kept.
        obj->cbData->replace = RM_STATE_KEEP;
        return tell(RM_CB_EXISTS, 0, hl, ll, dest, a) == RC_USER_ABORT ? RC_USER_ABORT : RC_OK;
    }

    // The filters of the response loop: 0 keep, 1 leave out, 101 cancel.
    int filter(const char* hl, const char* ll, Attrib* a, const ServerAttrib& sa, const DestNames& dest)
    {
        // Only backup versions are tested by date here; for archives query() hands the range to
        // the server. Both ends are inclusive: a version dated exactly fromDate or toDate stays.
        if (spec->operation == RM_RESTORE) {
            if (spec->fromDateSet && dateCmp(&sa.insDate, &spec->fromDate) < 0) return 1;
            if (spec->toDateSet && dateCmp(&sa.insDate, &spec->toDate) > 0) return 1;
        }
        const int kind = attrKind(a->objType);
        const bool fileLike = kind == ATTR_KIND_FILE || kind == ATTR_KIND_SPECIAL || (a->objType & ATTR_MARK_LINKED);
        if (fileLike && spec->ifNewer) {
            fileSpec_t* local = fmNewFileSpec(dest.fs.c_str(), dest.hl.c_str(), dest.ll.c_str());
            if (!local) return RC_NO_MEMORY;
            fmSetDirDelimiter(local, d());
            Attrib mine{};
            int got = fioGetAttrib(local, &mine, 0);
            fmDeleteFileSpec(local);
            // An object whose local counterpart's attributes cannot be read, such as one that does
            // not exist, passes this filter and stays in the list.
            if (got == RC_OK && !fioCmpforNewer(a, &mine)) {
                if (notKept(hl, ll, dest, a) == RC_USER_ABORT) return RC_USER_ABORT;
                return 1;
            }
        } else if (kind == ATTR_KIND_FILE && spec->replaceSetting == RM_REPL_NEVER && existsLocally(fullOf(dest))) {
            // Reached by plain files when IFNEWER is off; with it on, the branch above has already
            // decided. The local file is left alone and the front end is told.
            if (notKept(hl, ll, dest, a) == RC_USER_ABORT) return RC_USER_ABORT;
            return 1;
        }
        // Directories that are not needed drop out without a call to the front end.
        if (kind == ATTR_KIND_DIR && !dirNeeded(dest, hl, ll)) return 1;
        return 0;
    }

    int read(Attrib* a, ServerAttrib* sa, uint32_t* fsID, char* path, char* name)
    {
        return spec->operation == RM_RESTORE ? cuGetBackQryResp(obj->session, fsID, path, name, a, sa, nullptr)
                                             : cuGetArchQryResp(obj->session, fsID, path, name, a, sa, nullptr, nullptr);
    }

    // Used when the loop ends before the server's answers do: the stream is flushed first, then
    // the reason is returned unchanged. Codes that come from reading itself return directly.
    int stop(int rc)
    {
        cuFlushServerStream(obj->session);
        return rc;
    }

    // Reads the answers of one query to their end: 0 when some came, 2 when none.
    int responses_()
    {
        char path[CU_PATH_LEN], name[CU_NAME_LEN];
        bool any = false;
        DestNames dest;   // its room kept from one answer to the next
        for (;;) {
            // Preset anew for every answer, together with zeroed attributes, so no value of the
            // previous object can carry over.
            uint32_t fsID = spec->source->fsID;
            Attrib a{};
            ServerAttrib sa{};
            int rc = read(&a, &sa, &fsID, path, name);
            if (rc == RC_NAME_TOO_LONG) {
                // Named as far as it was read, and counted.
                cuCutForReport(path);
                cuCutForReport(name);
                if (failed(rc, path, name) == RC_USER_ABORT) return stop(RC_USER_ABORT);
                continue;
            }
            if (rc == RC_NO_MORE_DATA) return any ? RC_OK : RC_ABORT_NO_MATCH;
            if (rc != RC_OK) return rc;
            // Set before the filters run, so a query whose objects are all left out still counts
            // as having matched.
            any = true;
            zqYield(1);
            // Calls come at responses 1000, 2000 and so on, counting objects that the filters then
            // leave out as well.
            if (++responses % RP_QUERY_NOTICE_EVERY == 0) {
                obj->cbData->responses = zqUint64_t{0, responses};
                if (rmCall(obj, RM_CB_QUERY_PROGRESS, 0, zqUint64_t{0, 0}, 0, 0) == RC_USER_ABORT)
                    return stop(RC_USER_ABORT);
            }
            // A delete writes nothing locally, so it skips the destination names, the filters and
            // the questions; the source's names stand in as the destination.
            if (spec->operation == RM_ARCHDELETE) {
                if (spec->skipDirs && attrKind(a.objType) == ATTR_KIND_DIR) continue;
                if (!rlServerNameSafe(path, name, d())) continue;
                if (attrKind(a.objType) == ATTR_KIND_DIR && listedIds.count(idOf(sa))) continue;
                DestNames none;
                none.fs = txt(spec->source->fs);
                none.hl = path;
                none.ll = name;
                if ((rc = add(fsID, path, name, a, sa, none)) != RC_OK) return stop(rc);
                continue;
            }
            makePreservePath(spec, path, name, &dest, &parts);
            // This comes ahead of filter(), which looks the destination up on the local disk, so
            // that only names that passed the check are looked up.
            if (refused(path, name, dest)) continue;
            // Each version once; which version of a directory is restored
            // is the uniqueness order's choice, not the order of the answers.
            if (attrKind(a.objType) == ATTR_KIND_DIR && listedIds.count(idOf(sa))) continue;
            int f = filter(path, name, &a, sa, dest);
            // Both codes are nonzero like the plain "leave out" result, so they must be tested
            // before it or an abort would merely skip one object.
            if (f == RC_USER_ABORT || f == RC_NO_MEMORY) return stop(f);
            if (f) continue;
            TRACE(TR_GENERAL, "Requesting restore/retrieve of fsID: %lu\n\t'%s' '%s' '%s' as '%s' '%s' '%s'\n",
                  (unsigned long)fsID, txt(spec->source->fs).c_str(), path, name, dest.fs.c_str(), dest.hl.c_str(),
                  dest.ll.c_str());
            if ((rc = add(fsID, path, name, a, sa, dest)) != RC_OK) return stop(rc);
        }
    }

    int query(const fileSpec_t* what, uint8_t objType)
    {
        Sess_o* s = obj->session;
        int rc = cuBeginTxn(s);
        if (rc != RC_OK) return rc;
        if (spec->operation == RM_RESTORE) {
            // Without a point in time, minus infinity is passed in its place.
            nfDate never;
            dateSetMinusInfinite(&never);
            rc = cuBackQry(s, spec->node, what, objType, 0, 0, spec->owner, uint8_t(obj->versions), 0,
                           spec->pitDateSet ? &spec->pitDate : &never);
        } else {
            nfDate low, high;
            dateSetMinusInfinite(&low);
            dateSetPlusInfinite(&high);
            // The first pair carries the user's range, with an open end for a bound that is not
            // set; the second pair is always unbounded.
            const nfDate* dates[4] = {spec->fromDateSet ? &spec->fromDate : &low, spec->toDateSet ? &spec->toDate : &high,
                                      &low, &high};
            // An empty description is sent as "*", so objects are not narrowed by description.
            rc = cuArchQry(s, spec->node, what, objType, 0, 0, spec->owner, spec->operation == RM_RETRIEVE ? 1 : 2,
                           dates, spec->description[0] ? spec->description : "*");
        }
        if (rc != RC_OK) return rc;
        return responses_();
    }

    // Queries one directory object and adds it.
    int addDirObject(const std::string& hl, const std::string& ll)
    {
        // The query needs other names, and the source must keep its own because later steps still
        // read the operand's path from it.
        fileSpec_t* one = fmCopyFileSpec(spec->source);
        if (!one) return RC_NO_MEMORY;
        fmSetPathName(one, hl.c_str());
        fmSetFileName(one, ll.c_str());
        int rc = query(one, RM_OBJ_DIRS);
        fmDeleteFileSpec(one);
        // The server may hold no object for a directory; that does not fail the restore.
        return rc == RC_ABORT_NO_MATCH ? RC_OK : rc;
    }

    // The operand's ancestors: up from the operand's directory while needed.
    int ancestors()
    {
        if (spec->filesOnly) return RC_OK;
        std::string path = trimmed(spec->source->hl, d());
        // Climbs from the operand's directory: "/a/b/c", then "/a/b", then "/a", ending at the
        // empty path.
        while (!path.empty()) {
            std::string hl = parentOf(path, d()), ll = lastComponent(path, d());
            DestNames dest;
            makePreservePath(spec, hl.c_str(), ll.c_str(), &dest, &parts);
            // Stops the climb altogether: once a directory is not needed, those above it are not
            // looked at. One that is listed or exists locally is merely passed over, and the climb
            // goes on.
            if (!dirNeeded(dest, hl.c_str(), ll.c_str())) break;
            if (!listedDirs.count(path) && !existsLocally(fullOf(dest)))
                if (int rc = addDirObject(hl, ll)) return rc;
            path = hl;
        }
        return RC_OK;
    }

    // Every directory above the listed objects that is not listed yet.
    int remainingDirs()
    {
        if (spec->filesOnly) return RC_OK;
        // Collected first and apart from treeDirs, because add() inserts into treeDirs while the
        // queries below run. The ordering puts "/a" before "/a/b", so parents are asked for before
        // their children.
        std::set<std::string> all;
        all.insert(trimmed(spec->source->hl, d()));
        for (const std::string& p : treeDirs)
            for (std::string q = p; !q.empty(); q = parentOf(q, d())) all.insert(q);
        for (const std::string& path : all) {
            // The empty path is the top of the file space and has no directory object. listedDirs
            // grows during this loop, so a directory added by an earlier round is seen here.
            if (path.empty() || listedDirs.count(path)) continue;
            std::string hl = parentOf(path, d()), ll = lastComponent(path, d());
            DestNames dest;
            makePreservePath(spec, hl.c_str(), ll.c_str(), &dest, &parts);
            // Moves on instead of stopping, since the next path may belong to another branch of
            // the tree.
            if (!dirNeeded(dest, hl.c_str(), ll.c_str()) || existsLocally(fullOf(dest))) continue;
            if (int rc = addDirObject(hl, ll)) return rc;
        }
        return RC_OK;
    }
};

} // namespace

int rpBuildRestList(RestoreObj* obj, RestoreSpec* spec)
{
    // Must come before the Builder, whose constructor reads the source's path.
    if (!spec->source) return RC_INTERNAL_ERROR;
    Builder b(obj, spec);
    const char d = delimOf(spec);
    const bool wholeDirPattern = txt(spec->source->ll) == std::string(1, d) + "*";
    if (!wholeDirPattern && !spec->filesOnly && spec->subdir) spec->neededDirs = 1;
    TRACE(TR_GENERAL, "Issuing query for node:'%s' owner:'%s'\n\tfsID: %lu\n\tfs:'%s' hl:'%s' ll:'%s'\n", spec->node,
          spec->owner, (unsigned long)spec->source->fsID, txt(spec->source->fs).c_str(), txt(spec->source->hl).c_str(),
          txt(spec->source->ll).c_str());
    const uint8_t type = uint8_t(obj->objTypeFilter);
    int rc = b.query(spec->source, type);
    const bool firstFound = rc == RC_OK;
    // No match is not the end: the objects may lie deeper, where the next query looks.
    if (rc != RC_OK && rc != RC_ABORT_NO_MATCH) return rc;
    if (spec->subdir && !(spec->operation == RM_ARCHDELETE && spec->dirsOnly)) {
        fileSpec_t* deeper = fmCopyFileSpec(spec->source);
        if (!deeper) return RC_NO_MEMORY;
        std::string path = trimmed(spec->source->hl, d) + d + "*";
        fmSetPathName(deeper, path.c_str());
        rc = b.query(deeper, type);
        fmDeleteFileSpec(deeper);
        if (rc != RC_OK && rc != RC_ABORT_NO_MATCH) return rc;
    }
    if (spec->operation == RM_ARCHDELETE && spec->wholeDir && spec->subdir) {
        // Deleting a whole directory includes its own object, which lies one level up: "/a/b" is
        // asked for as path "/a" and name "/b". An empty path has no such object.
        std::string path = trimmed(spec->source->hl, d);
        if (!path.empty()) {
            fileSpec_t* dirs = fmCopyFileSpec(spec->source);
            if (!dirs) return RC_NO_MEMORY;
            fmSetPathName(dirs, parentOf(path, d).c_str());
            fmSetFileName(dirs, lastComponent(path, d).c_str());
            rc = b.query(dirs, RM_OBJ_DIRS);
            fmDeleteFileSpec(dirs);
            if (rc != RC_OK && rc != RC_ABORT_NO_MATCH) return rc;
        }
    }
    if (spec->operation != RM_ARCHDELETE) {
        // Where the flag is set, the directories above every listed object are completed;
        // otherwise just the line from the operand's directory upwards is.
        rc = spec->neededDirs ? b.remainingDirs() : b.ancestors();
        if (rc != RC_OK && rc != RC_ABORT_NO_MATCH) return rc;
    }
    (void)firstFound;
    return RC_OK;
}

// Makes no query for the object itself: it passes through refused(), filter() and add() like a
// server answer, and the server is asked only about its ancestors. The Builder is new on each
// call, so its sets know nothing of objects added by earlier calls.
int rpBuildOneFile(RestoreObj* obj, RestoreSpec* spec, const Attrib* attrib, const ServerAttrib* serverRecord,
                   int archiveFlag)
{
    if (spec->dirsOnly || !spec->source) return RC_OK;
    (void)archiveFlag;
    TRACE(TR_GENERAL, "Adding file for node:'%s' owner:'%s'\n\t", spec->node, spec->owner);
    Builder b(obj, spec);
    const char* hl = spec->source->hl;
    const char* ll = spec->source->ll;
    DestNames dest;
    makePreservePath(spec, hl, ll, &dest, &b.parts);
    // The front end has already been told, so this returns success and the caller can go on to the
    // next picked object.
    if (b.refused(hl, ll, dest)) return RC_OK;
    // A copy, because the filter passes the attributes on to the front end through a pointer that
    // is not const.
    Attrib a = *attrib;
    int f = b.filter(hl, ll, &a, *serverRecord, dest);
    if (f == RC_USER_ABORT || f == RC_NO_MEMORY) return f;
    if (f == 0) {
        int rc = b.add(spec->source->fsID, hl, ll, a, *serverRecord, dest);
        if (rc != RC_OK) return rc;
    }
    // Runs even when the filter left the object out.
    int rc = b.ancestors();
    return rc == RC_ABORT_NO_MATCH || rc == RC_NO_MORE_DATA ? RC_OK : rc;
}
