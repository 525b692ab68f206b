// Archive verbs: the archive query, the query of distinct descriptions,
// and the insertion, update and deletion of archive copies (inside the
// caller's transaction). Conventions as for the backup verbs
// (cubackverbs.h): 0 or the send failure, 109 and 119 before anything is
// sent; ArchUpd gives 58 against a server older than 3.1.2.1.
#pragma once
#include "session/session.h"
#include "filedesc/filespec.h"
#include "runtime/zqtypes.h"

#include <cstdint>

constexpr uint32_t ARCHQRY_LEN     = 67;
constexpr uint32_t ARCHDESCQRY_LEN = 46;
constexpr uint32_t ARCHINS_LEN     = 47;
constexpr uint32_t ARCHUPD_LEN     = 26;
constexpr uint32_t ARCHDEL_LEN     = 12;

constexpr int ARCHUPD_MIN_LEVEL = 3121;   // version x 1000 + release x 100 + level x 10 + sub-level

// dates: insert date lower and upper bound, second range lower and upper
// bound (7 bytes each; a null array or entry sends zero bytes).
int cuArchQry(Sess_o* sess, const char* node, const fileSpec_t* spec, uint8_t objType, uint32_t firstValue,
              uint32_t secondValue, const char* owner, uint8_t selector, const nfDate* const dates[4],
              const char* description);
int cuArchDescQry(Sess_o* sess, const char* node, const char* owner, const nfDate* lower, const nfDate* upper,
                  const char* description);
// lastByte: the mount wait, as for cuBackIns.
int cuArchIns(Sess_o* sess, const fileSpec_t* spec, uint8_t objType, uint32_t mgmtClass, uint32_t copyGroup,
              const char* owner, const char* description, const uint8_t* attrib, uint16_t attribLength,
              uint32_t sizeHigh, uint32_t sizeLow, uint8_t lastByte);
// description, attrib and pattern may be null: their fields go out empty.
int cuArchUpd(Sess_o* sess, uint32_t idHigh, uint32_t idLow, const char* description, const uint8_t* attrib,
              uint16_t attribLength, const char* pattern, uint16_t updateKind);
int cuArchDel(Sess_o* sess, uint32_t idHigh, uint32_t idLow);
