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

/* Getting stored objects: zqvBeginGetData with the ids (getType
 * ZQV_GET_BACKUP or ZQV_GET_ARCHIVE), then per object, in the order of the
 * list, zqvGetObj with the first buffer, zqvGetData while it gives
 * ZQV_RC_MORE_DATA, zqvEndGetObj; then zqvEndGetData, also early. Both
 * give ZQV_RC_NO_MORE_DATA when the object's data is complete (numBytes
 * may be above 0); zqvGetObj gives ZQV_RC_NO_MATCH for an object the
 * server's stream does not hold (or that was passed over). */
ZQVAPI_CALL int16_t zqvBeginGetData(zqvHandle handle, int mountWait, int getType, const zqvGetList* list);
ZQVAPI_CALL int16_t zqvGetObj(zqvHandle handle, const zqvUint64* objId, DataBlk* dataBlk);
ZQVAPI_CALL int16_t zqvGetData(zqvHandle handle, DataBlk* dataBlk);
ZQVAPI_CALL int16_t zqvEndGetObj(zqvHandle handle);
ZQVAPI_CALL int16_t zqvEndGetData(zqvHandle handle);

/* Inside a transaction: an archived object deleted by its id, or the
 * active backup of a name deactivated (delType ZQV_DELETE_*). */
ZQVAPI_CALL int16_t zqvDeleteObj(zqvHandle handle, int delType, ApiDeleteInfo delInfo);
/* Outside a transaction: the stored object information and size (action
 * ZQV_UPDATE_OBJINFO) and, for an archive, the description (sendBuff, a
 * string; ZQV_UPDATE_DESCR) of the object of an exact name; an archive
 * update changes the copy the server lists last, ZQV_RC_NO_MATCH when
 * there is none. A size estimate of 0 takes the stored object's. */
ZQVAPI_CALL int16_t zqvUpdateObj(zqvHandle handle, int sendType, const void* sendBuff, const ApiObjectName* objName,
                                 ApiObjectAttributes* objAttr, uint16_t objUpdAct);

/* Access rules of the node's stored objects (accessType ZQV_ACCESS_*). An
 * object name with fs "*" grants every object. 2112 or 2113: no stored
 * object matches the name. */
ZQVAPI_CALL int16_t zqvSetAccess(zqvHandle handle, uint32_t accessType, const ApiObjectName* objName,
                                 const char* node, const char* owner);
/* The node's rules in an array the library owns: valid until the next
 * zqvQueryAccess or the end of the session; never freed by the caller. */
ZQVAPI_CALL int16_t zqvQueryAccess(zqvHandle handle, ApiAccessRule** rules, uint16_t* count);
ZQVAPI_CALL int16_t zqvDeleteAccess(zqvHandle handle, uint32_t ruleNumber);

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
