/* The calls of the zqv programming interface (libApiZQ): session start and
 * end, session facts and options, return-code texts, events and trace,
 * password change and text encryption. One session per process, one
 * thread; every call returns a code of zqvapirc.h or of the client. */
#ifndef ZQVAPI_H
#define ZQVAPI_H

#include "zqvapirc.h"
#include "zqvapitypes.h"

#if defined(__GNUC__)
#define ZQVAPI_CALL __attribute__((visibility("default")))
#else
#define ZQVAPI_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the library up (unless zqvSetUp did), reads the options, signs on;
 * *handle gets 1. Any string may be null or empty. 52: the password has
 * expired, the session is kept for zqvChangePW or zqvTerminate. */
ZQVAPI_CALL int16_t zqvInit(zqvHandle* handle, const ApiVersionRecord* callerVersion,
                            const char* nodeName, const char* ownerName, const char* password,
                            const char* applicationType, const char* configFile,
                            const char* options);
/* Ends the session (an open transaction is not committed). */
ZQVAPI_CALL int16_t zqvTerminate(zqvHandle handle);
/* Keeps the library up across sessions until zqvCleanUp; envSetUp may be null. */
ZQVAPI_CALL int16_t zqvSetUp(int mtFlag, const ApiEnvSetUp* envSetUp);
ZQVAPI_CALL int16_t zqvCleanUp(int mtFlag);

ZQVAPI_CALL int16_t zqvQuerySessInfo(zqvHandle handle, ApiSessionInfo* info);
ZQVAPI_CALL void    zqvQueryApiVersion(ApiVersionRecord* version);
/* Before any session: the options of the files and the environment. */
ZQVAPI_CALL int16_t zqvQueryCliOptions(ApiOptionRecord* options);
ZQVAPI_CALL int16_t zqvQuerySessOptions(zqvHandle handle, ApiOptionRecord* options);

/* The text of a return code into msg (ZQV_RCMSG_LEN bytes); needs no session. */
ZQVAPI_CALL int16_t zqvRCMsg(zqvHandle handle, int16_t rc, char* msg);
ZQVAPI_CALL int16_t zqvLogEvent(zqvHandle handle, const ApiLogInfo* logInfo);
ZQVAPI_CALL int16_t zqvTrace(zqvHandle handle, const char* text);

/* File spaces of the node: 2062 when the name is registered already (the
 * session goes on as after success). */
ZQVAPI_CALL int16_t zqvRegisterFS(zqvHandle handle, const ApiRegFSData* fs);
ZQVAPI_CALL int16_t zqvUpdateFS(zqvHandle handle, const char* fsName, const ApiUpdFSData* fs,
                                uint32_t updateAction);
/* Deletes the file space with its objects of the repository (ZQV_REPOS_*). */
ZQVAPI_CALL int16_t zqvDeleteFS(zqvHandle handle, const char* fsName, uint8_t repository);

/* Binds the object to its management class (include-exclude rules and the
 * policy set) for a send type (ZQV_SEND_*): 185 excluded (backup), 184 or
 * 186 the class has no backup or archive copy group; after a refusal
 * nothing is bound. */
ZQVAPI_CALL int16_t zqvBindMC(zqvHandle handle, const ApiObjectName* objName, uint32_t sendType,
                              ApiMCBindKey* key);

/* Storing objects: zqvBeginTxn, then per object zqvBindMC (before or
 * after zqvBeginTxn), zqvSendObj with the first data, zqvSendData with
 * more, zqvEndSendObj; then zqvEndTxn with the vote (ZQV_VOTE_*), which
 * gives ZQV_RC_TXN_ABORTED with the server's reason when it aborts.
 * sendBuff is an ApiArchiveSendBuffer for the archive send types. */
ZQVAPI_CALL int16_t zqvBeginTxn(zqvHandle handle);
ZQVAPI_CALL int16_t zqvSendObj(zqvHandle handle, int sendType, const void* sendBuff, const ApiObjectName* objName,
                               ApiObjectAttributes* objAttr, DataBlk* dataBlk);
ZQVAPI_CALL int16_t zqvSendData(zqvHandle handle, DataBlk* dataBlk);
ZQVAPI_CALL int16_t zqvEndSendObj(zqvHandle handle);
ZQVAPI_CALL int16_t zqvEndTxn(zqvHandle handle, uint8_t vote, uint16_t* reason);

/* Queries: zqvBeginQuery with a type (ZQV_QUERY_*) and its descriptor,
 * then zqvGetNextQObj until it gives ZQV_RC_NO_MORE_DATA (each record
 * returned gives ZQV_RC_MORE_DATA), then zqvEndQuery, also after an error. */
ZQVAPI_CALL int16_t zqvBeginQuery(zqvHandle handle, int queryType, const void* queryDesc);
ZQVAPI_CALL int16_t zqvGetNextQObj(zqvHandle handle, DataBlk* dataBlk);
ZQVAPI_CALL int16_t zqvEndQuery(zqvHandle handle);

ZQVAPI_CALL int16_t zqvChangePW(zqvHandle handle, const char* oldPassword, const char* newPassword);
/* Obfuscation of an application's short text (8-digit key, single DES,
 * fixed chaining value): not protection against a determined reader. */
ZQVAPI_CALL void zqvCreateDesKeyEx(char* keyOut, const char* text);
/* clearText of 1 to 64 characters; cipherOut holds 65 bytes (64 written,
 * all zero when the text cannot be encrypted). */
ZQVAPI_CALL void zqvEncryptEx(const char* key, const char* clearText, char* cipherOut);
/* cipherText of 64 bytes; clearOut holds 65. */
ZQVAPI_CALL void zqvDecryptEx(const char* key, const char* cipherText, char* clearOut);

#ifdef __cplusplus
}
#endif

#endif
