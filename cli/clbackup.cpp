// INCREMENTAL, SELECTIVE and ARCHIVE.
#include "cli/clbackup.h"
#include "cli/clerror.h"
#include "cli/clprogress.h"
#include "cli/clsubdir.h"
#include "cli/zqvccb.h"
#include "engine/backup.h"
#include "fileaccess/fioattrlocal.h"
#include "fileaccess/fsfacts.h"
#include "fileaccess/fsmount.h"
#include "filespace/fsreg.h"
#include "fileaccess/opparse.h"
#include "fileaccess/statcli.h"
#include "messages/msgnames.h"
#include "runtime/dates.h"
#include "runtime/mempool.h"
#include "runtime/msgout.h"
#include "runtime/options/optlists.h"
#include "runtime/options/optrecord.h"
#include "runtime/options/opttypes.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_cmp.h"
#include "runtime/trace.h"
#include "session/policy.h"
#include "session/sesscontrol.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// START goes out before the walk of a whole file space, COMPLETE only after that walk returned 0,
// so a walk that broke off leaves the start without a completion.
constexpr uint16_t FS_UPD_START = 8, FS_UPD_COMPLETE = 16;
// A failed sign-on, whatever its code, gives this result, as does a session found signed off
// between two INCREMENTAL operands.
constexpr int kSessionLost = 1;

bool isAllFiles(const fileSpec_t* s) { return s->ll && strcmp(s->ll, "/*") == 0; }
bool emptyText(const char* t) { return !t || !*t; }

// A code that ends the operand loop: the server's abort reasons, 69, and
// a user's abort (which stops SELECTIVE and ARCHIVE too).
bool endsLoop(int rc) { return (rc >= 1 && rc <= 50) || rc == 69 || rc == RC_USER_ABORT; }

// What every backup command holds for its run.
struct Run {
    // Borrowed from the caller: the destructor frees everything else the run holds, but not the
    // session.
    Sess_o*        sess;
    BackupProgress progress{};
    BackupObj*     obj = nullptr;
    CorrCTable*    local = nullptr;
    corrSTable_t*  server = nullptr;
    MemPool        pool = MEMPOOL_INVALID;
    MountEntry*    mounts = nullptr;
    // Owned, and replaced for each operand: freeSpec must run before the next one is parsed, or
    // the old one is lost.
    fileSpec_t*    spec = nullptr;
    // Once set it stays set, so one bad operand gives the command result 4 even when later
    // operands succeed.
    bool           failed = false;
    bool           userAbort = false;   // Q Q: the command ends with 101
    bool           walked = false;      // the file-space facts were dropped for a walk

