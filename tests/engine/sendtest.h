// Shared by the sending tests: a session of node ALPHA to the loopback
// server with the file space "/" registered, items for real files in a
// temporary tree, a thin driver (begin, send, end) and the stored objects
// as the server's dump and its extracted data give them.
#pragma once
#include "engine/sendobj.h"
#include "filedesc/filespec.h"
#include "fileaccess/fioattrlocal.h"
#include "runtime/int64.h"
#include "session/cufsauth.h"
#include "session/cutxn.h"
#include "tests/support/fatest.h"
#include "tests/support/signontest.h"

#include <map>
#include <memory>
#include <sstream>
#include <vector>

// One item for the object at path, attributes as its status call gives them.
struct SendItem {
    PathSpec spec;
    Attrib   attr{};
    sdItem   item{};
    SendItem(const std::string& path, int kind, uint32_t fsID) : spec(path)
    {
        fmSetfsID(spec, fsID);
        spec->dirDelimiter = '/';
        EXPECT_EQ(fioGetAttrib(spec, &attr, 0), 0) << path;
        attr.mcNum = 1;
        attr.cgNum = kind == 6 || kind == 29 || kind == 31 || kind == 32 ? 12 : 11;
        item.kind = kind;
        item.spec = spec;
        item.attr = &attr;
        item.mountWait = 2;
    }
};

struct StoredObject {
    std::string repo, path, name, owner, description, sha, attributes;
    unsigned type = 0, state = 0, lastByte = 0;
    uint64_t estimate = 0, bytes = 0;
    std::string data;   // as the server received it
};

inline std::string zqtHex(const uint8_t* b, size_t n)
{
    std::string s;
    char t[3];
    for (size_t i = 0; i < n; i++) {
        snprintf(t, sizeof t, "%02x", b[i]);
        s += t;
    }
    return s;
}

struct SendServer : Scenario {
    Sess_o*   s = nullptr;
    uint32_t  fsID = 0;
    idObject* ids = nullptr;
    TempDir   tree;

    // more: sections added to the configuration (fault switches).
    void logon(bool extended = false, const std::string& serverLines = "", const std::string& more = "")
    {
        start(scenarioConfig(serverLines, more));
        s = alphaSession();
        options(s)->useExtendedDataVerb = extended ? 1 : 0;
        ASSERT_EQ(Logon(s), 0);
        ASSERT_EQ(bool(s->sessGetBool(s, SI_LARGE_BUFFERS)), extended);
        ASSERT_EQ(cuFSAdd(s, "/", "EXT4", nullptr, 0, '/', 0, 0, 1000, 0, 0), 0);
        ASSERT_EQ(cuFSQry(s, "", "/"), 0);
        ASSERT_EQ(cuGetFSQryResp(s, nullptr, &fsID, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(cuGetFSQryResp(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                  RC_NO_MORE_DATA);
        ids = new_idObject();
    }
    void TearDown() override
    {
        delete_idObject(ids);
        Scenario::TearDown();
    }

    // Begin, send, end: the send's code; the transaction commits only when
    // the send succeeded (*vote gets the server's answer).
    int send(sdItem& item, int compressAlways = 0, sdStatusCB_t cb = nullptr, void* cbData = nullptr,
             ConfirmSettings* cs = nullptr, uint8_t* serverVote = nullptr)
    {
        EXPECT_EQ(cuBeginTxn(s), 0);
        zqInitNumberOfConfirmsDone(cs);
        zqStartTxnConfirmTimer(cs);
        int rc = sdSendObj(s, &item, cb, cbData, cs, compressAlways, ids);
        uint8_t vote = rc == 0 ? TXN_VOTE_COMMIT : TXN_VOTE_ABORT, reason = rc == 0 ? 0 : 3;
        EXPECT_EQ(cuEndTxn(s, &vote, &reason), 0);
        if (serverVote) *serverVote = vote;
        return rc;
    }

    std::string file(const std::string& name, const std::string& content)
    {
        zqtWriteFile(tree.file(name), content);
        return tree.file(name);
    }

    // Every stored object, in id order, with the data the server received.
    std::vector<StoredObject> stored()
    {
        TempDir data;
        EXPECT_TRUE(server.extract(data.path()));
        std::vector<StoredObject> out;
        std::string text;
        server.dump(&text);
        std::istringstream dump(text);
        for (std::string line; std::getline(dump, line);) {
            if (line.rfind("OBJECT ", 0) != 0) continue;
            StoredObject o;
            std::istringstream in(line);
            std::string word, id;
            in >> word >> id >> o.repo;
            auto quoted = [&](std::string& to) {
                in >> std::ws;
                std::getline(in, to, '"');
                std::getline(in, to, '"');
            };
            while (in >> word) {
                if (word == "type") in >> o.type;
                else if (word == "state") in >> o.state;
                else if (word == "path") quoted(o.path);
                else if (word == "name") quoted(o.name);
                else if (word == "owner") quoted(o.owner);
                else if (word == "description") quoted(o.description);
                else if (word == "estimate") in >> o.estimate;
                else if (word == "lastbyte") in >> o.lastByte;
                else if (word == "bytes") in >> o.bytes;
                else if (word == "sha256") in >> o.sha;
                else if (word == "attributes") in >> o.attributes;
            }
            if (o.bytes) {
                o.data = zqtReadFile(data.file(id));
                // The dump's digest and the data read back agree.
                EXPECT_EQ(zqtRun("sha256sum " + zqtQuote(data.file(id))).substr(0, 64), o.sha) << id;
            }
            out.push_back(o);
        }
        return out;
    }

    // Verbs the server received, by "code name" or "code name length".
    size_t verbsIn(const std::string& verb) const { return zqtCount(server.journal(), " IN " + verb + " "); }
    // The lengths of the verbs received by "code name", in order.
    std::vector<size_t> verbLengths(const std::string& verb) const
    {
        std::vector<size_t> out;
        const std::string j = server.journal(), key = " IN " + verb + " ";
        for (size_t p = j.find(key); p != std::string::npos; p = j.find(key, p + 1))
            out.push_back(std::stoul(j.substr(p + key.size(), 12)));
        return out;
    }
};

// The 97 wire bytes of a record, in hex.
inline std::string wireHex(const Attrib& a)
{
    uint8_t w[ATTR_WIRE_LEN];
    AttribToNet(w, &a);
    AttribDepToNetDep(w + ATTR_HDR_WIRE_LEN, &a);
    return zqtHex(w, sizeof w);
}

// The file bytes a plain object stream holds (version byte, then blocks of
// a type byte and a 64-bit length), read independently of the client.
inline bool decodeStream(const std::string& s, std::string* file)
{
    file->clear();
    if (s.empty() || s[0] != 4) return false;
    size_t pos = 1;
    while (pos < s.size()) {
        if (pos + 9 > s.size()) return false;
        uint64_t len = 0;
        for (int i = 1; i <= 8; i++) len = (len << 8) | uint8_t(s[pos + i]);
        uint8_t type = uint8_t(s[pos]);
        pos += 9;
        if (len > s.size() - pos) return false;
        if (type == 2) file->append(s, pos, len);
        pos += len;
    }
    return true;
}
