/* The calls of the X/Open Backup Services layer (libOpenBsa) over the
 * zqv backup service: one session per process, one thread; every call
 * but BSAQueryApiVersion returns a code of zqvbsatypes.h. The library
 * writes nothing to the terminal: its notes go to the error log
 * (ZQVI_LOG) and, with the API trace class on, to the trace. */
#ifndef ZQVBSA_H
#define ZQVBSA_H

#include "zqvbsatypes.h"

#if defined(__GNUC__)
#define ZQVBSA_CALL __attribute__((visibility("default")))
#else
#define ZQVBSA_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Signs on; *handle gets 1. token is the node's password; owner may be
 * null, and its empty fields are not given. 31: the password has expired,
 * the handle serves BSAChangeToken. environment is not read. */
ZQVBSA_CALL int16_t BSAInit(BSAHandle* handle, const char* token, const BSAObjectOwner* owner,
                            char** environment);
ZQVBSA_CALL int16_t BSATerminate(BSAHandle handle);
ZQVBSA_CALL int16_t BSAChangeToken(BSAHandle handle, const char* oldToken, const char* newToken);
/* The session's node and owner, and in the buffers environment[0] and
 * environment[1] point at (BSA_ENV_STRING_LEN bytes each; a null entry is
 * skipped) "ZQVSRVR=<server host>" and "MAXOBJ=<objects per transaction>";
 * environment has three entries, the third is set to null. */
ZQVBSA_CALL int16_t BSAGetEnvironment(BSAHandle handle, BSAObjectOwner* owner, char** environment);
/* Not offered: always 5. */
ZQVBSA_CALL int16_t BSASetEnvironment(BSAHandle handle, char** environment);
ZQVBSA_CALL void    BSAQueryApiVersion(ApiVersionRecord* version);

/* Storing: BSABeginTxn, then per object BSACreateObject (data may carry
 * the first bytes, or be null), BSASendData for more, BSAEndData; then
 * BSAEndTxn with the vote (BSA_VOTE_*). One object space per transaction. */
ZQVBSA_CALL int16_t BSABeginTxn(BSAHandle handle);
ZQVBSA_CALL int16_t BSAEndTxn(BSAHandle handle, uint32_t vote);
ZQVBSA_CALL int16_t BSACreateObject(BSAHandle handle, ObjectDescriptor* desc, BsaDataBlock* data);
/* Not offered: always 5. */
ZQVBSA_CALL int16_t BSACreateObjectF(BSAHandle handle, ObjectDescriptor* desc, int fd);
ZQVBSA_CALL int16_t BSASendData(BSAHandle handle, BsaDataBlock* data);
/* Ends the data of the object being created or read. */
ZQVBSA_CALL int16_t BSAEndData(BSAHandle handle);
/* Fills lgName and cgName with the class and copy group the object would get. */
ZQVBSA_CALL int16_t BSAResolveLifecycleGroup(BSAHandle handle, ObjectDescriptor* desc);

/* Inside a transaction: the first match into *result (14 when more follow,
 * 18 when it was the only one, 17 when nothing matches), then one object a
 * call from BSAGetNextQueryObject. */
ZQVBSA_CALL int16_t BSAQueryObject(BSAHandle handle, const QueryDescriptor* query, ObjectDescriptor* result);
ZQVBSA_CALL int16_t BSAGetNextQueryObject(BSAHandle handle, ObjectDescriptor* result);

/* Inside a transaction: the object of desc->copyType and desc->copyId read
 * back, its first bytes into data (14 while more follow: BSAGetData; 18
 * once it is complete, then BSAEndData); numBytes tells how many came. */
ZQVBSA_CALL int16_t BSAGetObject(BSAHandle handle, ObjectDescriptor* desc, BsaDataBlock* data);
ZQVBSA_CALL int16_t BSAGetData(BSAHandle handle, BsaDataBlock* data);
/* Not offered: always 5. */
ZQVBSA_CALL int16_t BSAGetObjectF(BSAHandle handle, ObjectDescriptor* desc, int fd);
/* Inside a transaction: the archived copy copyId, or without an id every
 * archived copy of the name (no wildcards, and not in a transaction that
 * created objects: 5). Every copy is tried; the first failure is the
 * result. The deletion is committed by BSAEndTxn. */
ZQVBSA_CALL int16_t BSADeleteObject(BSAHandle handle, uint32_t copyType, const BsaObjectName* name,
                                    const BSAUInt64* copyId);
/* Inside a transaction that created nothing: the active backups of the
 * name (no wildcards: 2) deactivated and committed at once; 2 when there
 * is no active backup of it. */
ZQVBSA_CALL int16_t BSAMarkObjectInactive(BSAHandle handle, const BsaObjectName* name);

#ifdef __cplusplus
}
#endif

#endif
