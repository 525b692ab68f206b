// The object store of the test server: backup versions and archive copies
// in the catalogue's database, their data in files beside it.
#pragma once
#include "srvcatalog.h"
#include "srvdata.h"
#include "srvtext.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zqs {

class Stmt;

// What a listing reads of each row: everything, or what a query answer and
// its filters use (estimate, last byte, data length and data place left zero).
enum class Fields : uint8_t { All, Answer };

enum Repository : uint8_t { kRepoArchive = 10, kRepoBackup = 11 };
enum VersionState : uint8_t { kActive = 1, kInactive = 2 };

// What a listing leaves out in the catalogue itself, before a row is read:
// objects of another type (0 any) or another state (0 any).
struct Narrow {
    uint8_t type = 0;
    uint8_t state = 0;
};

struct StoredObject {
    int64_t id = 0;
    uint8_t repo = kRepoBackup;
    std::string node;
    uint32_t fsid = 0;
    uint8_t type = 0;
    Bytes hl, ll, owner;           // names in the split of the wire
    uint8_t state = kActive;
    uint32_t mc = 0, cg = 0;
    Bytes insDate, deactDate;      // 7 bytes; deactDate empty while active
    Bytes descr, attr;
    uint64_t estimate = 0;
    uint8_t lastByte = 0;          // the last byte of the insert verb
    uint64_t dataLen = 0;
    Bytes order;                   // 20 bytes: the five restore-order words
    uint8_t media = 0x10;
    std::string file;              // the pack file under the data directory; empty without data
    uint64_t offset = 0;           // where the data begins in it

    // The values of a new record again, every buffer kept for the next use.
    void reset()
    {
        id = 0; repo = kRepoBackup; node.clear(); fsid = 0; type = 0; hl.clear(); ll.clear(); owner.clear();
        state = kActive; mc = cg = 0; insDate.clear(); deactDate.clear(); descr.clear(); attr.clear();
        estimate = 0; lastByte = 0; dataLen = 0; order.clear(); media = 0x10; file.clear(); offset = 0;
    }
};

// Whether the bounds a listing puts on names for pattern (its literal head)
// decide the match by themselves: a pattern without wildcards, or its head
// followed by "*" alone.
bool boundsDecide(const Bytes& pattern);

class ObjectStore {
public:
    explicit ObjectStore(Catalog& cat);
    ~ObjectStore();
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;
    const std::string& error() const { return cat_.error(); }

    // False with error() empty when there is none. Called inside a write
    // transaction (a commit), it answers without the catalogue for a name
    // this store knows has no backup version.
    bool active(const std::string& node, uint32_t fsid, uint8_t type, const Bytes& hl, const Bytes& ll, StoredObject& out);
    bool byId(int64_t id, StoredObject& out);
    // Every backup version of one object, oldest first.
    bool versions(const std::string& node, uint32_t fsid, uint8_t type, const Bytes& hl, const Bytes& ll,
                  std::vector<StoredObject>& out);
    // Inserts, assigning id and the restore order. Inside a write
    // transaction the row may wait for the next ones, to go in with them in
    // one statement: o is read until then, so it stays unchanged until the
    // store's next call (any of them writes the waiting rows first) or
    // settle(). Outside one the row goes in at once.
    bool insert(StoredObject& o);
    // Inside the write transaction that inserted, before its commit: keeps
    // the highest id given, so that no later insert gives one again, and
    // the ids of the pack files' objects.
    bool settle();
    // The write transaction ended without settle() (rolled back).
    void forget() { nextId_ = 0; idsGiven_ = false; checked_ = false; packFiles_.clear(); waiting_.clear(); }
    bool update(const StoredObject& o);
    bool remove(int64_t id);
    // Calls each for the objects of node in repo (fsid 0: every file space)
    // that narrow does not leave out, in bytewise (path, name) order, or the
    // reverse; each returns false to stop.
    bool list(const std::string& node, uint8_t repo, uint32_t fsid, bool descending,
              const std::function<bool(StoredObject&)>& each, Fields fields = Fields::All, Narrow narrow = {});
    // As list, but skips in the catalogue the objects whose path or name
    // cannot match the patterns (by the literal head of each); the caller
    // still matches the whole patterns where boundsDecide does not say the
    // bounds did.
    bool listNamed(const std::string& node, uint8_t repo, uint32_t fsid, bool descending, const Bytes& hlPat,
                   const Bytes& llPat, const std::function<bool(StoredObject&)>& each, Fields fields = Fields::All,
                   Narrow narrow = {});
    // Bytes of object data the store holds.
    bool dataBytes(uint64_t& out);
    // Every object of every node, by id (the dump).
    bool all(const std::function<bool(StoredObject&)>& each);
    // Objects of one file space and kind (FSDel); files gets the pack files
    // they named (see unreferenced).
    bool removeFileSpace(const std::string& node, uint32_t fsid, int repo, std::vector<std::string>& files);   // repo 0: both
    // Keeps of files (once each) those no object names any more: a pack
    // file goes once the last object in it is removed. Only the transaction
    // that wrote a pack file adds objects to it, so a file found here stays
    // unnamed.
    bool unreferenced(std::vector<std::string>& files);

