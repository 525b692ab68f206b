// Backup verbs: the backup query and the query of active versions, and the
// changes of backup versions (insert, delete, rebind, update, rename) sent
// inside the caller's transaction. Each builds its verb in the session's
// verb buffer and sends it; 0 or the send failure (logged) comes back.
// A missing file space id, class or copy group number gives 109 and
// nothing is sent, and so do names that cannot go out whole (109 for an
// empty file name of a split type, 119 for a verb they would overfill).
#pragma once
#include "session/session.h"
#include "filedesc/filespec.h"
#include "runtime/zqtypes.h"

#include <cstdint>

constexpr uint32_t BACKQRY_LEN       = 43;
constexpr uint32_t BACKACTIVEQRY_LEN = 9;
constexpr uint32_t BACKINS_LEN       = 43;
constexpr uint32_t BACKDEL_LEN       = 21;
constexpr uint32_t BACKREBIND_LEN    = 25;
constexpr uint32_t BACKUPD_LEN       = 31;
constexpr uint32_t BACKRENAME_LEN    = 25;

// Patterns from spec's path and file name; an empty owner asks for every
// owner. date (7 bytes) may be null: zero bytes go out.
int cuBackQry(Sess_o* sess, const char* node, const fileSpec_t* spec, uint8_t objType, uint32_t firstValue,
              uint32_t secondValue, const char* owner, uint8_t state, uint8_t flag, const nfDate* date);
int cuBackActiveQry(Sess_o* sess, uint32_t fsID, uint8_t objType);
// lastByte: the mount wait of the object (1 do not wait, 2 wait), sent as
// given in the last byte of the verb.
int cuBackIns(Sess_o* sess, const fileSpec_t* spec, uint8_t objType, uint32_t mgmtClass, uint32_t copyGroup,
              const char* owner, const uint8_t* attrib, uint16_t attribLength, uint32_t sizeHigh, uint32_t sizeLow,
              uint8_t lastByte);
int cuBackDel(Sess_o* sess, const fileSpec_t* spec, uint8_t objType, uint32_t copyGroup);
int cuBackRebind(Sess_o* sess, const fileSpec_t* spec, uint8_t objType, uint32_t copyGroup, uint32_t newMgmtClass);
// className and attrib may be null: their fields go out empty.
int cuBackUpd(Sess_o* sess, const fileSpec_t* spec, uint8_t objType, uint32_t copyGroup, const char* className,
              const uint8_t* attrib, uint16_t attribLength, uint16_t updateKind);
// Sends nothing and gives 0 when the old names equal the new ones.
int cuBackRename(Sess_o* sess, uint32_t fsID, uint8_t objType, const char* oldPath, const char* oldName,
                 const char* newPath, const char* newName);
