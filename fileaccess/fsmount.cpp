// The list of local file spaces: the mount table read once, entries the
// options exclude marked, virtual mount points added after the table.
#include "fileaccess/fsmount.h"
#include "filedesc/filespec.h"
#include "fileaccess/fiostat.h"
#include "fileaccess/fsfacts.h"
#include "fileaccess/fsprivate.h"
#include "fileaccess/statcli.h"
#include "jur/psmount.h"
#include "messages/msgnames.h"
#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/options/optentries.h"
#include "runtime/options/optrecord.h"
#include "runtime/options/opttypes.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

// Builds the list of local file spaces in one memory pool and hands it out through a cursor, as an
// array of names or as a chain of mount entries. new_FileSpaceList creates the pool and has
// GetMountList fill the entries: table rows first, excluded ones kept but marked, then virtual
// mount points, which take type and options from the row that holds them. Readers select entries
// by testing fsEntryClass against the list's mask. What the list itself hands out lives until
// delete_FileSpaceList, while GetFSList and fsGetMountEntries return copies that outlive it.
constexpr int FS_LIST_POOL_KB = 500;

namespace {

// A pool copy of at most FS_TEXT_MAX characters of text.
char* poolText(MemPool pool, const char* text, size_t max = FS_TEXT_MAX)
{
    // Null text is treated as empty, and longer text is cut at max without notice; the extra byte
    // allocated below holds the terminator.
    size_t n = strnlen(text ? text : "", max);
    char* t = static_cast<char*>(mpAlloc(pool, (long)n + 1));
    if (!t) return nullptr;
    memcpy(t, text ? text : "", n);
    t[n] = '\0';
    return t;
}

bool excludedType(const psMountRec& r)
{
    static const char* const never[] = {"swap", "proc", "fdfs"};
    for (const char* t : never)
        if (strcmp(r.fsType, t) == 0) return true;
    // The second test catches rows whose device field carries a process id, such as host:(pid712),
    // whatever their type says.
    return psIsPseudoFs(r.fsType) || strstr(r.special, ":(pid") != nullptr;
}

bool excludedByOptions(const char* mountPoint)
{
    optionObject* o = optGetThreadOptionObjectP();
    // Without an option object, or without its check function, nothing is excluded. Any answer but
    // 3 excludes the mount point.
    return o && o->optCheckFsExclude && o->optCheckFsExclude(o, mountPoint) != 3;
}

const DomainEntry* virtualMountPoints()
{
    clientOptions* rec = optGetThreadOptionP();
    return rec ? rec->fileSpaceList : nullptr;
}

// The entry whose mount point is the longest leading part of path that
// ends at a delimiter (D12: /home does not lead /home2/x).
int longestMount(MountTableEntry** entries, int n, const char* path)
{
    int best = -1;
    size_t bestLen = 0;
    size_t plen = strlen(path);
    for (int i = 0; i < n; i++) {
        // Virtual entries carry the mount point of the row they were built from, so they are
        // passed over and only real mounts can be a base.
        if (entries[i]->virtualFlag) continue;
        const char* mp = entries[i]->mountPoint;
        size_t len = strlen(mp);
        // A mount point equal to path does not count, only one strictly above it. It also keeps
        // path[len] below inside the string.
        if (len >= plen || strncmp(mp, path, len) != 0) continue;
        bool atDelimiter = (len == 1 && mp[0] == '/') || path[len] == '/';
        if (atDelimiter && (best < 0 || len > bestLen)) {
            best = i;
            bestLen = len;
        }
    }
    return best;
}

// The strings are copied into the pool, so the entry does not depend on the table record.
// mountPoint and fsName are separate because a virtual mount point has its own name but lies on
// another mount. A null return may leave some copies in the pool, which go when the pool is
// destroyed.
MountTableEntry* newEntry(MemPool pool, const psMountRec& r, const char* fsName)
{
    MountTableEntry* e = static_cast<MountTableEntry*>(mpAlloc(pool, sizeof(MountTableEntry)));
    if (!e) return nullptr;
    memset(e, 0, sizeof *e);
    e->mountPoint = poolText(pool, r.mountPoint);
    e->fsType = poolText(pool, r.fsType);
    e->options = poolText(pool, r.options);
    e->special = poolText(pool, r.special);
    e->fsName = poolText(pool, fsName, FS_NAME_MAX);
    if (!e->mountPoint || !e->fsType || !e->options || !e->special || !e->fsName) return nullptr;
    return e;
}

int fsListNext(FileSpaceList* list, fsInfo_t* info, fileSpec_t* spec)
{
    fsListPriv* p = list->priv;
    while (p->next < p->count) {
        // The cursor moves before the entry is tested, so one that is skipped or cannot be read is
        // not tried again. GetNextFSName advances the same cursor, and mixing the two calls shares
        // out one pass over the list.
        MountTableEntry* e = p->entries[p->next++];
        if ((fsEntryClass(e) & p->mask) == 0) continue;
        if (fsInfoOfEntry(e, e->fsName, info) != RC_OK) continue;
        if (spec) fmSetFileSpace(spec, e->fsName);
        TRACE(TR_FS, "fsGetNextFileSpace: Returning info about fs %s.\n", e->fsName);
        return RC_OK;
    }
    return RC_NO_MORE_DATA;
}

}   // namespace

