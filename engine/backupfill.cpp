// Filling the directory tree with the server's active backup versions:
// the whole file space from one active-versions query, or the objects of
// one path from a backup query.
#include "engine/backupfill.h"
#include "messages/msgnames.h"

#include "engine/txnsend.h"
#include "runtime/nlsinfo.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/cubackverbs.h"
#include "session/cuobjname.h"
#include "session/cuqryresp.h"
#include "session/cusignon.h"
#include "session/cutxn.h"
#include "session/sesscontrol.h"
#include "session/sesspush.h"

#include <cstring>
#include <string>

namespace {

constexpr const char* SCHEMA_NAME = ".Schema";
constexpr uint16_t    TSA_NDS = 6;

// Reads the rest of a query's answers, keeping nothing.
void drainAnswers(Sess_o* sess)
{
    char path[CU_PATH_LEN], name[CU_NAME_LEN];
    int rc;
    do {
        uint32_t fsID = 0;
        Attrib a;
        ServerAttrib sa;
        rc = cuGetBackQryResp(sess, &fsID, path, name, &a, &sa, nullptr);
    } while (rc == RC_OK || rc == RC_NAME_TOO_LONG);
}

struct Fill {
    BackupObj*  obj;
    baSpec*     bs;
    int         which;
    std::string onlyPath;   // files of this path only (per-directory mode)
    bool        perDir;
    baFillWork  work = nullptr;   // runs while the server answers
    void*       workData = nullptr;
    long        replies = 0;
};

// One reply into the tree: 0 go on, else why the fill stops.
int take(Fill& f, const char* hl, const char* ll, const Attrib& a, const ServerAttrib& sa)
{
    if (++f.replies % BA_STATUS_EVERY == 0 && f.obj->statusCB) {
        tlThroughput rec{};
        rec.kind = TL_TP_READ;
        int reply = f.obj->statusCB(TL_STATUS_THROUGHPUT, &rec, f.obj->cbData);
        if (reply != RC_CONTINUE) {
            TRACE(TR_INCR, "FillDirTree: the status callback ended the fill (%d)\n", reply);
            return reply;
        }
    }
    const char* name = ll[0] == '/' ? ll + 1 : ll;
    if (f.which == BA_FILL_DIRS) {
        if (f.bs->spec->tsaType == TSA_NDS && strcmp(name, SCHEMA_NAME) == 0) return RC_OK;
        std::string full = std::string(hl) + ll;
        return dtInsDir(f.obj->tree, full.c_str(), &a, reinterpret_cast<const uint8_t*>(&sa)) < 0 ? RC_NO_MEMORY
                                                                                                   : RC_OK;
    }
    if (f.perDir && f.onlyPath != hl) return RC_OK;
    return dtInsFile(f.obj->tree, hl, name, &a) != 0 ? RC_NO_MEMORY : RC_OK;
}

// The caller's local work while the server has nothing for us yet: once
// on the first call, then as long as a receive would wait.
void workWhileWaiting(Fill& f, Sess_o* sess, bool first)
{
    if (first && f.work && !f.work(f.workData)) f.work = nullptr;
    while (f.work && !sessAnswerWaiting(sess))
        if (!f.work(f.workData)) f.work = nullptr;
}

int readAnswers(Fill& f, Sess_o* sess)
{
    char path[CU_PATH_LEN], name[CU_NAME_LEN];
    for (;;) {
        if (f.work) workWhileWaiting(f, sess, false);
        uint32_t fsID = 0;
        Attrib a{};
        ServerAttrib sa{};
        int rc = cuGetBackQryResp(sess, &fsID, path, name, &a, &sa, nullptr);
        if (rc == RC_NAME_TOO_LONG) continue;
        if (rc == RC_NO_MORE_DATA || rc == RC_ABORT_NO_MATCH) return RC_OK;
        if (rc != RC_OK) return rc;
        if (int t = take(f, path, name, a, sa)) {
            drainAnswers(sess);
            return t;
        }
    }
}

// Sends a query of the server's versions at hl and ll: 0 or the failure (logged).
int sendQuery(Sess_o* sess, fileSpec_t* spec, const char* hl, const char* ll, uint8_t type, const char* owner)
{
    if (fmSetPathName(spec, hl) != RC_OK || fmSetFileName(spec, ll) != RC_OK) return RC_NO_MEMORY;
    int rc = cuBeginTxn(sess);
    if (rc != RC_OK) {
        TRNLSLOG(TR_INCR, MSG_SERVER_ACTIVE_VERSIONS_21803, rc);
        return rc;
    }
    rc = cuBackQry(sess, "", spec, type, 0, 0, owner, 1, 0, nullptr);
    if (rc != RC_OK) TRNLSLOG(TR_INCR, MSG_SERVER_ACTIVE_VERSIONS_21804, rc);
    return rc;
}

// The answers of a query on its way, with the caller's work while they come.
int answers(Fill& f, Sess_o* sess)
{
    if (f.work) {
        sessPushVerbs(sess);
        workWhileWaiting(f, sess, true);
    }
    return readAnswers(f, sess);
}

int query(Fill& f, Sess_o* sess, fileSpec_t* spec, const char* hl, const char* ll, uint8_t type, const char* owner)
{
    int rc = sendQuery(sess, spec, hl, ll, type, owner);
    return rc == RC_OK ? answers(f, sess) : rc;
}

// The path and name patterns of the query of spec's directory's files.
void filePatterns(const baSpec* bs, const fileSpec_t* spec, std::string* hl, std::string* ll)
{
    *hl = spec->hl ? spec->hl : "";
    if (hl->size() == 1 && (*hl)[0] == spec->dirDelimiter) hl->clear();
    // Below the operand's own level every name is wanted.
    const bool anyName = bs->wildcards || !spec->ll || !spec->ll[0];
    *ll = anyName ? std::string(1, spec->dirDelimiter) + gStrOSAnyMatch : std::string(spec->ll);
}

// sent: the file query of opSpec's directory is on its way already.
int fill2(BackupObj* obj, baSpec* bs, fileSpec_t* opSpec, int which, baFillWork work, void* data, bool sent)
{
    Sess_o* sess = obj->sess;
    // An empty owner asks for every owner.
    const char* owner = baOwner(obj);
    if (which == BA_FILL_DIRS && sess->sessTestFuncMap(sess, SERVER_FUNC_ENHANCED)) owner = "";

    Fill f{obj, bs, which, {}, false};
    f.work = work;
    f.workData = data;
    if (!owner[0] && bs->wholeFS &&
        (bs->srvListMode == BA_LIST_WHOLE || (which == BA_FILL_DIRS && bs->srvListMode == BA_LIST_PER_DIR))) {
        int rc = cuBeginTxn(sess);
        if (rc != RC_OK) {
            TRNLSLOG(TR_INCR, MSG_SERVER_ACTIVE_VERSIONS_21803, rc);
            return rc;
        }
        rc = cuBackActiveQry(sess, opSpec->fsID, (uint8_t)which);
        if (rc != RC_OK) {
            TRNLSLOG(TR_INCR, MSG_SERVER_ACTIVE_VERSIONS_21804, rc);
            return rc;
        }
        if (f.work) {
            sessPushVerbs(sess);
            workWhileWaiting(f, sess, true);
        }
        return readAnswers(f, sess);
    }

    if (which == BA_FILL_FILES) bs->srvListMode = BA_LIST_PER_DIR;
    fileSpec_t* spec = fmCopyFileSpec(opSpec);
    if (!spec) {
        // The answers of a query on its way are read all the same.
        if (sent) drainAnswers(sess);
        return RC_NO_MEMORY;
    }
    std::string hl, ll;
    filePatterns(bs, spec, &hl, &ll);
    int rc;
    if (which == BA_FILL_DIRS) {
        rc = query(f, sess, spec, hl.c_str(), ll.c_str(), BA_FILL_DIRS, owner);
        if (rc == RC_OK && bs->subdir) {
            std::string below = hl + spec->dirDelimiter + gStrOSAnyMatch;
            std::string any = std::string(1, spec->dirDelimiter) + gStrOSAnyMatch;
            rc = query(f, sess, spec, below.c_str(), any.c_str(), BA_FILL_DIRS, owner);
        }
    } else {
        f.perDir = true;
        f.onlyPath = hl;
        rc = sent ? answers(f, sess) : query(f, sess, spec, hl.c_str(), ll.c_str(), BA_FILL_FILES, owner);
    }
    fmDeleteFileSpec(spec);
    return rc;
}

int fillWith(BackupObj* obj, baSpec* bs, fileSpec_t* spec, int which, baFillWork work, void* data,
             bool sent = false, bool* reopened = nullptr)
{
    int rc = fill2(obj, bs, spec, which, work, data, sent);
    const int first = rc;
    // A failed connection is reopened and the fill repeated, a bounded
    // number of times: a server that drops at the same place ends it.
    for (int cycle = 0; rc < 0 && cycle < TL_MAX_RECONNECTS; ++cycle) {
        if (reopened) *reopened = true;
        int r = ReopenSess(obj->sess, tlHandleReopenCallBack, obj->list);
        if (r != RC_OK) return r < 0 || r == RC_REOPEN_FAILED ? first : r;
        rc = fill2(obj, bs, spec, which, work, data, false);
    }
    return rc < 0 ? first : rc;
}

} // namespace

