// The file specification object: file space, path and file name of one
// object with their delimiters, network names and cached full names, all
// texts in one memory pool; and the volume specification that carries the
// volume part alone while an operand is resolved.
#pragma once
#include "runtime/zqtypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct MountEntry;

constexpr uint16_t FM_TSA_LOCAL   = 9;   // target-service type of the local file system
constexpr int      FM_NS_LOCAL    = 2;   // this platform's name-space code
constexpr int      FM_NS_NDS      = 8;   // dotted, reversed names
constexpr int      FM_SPEC_POOL_KB = 4;  // pool of a specification of its own
constexpr int      FM_VOL_POOL_KB  = 1;

// Components fmConCat appends to.
enum : int { FM_PART_FS = 0, FM_PART_HL = 1, FM_PART_LL = 2, FM_PART_ALTPATH = 5, FM_PART_ALTFILE = 6 };

struct fileSpec_t {
    MemPool     pool;               // holds every text of the record
    uint32_t    fsID;               // server file-space identifier
    char*       aggrName;
    char*       fs;                 // file-space name
    char*       hl;                 // path; begins with the delimiter when not empty
    char*       ll;                 // file name; begins with the delimiter when not empty
    char        dirDelimiter;
    char*       volDelimiter;       // at most 2 characters
    char*       dirDelimiterStr;    // dirDelimiter as a text
    char        srvDelimiter;
    char*       srvDelimiterStr;
    char*       volume;
    char*       serverName;
    char*       targetService;
    int32_t     connection;
    uint16_t    tsaType;
    int32_t     nameSpace;
    char*       fullName;           // caches, each current only while its flag is 1
    char*       ntwFullName;
    char*       fullPath;
    int         fullNameValid;
    int         fullPathValid;
    int         ntwFullNameValid;
    int         isDestination;
    int         ndsOrder;
    int32_t     nwremoteSrv;
    void*       corrEntry;          // the file space's correlation entry
    MountEntry* mountEntry;         // head of the mount list
    char        driveLetter;        // upper case
    int         fsIsUncName;
    int         fsIsLocal;
    int         fnIsRoot;
    int32_t     longNameInfo;
    int32_t     serverNameSpace;
    char*       altPath;
    char*       altFile;
    int         useAltName;
    int         doRename;
    char*       newPath;
    char*       newFile;
    int32_t     renameToNameSpace;
    zqUint64_t  capturedSize;       // size of the object before a restore
    int         sizeCaptured;       // capturedSize is set
    // A descriptor of the object's directory, held by the caller while the
    // object is written: the object is then opened and removed by its last
    // name relative to it. Never copied with the record.
    int         dirFd;
    int         dirFdSet;
    // A new object is made without a name in dirFd and named when it is
    // complete (fioNameAtClose); never copied with the record.
    int         unnamed;
    // The device and inode a directory listed by this specification must
    // have (those its parent's listing saw); no check while dirIdSet is 0.
    uint64_t    dirDev, dirIno;
    int         dirIdSet;
};

struct volSpec_t {
    MemPool  pool;
    char*    fs;
    char     dirDelimiter;
    char*    volDelimiter;
    char*    dirDelimiterStr;
    char*    volume;
    char*    serverName;
    char*    targetService;
    int32_t  connection;
    uint16_t tsaType;
    int32_t  nameSpace;
    int      ndsOrder;
    int      fsIsUncName;
    int      fsIsLocal;
    char     driveLetter;
    int32_t  longNameInfo;
    int32_t  serverNameSpace;
};

// Creation, copy and release. Without memory these return none; they
// never end the process (they also run inside other programs).
fileSpec_t* fmNewFileSpec(const char* fs, const char* hl, const char* ll);
fileSpec_t* fmMPNewFileSpec(MemPool pool, const char* aggrName, const char* fs, const char* hl,
                            const char* ll);
fileSpec_t* fmCopyFileSpec(const fileSpec_t* spec);
fileSpec_t* fmMPCopyFileSpec(MemPool pool, const fileSpec_t* spec);
fileSpec_t* fmFileSpecDup(const fileSpec_t* spec);
void        fmDeleteFileSpec(fileSpec_t* spec);   // frees the record's own pool only

// Holds (fd >= 0) or lets go of (fd < 0) the object's directory descriptor.
inline void fmSetDirFd(fileSpec_t* spec, int fd)
{
    spec->dirFd = fd;
    spec->dirFdSet = fd >= 0;
}

