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
