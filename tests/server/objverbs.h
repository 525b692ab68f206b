// Verbs of the object store for the server tests, laid out by hand from
// the layouts, and a few steps the tests repeat (a file space, an insert
// with its data, a retrieval).
#pragma once
#include "scriptclient.h"

#include <string>

namespace tsc {

struct Obj {
    uint32_t fsid = 0;
    uint8_t type = 1;
    std::string hl = "/d/", ll = "f";      // the split of the wire
    std::string owner;
    uint32_t mc = 1, cg = 11;
    Bytes attr = Bytes(97, 0x06);
    std::string descr;                     // archive copies
    uint8_t mountWait = 0;                 // the last byte of the insert: 1 do not wait, 2 wait
};

Bytes backIns(const Obj& o, uint64_t estimate);
Bytes archIns(const Obj& o, uint64_t estimate);
Bytes backDel(const Obj& o);
Bytes backUpd(const Obj& o, const std::string& cls, const Bytes& attr);
Bytes backRebind(const Obj& o, uint32_t mc);
Bytes backRename(const Obj& o, const std::string& hl, const std::string& ll);
Bytes archDel(uint64_t id);
Bytes objRtrv(uint8_t repo, const std::vector<uint64_t>& ids, uint8_t flag = 1);
// ObjRtrvPartial: per id an offset and a length (both 0: the whole object).
struct PartWanted { uint64_t id, offset, length; };
Bytes objRtrvPartial(uint8_t repo, const std::vector<PartWanted>& parts, uint8_t flag = 1);

struct BackQuery {
    std::string node;
    uint32_t fsid = 0;
    uint8_t type = 255;
    Bytes hl = {'/', 0x18}, ll = {0x18}, owner;
    uint8_t state = 1;
    Bytes date = Bytes(7, 0);
};
Bytes backQry(const BackQuery& q);

struct ArchQuery {
    std::string node;
    uint32_t fsid = 0;
    uint8_t type = 255;
    Bytes hl = {'/', 0x18}, ll = {0x18}, owner, descr;
    Bytes insLo = Bytes(7, 0), insHi = Bytes{0xFF, 0xFF, 0, 0, 0, 0, 0};
};
Bytes archQry(const ArchQuery& q);

// A 7-byte wire date.
Bytes wireDate(unsigned y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0);
// Bytes of a given length that differ from object to object.
Bytes pattern(size_t n, uint32_t seed);
std::string sha256(const Bytes& b);

// The server's --dump of a data directory ("dump failed: ..." on failure).
std::string dumpStore(const std::string& dataDir);

// Adds a file space and returns its id (0 on failure).
uint32_t addFileSpace(Client& c, const std::string& name);
// Sends one insert with its data in verbs of at most chunk bytes, in
// ExtendedData verbs when extended; false when the connection failed.
bool sendInsert(Client& c, const Bytes& insert, const Bytes& data, size_t chunk = 32764, bool extended = false);
// Commits a transaction of the verbs already sent; the server's vote and reason.
bool endTxn(Client& c, uint8_t& vote, uint8_t& reason, uint8_t myVote = 1);

// One answer of an object query.
struct Found {
    uint64_t id = 0;
    std::string hl, ll;
    uint8_t state = 0;
    Bytes ins, second, attr, order;
    uint32_t mc = 0;
    std::string descr;
};
// Parses BackQryResp (14), BackQryRespEnhanced2 (89), ArchQryResp (13) and
// ArchQryRespEnhanced2 (195).
Found parseFound(const Verb& v);

// Retrieval of a batch: the data of each object in order, with the status
// of its EndObjData; ok is false when the stream broke its order.
struct Retrieved { uint64_t id = 0; Bytes data; uint8_t status = 0xFF; size_t partVerbs = 0; };
struct Retrieval {
    std::vector<Retrieved> objects;
    uint8_t vote = 0, reason = 0;
    bool ended = false, ok = true;
    size_t dataVerbs = 0, largestVerb = 0;
};
Retrieval retrieve(Client& c, const Bytes& objRtrvVerb);

// NoQueryRestore: node, owner pattern, file specification and data block
// in the data area, in that order.
struct NoQuery {
    std::string node;
    uint32_t fsid = 0;
    uint8_t opt[7] = {0, 5, 2, 2, 0, 0, 0};   // option bytes 1 to 6
    Bytes owner = {0x18}, date = Bytes(7, 0), hlPat = {'/', 'd', '/'}, llPat = {0x18}, block = {2, 1, 0};
    uint8_t restart = 0;
    uint32_t val1 = 1000, val2 = 2000;
};
Bytes noQueryRestore(const NoQuery& q);

// What a no-query stream brought, answered as a client that answers mounts
// with mountAnswer and Confirm with 1.
struct Streamed { uint64_t id = 0; std::string name; Bytes data; uint8_t status = 0xFF; };
struct Stream {
    std::vector<Streamed> objects;
    uint8_t status = 0xFF;                 // of EndNoQueryRestore
    bool ended = false, ok = true;
    int confirms = 0, mounts = 0, endTxns = 0, beginTxns = 0;
};
Stream readStream(Client& c, uint8_t mountAnswer = 1);

} // namespace tsc