int FillDirTree(BackupObj* obj, baSpec* bs, fileSpec_t* spec, int which)
{
    return fillWith(obj, bs, spec, which, nullptr, nullptr);
}

int FillDirTreeWith(BackupObj* obj, baSpec* bs, fileSpec_t* spec, int which, baFillWork work, void* data)
{
    return fillWith(obj, bs, spec, which, work, data);
}

int FillDirFiles(BackupObj* obj, baSpec* bs, fileSpec_t* spec, baFillWork work, void* data)
{
    return fillWith(obj, bs, spec, BA_FILL_FILES, work, data);
}

int SendDirFilesQuery(BackupObj* obj, baSpec* bs, fileSpec_t* spec)
{
    fileSpec_t* q = fmCopyFileSpec(spec);
    if (!q) return RC_NO_MEMORY;
    std::string hl, ll;
    filePatterns(bs, q, &hl, &ll);
    int rc = sendQuery(obj->sess, q, hl.c_str(), ll.c_str(), BA_FILL_FILES, baOwner(obj));
    fmDeleteFileSpec(q);
    if (rc == RC_OK) sessPushVerbs(obj->sess);
    return rc;
}

int FillDirFilesSent(BackupObj* obj, baSpec* bs, fileSpec_t* spec, baFillWork work, void* data, bool* reopened)
{
    *reopened = false;
    return fillWith(obj, bs, spec, BA_FILL_FILES, work, data, true, reopened);
}

int ReadDirFilesSent(BackupObj* obj, baSpec* bs, fileSpec_t* spec, baFillWork work, void* data)
{
    if (!spec) {
        drainAnswers(obj->sess);
        return RC_NO_MEMORY;
    }
    return fill2(obj, bs, spec, BA_FILL_FILES, work, data, true);
}
