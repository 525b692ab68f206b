// The server correlation table: the file spaces the server holds for a
// node (ids, types, incremental dates), read with one file-space query.
#pragma once
#include "fileaccess/corrtab.h"
#include "filedesc/filespec.h"
#include "runtime/linklist.h"
#include "runtime/zqtypes.h"

#include <cstdint>

struct Sess_o;
struct corrSPriv;

struct corrSEntry {
    ListItem_t* item;
    uint32_t    fsID;
    char*       fsName;
    char*       fsAccess;
    char*       typeName;
    char        delimiter;
    uint16_t    value16;
    nfDate      startDate;
    nfDate      endDate;
    uint8_t     info[8];      // the last byte is the drive number
};

struct corrSTable_t {
    int         (*ctGetTable)(corrSTable_t*);
    int         (*ctRemTable)(corrSTable_t*);
    int         (*ctCheckAddFileSpace)(corrSTable_t*, const char* name, uint8_t drive, uint32_t* fsID,
                                       fileSpec_t* spec);
    uint32_t    (*ctGetNumEntries)(corrSTable_t*);
    corrSEntry* (*ctGetNextItem)(corrSTable_t*, corrSEntry* entry);
    corrSEntry* (*ctFindItem)(corrSTable_t*, uint32_t fsID, const char* name);
    uint32_t    (*ctGetfsID)(corrSTable_t*, corrSEntry*);
    const char* (*ctGetFilespaceName)(corrSTable_t*, corrSEntry*);
    const char* (*ctGetFsAccess)(corrSTable_t*, corrSEntry*);
    const char* (*ctGetFilespaceType)(corrSTable_t*, corrSEntry*);
    int         (*ctGetDriveLetter)(corrSTable_t*, corrSEntry*, char* text);
    int         (*ctGetBackStartDate)(nfDate* date, corrSTable_t*, corrSEntry*);
    int         (*ctGetBackCompleteDate)(nfDate* date, corrSTable_t*, corrSEntry*);
    corrSEntry** (*ctMakeIndexArray)(corrSTable_t*);
    corrSPriv*  priv;
};

corrSTable_t* new_CorrSTable(Sess_o* sess, const char* nodeName);
void          delete_CorrSTable(corrSTable_t* table);
// The next ctGetTable lists the file spaces of another node.
int           ctTempSetFromNode(corrSTable_t* table, Sess_o* sess, const char* nodeName);
Sess_o*       ctGetSession(corrSTable_t* table);

// Name comparisons of the list searches: 0 equal, 1 entry greater, 2 smaller.
int SearchOnFsName(void* entry, void* name);
int SearchOnfsID(void* entry, void* fsID);
int SortOnFilespace(const void* a, const void* b);
