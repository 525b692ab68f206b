// The server correlation table as the operand resolver's lookup: whether a
// name is one of a node's file spaces, and its id. The table is read from
// the server once per node.
#pragma once
#include "filespace/corrstab.h"
#include "fileaccess/opparse.h"

// A lookup over table (not owned); none when memory runs out.
opServerTable* new_ctServerLookup(corrSTable_t* table);
void           delete_ctServerLookup(opServerTable* lookup);

// A restore operand resolved against table, or, without one, against the
// file spaces session's server holds (a table read for this call).
fileSpec_t* parseRestOperand(const char* operand, const char* fromNode, char* fsName, opServerTable* table,
                             void* session);
