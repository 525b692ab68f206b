// Inside the backup drivers: the steps the three drivers share.
#pragma once
#include "engine/backup.h"
#include "fileaccess/dirscan.h"

// Which side ProcList advances after a decision.
enum : int { BA_ADV_SERVER = 0, BA_ADV_BOTH = 1, BA_ADV_LOCAL = 2 };
// How ProcList decides: CompareIncr, ComparePartIncr, CompareSel.
enum : int { BA_CMP_INCR = 0, BA_CMP_BY_DATE = 1, BA_CMP_SEL = 2 };

// The name pattern objects must match: text encoded for the server's wildcards.
int  baSetPattern(BackupObj* obj, const char* text);
// 1 when name (with its leading delimiter) matches the pattern.
int  IsMatch(const BackupObj* obj, const char* name);
// Status 68 for an examined object, and a ping every BA_PING_EVERY objects:
// 0 go on, else the reply that stops the driver.
int  baExamine(BackupObj* obj, fileSpec_t* spec, const Attrib* attr);
// Before the drivers use the session for anything but the walk's queries:
// the answers of a query the walk sent ahead are read first.
void baSessionUse(BackupObj* obj);
// The ping owed since a query went ahead, once its answers are read.
void baPingOwed(BackupObj* obj);
// After a ping's send or answer with rc: a lost connection is reopened, as
// a lost query's is. 0, or the failure when it cannot be (the reply of
// the reconnect's callback when that stopped it).
int  baPingDone(BackupObj* obj, int rc);
// An object the backup leaves out because of rc, reported as a failed
// object (status 66): 0, or the reply that stops the driver.
int  baReportFailed(BackupObj* obj, fileSpec_t* spec, const Attrib* attr, int rc);
// The entries of a scanned list whose status could not be read (not those
// gone meanwhile), each reported failed when the operand may select it.
int  baReportUnreadable(BackupObj* obj, const baSpec* bs, fileSpec_t* spec, const fioDirEntry* list);
// The session's owner name, "" without one.
const char* baOwner(BackupObj* obj);
// Whether the local object's owner is the session's owner (always without one).
bool baOwnedBySession(BackupObj* obj, const Attrib* attr);

// The server's versions into the tree (BA_FILL_*), reconnecting on
// communication failures. 0, RC_NO_MEMORY or the query failure.
int FillDirTree(BackupObj* obj, baSpec* bs, fileSpec_t* spec, int which);

// One directory level of an incremental (date none) or incremental by date.
int PrivIncrFileSpace(BackupObj* obj, baSpec* bs, fileSpec_t* spec, const nfDate* date);
// One directory level of a selective backup or archive.
int PrivSelBack(BackupObj* obj, baSpec* bs, fileSpec_t* spec);
// Merges a local list (which: DT_NEXT_DIR or DT_NEXT_FILE) with the tree's
// entries of spec's path; mode BA_CMP_*.
int ProcList(BackupObj* obj, baSpec* bs, fileSpec_t* spec, int which, fioDirEntry* local, const nfDate* date,
             int mode);

// The decisions; each sets *advance (BA_ADV_*). spec's path is the
// directory; the name is set for the object decided.
int CompareIncr(BackupObj* obj, baSpec* bs, fileSpec_t* spec, const char* srvName, const Attrib* srvAttr,
                const fioDirEntry* local, int* advance);
int ComparePartIncr(BackupObj* obj, baSpec* bs, fileSpec_t* spec, const fioDirEntry* local, const nfDate* date,
                    int* advance);
int CompareSel(BackupObj* obj, baSpec* bs, fileSpec_t* spec, const fioDirEntry* local, int* advance);

int BackupObjToServer(BackupObj* obj, fileSpec_t* spec, const Attrib* attr);
int baDeleteObjOnServer(BackupObj* obj, fileSpec_t* spec, const Attrib* srvAttr);
// Expires what the server holds below spec's directory (gone locally)
// that the operand selects, then the directory itself when srvAttr is given.
int DeleteDirOnServer(BackupObj* obj, const baSpec* bs, fileSpec_t* spec, const Attrib* srvAttr);
// Whether an object below a directory gone locally is the operand's to
// expire: its name matches and its kind is one the operand backs up.
bool baExpiresBelow(const BackupObj* obj, const baSpec* bs, const char* name, const Attrib* attr);
// The server's subdirectories of path that are gone locally (dirs is the
// local list): what the operand selects below them is expired, not the
// directories themselves (a files-only operand).
int baExpireGoneDirs(BackupObj* obj, const baSpec* bs, fileSpec_t* spec, const char* path,
                     const fioDirEntry* dirs);

// The base, root and schema steps; date none for an incremental.
int ProcBase(BackupObj* obj, baSpec* bs, fileSpec_t* spec, const nfDate* date, int* done);
int ProcRoot(BackupObj* obj, baSpec* bs, fileSpec_t* spec, const nfDate* date, int* done);
int ProcNDSSchema(BackupObj* obj, baSpec* bs, fileSpec_t* spec, const nfDate* date);
