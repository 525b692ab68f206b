// The base tree: a typed node record on each link, with selection,
// expansion, visibility, loading and the drawing-engine registry as
// virtual operations that the file-system trees replace.
#pragma once
#include "gui/controllers/treelinks.h"
#include "gui/controllers/treetypes.h"

#include <cstdint>

// Declares the tree that the file-system trees derive from. Callers address nodes by link, and the
// data behind a link is a DcgBaseNode whose flag bits hold expansion, visibility, match and
// loading state. The class is abstract through cgGetQualifiedName, so a derived tree supplies the
// naming and, if its nodes load on demand or its selection spreads, those operations as well.
class DcgFilterEngine;
class DListDrawingEngineBase;

// Node types index the engine table directly, so usable types run from 0 to 9; a lookup outside
// that range gives null.
constexpr int MAX_DRAWING_ENGINES = 10;

// Style flags of a tree.
constexpr uint32_t TREE_STYLE_SUBDIR_FLAG = 0x1;   // handed to the subdirectory test
constexpr uint32_t TREE_STYLE_NO_SUBDIR_TEST = 0x2; // every directory gets an expander and keeps it

class DcgBaseTree {
public:
    explicit DcgBaseTree(cliFuncState_t op);
    virtual ~DcgBaseTree();
    // A copy would share links_ and the engines, and both destructors would delete them.
    DcgBaseTree(const DcgBaseTree&) = delete;
    DcgBaseTree& operator=(const DcgBaseTree&) = delete;

    virtual DListDrawingEngineBase* cgGetDrawingEngine(DcgBaseNode* node);
    virtual DListDrawingEngineBase* cgGetDrawingEngineForType(int type);
    virtual DcgFilterEngine*        cgGetFilterEngine();
    // Pass a heap object: the tree deletes it on replacement or destruction. One engine must not
    // be registered under two types, or it would be deleted twice.
    virtual void                    cgAddDrawingEngine(int type, DListDrawingEngineBase* engine);

    virtual cgLink_t     cgInsChild(cgLink_t link, DcgBaseNode* node);
    virtual cgLink_t     cgInsSibling(cgLink_t link, DcgBaseNode* node);
    virtual cgLink_t     cgInsPet(cgLink_t link, DcgBaseNode* node);
    virtual DcgBaseNode* cgGetDataItem(cgLink_t link);
    virtual void         cgSetDataItem(cgLink_t link, DcgBaseNode* node);
    virtual cgLink_t     cgGetRoot();
    virtual cgLink_t     cgGetChild(cgLink_t link);
    virtual cgLink_t     cgGetSibling(cgLink_t link);
    virtual cgLink_t     cgGetParent(cgLink_t link);
    virtual cgLink_t     cgGetPet(cgLink_t link);
    virtual uint16_t     cgGetNestingLevel(cgLink_t link);
    virtual int          cgGetNodeType(cgLink_t link);
    virtual const char*  cgGetNodeName(cgLink_t link);
    // The base writes an empty string and reports success, so the buffer needs room for at least
    // the terminator.
    virtual int          cgGetNodeRelevantPath(cgLink_t link, char* buffer);

    virtual void         cgSetSelectionState(cgLink_t link, zqSelState_t state, int propagate);
    virtual zqSelState_t cgGetSelectionState(cgLink_t link);
    virtual bool cgIsExpanded(cgLink_t link);
    virtual bool cgIsCollapsable(cgLink_t link);
    virtual bool cgIsNodeLoaded(cgLink_t link);
    virtual bool cgIsNodeVisible(cgLink_t link);
    virtual void cgSetVisibility(cgLink_t link, bool on);
    virtual bool cgIsMatch(cgLink_t link);
    virtual void cgSetMatch(cgLink_t link, bool on);
    virtual bool cgWasExpandedPreviously(cgLink_t link);
    virtual void cgSetExpand(cgLink_t link, bool on);
    virtual void cgSetCollapsable(cgLink_t link, bool on);

    // The recursive operations call this just for nodes without NF_LOADED, so an implementation
    // that leaves the flag clear is asked to load the same node again on the next pass.
    virtual int cgLoadNode(cgLink_t link, int showPath, int dirsOnly);
    virtual int cgLoadNodesRecursiv(cgLink_t link, int showPath);
    virtual int cgSetExpandRecursiv(cgLink_t link);
    virtual int cgSetCollapseRecursiv(cgLink_t link);
    virtual int cgGetQualifiedName(cgLink_t link, int flag, char* buffer) = 0;
    virtual int cgSortItemsFromList(cgLink_t* array, int count, int asChildren);

    // Returns 1 when the flag was free and is now held, 0 when the tree is busy; pair each 1 with
    // one cgReleaseMutex.
    virtual int  cgObtainMutex();
    virtual void cgReleaseMutex();
    virtual bool cgIsMutexLocked();

    virtual void cgPropagateSelectionChangeDown(cgLink_t link, zqSelState_t state);
    virtual void cgPropagateSelectionChangeUp(cgLink_t link, zqSelState_t state);
    virtual void cgFreeAllData();
    virtual void cgFreeAllDataInSubtree(cgLink_t link);

    void           cgSetStyleFlags(uint32_t flags) { style_ = flags; }
    uint32_t       cgGetStyleFlags() const { return style_; }
    cliFuncState_t cgGetOperationType() const { return op_; }
    void           cgSetOperationType(cliFuncState_t op) { op_ = op; }

protected:
    bool flag(cgLink_t link, uint8_t bit);
    void setFlag(cgLink_t link, uint8_t bit, bool on);

    DcgHierTreeLinks*       links_;
    DcgFilterEngine*        filter_ = nullptr;
    DListDrawingEngineBase* engines_[MAX_DRAWING_ENGINES] = {};
    uint32_t                style_ = 0;
    cliFuncState_t          op_;
    bool                    busy_ = false;
};
