// The stored password file of PASSWORDACCESS GENERATE and the password file
// information (pswdFI) of a session: where the file lies, its key, reading,
// writing (through a temporary file renamed into place), deleting,
// generated passwords and the mail of a new one.
//
// File format: a first text line, then 9-byte records: one ASCII digit "1"
// to "8" (how many of the block's bytes are password characters) and the
// next 8 password characters, zero-padded, DES-CBC encrypted by themselves
// under the file key and the built-in vector. The file key comes from the
// host name only, so the file is as good as clear text to anyone who can
// read it: it is written with mode 0600 and must stay in a private folder.
#pragma once
#include "runtime/zqtypes.h"

#include <cstdint>

struct Sess_o;

constexpr int PSWD_PATH_SPARE   = 13;   // hashed name, ".PWD" and the zero appended later
constexpr int PSWD_GEN_LEN      = 8;    // generated passwords: 8 characters
constexpr int PSWD_MAX_LEN      = 64;
constexpr int PSWD_FIRST_LINE_MAX = 255;
constexpr const char* PSWD_DEFAULT_DIR = "/etc/oryx/";
constexpr const char* PSWD_SUFFIX      = ".PWD";
constexpr const char* PSWD_ALPHABET    = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-+&";
// Fixed modulus of the host-name reduction: files written with one
// constant cannot be read with another.
constexpr int64_t PSWD_HOST_MODULUS = 99999989;

struct pswdFI {
    intptr_t path;                    // distance of the path text (with PSWD_PATH_SPARE bytes to spare)
    intptr_t mailProg;                // distance of the MAILPROG text, 0 when none
    uint8_t  fileKey[8];
    int    (*getPassword)(Sess_o*);   // the session's own way to a password
    uint32_t ownerUid;
    uint32_t ownerGid;
    int32_t  setUid;                  // a written file goes to the owner above
    int32_t  needAgent;
    int32_t  writePswd;
    int32_t  mailPswd;
};

// Record operations (each ignores a null record).
pswdFI* pswdFIconstructor(Sess_o* sess, MemPool pool, const char* path, const char* mailProg,
                          const uint8_t* key, int needAgent, int setUid, uint32_t uid, uint32_t gid);
int     pswdFIgetneedTA(const pswdFI* rec);
void    pswdFIsetWritePswd(pswdFI* rec);
void    pswdFIsetMailPswd(pswdFI* rec);
void    pswdFIresetMailPswd(pswdFI* rec);
void    pswdFISetGetVer(pswdFI* rec, int (*routine)(Sess_o*));
pswdFI* pswdFGetPswdFileName(Sess_o* sess, char** pathOut);
void    pswdFAddserverName(Sess_o* sess);

// A server name may name a file only when it has no "/" and is not "." or "..".
int pswdServerNameUsable(const char* name);

// Session-level operations.
pswdFI* psSetUpPswdFI(Sess_o* sess, MemPool pool);
void    psSetUpDesKey(uint8_t keyOut[8]);
int     pswdFGetPassword(Sess_o* sess);
int     psReadPswdFile(Sess_o* sess);          // 0; 168 no file; 102 no memory
int     psWritePswdFile(Sess_o* sess);         // 0 or -1 (the old file then stays)
int     psDeletePasswordFile(Sess_o* sess);    // unlink's result
int     pswdFCleanUp(Sess_o* sess);
int     pswdFGeneratePswd(char* buffer);       // 8 characters and the zero; 0 or 131
void    psMailPswd(Sess_o* sess);
