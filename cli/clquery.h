// The QUERY command of zqvc: its dispatch over the subcommands, the
// backup and archive listings with their line formats, the file-space,
// management-class and access-rule listings, the restartable restores and
// the credits screen.
#pragma once
#include "filespace/corrstab.h"
#include "runtime/zqtypes.h"
#include "session/session.h"

#include <cstddef>
#include <cstdint>

constexpr int QRY_KIND_BACKUP = 1, QRY_KIND_ARCHIVE = 2;
constexpr int QRY_SIZE_FIELD = 18;   // the 17-character size column and its zero byte

int ZqcQueryTop();
// 0, 1 (no session) or -1 (refused, or the listing failed).
int QueryBA(int kind);
int QueryFilespace();
int QueryMC();
int QueryDevelopers();
// 0, or 124 without a table; the table's rows numbered from 1.
int PrintFilespaceTable(corrSTable_t* table, corrSEntry** entries, uint32_t count);
// 0, or -1 with message 1103 when the class is missing.
int DisplayMC(const struct pmMgmtClass* mc);
int PrintAccess(int isDelete);

// The size column of a listing line: the size with thousands separators,
// or for an object stored through the programming interface (api) "API",
// the scaled estimate and its unit.
void clqSizeField(zqUint64_t size, bool api, char* out, size_t outSize);
