// Correlation tables: the local file spaces (capacity, kind), a record of
// the same fourteen operation slots as the server's table so that callers
// walk either the same way. Identifiers of client entries are the
// entries' addresses, so they are pointer-sized.
#pragma once
#include "filedesc/filespec.h"
#include "fileaccess/fsmount.h"
#include "runtime/linklist.h"
#include "runtime/zqtypes.h"

#include <cstdint>

typedef uintptr_t corrCID_t;

constexpr int CT_NAME_MAX = 1025;

// Kinds of ctGetNextItem of the client table.
constexpr int CT_KIND_LOCAL = 1, CT_KIND_REMOTE = 2, CT_KIND_REMOVABLE = 4;

struct corrCEntry {
    ListItem_t* item;
    corrCID_t   corrCID;      // the entry's own address
    char*       fsName;
    char*       typeName;
    char        delimiter;
    uint16_t    value16;
    char        driveLetter;  // none on this platform
    zqUint64_t  fsCapacity;
    zqUint64_t  fsOccupancy;
    double      fsGUICapacity;
    uint32_t    blockSize;
    uint32_t    fsPercntUsed;
    int         Remote;
    int         Removable;
    int         namingFlag2;
    int         namingFlag1;
    int         duplicate;
    int         namingFlag3;
    int         virtualFlag;
    zqUint64_t  rootInode;
    int         driveType;    // 5 removable, 2 network, 0 local
    uint32_t    assocFsID;    // the server's id, 0 until set
    char*       fsAccess;
    char*       serverName;
    char*       targetService;
    int         clusterDisk;  // 0 on this platform
    char*       extraText;
};

struct corrCPriv;
struct CorrCTable;

struct CorrCTable {
    int         (*ctGetTable)(CorrCTable*, int mask);
    int         (*ctRemTable)(CorrCTable*);
    int         (*ctCheckAddFileSpace)(CorrCTable*, fileSpec_t* spec, corrCID_t* corrID);
    uint32_t    (*ctGetNumEntries)(CorrCTable*);
    corrCEntry* (*ctGetNextItem)(CorrCTable*, corrCEntry* entry, int kinds);
    corrCEntry* (*ctFindItem)(CorrCTable*, corrCID_t corrID, const char* name, const char* access);
    corrCID_t   (*ctGetcorrCID)(CorrCTable*, corrCEntry*);
    const char* (*ctGetFilespaceName)(CorrCTable*, corrCEntry*);
    const char* (*ctGetFilespaceAccess)(CorrCTable*, corrCEntry*);
    const char* (*ctGetFilespaceType)(CorrCTable*, corrCEntry*);
    int         (*ctGetDriveLetter)(CorrCTable*, corrCEntry*, char* text);
    uint32_t    (*ctGetAssociatedFsID)(CorrCTable*, corrCEntry*);
    int         (*ctSetAssociatedFsID)(CorrCTable*, corrCEntry*, uint32_t fsID);
    int         (*ctIsClusterDisk)(CorrCTable*, corrCEntry*);
    corrCPriv*  priv;
};

CorrCTable* new_CorrCTable();
void        delete_CorrCTable(CorrCTable* table);
int AddCorrItem(CorrCTable* table, fileSpec_t* spec, const fsInfo_t* info, corrCID_t* corrID);

// The drive type a file specification's correlation entry gives its
// objects (0 without one).
int ctDriveTypeOf(const fileSpec_t* spec);

// Name comparisons of the list searches: 0 equal, 1 entry greater, 2 smaller.
int SearchOnfsAccess(void* entry, void* name);
int SearchOnFilespace(void* entry, void* name);
