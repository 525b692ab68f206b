// The server's backup tree of the restore window and the file-space
// delete dialog: the machine, the node's file spaces on the server, and
// their directories and files read with backup queries on expansion.
#pragma once
#include "gui/controllers/fstree.h"
#include "filespace/corrstab.h"
#include "runtime/dates.h"
#include "runtime/retcodes.h"

struct Sess_o;

// Which versions the tree shows.
constexpr uint8_t SRV_VERSIONS_ACTIVE   = 1;
constexpr uint8_t SRV_VERSIONS_INACTIVE = 2;
constexpr uint8_t SRV_VERSIONS_ALL      = 255;

struct serverTreeQueryAttr_t {
    uint8_t  selector;   // SRV_VERSIONS_*
    zqDate_t pitDate;    // all zero: no point in time
};

class DcgServerFileSystemTree : public DcgFileSystemTree {
public:
    // The session is not owned; the file spaces are those of the node named
    // by the session's from-node item.
    DcgServerFileSystemTree(cliFuncState_t op, Sess_o* session);
    ~DcgServerFileSystemTree() override;

    int cgGetNodeEntries(cgLink_t link, int mode) override;
    int cgPrepareNodesForOperation() override;
    int cgAppendVol(cgLink_t link, char* fileSpace, void** corrEntry) override;
    const char* cgVolFilespaceName(cgLink_t volume) override;
    using DcgFileSystemTree::cgCreateVolNode;

    virtual corrSTable_t* cgGetCorrTable() { return table_; }
    // Subdirectories (mode bit 0) and files (mode bit 1) of a volume or
    // directory from the server.
    virtual int          cgGetFileEntries(cgLink_t link, int mode);
    virtual int          cgGetFilespaceEntries(cgLink_t machine);
    virtual DcgBaseNode* cgCreateVolNode(corrSEntry* entry, zqSelState_t state);
    // Applies to the nodes read afterwards.
    virtual void         cgSetQueryAttributes(const serverTreeQueryAttr_t& attr) { query_ = attr; }
    const serverTreeQueryAttr_t& cgGetQueryAttributes() const { return query_; }

    Sess_o* cgGetSession() const { return session_; }

protected:
    // The node and owner whose data the tree shows.
    const char* fromNode();
    const char* fromOwner();
    // True when the shown data is not the session's own node or owner.
    bool        otherNodeOrOwner();
    // The directory walk in place of per-directory queries: the server lacks
    // the function and the process is not root, or another node's data.
    bool        walkMode();
    // The file-space id of a node's volume; 0 when it has none.
    uint32_t    fsIdOf(void* corrEntry);
    // A response's name with its leading delimiter, as node names are kept.
    static void nodeName(const char* name, char* out, size_t size);
    // The start of a node's reading: its display text (FST_FS_MAX +
    // FST_PATH_MAX + 2) shown through the load callback, and a file
    // specification of its directory with the pattern name and its file
    // space's id (freed by the caller).
    int  beginReading(cgLink_t link, const char* name, char* text, fileSpec_t** spec);
    // Takes the answers of a query already sent as directory or file nodes
    // of link, in their order. A directory whose name is a child already
    // only takes a later version's attributes when dedupe is set.
    int  takeListing(cgLink_t link, bool archive, bool dirs, bool dedupe, const char* text, int* count);

    Sess_o*               session_;
    serverTreeQueryAttr_t query_{};
    corrSTable_t*         table_;

private:
    int readWalk(cgLink_t link, uint32_t fsID, const char* text, int* count);
    int readDirs(cgLink_t link, fileSpec_t* spec, const char* text, int* count);
    int readFiles(cgLink_t link, fileSpec_t* spec, const char* text, int* count);
};

// 1 when a query ended as a listing ends (no more data, nothing matched).
inline bool srvListingEnded(int rc) { return rc == RC_NO_MORE_DATA || rc == RC_ABORT_NO_MATCH; }

// Read what is left of a backup or archive listing, so that the session
// stays in step after a reading stopped early.
void srvDrainBackQry(Sess_o* s);
void srvDrainArchQry(Sess_o* s);
