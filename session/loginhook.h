// The login hook: through it session control asks the program for node
// names and passwords, tells the outcome of password changes and
// registrations, and hands over the connection details. Each request is a
// typed record; a program registers its hook at start-up (zqClientInit,
// engine/clientinit.h), and without one the library's default answers
// without ever prompting.
#pragma once
#include "runtime/zqtypes.h"

constexpr int LOGIN_NODE_SIZE      = 64;    // characters; the buffers hold 65
constexpr int LOGIN_PASSWORD_SIZE  = 64;
constexpr int LOGIN_CONTACT_SIZE   = 255;   // characters; the buffer holds 256

// Request kinds, with the numbers the programs' dialogs know them by.
enum class LoginKind : int {
    Login = 1, Expired = 2, Password = 3, NewPassword = 4, Register = 5, Message = 6, Success = 7,
    ConnInfo = 8,
};

// Message kinds of a Message request; each program shows its own text.
enum LoginMessageKind : int {
    LMSG_REG_NOT_ALLOWED = 1,      // open registration: the password file may not be written
    LMSG_REG_FAILED = 2,
    LMSG_CHANGE_FAILED = 4,
    LMSG_CHANGED = 5,
    LMSG_CHANGED_NO_AUTH = 6,      // changed, while the server asks for no authentication
    LMSG_SIGNON_BEGINS = 7,
    LMSG_REJECTED = 10,            // the password was rejected
    LMSG_PSWD_NOT_ALLOWED = 11,    // the stored password may not be used (a front end's own kind)
    LMSG_PSWD_FILE_MISSING = 12,   // no stored password file (a front end's own kind)
    LMSG_CHANGE_REFUSED = 13,      // the stored password may not be changed by this process
    LMSG_FILE_NOT_WRITTEN = 14,    // the stored password file could not be written (file)
};

// Login: the node name may be edited (asked for when empty); the password
// buffer holds the PASSWORD option.
struct loginLogin {
    char* node;          // LOGIN_NODE_SIZE characters and the zero
    int   nodeSize;
    char* password;
    int   passwordSize;
    bool  prompt;        // the password may be asked for (PASSWORDACCESS is not generate)
    void* user;          // the session's client-use pointer
};

// Password: the session's password field, to be filled.
struct loginPassword {
    const char* node;
    char*       password;
    int         size;
    void*       user;
};

// Expired and NewPassword: the current password (the session's field, empty
// when not known) and the new one (holding what the caller gave, if any).
struct loginNewPassword {
    const char* node;
    char*       current;
    char*       fresh;
    int         size;
};

// Register: open registration, or (in an administrator session) another
// name for an unknown one; contact is null in the second case.
struct loginRegister {
    char* node;
    char* password;
    int   size;
    char* contact;
    int   contactSize;
};

struct loginMessage {
    const char*      node;   // or null
    LoginMessageKind kind;
    const char*      file;   // LMSG_FILE_NOT_WRITTEN: the password file
};

// Success: the sign-on report.
struct loginSuccess {
    bool          show;
    const char*   server;
    const char*   type;
    int           version, release, level, sublevel;
    int           compression;   // session item 20
    const nfDate* serverDate;
    const nfDate* authDate;
};

// ConnInfo: the connection details as texts.
struct loginConnInfo {
    const char* server;
    const char* type;
    const char* level;
    const char* authDate;
    const char* backupDelete;    // "yes" or "no": the node may delete backups
    const char* archiveDelete;   // the node may delete archive copies
    const char* node;
    const char* owner;
    const char* fromNode;
    const char* fromOwner;
};

// One request: its kind and the one record of that kind (the others null).
struct loginRequest {
    LoginKind            kind;
    loginLogin*          login;
    loginPassword*       password;
    loginNewPassword*    newPassword;   // Expired and NewPassword
    loginRegister*       reg;
    const loginMessage*  message;
    const loginSuccess*  success;
    const loginConnInfo* connInfo;
};

// A program's hook: 0 when the user confirmed, RC_USER_ABORT when the user
// cancelled, another code to end the sign-on with it; for Register in an
// administrator session non-zero means a new name was entered. It may
// prompt; it must not call the session. The library yields once after
// every answer.
typedef int (*gsLoginHook_t)(const loginRequest* request);

// Installs hook (null: gsLoginDefault).
void gsSetLoginHook(gsLoginHook_t hook);

// The default for a program that cannot prompt: Login, NewPassword, the
// messages and reports answer 0 and change nothing; a Password it is asked
// for gives RC_AUTH_FAILURE, Expired RC_PASSWORD_EXPIRED, Register
// RC_NODE_UNKNOWN.
int gsLoginDefault(const loginRequest* request);

// Session control's calls: the registered hook, then the yield hook.
int gsLoginAsk(loginLogin* login);
int gsLoginAsk(loginPassword* password);
int gsLoginAsk(LoginKind kind, loginNewPassword* passwords);   // Expired or NewPassword
int gsLoginAsk(loginRegister* reg);
int gsLoginAsk(const loginMessage* message);
int gsLoginAsk(const loginSuccess* success);
int gsLoginAsk(const loginConnInfo* info);

// What every program's hook does alike: true when the request is answered
// with 0 without asking the user (a login with the node name set and no
// prompt, or with a password already in the buffer; the sign-on report;
// messages of the kinds no program shows).
bool gsLoginAnswersAlone(const loginRequest* request);
