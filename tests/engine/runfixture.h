// Shared by the tests that run whole incrementals and restores against the
// loopback server: file spaces of their own, the two runs, the active copies
// of the server's store and a tree as the walk sees it.
#pragma once
#include "engine/restbatch.h"
#include "engine/restlist.h"
#include "engine/restobj.h"
#include "tests/engine/bkfixture.h"

#include <map>
#include <set>
#include <string>

// A field of a line of the server's dump; a quoted one without its quotes.
inline std::string runDumpField(const std::string& line, const std::string& key)
{
    size_t p = line.find(" " + key + " ");
    if (p == std::string::npos) return "";
    p += key.size() + 2;
    if (line[p] != '"') return line.substr(p, line.find(' ', p) - p);
    size_t e = p + 1;
    while (e < line.size() && line[e] != '"') e += line[e] == '\\' ? 2 : 1;
    return line.substr(p + 1, e - p - 1);
}

// A tree as the walk sees it: kind and contents (a link's target) by name.
inline std::map<std::string, std::string> runTreeOf(const std::string& root)
{
    std::map<std::string, std::string> m;
    zqtWalkTree(root, [&](const std::string& r, const struct stat& st) {
        if (S_ISDIR(st.st_mode)) {
            m[r] = "dir";
        } else if (S_ISLNK(st.st_mode)) {
            char t[4096];
            ssize_t k = readlink((root + r).c_str(), t, sizeof t);
            m[r] = "link " + std::string(t, k > 0 ? size_t(k) : 0);
        } else {
            m[r] = "file " + zqtReadFile(root + r);
        }
    });
    return m;
}

// An active backup copy: its data's length and digest.
struct RunCopy {
    std::string bytes, sha;
};

struct RunFixture : BackupFixture {
    // A file space of its own.
    struct Space {
        TempDir     dir;
        uint32_t    fsID = 0;
        std::string at(const std::string& rel) const { return dir.path() + rel; }
    };
    void addSpace(Space& sp)
    {
        ASSERT_EQ(cuFSAdd(s, sp.dir.path().c_str(), "EXT4", nullptr, 0, '/', 0, 0, 1000, 0, 0), 0);
        ASSERT_EQ(cuFSQry(s, "", sp.dir.path().c_str()), 0);
        ASSERT_EQ(cuGetFSQryResp(s, nullptr, &sp.fsID, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(cuGetFSQryResp(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                  RC_NO_MORE_DATA);
    }

    // An incremental of the whole file space fs; its code.
    int incremental(const std::string& fs, uint32_t id, tlStatusCallback_t cb, void* data)
    {
        BackupObj* o = baNewBackupObj(s, cb, data);
        if (!o) return RC_NO_MEMORY;
        fileSpec_t* f = fmNewFileSpec(fs.c_str(), "", "/*");
        int rc = RC_NO_MEMORY;
        if (f) {
            fmSetfsID(f, id);
            fmSetDirDelimiter(f, '/');
            baSpec b;
            baInitDefaultSpec(&b, f, BA_OP_INCR);
            b.subdir = 1;
            b.wildcards = 1;
            b.wholeFS = 1;
            rc = baIncremental(o, &b);
            fmDeleteFileSpec(f);
        }
        baDeleteBackupObj(o);
        return rc;
    }

    // A whole restore of the file space fs into dest, replacing everything;
    // cb (by default one that answers every question with "continue") hears
    // of each object.
    static int restoreCallback(int, rCallBackData*, void*, int, zqUint64_t, double, int) { return RC_CONTINUE; }
    int restore(const std::string& fs, uint32_t id, const std::string& dest, rmCallback_t cb = restoreCallback,
                void* data = nullptr)
    {
        RestoreObj* obj = new_RestoreObj(s, RM_RESTORE, cb, data);
        if (!obj) return RC_NO_MEMORY;
        RestoreSpec spec{};
        fileSpec_t* source = fmNewFileSpec(fs.c_str(), "", "/*");
        fileSpec_t* d = fmNewFileSpec(dest.c_str(), "", "");
        int rc = source && d ? RC_OK : RC_NO_MEMORY;
        if (rc == RC_OK) {
            fmSetfsID(source, id);
            source->dirDelimiter = '/';
            d->dirDelimiter = '/';
            rc = rmInitDefaultSpec(s, &spec, source, d, RM_RESTORE);
        }
        if (source) fmDeleteFileSpec(source);
        if (d) fmDeleteFileSpec(d);
        if (rc == RC_OK) {
            spec.wildcards = 1;
            spec.wholeDir = 1;
            spec.subdir = 1;
            spec.preservePath = RM_PP_COMPLETE;
            spec.replaceSetting = RM_REPL_ALL;
            spec.replaceState = RM_STATE_REPLACE;
            rc = rmInitFinalSpec(obj, &spec);
        }
        if (rc == RC_OK) rc = rpBuildRestList(obj, &spec);
        if (rc == RC_OK) rc = rpDoIt(obj, &spec);
        rmDestroyRestSpec(&spec);
        delete_RestoreObj(obj);
        return rc;
    }

    // The active backup copies of the file space id, by name.
    std::map<std::string, RunCopy> activeCopies(uint32_t id)
    {
        std::string out;
        EXPECT_TRUE(server.dump(&out)) << out;
        std::map<std::string, RunCopy> m;
        const std::string fs = std::to_string(id);
        for (size_t at = 0; at < out.size();) {
            size_t e = out.find('\n', at);
            std::string line = out.substr(at, e - at);
            at = e == std::string::npos ? out.size() : e + 1;
            if (line.rfind("OBJECT ", 0) != 0 || line.find(" archive ") != std::string::npos) continue;
            if (runDumpField(line, "fs") != fs || runDumpField(line, "state") != "1") continue;
            m[runDumpField(line, "path") + runDumpField(line, "name")] = {runDumpField(line, "bytes"),
                                                                         runDumpField(line, "sha256")};
        }
        return m;
    }
    std::set<std::string> activeNames(uint32_t id)
    {
        std::set<std::string> n;
        for (auto& [k, v] : activeCopies(id)) n.insert(k);
        return n;
    }
};