// Counts the rows of the table itself, before exclusions and without virtual mount points, so it
// can differ from the count GetMountList returns. A failed read gives 0.
int GetMountNumber()
{
    psMountRec* recs;
    int n;
    if (fsReadMountTable(&recs, &n) != RC_OK) return 0;
    psFreeMountTable(recs, n);
    return n;
}

int GetMountList(FileSpaceList* list)
{
    fsListPriv* p = list->priv;
    trNlsTracePoint(__FILE_NAME__, __LINE__, TR_FSPS, MSG_READING_MOUNT_TABLE);
    psMountRec* recs = nullptr;
    int n = 0;
    if (fsReadMountTable(&recs, &n) != RC_OK) n = 0;
    int vmps = 0;
    // This first pass over the virtual mount points only counts them, for the size of the array;
    // they are added after the table rows.
    for (const DomainEntry* v = virtualMountPoints(); v; v = v->next) {
        TRACE(TR_FSPS, "VMP: \"%s\".\n", v->name);
        vmps++;
    }
    // The table was read whole before the array is sized: it cannot overflow.
    p->entries = static_cast<MountTableEntry**>(mpAlloc(p->pool, (long)(n + vmps + 1) * (long)sizeof(MountTableEntry*)));
    p->count = 0;
    if (!p->entries) {
        psFreeMountTable(recs, n);
        return 0;
    }
    for (int i = 0; i < n; i++) {
        MountTableEntry* e = newEntry(p->pool, recs[i], recs[i].mountPoint);
        if (!e) break;
        // The type is tested first, so the options are not asked about swap, proc and the like. An
        // excluded row stays in the array, since it can still be the base of a virtual mount
        // point.
        if (excludedType(recs[i])) {
            e->excluded = 1;
        } else if (excludedByOptions(e->mountPoint)) {
            e->excluded = 1;
            TRACE(TR_FSPS, "Excluding FS: \"%s\".\n", e->mountPoint);
        } else {
            TRACE(TR_FSPS, "Adding   FS: \"%s\".\n", e->mountPoint);
        }
        p->entries[p->count++] = e;
    }
    // The count is frozen here so that the search for a base covers table rows only, while
    // p->count grows with each virtual entry. With an empty table there is no base to copy from
    // and no virtual entry is made.
    int tableCount = p->count, previous = 0;
    for (const DomainEntry* v = virtualMountPoints(); v && tableCount > 0; v = v->next) {
        int at = longestMount(p->entries, tableCount, v->name);
        // A name that no mount leads takes the base of the virtual mount point before it, or the
        // first row when there was none. With rows / and /home, the name /home/ann/data gets
        // /home.
        if (at < 0) at = previous;
        previous = at;
        const MountTableEntry* base = p->entries[at];
        psMountRec r{base->mountPoint, base->fsType, base->options, base->special};
        MountTableEntry* e = newEntry(p->pool, r, v->name);
        if (!e) break;
        e->virtualFlag = 1;
        TRACE(TR_FSPS, "Adding VMP:\"%s\"\n", v->name);
        p->entries[p->count++] = e;
    }
    // The array was sized with one slot more than rows and virtual mount points together, for this
    // closing null.
    p->entries[p->count] = nullptr;
    psFreeMountTable(recs, n);
    return p->count;
}

