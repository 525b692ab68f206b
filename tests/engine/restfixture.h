// Shared by the restore engine tests: a loopback server whose node ALPHA
// has a file space named after a temporary source tree, objects stored
// through the verbs with attribute blocks built from real or made-up
// attributes, a recording status callback, and a small tree walk that
// compares two trees.
#pragma once
#include "engine/noquery.h"
#include "engine/restbatch.h"
#include "engine/restlist.h"
#include "engine/restobj.h"
#include "filedesc/fioattrib.h"
#include "fileaccess/fioattrlocal.h"
#include "fileaccess/fiostream.h"
#include "runtime/bigendian.h"
#include "session/cubackverbs.h"
#include "session/cuarchverbs.h"
#include "session/cufsauth.h"
#include "session/cutxn.h"
#include "session/verbcodes.h"
#include "tests/support/signontest.h"

#include <dirent.h>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

// The attribute block of a: the 20-byte header and this platform's part.
inline std::string restAttrBlock(const Attrib& a)
{
    std::string b(20 + ATTR_DEP_WIRE_LEN, '\0');
    uint8_t* w = reinterpret_cast<uint8_t*>(b.data());
    w[0] = 6;
    w[1] = 6;
    w[2] = 20;
    SetTwo(w + 3, ATTR_DEP_WIRE_LEN);
    w[5] = ATTR_PLATFORM;
    w[6] = 7;
    w[7] = 1;
    SetFour(w + 8, a.size.hi);
    SetFour(w + 12, a.size.lo);
    SetTwo(w + 16, a.objType);
    w[18] = uint8_t(((a.flags >> 5) & 7) | ((a.flags2 & 3) << 3) | (((a.flags2 >> 2) & 1) << 5));
    Attrib c = a;
    c.depKind = ATTR_DEP_KIND;
    transCliAttribDep(w + 20, &c);
    return b;
}

// Made-up attributes of a file or directory.
inline Attrib restAttr(int kind, uint64_t size, int32_t mtime, uint32_t inode = 0, uint16_t marks = 0)
{
    Attrib a{};
    a.platform = ATTR_PLATFORM;
    a.attrVersion = 1;
    a.objType = uint16_t(attrMakeType(kind, ATTR_SUB_PLAIN) | marks);
    a.size = zqUint64_t{uint32_t(size >> 32), uint32_t(size)};
    a.mode = (kind == ATTR_KIND_DIR ? S_IFDIR | 0755 : S_IFREG | 0644);
    a.uid = int32_t(getuid());
    a.gid = int32_t(getgid());
    a.mtime = a.ctime = a.atime = mtime;
    a.inode = inode;
    return a;
}

// One object to store: its path and name in the file space, attributes, data.
struct RestObject {
    std::string hl, ll;
    Attrib      attr;
    std::string data;
    bool        archive = false;
    std::string description = "set 1";
};

// A recording status callback with scripted replies per kind.
struct RestCalls {
    std::vector<std::pair<int, int>> calls;   // kind, rc
    std::vector<std::string>         names;   // hl + ll of each call
    std::map<int, std::vector<int>>  replies; // kind -> replies in order (the last repeats)
    int count(int kind) const
    {
        int n = 0;
        for (auto& c : calls) n += c.first == kind;
        return n;
    }
    static int callback(int kind, rCallBackData* d, void* user, int rc, zqUint64_t, double, int)
    {
        auto* self = static_cast<RestCalls*>(user);
        self->calls.push_back({kind, rc});
        self->names.push_back(std::string(d->hl ? d->hl : "") + (d->ll ? d->ll : ""));
        auto it = self->replies.find(kind);
        if (it == self->replies.end() || it->second.empty()) return RC_CONTINUE;
        int r = it->second.front();
        if (it->second.size() > 1) it->second.erase(it->second.begin());
        return r;
    }
};

struct RestServer : Scenario {
    Sess_o*  s = nullptr;
    uint32_t fsID = 0;
    TempDir  src, dst;
    std::string fsName;
    RestCalls calls;

    virtual std::string serverLines() { return ""; }
    virtual std::string moreConfig() { return ""; }

