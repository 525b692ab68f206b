// The server's archive tree of the retrieve and archive delete windows:
// the node's archive copies, grouped by description where the server
// answers description queries, else by file space.
#pragma once
#include "gui/controllers/servertree.h"
#include "runtime/linklist.h"

constexpr int RTRV_DESC_LEN = 256;   // description pattern, terminator included

struct serverRtrvTreeQueryAttr_t {
    nfDate insFrom, insTo;   // insertion-date range
    nfDate expFrom, expTo;   // expiration-date range
    char   description[RTRV_DESC_LEN];
};

// One archived object of a whole-file-space reading; the texts are
// interned, the record lives in the reading's pool.
struct cgArchiveItem {
    const char*  description;
    const char*  path;
    char*        name;
    Attrib       attr;
    ServerAttrib sattr;
};

class DcgServerRtrvFileSystemTree : public DcgServerFileSystemTree {
public:
    DcgServerRtrvFileSystemTree(cliFuncState_t op, Sess_o* session);

    int cgGetNodeEntries(cgLink_t link, int mode) override;
    int cgPrepareNodesForOperation() override;
    // Per-directory reading, used below description nodes when the server allows it.
    int cgGetFileEntries(cgLink_t link, int mode) override;

    // The description nodes of the machine, from the description query.
    virtual int cgGetDescriptionEntries(cgLink_t machine);
    // The file spaces holding archives of a description node's description.
    virtual int cgGetDescrFilespaceEntries(cgLink_t description);
    // The whole tree of a file space from one archive query; byDescription 1
    // asks only for the volume's description.
    virtual int cgBuildV2DescrTree(cgLink_t volume, int byDescription);
    virtual void cgSetQueryRtrvAttributes(const serverRtrvTreeQueryAttr_t& attr) { rtrvQuery_ = attr; }
    virtual DcgBaseNode* cgCreateDescriptionNode(const char* description, zqSelState_t state, uint8_t flag,
                                                 const nfDate* date);
    // Turns the records of cgBuildV2DescrTree into nodes (sorting the list).
    virtual int cgAddArchiveItemsToTree(cgLink_t volume, LinkedList_t* list, zqSelState_t state, int byDescription);
    // buffer (RTRV_DESC_LEN, may be null) gets "*" or the name of the first
    // description node at or above link, flag its flag byte. Returns 0.
    virtual int cgGetDescription(cgLink_t link, char* buffer, uint8_t* flag);

    // 1 when file spaces are read whole (cgBuildV2DescrTree).
    int  UseV2Query();
    bool cgHasDescriptionView() const { return descView_; }
    const serverRtrvTreeQueryAttr_t& cgGetQueryRtrvAttributes() const { return rtrvQuery_; }

private:
    int readArchList(cgLink_t link, fileSpec_t* spec, bool dirs, const char* text, int* count);
    int holdsDescription(uint32_t fsID, const char* description, bool* holds);

    serverRtrvTreeQueryAttr_t rtrvQuery_{};
    bool                      descView_ = false;
};

// Orders archive records by description, then by path.
int cgArchiveItemCmp(void* a, void* b, void* user);