FileSpaceList* new_FileSpaceList(int mask)
{
    MemPool pool = mpCreate(FS_LIST_POOL_KB);
    if (pool == MEMPOOL_INVALID) return nullptr;
    // The list object and its private part lie in the pool they describe, so destroying the pool
    // frees the list as well and no pointer from it may be used afterwards.
    FileSpaceList* list = static_cast<FileSpaceList*>(mpAlloc(pool, sizeof(FileSpaceList)));
    fsListPriv* p = static_cast<fsListPriv*>(mpAlloc(pool, sizeof(fsListPriv)));
    if (!list || !p) {
        mpDestroy(pool);
        return nullptr;
    }
    memset(p, 0, sizeof *p);
    p->pool = pool;
    p->mask = (uint16_t)mask;
    list->priv = p;
    list->fsGetNextFileSpace = fsListNext;
    int n = GetMountList(list);
    TRACE(TR_FS, "new_FileSpaceList number of fs: %d.\n", n);
    // An empty list is returned as null, the same as a failure to allocate, so callers cannot tell
    // the two apart.
    if (n == 0) {
        mpDestroy(pool);
        return nullptr;
    }
    return list;
}

void delete_FileSpaceList(FileSpaceList* list)
{
    if (list) mpDestroy(list->priv->pool);
}

// Unlike fsListNext this makes no status call, so it also returns file spaces whose root cannot be
// reached. Of info only virtualFlag is set. The name belongs to the list and ends with it.
int GetNextFSName(FileSpaceList* list, const char** name, fsInfo_t* info)
{
    fsListPriv* p = list->priv;
    while (p->next < p->count) {
        MountTableEntry* e = p->entries[p->next++];
        if ((fsEntryClass(e) & p->mask) == 0) continue;
        *name = e->fsName;
        if (info) info->virtualFlag = e->virtualFlag;
        return RC_OK;
    }
    return RC_NO_MORE_DATA;
}

// The exclusion mark overrides the type: an excluded ext4 row has class FS_CLASS_OTHER and is not
// found under FS_CLASS_LOCAL.
int fsEntryClass(const MountTableEntry* e) { return e->excluded ? FS_CLASS_OTHER : DetermineMntType(e->fsType); }

char** GetFSList(int mask)
{
    FileSpaceList* list = new_FileSpaceList(mask);
    if (!list) return nullptr;
    fsListPriv* p = list->priv;
    // The array comes from the heap, zeroed and one longer than the entry count, so it always ends
    // in a null pointer however many entries are skipped.
    char** names = static_cast<char**>(ZQ_CALLOC(p->count + 1, sizeof(char*)));
    int k = 0;
    const char* name;
    while (names && GetNextFSName(list, &name, nullptr) == RC_OK) {
        bool dup = false;   // a file system mounted twice is one file space
        for (int j = 0; j < k && !dup; j++) dup = strcmp(names[j], name) == 0;
        if (dup) continue;
        if (!(names[k] = ZQ_STRDUP(name))) break;
        trNlsTracePoint(__FILE_NAME__, __LINE__, TR_FSPS, MSG_FILE_SPACE, names[k]);
        k++;
    }
    // The names were duplicated above, so the list can go before they are returned. No name at all
    // gives null, not an empty array.
    delete_FileSpaceList(list);
    if (names && k == 0) {
        ZQ_FREE(names);
        names = nullptr;
    }
    return names;
}