    // 0, or the command's result after a message.
    int open(int operation)
    {
        // A failure at any point here may simply return: the members start out empty and the
        // destructor frees just what was made.
        if (!cgInitBackupStatus(&progress)) {
            ProcessError2(RC_NO_MEMORY, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
            return -1;
        }
        obj = baNewBackupObj(sess, BackNotifyFunc, &progress);
        // Each object is made only if the one before it exists, so the single test of server
        // covers all three.
        local = obj ? new_CorrCTable() : nullptr;
        server = local ? new_CorrSTable(sess, nullptr) : nullptr;
        if (!server) {
            ProcessError2(RC_NO_MEMORY, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
            return -1;
        }
        pool = mpCreate(5);
        // The mount table and the roots' status, asked again by the tables
        // and each operand's preparation, are taken once.
        fsHoldFacts();
        // The pool is tested first because the mount entries are read into it.
        if (pool == MEMPOOL_INVALID || fsGetMountEntries(&mounts, pool) != RC_OK ||
            local->ctGetTable(local, 1) != RC_OK) {
            ProcessError2(RC_NO_MEMORY, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
            return RC_NO_MEMORY;
        }
        (void)operation;
        return 0;
    }
    ~Run()
    {
        // The order matters: the specification refers to the mount entries and to an entry of the
        // local table, so it goes before the pool and the table. The backup object was given the
        // address of progress, so it goes before the progress record is cleaned up.
        fsDropFacts();
        if (spec) fmDeleteFileSpec(spec);
        if (pool != MEMPOOL_INVALID) mpDestroy(pool);
        if (obj) baDeleteBackupObj(obj);
        cgCleanupBackupStatus(&progress);
        if (local) delete_CorrCTable(local);
        if (server) delete_CorrSTable(server);
    }
    // The facts of the file spaces are held while operands are prepared;
    // a walk takes its own status.
    void preparing()
    {
        // The facts are taken again only after a walk dropped them. An operand refused before its
        // walk leaves them held, and the next one uses them as they are.
        if (walked) fsHoldFacts();
        walked = false;
    }
    void walking()
    {
        fsDropFacts();
        walked = true;
    }
    void freeSpec()
    {
        if (spec) fmDeleteFileSpec(spec);
        spec = nullptr;
    }
};

std::string fullName(fileSpec_t* s)
{
    const char* n = fmGetFullName(s);
    return n ? n : "";
}

// The flags every command sets alike from the name (steps 7.6 and 7.8).
void nameFlags(baSpec& b, fileSpec_t* s, const zqvcCB_t* cb)
{
    std::string name = fullName(s);
    b.wildcards = clmAnyWildCards(name.c_str(), name.size()) == 1;
    if (b.wildcards && isAllFiles(s)) b.doBase = 1;
    if (b.wildcards && !b.doBase && !cb->dirsOnly) b.noDirs = 1;
    b.noFiles = cb->dirsOnly;
    if (cb->filesOnly) b.noDirs = 1;
}

bool hasBackupGroup(Sess_o* s, bool archive)
{
    // A missing policy or policy header counts as no backup or archive group, so the callers
    // refuse the command before anything is sent.
    PolicyObject* p = s->sessGetPolicy(s);
    pmPolicyHdr* h = p ? p->psqGetPolHdr(p, 0) : nullptr;
    if (!h) return false;
    return archive ? h->archiveSeen != 0 : h->backupSeen != 0;
}

int signOn(Sess_o* s)
{
    // The walk's status calls need the stat helper: it starts while the session does.
    zqvStatStartEarly();
    // The failure is reported here, so callers return without a message of their own.
    int rc = CheckSession(s, 1);
    if (rc != 0) ProcessError2(rc, nullptr, nullptr, nullptr, nullptr, 0, __FILE__, __LINE__);
    return rc;
}

// SELECTIVE and ARCHIVE.
int selectiveOrArchive(Sess_o* s, bool archive)
{
    zqvcCB_t* cb = &zqvcCB;
    clientOptions* o = s->sessGetOptions(s);
    bool verbose = o && o->msgMode != 0;
    if (verbose) nlprintf(archive ? MSG_ARCHIVE_FUNCTION_INVOKED : MSG_SELECTIVE_BACKUP_FUNCTION_INVOKED);
    // Checked before the sign-on, so a command without operands never opens a session.
    if (cb->operandCount < 1) {
        nlfprintf(stderr, MSG_COMMAND_NEEDS_FILE_NAME);
        return -1;
    }
    if (signOn(s) != 0) return kSessionLost;
    if (!hasBackupGroup(s, archive)) {
        nlfprintf(stderr, archive ? MSG_NO_MANAGEMENT_CLASS_POLICY_SET_ARCHIVE : MSG_NO_MANAGEMENT_CLASS_POLICY_SET_BACKUP);
        return -1;
    }
    // From here on every return, early ones included, releases the run's resources through its
    // destructor.
    Run run{s};
    if (int rc = run.open(archive ? BA_OP_ARCHIVE : BA_OP_SELECTIVE)) return rc;
    char description[ZQVC_DESC_KEPT + 1];
    // A longer description is cut to ZQVC_DESC_KEPT characters; the default text below is cut in
    // the same way.
    if (snprintf(description, sizeof description, "%s", cb->description) < 0) description[0] = '\0';
    if (archive && !description[0]) {
        // The default description: the day of the archive.
        nfDate today;
        dateLocal(&today);
        char date[DATE_TEXT_LEN] = "", time[DATE_TEXT_LEN] = "";
        dateFmt(&today, date, time);
        char text[NL_MSGBUF_LEN];
        nlsprintf(text, MSG_ARCHIVED, date);
        if (snprintf(description, sizeof description, "%s", text) < 0) description[0] = '\0';
    }
    for (int i = 0; i < cb->operandCount; i++) {
        const char* operand = cb->operands[i];
        if (Trace[TR_GENERAL]) trNlsPrintf(__FILE__, __LINE__, MSG_SELECTIVE_OPERAND_OPERAND, operand, i);
        run.freeSpec();
        run.preparing();
        run.spec = parseBackOperand(operand);
        bool fsOnly = run.spec && emptyText(run.spec->hl) && emptyText(run.spec->ll);
        bool root = run.spec && run.spec->fs && strcmp(run.spec->fs, "/") == 0;
        if (!run.spec || (fsOnly && !root)) {
            nlfprintf(stderr, MSG_FILE_SPECIFICATION_NOT_VALID, operand);
            // ARCHIVE gives up at the first invalid operand with -1, and the operands after it are
            // not tried. SELECTIVE notes the failure, goes on, and ends with 4.
            if (archive) return -1;
            run.failed = true;
            continue;
        }
        if (fsOnly) fmSetFileName(run.spec, "/*");
        char fsName[CT_NAME_MAX + 1] = "";
        if (PrepareFilespace(s, run.local, run.server, run.spec, fsName, operand) != 0) {
            run.failed = true;
            continue;
        }
        fmSetMountEntry(run.spec, run.mounts);
        baSpec b;
        baInitDefaultSpec(&b, run.spec, archive ? BA_OP_ARCHIVE : BA_OP_SELECTIVE);
        // The flags are set after PrepareFilespace because it can change path and file name;
        // noPath, rootFirst and sparseTree below depend on the results.
        nameFlags(b, run.spec, cb);
        b.subdir = clSubdirOn(o);
        b.noPath = emptyText(run.spec->hl);
        b.rootFirst = cb->volInformation || b.noPath;
        b.sparseTree = archive ? 1 : b.noDirs;
        if (archive) {
            b.description = description;
            b.deleteFiles = cb->deleteFiles;
        }
        // Set again for each operand, since a failed object clears it; a failure in one operand
        // therefore does not mark the next as failed.
        cb->backupRunFlag = 1;
        run.walking();
        int rc = baSelective(run.obj, &b);
        // A result of 0 only means the walk ran to its end. The operand still fails when nothing
        // matched or when a failed object cleared backupRunFlag; both are reported even when
        // messages are turned down, unlike success.
        if (rc == 0) {
            if (!b.matched) {
                nlprintf(MSG_NO_OBJECTS_MATCH_FILE);
                nlprintf(archive ? MSG_ARCHIVE_FINISHED_FAILURES : MSG_SELECTIVE_BACKUP_FINISHED_FAILURES, operand);
                run.failed = true;
            } else if (!cb->backupRunFlag) {
                nlprintf(archive ? MSG_ARCHIVE_FINISHED_FAILURES : MSG_SELECTIVE_BACKUP_FINISHED_FAILURES, operand);
                run.failed = true;
            } else if (verbose) {
                nlprintf(archive ? MSG_ARCHIVE_FINISHED : MSG_SELECTIVE_BACKUP_FINISHED, operand);
            }
            continue;
        }
        ProcessError2(rc, nullptr, fsName, nullptr, nullptr, 0, __FILE__, __LINE__);
        run.failed = true;
        run.userAbort = rc == RC_USER_ABORT;
        // Codes outside endsLoop cost only this operand: after 60 the next one is tried, after 20
        // or 69 the loop ends.
        if (endsLoop(rc)) break;
    }
    // A user's abort outranks the plain failure, so it gives 101 although failed is set as well.
    return run.userAbort ? RC_USER_ABORT : run.failed ? 4 : 0;
}

} // namespace

// Finds the file space in the local table, checks its cluster state and name, registers the name
// on the server, and stores the resulting id and the local entry in spec. Each failure prints its
// message, so callers only count it. fsNameOut needs room for CT_NAME_MAX + 1 bytes and may
// already be filled when the server refuses.
int PrepareFilespace(Sess_o* s, CorrCTable* local, corrSTable_t* server, fileSpec_t* spec, char* fsNameOut,
                     const char* operand)
{
    (void)operand;
    if (!s->sessTestFuncMap(s, SERVER_FUNC_LONG_NAMES)) fmSetLongNameInfo(spec, 5);
    corrCID_t id = 0;
    // Only this code is reported as a file space not found. After any other, an entry that cannot
    // be found leaves name null and is refused by the name check below.
    if (local->ctCheckAddFileSpace(local, spec, &id) == RC_NO_DELIMITER) {
        nlfprintf(stderr, MSG_FILE_SPACE_CANNOT_FOUND, spec->fs ? spec->fs : "");
        return -1;
    }
    corrCEntry* e = local->ctFindItem(local, id, nullptr, nullptr);
    const char* name = e ? local->ctGetFilespaceName(local, e) : nullptr;
    clientOptions* o = s->sessGetOptions(s);
    bool clusterOn = o && o->bClusterNode;
    // The option and the disk must agree in both directions: a cluster node takes only cluster
    // disks, any other node only disks that are not. Missing options count as no cluster node.
    if (e && (clusterOn != (local->ctIsClusterDisk(local, e) != 0))) {
        nlfprintf(stderr, clusterOn ? MSG_FILE_SPACE_NOT_CLUSTER : MSG_FILE_SPACE_CLUSTER_DISK, spec->fs ? spec->fs : "");
        return -1;
    }
    char unknown[NL_MSGBUF_LEN];
    nlsprintf(unknown, MSG_NO_NAME);
    // The local table may carry the message text for "no name" instead of a name; that is refused
    // like an empty one.
    if (!name || !*name || strcmp(name, unknown) == 0) {
        nlfprintf(stderr, MSG_FILE_SPACE_NO_NAME, spec->fs ? spec->fs : "");
        return -1;
    }
    snprintf(fsNameOut, CT_NAME_MAX + 1, "%s", name);
    ctTempSetFromNode(server, s, s->sessGetString(s, SI_NODE_NAME));
    uint32_t fsID = 0;
    int rc = server->ctCheckAddFileSpace(server, fsNameOut, 0, &fsID, spec);
    if (rc != 0) {
        ProcessError2(rc, nullptr, fsNameOut, nullptr, nullptr, 0, __FILE__, __LINE__);
        return -1;
    }
    fmSetfsID(spec, fsID);
    fmSetCorrEntry(spec, e);
    if (spec->tsaType == 0 && spec->ll) {
        const char* ll = spec->ll;
        int delimiters = 0;
        for (const char* c = ll; *c; c++) delimiters += *c == '/';
        // With path "/home" and file name "/a/b.c" there are two delimiters: the whole
        // "/home/a/b.c" is cut at its last slash, giving path "/home/a" and file name "/b.c". A
        // plain "/b.c" has one delimiter and stays as it is.
        if (delimiters > 1) {
            // A name with directories in it: they move to the path.
            std::string whole = std::string(spec->hl ? spec->hl : "") + ll;
            size_t cut = whole.rfind('/');
            // Both parts are copies taken before either setter runs, so changing the path cannot
            // disturb the file name.
            std::string path = whole.substr(0, cut), file = whole.substr(cut);
            fmSetPathName(spec, path.c_str());
            fmSetFileName(spec, file.c_str());
        }
    }
    return 0;
}

// Backs up the operands, or the domain list when none is given, one after another with a single
// Run. Each name is parsed, prepared, probed for access and then walked; a name that fails a step
// is counted and the next one is tried.
int ZqcIncrBack(Sess_o* s)
{
    zqvcCB_t* cb = &zqvcCB;
    if (signOn(s) != 0) return kSessionLost;
    clientOptions* o = s->sessGetOptions(s);
    optionObject* opts = optionObjectP;
    bool verbose = o && o->msgMode != 0;
    if (!hasBackupGroup(s, false)) {
        nlfprintf(stderr, MSG_NO_MANAGEMENT_CLASS_POLICY_SET_BACKUP);
        return -1;
    }
    std::vector<std::string> names;
    if (cb->operandCount > 0) {
        for (int i = 0; i < cb->operandCount; i++) names.push_back(cb->operands[i]);
    } else {
        if (o && o->allLocal && opts && opts->optGetLocalFS(opts) != 0) return -1;
        for (DomainEntry* d = o ? o->domainList : nullptr; d; d = d->next)
            if (d->name) names.push_back(d->name);
    }
    if (names.empty()) {
        nlfprintf(stderr, MSG_NOTHING_BACK_UP_GIVE);
        return 1;
    }
    if (Trace[TR_GENERAL])
        for (const std::string& n : names) trNlsPrintf(__FILE__, __LINE__, MSG_INCREMENTAL_BACKUP_NAME, n.c_str());
    Run run{s};
    if (int rc = run.open(BA_OP_INCR)) return rc;
    for (const std::string& n : names) {
        // A lost session ends the command at once with 1, whatever the earlier operands gave.
        if (!s->sessIsSignedOn(s)) return kSessionLost;
        run.progress.operandFailures = 0;
        run.freeSpec();
        run.preparing();
        run.spec = parseBackOperand(n.c_str());
        if (!run.spec || emptyText(run.spec->fs)) {
            // A name the user typed is always reported when invalid; one from the domain only when
            // optFSNotAllLocal says so, otherwise it is passed over without counting as a failure.
            if (cb->operandCount > 0 || (opts && opts->optFSNotAllLocal(opts, n.c_str()))) {
                nlfprintf(stderr, MSG_FILE_SPACE_NOT_VALID, n.c_str());
                run.failed = true;
            }
            continue;
        }
        if (verbose) {
            fputc('\n', stdout);
            nlprintf(cb->incrByDate ? MSG_INCREMENTAL_DATE_BACKUP : MSG_INCREMENTAL_BACKUP, n.c_str());
        }
        char fsName[CT_NAME_MAX + 1] = "";
        if (PrepareFilespace(s, run.local, run.server, run.spec, fsName, n.c_str()) != 0) {
            run.failed = true;
            continue;
        }
        fmSetMountEntry(run.spec, run.mounts);
        baSpec b;
        baInitDefaultSpec(&b, run.spec, cb->incrByDate ? BA_OP_INCR_BY_DATE : BA_OP_INCR);
        b.srvListMode = o && o->slowIncr ? BA_LIST_PER_DIR : BA_LIST_WHOLE;
        nameFlags(b, run.spec, cb);
        // Unlike in SELECTIVE, a bare file space is valid here and means all of it. These settings
        // come after nameFlags on purpose: they override its doBase and wildcards, and
        // subdirectories are included whatever the option says.
        bool wholeFS = emptyText(run.spec->hl) && emptyText(run.spec->ll);
        if (wholeFS) {
            b.subdir = b.wholeFS = b.rootFirst = b.doBase = b.wildcards = 1;
        } else {
            b.subdir = clSubdirOn(o);
            b.wholeFS = 0;
            b.rootFirst = cb->volInformation;
            b.noPath = emptyText(run.spec->hl);
            // Replaces the mode chosen above: less than a whole file space is listed per directory
            // even without slowIncr.
            b.srvListMode = BA_LIST_PER_DIR;
        }
        // The date updates below follow b.wholeFS, so this type gets them even when the operand
        // names a path.
        if (run.spec->tsaType == 7) b.wholeFS = 1;
        b.sparseTree = b.noDirs;
        // The access test works on a copy, because a pattern is tested without its file name while
        // the walk still needs that name in run.spec.
        fileSpec_t* probe = fmCopyFileSpec(run.spec);
        if (probe && b.wildcards) fmSetFileName(probe, "");
        int access = probe ? fioCheckFileAccess(probe, 0) : RC_NO_MEMORY;
        if (probe) fmDeleteFileSpec(probe);
        if (access != 0) {
            nlfprintf(stderr, MSG_FILE_SPACE_CANNOT_READ, n.c_str());
            run.failed = true;
            continue;
        }
        run.walking();
        uint32_t fsID = run.spec->fsID;
        if (b.wholeFS) fsIncrDateUpdate(s, fsID, fsName, FS_UPD_START, nullptr);
        int rc;
        if (cb->incrByDate) {
            // Stays all zero when the server table has no entry for the file space, and is then
            // passed on in that form.
            nfDate last{};
            corrSEntry* e = run.server->ctFindItem(run.server, fsID, nullptr);
            if (e) run.server->ctGetBackCompleteDate(&last, run.server, e);
            rc = baPartIncremental(run.obj, &b, &last);
        } else {
            rc = baIncremental(run.obj, &b);
        }
        if (rc == 0) {
            if (b.wholeFS) fsIncrDateUpdate(s, fsID, fsName, FS_UPD_COMPLETE, nullptr);
            // The walk can end with 0 although single objects failed. The operand then counts as
            // failed, and its message gives the number, which was reset at the top of the loop.
            if (run.progress.operandFailures != 0) {
                // Objects left out: the command did not do all it was asked.
                nlprintf(MSG_INCREMENTAL_BACKUP_FINISHED_FAILED, n.c_str(), int(run.progress.operandFailures));
                run.failed = true;
            } else if (verbose) {
                nlprintf(MSG_INCREMENTAL_BACKUP_FINISHED, n.c_str());
            }
            continue;
        }
        ProcessError2(rc, nullptr, n.c_str(), nullptr, nullptr, 0, __FILE__, __LINE__);
        run.failed = true;
        run.userAbort = rc == RC_USER_ABORT;
        if (endsLoop(rc)) break;
    }
    return run.userAbort ? RC_USER_ABORT : run.failed ? 4 : 0;
}

int ZqcSelBack(Sess_o* s) { return selectiveOrArchive(s, false); }

int ZqcArchive(Sess_o* s) { return selectiveOrArchive(s, true); }
