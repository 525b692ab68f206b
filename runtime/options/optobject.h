// The option object: construction, the accessors of its private state, and
// the process's object (optionObjectP) with its per-thread lookups.
#pragma once
#include "runtime/options/opttypes.h"

// Builds the object for a client type over the caller's record (cleared and
// given every default) or over a new one that the object owns. Null for an
// invalid client type or when memory runs out.
optionObject* new_optionObject(cliType_t type, clientOptions* record);
void delete_optionObject(optionObject* obj);

int  optGetClientType(optionObject* obj, cliType_t* out);
int  optSetClientType(optionObject* obj, int type);        // 0 to 8, else 109
int  optSetClientTypeAny(optionObject* obj);
int  optGetEnvironmentType(optionObject* obj, uint32_t* out);
int  optGetValidMode(optionObject* obj, uint32_t* out);
int  optSetValidMode(optionObject* obj, uint32_t mode);   // 255 or a mode bit, else 109
clientOptions*  optGetOptionP(optionObject* obj);
optSharedTable* optGetShTabP(optionObject* obj);
// 1 with the source byte of option id (0 to 998); 0 for a bad argument.
int  optGetSourceEntry(optionObject* obj, int id, uint8_t* out);
const optionTableEntry* optGetOptionTableEntryP(optionObject* obj, const char* keyword);
int  optResetMethods(optionObject* obj);
int  optRefreshLocal(optionObject* obj);
int  optSetPreparsedNodename(optionObject* obj);
int  optSetPreparsedClusterNode(optionObject* obj);

// Client-mask bit of a client type; 0 for an invalid type.
uint16_t optClientBit(int type);
// Row of an id in the object's index; null when none.
const optionTableEntry* optRowOfId(optionObject* obj, int id);

// The process's object. No program sets a per-thread object, so the
// per-thread lookups always answer the process's.
optionObject*  optGetThreadOptionObjectP();
// The process's program type; command-line backup when there is no object.
cliType_t      optProcessClientType();

// For tests and small tools: make (or replace) the process's object with
// every default, or delete it.
optionObject* optNewProcessObject(cliType_t type);
void optDeleteProcessObject();
// For tests: the process's object over the given record, keeping the
// record's contents; null deletes it. Its client type is the last one given
// to optStubSetClientType (command-line backup at first), which also makes
// a process object with every default when there is none.
void optStubSetRecord(clientOptions* record);
void optStubSetClientType(cliType_t type);
