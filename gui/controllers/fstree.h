// The file-system tree: the common base of the local, backup and archive
// trees. It creates the node records, reads a node's entries on demand,
// turns nodes into file spaces, paths and file specifications, walks the
// selection and finds the node of a typed path.
#pragma once
#include "gui/controllers/basetree.h"
#include "gui/controllers/statusbar.h"
#include "filedesc/fioattrib.h"
#include "filedesc/filespec.h"
#include "session/cuqryresp.h"
#include "runtime/zqtypes.h"

#include <cstdint>
#include <vector>

class DcgBaseController;
struct MountEntry;

// Text limits of names and paths, terminator excluded.
constexpr int FST_QUALIFIED_MAX = 2047;
constexpr int FST_PATH_MAX      = 1024;
constexpr int FST_FS_MAX        = 1023;
constexpr int FST_SPARE         = 4;

// Directory and file nodes: copies of the attribute records in the tree's pool.
struct DcgFsNode : DcgBaseNode {
    Attrib*       attr;
    ServerAttrib* sattr;
};

struct DcgVolNode : DcgFsNode {
    void* corrEntry;   // a local or a server correlation entry
};

struct DcgMachineNode : DcgBaseNode {
    MountEntry* mounts;
};

struct DcgDescNode : DcgBaseNode {
    uint8_t descFlag;
    nfDate  date;
};

// Load callback: the text naming what is read and the nodes added so far
// (0 at the start); RC_USER_ABORT stops the reading.
typedef int (*cgLoadCallback_t)(const char* text, int count, void* data);

class DcgFileSystemTree : public DcgBaseTree, public DcgStatusSource {
public:
    explicit DcgFileSystemTree(cliFuncState_t op);
    ~DcgFileSystemTree() override;

    int cgGetNodeRelevantPath(cgLink_t link, char* buffer) override;
    int cgLoadNode(cgLink_t link, int showPath, int dirsOnly) override;
    int cgGetQualifiedName(cgLink_t link, int flag, char* buffer) override;
    void cgPropagateSelectionChangeDown(cgLink_t link, zqSelState_t state) override;
    void cgPropagateSelectionChangeUp(cgLink_t link, zqSelState_t state) override;

    virtual int  cgNodeIsFiltered(cgLink_t link);
    // fileSpace of FST_FS_MAX + 1, path of FST_PATH_MAX + 1, fileName of
    // FST_QUALIFIED_MAX + 1 (may be null); 0 or RC_PATH_TOO_LONG.
    virtual int  cgGetFilespacePath(cgLink_t link, int flag, char* fileSpace, char* path, char* fileName,
                                    void** corrEntry);
    virtual int  cgGetAsFileSpec(cgLink_t link, fileSpec_t* spec, int* type, void** corrEntry);
    virtual void* cgGetVolIdentifier(cgLink_t link, void** id);
    virtual int  cgGetNodeEntries(cgLink_t link, int mode);

    virtual DcgBaseNode* cgCreateVolNode(const char* name, zqSelState_t state);
    virtual DcgBaseNode* cgCreateDirNode(const char* name, const Attrib* attr, const ServerAttrib* sattr,
                                         int collapsable, zqSelState_t state);
    virtual DcgBaseNode* cgCreateFileNode(const char* name, const Attrib* attr, const ServerAttrib* sattr,
                                          zqSelState_t state);
    virtual DcgBaseNode* cgCreateLocalNode(const char* name, zqSelState_t state);
    virtual DcgBaseNode* cgCreateRemovableNode(const char* name, zqSelState_t state);
    virtual DcgBaseNode* cgCreateNetworkNode(const char* name, zqSelState_t state);
    virtual DcgBaseNode* cgCreateMachineNode(const char* name, zqSelState_t state);

    virtual int      cgGetNextSelection(cgLink_t* link, int loadAll);
    virtual cgLink_t cgGetNodeFromDir(const char* path, cgLink_t hint);
    virtual int      cgIsNodeExcluded(cgLink_t link);
    virtual void     cgRegisterCallback(cgLoadCallback_t fn, void* data);
    virtual void     cgSetController(DcgBaseController* controller);
    virtual cgLink_t cgAddMissingDirs(cgLink_t link, const char* path, int* added, int markLoaded);
    virtual int      cgPrepareNodesForOperation();
    virtual int      cgSetMountListP(DcgMachineNode* machine, MemPool pool);
    virtual MountEntry* cgGetMountListP();
    virtual int      cgFindSelectionInChildren(cgLink_t* link, int checkPets, int loadAll);
    virtual int      cgFindSelectionInPets(cgLink_t* link);
    virtual int      cgAppendVol(cgLink_t link, char* fileSpace, void** corrEntry);
    virtual int      cgAppendDir(cgLink_t link, char* path);
    virtual int      cgAppendFile(cgLink_t link, char* fileName);
    virtual cgLink_t cgIsDirUnique(cgLink_t link, const char* name);

    int cgIsSelMatching();

    // What the "opened" status text shows of a node (a link handle).
    void        cgStatusFilespacePath(void* node, char* fs, size_t fsSize, char* path, size_t pathSize) override;
    const char* cgStatusNodeName(void* node) override;
    bool        cgStatusNodeFiltered(void* node) override;

    // The name a volume is compared with when a path names its file space
    // in braces ("{fs}:/dir"); the base has none.
    virtual const char* cgVolFilespaceName(cgLink_t volume);

protected:
    DcgBaseNode* groupNode(uint8_t type, const char* name, zqSelState_t state);
    bool  initNode(DcgBaseNode* node, uint8_t type, const char* name, zqSelState_t state, uint8_t flags,
                   const Attrib* attr = nullptr, const ServerAttrib* sattr = nullptr);
    int   callback(const char* text, int count);
    // The display text of a node's directory: the path alone below "/".
    static void displayText(const char* fileSpace, const char* path, char* out, size_t size);
    bool  wildcarded();
    std::vector<cgLink_t> listOf(cgLink_t first);
    void  dropAdded(cgLink_t link, const std::vector<cgLink_t>& kept, bool children);
    bool  isUnitNode(cgLink_t l, int loadAll);
    int   searchFrom(cgLink_t* link, cgLink_t start, int loadAll);

    MemPool            pool_;
    bool               loading_ = false;
    cgLoadCallback_t   callback_ = nullptr;
    void*              callbackData_ = nullptr;
    DcgBaseController* controller_ = nullptr;
    MemPool            mountPool_ = MEMPOOL_INVALID;
};
