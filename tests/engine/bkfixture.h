// Shared by the backup driver tests: a session of node ALPHA signed on to
// the loopback server with its policy set and options fetched, a real
// temporary tree registered as a file space, and a recorder that takes the
// drivers' decisions in place of the transaction list.
#pragma once
#include "engine/backup.h"
#include "fileaccess/fioattrlocal.h"
#include "engine/backuppriv.h"
#include "runtime/dates.h"
#include "session/cufsauth.h"
#include "session/mcbind.h"
#include "session/policy.h"
#include "session/sesscontrol.h"
#include "tests/support/signontest.h"
#include "tests/support/testsupport.h"

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

// One queued decision: the item kind and the object's path below the file space.
struct BkItem {
    int         kind;
    std::string name;
    uint32_t    mc = 0;   // kind 8: the target class
    bool operator==(const BkItem& o) const { return kind == o.kind && name == o.name; }
};

inline std::vector<BkItem>* gBkItems = nullptr;

inline std::string bkName(const fileSpec_t* s) { return std::string(s->hl ? s->hl : "") + (s->ll ? s->ll : ""); }
inline int bkBackObj(TxnList*, int kind, fileSpec_t* s, const Attrib*)
{
    gBkItems->push_back({kind, bkName(s)});
    return 0;
}
inline int bkUpd(TxnList*, int kind, fileSpec_t* s, const Attrib*, int)
{
    gBkItems->push_back({kind, bkName(s)});
    return 0;
}
inline int bkArch(TxnList*, int kind, fileSpec_t* s, const Attrib*, const char*)
{
    gBkItems->push_back({kind, bkName(s)});
    return 0;
}
inline int bkRebind(TxnList*, fileSpec_t* s, const Attrib*, int mc)
{
    gBkItems->push_back({TL_KIND_BACK_REBIND, bkName(s), (uint32_t)mc});
    return 0;
}
inline int bkSparse(TxnList*, Sess_o*, fileSpec_t*, int, const char*) { return 0; }
inline int bkNone(TxnList*) { return 0; }
inline const baListOps kBkRecorder = {bkBackObj, bkUpd, bkArch, bkRebind, bkSparse, bkNone, bkNone, bkNone};

// Where the tree lives and what makes it.
struct BkTree {
    TempDir dir;
    std::string fs() const { return dir.path(); }
    std::string at(const std::string& rel) const { return dir.path() + rel; }
    void mkdirs(const std::string& rel) const
    {
        std::string p;
        for (size_t i = 1; i <= rel.size(); ++i)
            if (i == rel.size() || rel[i] == '/') {
                p = rel.substr(0, i);
                ::mkdir(at(p).c_str(), 0755);
            }
    }
    void file(const std::string& rel, const std::string& text) const { zqtWriteFile(at(rel), text); }
    void link(const std::string& target, const std::string& rel) const { (void)!::symlink(target.c_str(), at(rel).c_str()); }
    void fifo(const std::string& rel) const { ::mkfifo(at(rel).c_str(), 0644); }
    void hardlink(const std::string& from, const std::string& rel) const { (void)!::link(at(from).c_str(), at(rel).c_str()); }
    // A socket node: bound and closed, so that only the name stays.
    void socket(const std::string& rel) const
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        snprintf(a.sun_path, sizeof a.sun_path, "%s", at(rel).c_str());
        (void)!::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::close(fd);
    }
};

struct BackupFixture : Scenario {
    Sess_o*             s = nullptr;
    uint32_t            fsID = 0;
    BkTree              tree;
    std::vector<BkItem> items;
    std::vector<int>    statusCodes;

    virtual std::string config() { return scenarioConfig(); }
    void SetUp() override
    {
        Scenario::SetUp();
        start(config());
        s = alphaSession();
        ASSERT_EQ(CheckSession(s, 1), 0);
        ASSERT_EQ(cuFSAdd(s, tree.fs().c_str(), "EXT4", nullptr, 0, '/', 0, 0, 1000, 0, 0), 0);
        ASSERT_EQ(cuFSQry(s, "", tree.fs().c_str()), 0);
        ASSERT_EQ(cuGetFSQryResp(s, nullptr, &fsID, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(cuGetFSQryResp(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                  RC_NO_MORE_DATA);
        gBkItems = &items;
    }
    void TearDown() override
    {
        gBkItems = nullptr;
        Scenario::TearDown();
    }
    // The operand: the whole file space, or a path and name below it.
    fileSpec_t* operand(const std::string& hl = "", const std::string& ll = "/*")
    {
        fileSpec_t* f = fmNewFileSpec(tree.fs().c_str(), hl.c_str(), ll.c_str());
        fmSetfsID(f, fsID);
        fmSetDirDelimiter(f, '/');
        return f;
    }
    static int status(int code, void*, void* data)
    {
        static_cast<BackupFixture*>(data)->statusCodes.push_back(code);
        return RC_CONTINUE;
    }
    // A backup object whose decisions go to the recorder.
    BackupObj* recorded()
    {
        BackupObj* o = baNewBackupObj(s, status, this);
        if (o) o->ops = kBkRecorder;
        return o;
    }
    // The local attributes of a path below the file space, bound as a scan binds them.
    Attrib localAttr(const std::string& hl, const std::string& ll)
    {
        fileSpec_t* f = operand(hl, ll);
        Attrib a{};
        fioGetAttrib(f, &a, 0);
        PolicyObject* p = s->sessGetPolicy(s);
        if (attrKind(a.objType) == ATTR_KIND_DIR) pbDirBindWithName(p, fmGetFullName(f), &a, 0);
        else pbFileBind(p, fmGetFullName(f), &a, 0);
        fmDeleteFileSpec(f);
        return a;
    }
    // A server copy of local attributes, inserted days before the server's date.
    Attrib serverCopy(Attrib a, uint32_t days = 30)
    {
        nfDate today = s->sessGetDate(s, SI_SERVER_DATE);
        a.mcP = nullptr;
        a.flags = 0;
        if (a.mcNum == 0) a.mcNum = 1;
        if (a.cgNum == 0) a.cgNum = 11;
        dateDayNum_t d = makeday(&today) - days;
        makedate(d, &a.insDate);
        return a;
    }
};
