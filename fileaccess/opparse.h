// Operand parsing: backup, restore and destination operands become file
// specifications (absolute, canonical, resolved to the longest local or
// server file space, split into path and file name); the path tokenizer;
// the pre-scan of a command line; case maps of names.
#pragma once
#include "filedesc/filespec.h"
#include "fileaccess/fsmount.h"

#include <cstddef>
#include <cstdint>

constexpr size_t OP_NAME_MAX      = 256;    // a file name with its leading delimiter
constexpr size_t OP_DEST_PATH_MAX = 1023;   // a destination path
constexpr size_t OP_CWD_MAX       = 1024;   // the working directory put in front of a relative operand
constexpr size_t OP_TEXT_LEN      = 4096;   // room of an operand while it is parsed
constexpr size_t OP_PATH_BUF      = 1024;   // the tokenizer's copy of a path

// The server's file spaces of a node, as the resolver needs them: whether
// a name is one (and its id). The correlation table supplies this slot.
struct opServerTable {
    int   (*findFs)(opServerTable* table, const char* fromNode, const char* name, uint32_t* fsID);
    void* data;
};

fileSpec_t* parseBackOperand(const char* operand);
// A restore operand resolved to the longest of the file spaces table (may
// be none) knows for fromNode; fsName, when given, receives the file space.
fileSpec_t* parseRestOperandWith(const char* operand, const char* fromNode, char* fsName, opServerTable* table);
fileSpec_t* parseDestOperand(fileSpec_t* source, const char* operand);

// fsOut: FS_NAME_MAX + 1 bytes; restOut: OP_TEXT_LEN bytes.
int psParseLocalFS(const char* path, char* fsOut, char* restOut, volSpec_t* vol);
// 0, or -1 for a "{" without "}".
int psParseServerFS(volSpec_t* vol, void* session, opServerTable* table, const char* fromNode,
                    const char* operand, char* fsOut, char* fsOut2, char* restOut);
int psIsFSCaseInsensitive(const char* type);

char* DoCanon(char* path, char delimiter);

struct parsePathState {
    char   path[OP_PATH_BUF];
    char   out[OP_PATH_BUF + 1];
    size_t pos;
    char   delim;
};
// With a path: starts the tokenizer, returns none. With none: the next
// component as delimiter and name, or none at the end.
const char* parsePath(parsePathState* state, const char* path);

// server and share receive at most size - 1 characters each.
int parseUncName(const char* text, char* server, char* share, size_t size, const char** rest);
int getParsingSpace(char*** array, int* used, int* capacity);

// Pre-scan of a command line for the options needed before the options
// files are read.
constexpr size_t CL_VALUE_LEN = 1280;
struct clPreScanRow {
    const char* keyword;             // none ends the table
    char        value[CL_VALUE_LEN]; // set by the scan; empty when the option is not there
    int         found;
    uint16_t    minLen;
};
// 0; 1 for a quoted token without its closing quote (badToken, when
// given, receives it: the caller reports it with message 1125); 102.
int clPreScan(clPreScanRow* table, const char* commandLine, char* badToken = nullptr, size_t badSize = 0);

// Case maps: UpperCase upper-cases name in place and writes its map
// (mapSize bytes at most); MixCase gives the name its case back.
int UpperCase(char* name, unsigned char* map, size_t mapSize, size_t* mapLength);
int MixCase(char* name, const unsigned char* map);