namespace {

// The status of the root of each entry (links followed), rc -1 when it
// failed. The roots below "/" go to the stat helper together, as names in
// that directory, rather than one request each.
void statRoots(MountTableEntry* const* entries, int n, zqvStatResult* out)
{
    std::vector<const char*> names;
    std::vector<int> at;
    struct stat top;
    int dir = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The device and inode of / go along with each batch request. If they cannot be had, every
    // root is asked for by a call of its own.
    bool batch = dir >= 0 && fstat(dir, &top) == 0;
    if (dir >= 0) close(dir);
    for (int i = 0; i < n; i++) {
        const char* path = entries[i]->fsName;
        if (batch && path[0] == '/') {
            // Names are relative to /: /home becomes home, and / itself becomes a dot because
            // nothing is left after its slash.
            names.push_back(path[1] ? path + 1 : ".");
            // Remembers which entry the name came from, as the positions drift apart once an entry
            // has been handled singly. Results are put back through it.
            at.push_back(i);
            continue;
        }
        errno = 0;
        out[i].rc = fioStatCall(FIO_STAT, path, &out[i].st);
        out[i].err = out[i].rc == 0 ? 0 : errno;
        if (out[i].rc == 0) fsKeepStatFact(path, &out[i].st);
    }
    std::vector<zqvStatResult> part(std::min(names.size(), size_t(ZQV_STAT_NAMES_MAX)));
    for (size_t done = 0; done < names.size();) {
        int count = int(std::min(names.size() - done, size_t(ZQV_STAT_NAMES_MAX)));
        int made = zqvStatNames("/", uint64_t(top.st_dev), uint64_t(top.st_ino), names.data() + done, count, 1,
                                part.data());
        // Counting one name as answered keeps the loop moving; with made left at 0, done would not
        // advance and the same request would repeat forever.
        if (made <= 0) {   // not asked: that root counts as failed
            made = 1;
            part[0].rc = -1;
        }
        for (int k = 0; k < made; k++) {
            out[at[done + k]] = part[k];
            if (part[k].rc == 0) fsKeepStatFact(entries[at[done + k]]->fsName, &part[k].st);
        }
        // A reply may cover fewer names than were sent. If 10 are sent and 4 answered, the next
        // request starts at the fifth.
        done += size_t(made);
    }
}

}   // namespace

int fsGetMountEntries(MountEntry** head, MemPool pool)
{
    *head = nullptr;
    FileSpaceList* list = new_FileSpaceList(FS_CLASS_ANY);
    if (!list) return RC_OK;   // an empty table gives an empty list
    fsListPriv* p = list->priv;
    std::vector<MountTableEntry*> listed;
    for (int i = 0; i < p->count; i++)
        if (fsEntryClass(p->entries[i]) & p->mask) listed.push_back(p->entries[i]);
    std::vector<zqvStatResult> roots(listed.size());
    statRoots(listed.data(), int(listed.size()), roots.data());
    MountEntry** tail = head;
    fsInfo_t info;
    for (size_t i = 0; i < listed.size(); i++) {
        // A root whose status cannot be taken is left out.
        if (roots[i].rc != 0) continue;
        // fsKindOfEntry fills only part of the structure, so it is cleared for each entry and
        // nothing carries over from the one before.
        memset(&info, 0, sizeof info);
        fsKindOfEntry(listed[i], listed[i]->fsName, &roots[i].st, &info);
        MountEntry* e = static_cast<MountEntry*>(mpAlloc(pool, sizeof(MountEntry)));
        if (!e) break;
        memset(e, 0, sizeof *e);
        // The name is copied into the caller's pool because the list's own pool is destroyed
        // below.
        if (!(e->fsName = mpStrDup(pool, info.fsName))) break;
        e->rootInode = info.rootInode;
        e->rootDev = info.rootDev;
        e->driveType = info.driveType;
        e->virtualFlag = info.virtualFlag;
        e->remote = info.Remote;
        *tail = e;
        // Appending at the tail keeps the order of the mount table, with virtual mount points
        // last.
        tail = &e->next;
        TRACE(TR_FS, "fsGetMountEntries: fs %s.\n", e->fsName);
    }
    delete_FileSpaceList(list);
    return RC_OK;
}

int psGetFileAccess(const char* path)
{
    if (!path) return RC_OK;
    // The second test includes the slash, so /proc/1 is denied but /process is not.
    if (strcmp(path, "/proc") == 0 || strncmp(path, "/proc/", 6) == 0) return RC_ACCESS_DENIED;
    return RC_OK;
}

int fsIsFSTypeSupported(char delimiter, const char* typeName)
{
    // A delimiter of 0 is accepted like a slash. Past this test only the names listed below are
    // refused; an unknown or null type name counts as supported.
    if (delimiter != 0 && delimiter != '/') return 0;
    static const char* const foreign[] = {"NTWFS", "NTW:MAC", "NTW:NFS", "NTW:FTAM", "NTW:LONG",
                                          "NWBINDRY", "NWDIRECT", "NovellSMS", "NWDOSTSA",
                                          "NWYVOTSA", "NDS"};
    for (const char* t : foreign)
        if (typeName && strcmp(typeName, t) == 0) return 0;
    return 1;
}
