// The zqvc commands that send data to the server: INCREMENTAL, SELECTIVE
// and ARCHIVE, and the preparation of an operand's file space that every
// backup command shares.
#pragma once
#include "filespace/corrstab.h"
#include "filedesc/filespec.h"
#include "session/session.h"

// 0 all operands done; 4 one of them failed; 1 no session (or nothing to
// back up for INCREMENTAL); -1 a precondition failed; 102 no memory.
int ZqcIncrBack(Sess_o* session);
int ZqcSelBack(Sess_o* session);
int ZqcArchive(Sess_o* session);
// 0 with the file space known locally and registered on the server (the
// specification carries its id and local entry, fsNameOut its name), or
// -1 after a message.
int PrepareFilespace(Sess_o* session, CorrCTable* localTable, corrSTable_t* serverTable, fileSpec_t* spec,
                     char* fsNameOut, const char* operand);
