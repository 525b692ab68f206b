// The local file-system tree of the backup and archive windows: the
// machine, its three groups, the local file spaces of the client
// correlation table, and their directories and files read from disk.
#pragma once
#include "gui/controllers/fstree.h"
#include "fileaccess/corrtab.h"

struct fioBinder;

class DcgClientFileSystemTree : public DcgFileSystemTree {
public:
    explicit DcgClientFileSystemTree(cliFuncState_t op);
    ~DcgClientFileSystemTree() override;

    int  cgGetNodeEntries(cgLink_t link, int mode) override;
    int  cgPrepareNodesForOperation() override;
    int  cgAppendVol(cgLink_t link, char* fileSpace, void** corrEntry) override;
    const char* cgVolFilespaceName(cgLink_t volume) override;
    using DcgFileSystemTree::cgCreateVolNode;

    virtual CorrCTable*  cgGetCorrTable() { return table_; }
    virtual int          cgGetFileEntries(cgLink_t link, int mode);
    virtual int          cgGetFilespaceEntries(cgLink_t group);
    virtual DcgBaseNode* cgCreateVolNode(corrCEntry* entry, zqSelState_t state);

    // The exclusion and binding the directory reader applies (the session's
    // policy); none binds nothing.
    void cgSetBinder(const fioBinder* binder) { binder_ = binder; }

private:
    CorrCTable*      table_;
    const fioBinder* binder_ = nullptr;
};
