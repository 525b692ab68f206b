// The object information record: the texts the object information window
// shows for one node of a file-system tree (name, kind, size, path, dates,
// management class; for a file space its type and capacity).
#pragma once
#include "gui/controllers/treetypes.h"

class DcgFileSystemTree;

constexpr int OI_FULLNAME_LEN = 1024;
constexpr int OI_TYPE_LEN     = 51;
constexpr int OI_SIZE_LEN     = 57;
constexpr int OI_DATE_LEN     = 33;
constexpr int OI_NO_FUNCTION  = 10;   // the client function of a record made without a tree

class DcgObjectInformation {
public:
    // item is the node's link in tree; node and tree may be null.
    DcgObjectInformation(DcgBaseNode* node, void* item, DcgFileSystemTree* tree);
    virtual ~DcgObjectInformation() {}

    void cgFillObjectInfo(DcgBaseNode* node, void* item, DcgFileSystemTree* tree);
    void cgFillVolInfo(DcgBaseNode* node, DcgFileSystemTree* tree);

    int         clientFunction;
    const char* name;
    char        fullName[OI_FULLNAME_LEN];
    char        typeText[OI_TYPE_LEN];
    char        sizeText[OI_SIZE_LEN];
    const char* mgmtClass;
    char        creationDate[OI_DATE_LEN];
    char        modificationDate[OI_DATE_LEN];
    char        accessDate[OI_DATE_LEN];
    char        serverDate[OI_DATE_LEN];
};