    void SetUp() override
    {
        Scenario::SetUp();
        start(scenarioConfig(serverLines(), moreConfig()));
        if (HasFatalFailure()) return;
        fsName = src.path();
        s = alphaSession();
        ASSERT_EQ(Logon(s), 0);
        ASSERT_EQ(cuFSAdd(s, fsName.c_str(), "EXT4", nullptr, 0, '/', 0, 0, 1000, 0, 0), 0);
        ASSERT_EQ(cuFSQry(s, "", fsName.c_str()), 0);
        ASSERT_EQ(cuGetFSQryResp(s, nullptr, &fsID, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(cuGetFSQryResp(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                  RC_NO_MORE_DATA);
    }

    // A further signed-on session of ALPHA (the server counts its sessions
    // for the per-session fault switches).
    Sess_o* signedOn()
    {
        Sess_o* x = alphaSession();
        EXPECT_EQ(Logon(x), 0);
        return x;
    }

    fileSpec_t* spec(const std::string& hl, const std::string& ll)
    {
        fileSpec_t* f = fmNewFileSpec(fsName.c_str(), hl.c_str(), ll.c_str());
        fmSetfsID(f, fsID);
        f->dirDelimiter = '/';
        return f;
    }

    // Sends data in Data verbs of at most 32000 bytes.
    int sendData(const std::string& data)
    {
        uint8_t* buf = s->sessGetBufferP(s);
        for (size_t at = 0; at < data.size(); at += 32000) {
            size_t n = std::min<size_t>(32000, data.size() - at);
            memcpy(buf + 4, data.data() + at, n);
            verbSetHeader(buf, VB_Data, uint32_t(4 + n));
            if (int rc = s->sessSendVerb(s, buf)) return rc;
        }
        return 0;
    }

    // Stores the objects in one transaction: 0, or the server's reason.
    int store(const std::vector<RestObject>& objects)
    {
        if (cuBeginTxn(s) != 0) return -1;
        for (const RestObject& o : objects) {
            fileSpec_t* f = spec(o.hl, o.ll);
            std::string block = restAttrBlock(o.attr);
            const uint8_t type = uint8_t(attrKind(o.attr.objType) == ATTR_KIND_DIR ? 2 : 1);
            int rc = o.archive ? cuArchIns(s, f, type, 1, 12, "", o.description.c_str(),
                                           reinterpret_cast<const uint8_t*>(block.data()), uint16_t(block.size()),
                                           0, uint32_t(o.data.size()), 2)
                               : cuBackIns(s, f, type, 1, 11, "", reinterpret_cast<const uint8_t*>(block.data()),
                                           uint16_t(block.size()), 0, uint32_t(o.data.size()), 2);
            fmDeleteFileSpec(f);
            if (rc != 0) return -1;
            if (!o.data.empty() && sendData(o.data) != 0) return -1;
        }
        int outcome = -1;
        return cuCommitTxn(s, &outcome) == 0 ? outcome : -1;
    }

    // The object of the source's entry hl ll as a backup sends it: its
    // attributes and its data stream.
    RestObject object(const std::string& hl, const std::string& ll)
    {
        RestObject o{hl, ll, Attrib{}, ""};
        fileSpec_t* f = spec(hl, ll);
        EXPECT_EQ(fioGetAttrib(f, &o.attr, 0), 0) << hl << ll;
        if (attrKind(o.attr.objType) == ATTR_KIND_FILE && attrSubtype(o.attr.objType) != ATTR_SUB_SYMLINK &&
            o.attr.size.lo) {
            fioStream* st = nullptr;
            EXPECT_EQ(fioOpen(f, &o.attr, FIO_READ, nullptr, &st), RC_OK);
            o.data.assign(1, '\0');
            unsigned char buf[4096];
            for (int rc = RC_OK; st && rc == RC_OK;) {
                uint32_t got = 0;
                rc = fioRead(st, buf, sizeof buf, &got);
                if (rc == RC_OK || rc == RC_NO_MORE_DATA) o.data.append(reinterpret_cast<char*>(buf), got);
            }
            if (st) fioClose(st);
        }
        fmDeleteFileSpec(f);
        return o;
    }

    // A restore object and specification for the operand hl ll of the file
    // space, to dest (none: in place).
    struct Run {
        RestoreObj* obj = nullptr;
        RestoreSpec spec{};
        ~Run()
        {
            rmDestroyRestSpec(&spec);
            delete_RestoreObj(obj);
        }
    };
    void prepare(Run& r, const std::string& hl, const std::string& ll, const std::string* dest,
                 uint32_t op = RM_RESTORE, const std::function<void(RestoreSpec&)>& tune = nullptr)
    {
        r.obj = new_RestoreObj(s, op, RestCalls::callback, &calls);
        ASSERT_NE(r.obj, nullptr);
        fileSpec_t* source = spec(hl, ll);
        fileSpec_t* d = nullptr;
        if (dest) {
            d = fmNewFileSpec(dest->c_str(), "", "");
            d->dirDelimiter = '/';
        }
        ASSERT_EQ(rmInitDefaultSpec(s, &r.spec, source, d, op), 0);
        fmDeleteFileSpec(source);
        if (d) fmDeleteFileSpec(d);
        r.spec.wildcards = ll.find('*') != std::string::npos;
        r.spec.wholeDir = ll == "/*";
        if (tune) tune(r.spec);
        ASSERT_EQ(rmInitFinalSpec(r.obj, &r.spec), 0);
    }

    // /t with everything below it to dst, on one road, replacing all.
    int restore(bool noQuery)
    {
        Run r;
        const std::string d = dst.path();
        prepare(r, "/t", "/*", &d, RM_RESTORE, [](RestoreSpec& p) {
            p.subdir = 1;
            p.preservePath = RM_PP_COMPLETE;
            p.replaceSetting = RM_REPL_ALL;
            p.replaceState = RM_STATE_REPLACE;
            snprintf(p.node, sizeof p.node, "ALPHA");
        });
        if (noQuery) return nqrNoQryRestore(r.obj, &r.spec);
        int rc = rpBuildRestList(r.obj, &r.spec);
        return rc ? rc : rpDoIt(r.obj, &r.spec);
    }
};

// Every entry of the list as "hl+ll -> destination", done ones marked.
inline std::vector<std::string> restListNames(const RestoreObj* obj, bool withDest = true)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < obj->count; ++i)
        for (const RestoreEntry* e = obj->list[i]; e; e = rpNextLink(e)) {
            std::string t = std::string(e->place->hl) + e->ll;
            if (withDest) t += std::string(" -> ") + e->place->destFs + e->place->destHl + rpDestLl(e);
            if (e->done) t += " (done)";
            out.push_back(t);
        }
    return out;
}