    // Removes the pack files no object names (a session killed between
    // writing data and committing).
    void pruneOrphans();
    // The pieces of the data of object id, which spans pack files, inside
    // the write transaction that inserted it (srvextents.cpp).
    bool addExtents(int64_t id, const std::vector<Extent>& pieces);
    // The pieces of o's data in order: those recorded, or its one range.
    bool extentsOf(const StoredObject& o, std::vector<Extent>& out);
    // Forgets the pieces of object id; files gets their pack files.
    bool dropExtents(int64_t id, std::vector<std::string>& files);

private:
    // Rows insert() keeps back, written by one statement once kBatch wait;
    // each of the store's statements writes those waiting first, so that it
    // sees them, in runs of kBatch and its halves (kShapes statements).
    static constexpr size_t kBatch = 32, kShapes = 6;
    struct Waiting {
        const StoredObject* o;
        int64_t id;
        std::array<uint8_t, 20> order;   // as stored: the id is not part of it
    };
    bool writeWaiting();
    void bindRow(Stmt& s, const Waiting& w);
    std::vector<Waiting> waiting_;
    std::unique_ptr<Stmt> insertRuns_[kShapes];
    // Statements of every object, prepared once.
    Stmt& kept(std::unique_ptr<Stmt>& slot, const char* sql);
    // The listings, kept by their text (a handful of shapes); spare takes a
    // fresh statement when the kept one is still stepping.
    Stmt& listing(const std::string& sql, std::unique_ptr<Stmt>& spare);
    Catalog& cat_;
    std::unique_ptr<Stmt> byId_, active_, update_, nextId_q_, settle_;
    // The id the next insert gives, read at the first insert of a write
    // transaction (another session may have given ids since); 0: not read.
    int64_t nextId_ = 0, firstId_ = 0;
    bool idsGiven_ = false;
    std::vector<std::string> packFiles_;     // named by this transaction's inserts
    std::unique_ptr<Stmt> pack_, packRange_, named_, namedIn_, unpack_;
    std::unique_ptr<Stmt> addExtent_, extents_, extentFiles_, dropExtents_, pieceNamed_, spanMax_q_;
    // The highest id with pieces, as of the catalogue's change counter.
    int64_t spanMax_ = 0;
    unsigned spanVersion_ = 0;
    bool spanKnown_ = false;

    // Digests in open addressing: one probe of a slot or two per name, where
    // a node-based set costs a division and a scattered load.
    class Digests {
    public:
        bool has(uint64_t d) const;
        void add(uint64_t d);
        void clear() { slots_.clear(); used_ = 0; }
    private:
        std::vector<uint64_t> slots_;        // 0: free (a digest of 0 is kept as 1)
        size_t used_ = 0;
    };
    // File spaces that held no backup version when this store first looked
    // (within a write transaction), with the names it inserted there since:
    // any other name has none, so a new version needs no look-up for the
    // one it replaces. Valid while no other connection commits (the
    // catalogue's data version) and this store changes no row but by
    // inserting; otherwise forgotten.
    struct Fresh {
        std::string node;
        uint32_t fsid = 0;
        bool empty = false;                  // false: it held some; look up every name
        Digests names;                       // of (type, path, name) inserted
    };
    Fresh* freshOf(const std::string& node, uint32_t fsid, bool lookUp);
    // Rows changed otherwise than by inserting: every file space is looked up again.
    void forgetNames();
    std::vector<Fresh> fresh_;
    std::unique_ptr<Stmt> dataVersion_q_, anyBackup_q_;
    int64_t dataVersion_ = -1;
    bool checked_ = false;                   // the data version was compared in this transaction
    std::map<std::string, std::unique_ptr<Stmt>> listings_;
    // Random bytes for the volume numbers of new rows, volAt_ the next unused.
    uint8_t vols_[256] = {};
    size_t volAt_ = sizeof vols_;
};

} // namespace zqs