// Text setters: 0, or 102 when the copy fails (the field is then none).
int fmSetFileSpace(fileSpec_t* spec, const char* text);
int fmMPSetFileSpace(MemPool pool, fileSpec_t* spec, const char* text);
int fmSetPathName(fileSpec_t* spec, const char* text);
int fmMPSetPathName(MemPool pool, fileSpec_t* spec, const char* text);
int fmSetFileName(fileSpec_t* spec, const char* text);
int fmMPSetFileName(MemPool pool, fileSpec_t* spec, const char* text);
int fmzSetPathName(fileSpec_t* spec, const char* text, size_t length);
int fmzSetFileName(fileSpec_t* spec, const char* text, size_t length);
int fmSetVolume(fileSpec_t* spec, const char* text);
int fmSetNTWServer(fileSpec_t* spec, const char* text);
int fmSetNTWAgent(fileSpec_t* spec, const char* text);
int fmSetAggrName(fileSpec_t* spec, const char* text);
int fmMPSetAggrName(MemPool pool, fileSpec_t* spec, const char* text);
int fmSetAltPathName(fileSpec_t* spec, const char* text);
int fmSetAltFileName(fileSpec_t* spec, const char* text);
int fmSetNewPathName(fileSpec_t* spec, const char* text);
int fmSetNewFileName(fileSpec_t* spec, const char* text);

// Delimiters (all clear the three caches).
int fmSetDirDelimiter(fileSpec_t* spec, char c);
int fmSetSrvDelimiter(fileSpec_t* spec, char c);
int fmSetVolDelimiter(fileSpec_t* spec, const char* text);
int fmSetDelimiters(fileSpec_t* spec, int kind);

// Value setters (no cache cleared).
int fmSetfsID(fileSpec_t* spec, uint32_t fsID);
int fmSetConnection(fileSpec_t* spec, int32_t connection);
int fmSetTsaType(fileSpec_t* spec, uint16_t type);
int fmSetNameSpace(fileSpec_t* spec, int32_t nameSpace);
int fmSetCorrEntry(fileSpec_t* spec, void* entry);
int fmSetMountEntry(fileSpec_t* spec, MountEntry* entry);
int fmSetDriveLetter(fileSpec_t* spec, char letter);
int fmSetFsIsUncName(fileSpec_t* spec, int flag);
int fmSetFsIsLocal(fileSpec_t* spec, int flag);
int fmSetLongNameInfo(fileSpec_t* spec, int32_t value);
int fmSetServerNameSpace(fileSpec_t* spec, int32_t value);
int fmSetRenameToNameSpace(fileSpec_t* spec, int32_t value);

// Cached names: none when the pool is exhausted.
const char* fmGetFullName(fileSpec_t* spec);
const char* fmGetFullPath(fileSpec_t* spec);
const char* fmGetNTWFullName(fileSpec_t* spec);
// The full name fmGetFullName gives a spec of just these parts and this
// delimiter (no drive letter, not NDS), made without one.
std::string fmJoinFullName(const char* fs, const char* hl, const char* ll, char delimiter);
int         fmNDSReverse(char* text);   // 0, or 102

// Composite operations.
int  fmConCat(fileSpec_t* spec, const char* text, int part);
int  fmMPConCat(MemPool pool, fileSpec_t* spec, const char* text, int part);
int  fmSwapAltName(fileSpec_t* spec);
int  fmMoveHLtoLL(fileSpec_t* spec);
int  fmUpperCaseFullName(fileSpec_t* spec);
int  fmCountDelimiters(const char* text, char c);
const char* fmDirectoryAtCount(const char* text, int n, char c);
int  fmConvertCharacter(char* buffer, size_t length, char from, char to);
void fmPrintFileSpec(const fileSpec_t* spec);

// Volume specification.
volSpec_t* fmNewVolSpec(const char* fs);
void       fmDeleteVolSpec(volSpec_t* vol);
int fmSetVolFileSpace(volSpec_t* vol, const char* text);
int fmSetVolDriveLetter(volSpec_t* vol, char letter);
int fmSetVolFsIsLocal(volSpec_t* vol, int flag);
int fmSetVolTsaType(volSpec_t* vol, uint16_t type);
int fmSetVolNameSpace(volSpec_t* vol, int32_t nameSpace);
int fmSetVolDirDelimiter(volSpec_t* vol, char c);
int fmSetVolVolDelimiter(volSpec_t* vol, const char* text);
int fmSetVolDelimiters(volSpec_t* vol, int kind);
