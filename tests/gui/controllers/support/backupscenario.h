// The backup function against the loopback server: a fixture file system
// named in an injected mount table, a signed-on session, the backup
// controller on the fake windows, and the server's objects as it dumps them.
#pragma once
#include "gui/controllers/backupctl.h"
#include "gui/controllers/clienttree.h"
#include "gui/controllers/fake/fakeactivity.h"
#include "gui/controllers/fake/fakebackupwin.h"
#include "gui/controllers/fake/fakewindows.h"
#include "gui/controllers/rtrvtree.h"
#include "jur/psmount.h"
#include "runtime/nlsinfo.h"
#include "tests/support/childrun.h"
#include "tests/support/signontest.h"

#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

// The function's supervisor: records the codes (3003 closes the function).
struct RecordingApp : DcgBaseController {
    std::vector<cgInformCode_t> codes;
    int cgListenToInforms(cgInformCode_t code, void*) override
    {
        codes.push_back(code);
        return 0;
    }
};

// The node at names below the machine of a server archive tree
// (descriptions, file spaces, directories, then a directory or file),
// loading each on the way; null when one is missing.
inline cgLink_t archiveNodeAt(DcgServerRtrvFileSystemTree* t, const std::vector<std::string>& names)
{
    cgLink_t l = t->cgGetRoot();
    for (const std::string& n : names) {
        if (!l || t->cgLoadNode(l, 1, 0) != 0) return nullptr;
        cgLink_t next = nullptr;
        for (cgLink_t c = t->cgGetChild(l); c && !next; c = t->cgGetSibling(c))
            if (n == t->cgGetNodeName(c)) next = c;
        for (cgLink_t p = t->cgGetPet(l); p && !next; p = t->cgGetSibling(p))
            if (n == t->cgGetNodeName(p)) next = p;
        l = next;
    }
    return l;
}

struct ServerObject {
    long long   id = 0;
    std::string name;   // path and name
    int         type = 0;
    uint64_t    bytes = 0;
    std::string sha256, description, klass, repo;
    unsigned    fs = 0;
};

class BackupScenario : public Scenario {
protected:
    TempDir     top;
    std::string fsRoot;   // the fixture file system's mount point
    Sess_o*     s = nullptr;
    RecordingApp app;

    virtual std::string config() { return scenarioConfig(); }
    void SetUp() override
    {
        Scenario::SetUp();
        nlsInit();
        fsRoot = top.file("fs");
        ASSERT_EQ(mkdir(fsRoot.c_str(), 0755), 0);
        zqtWriteFile(top.file("mounts"), "/dev/zqt " + fsRoot + " ext4 rw 0 0\n");
        psSetMountTablePath(top.file("mounts").c_str());
        start(config());
        s = session(0);
        ZqtLogin::passwords = {"secret1"};
        // The program's start signs on and reads the policy.
        ASSERT_EQ(CheckSession(s, 1), 0);
        fakeReset();
        fakeProgressReset();
        fakeClearBackupOptions();
    }
    void TearDown() override
    {
        psSetMountTablePath(nullptr);
        Scenario::TearDown();
    }
    void file(const std::string& rel, const std::string& data) { zqtWriteFile(fsRoot + rel, data); }
    void dir(const std::string& rel) { ASSERT_EQ(mkdir((fsRoot + rel).c_str(), 0755), 0); }

    // The node of a directory or file below the fixture file system.
    static cgLink_t nodeOf(DcgFileSystemTree* t, const std::string& path)
    {
        cgLink_t node = t->cgGetNodeFromDir(path.c_str(), nullptr);
        if (node) return node;
        size_t cut = path.rfind('/');
        cgLink_t parent = t->cgGetNodeFromDir(path.substr(0, cut).c_str(), nullptr);
        if (!parent || t->cgLoadNode(parent, 1, 0) != 0) return nullptr;
        for (cgLink_t p = t->cgGetPet(parent); p; p = t->cgGetSibling(p))
            if (path.substr(cut) == t->cgGetNodeName(p)) return p;
        return nullptr;
    }
    void select(DcgFileSystemTree* t, const std::string& rel)
    {
        std::string path = fsRoot + rel;
        cgLink_t node = nodeOf(t, path);
        ASSERT_NE(node, nullptr) << path;
        t->cgSetSelectionState(node, SEL_FULL, 1);
    }

    static std::string word(const std::string& line, const std::string& key)
    {
        size_t at = line.find(" " + key + " ");
        if (at == std::string::npos) return "";
        at += key.size() + 2;
        if (line[at] == '"') return line.substr(at + 1, line.find('"', at + 1) - at - 1);
        return line.substr(at, line.find(' ', at) - at);
    }
    std::string dump()
    {
        std::string out;
        EXPECT_TRUE(server.dump(&out)) << out;
        return out;
    }
    std::vector<ServerObject> objects(const std::string& repo = "backup")
    {
        std::vector<ServerObject> objs;
        std::istringstream in(dump());
        for (std::string l; std::getline(in, l);) {
            if (l.rfind("OBJECT ", 0) != 0) continue;
            ServerObject o;
            o.id = std::stoll(l.substr(7));
            o.repo = l.find(" archive ") != std::string::npos ? "archive" : "backup";
            if (o.repo != repo) continue;
            o.name = word(l, "path") + word(l, "name");
            o.type = std::stoi(word(l, "type"));
            o.bytes = std::stoull(word(l, "bytes"));
            o.sha256 = word(l, "sha256");
            o.description = word(l, "description");
            o.klass = word(l, "class");
            o.fs = unsigned(std::stoul(word(l, "fs")));
            objs.push_back(o);
        }
        return objs;
    }
    // The FILESPACE lines of the dump, by name: "start end".
    std::map<std::string, std::string> fileSpaceDates()
    {
        std::map<std::string, std::string> out;
        std::istringstream in(dump());
        for (std::string l; std::getline(in, l);)
            if (l.rfind("FILESPACE ", 0) == 0) {
                size_t st = l.find(" start ");
                out[word(l, "name")] = l.substr(st + 1);
            }
        return out;
    }
    // The file data the server holds for an object: its stored stream is
    // the plain marker, the stream version and one file-data block whose
    // big-endian length is the data's; written to a file for sha256sum.
    std::string storedDataFile(const ServerObject& o)
    {
        std::string to = top.file("extract"), at = to + "/" + std::to_string(o.id);
        mkdir(to.c_str(), 0700);
        if (access(at.c_str(), F_OK) != 0) {
            EXPECT_TRUE(server.extract(to));
        }
        std::string stream = zqtReadFile(at);
        EXPECT_GE(stream.size(), 11u) << o.name;
        if (stream.size() < 11) return "";
        EXPECT_EQ(stream[0], 0) << o.name << ": plain data";
        EXPECT_EQ(stream[1], 4) << o.name << ": stream version";
        EXPECT_EQ(stream[2], 2) << o.name << ": a file-data block";
        uint64_t length = 0;
        for (int i = 3; i < 11; i++) length = length << 8 | uint8_t(stream[i]);
        EXPECT_EQ(length, stream.size() - 11) << o.name;
        std::string out = at + ".data";
        zqtWriteFile(out, stream.substr(11));
        return out;
    }
    // The digest of a file by sha256sum.
    std::string sha256(const std::string& path)
    {
        ZqtChild c;
        c.argv = {"sha256sum", path};
        ZqtChildResult r = zqtRunChild(c);
        EXPECT_EQ(r.status, 0) << r.output << r.error;
        return r.output.substr(0, 64);
    }
};
