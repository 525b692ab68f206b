// The login hook: every program supplies gsLoginCallback, through which
// session control asks the user for node names and passwords, tells the
// outcome of password changes and registrations, and hands over the
// connection details. The record of each request is 13 words, zero-filled,
// whose meaning depends on the request kind (the field indices below).
#pragma once
#include "runtime/zqtypes.h"

#include <cstdint>

constexpr int LOGIN_WORDS          = 13;
constexpr int LOGIN_NODE_SIZE      = 64;    // characters; the buffers hold 65
constexpr int LOGIN_PASSWORD_SIZE  = 64;
constexpr int LOGIN_CONTACT_SIZE   = 255;   // characters; the buffer holds 256

union loginWord_t {
    char*       text;
    const char* ctext;
    void*       ptr;
    intptr_t    num;
};

struct loginStruct_t {
    loginWord_t w[LOGIN_WORDS];
};

// Request kinds.
enum : int {
    LOGIN_REQ_LOGIN = 1, LOGIN_REQ_EXPIRED = 2, LOGIN_REQ_PASSWORD = 3, LOGIN_REQ_NEW_PASSWORD = 4,
    LOGIN_REQ_REGISTER = 5, LOGIN_REQ_MESSAGE = 6, LOGIN_REQ_SUCCESS = 7, LOGIN_REQ_CONN_INFO = 8,
};

// Field indices by request kind.
enum : int {
    // 1: node buffer, its size, two zero words, password buffer, its size,
    // prompt flag, the client's user pointer.
    L1_NODE = 0, L1_NODE_SIZE = 1, L1_PASSWORD = 4, L1_PASSWORD_SIZE = 5, L1_PROMPT = 6, L1_USER = 7,
    // 2 and 4: node, old password (the session's field), new password buffer, its size.
    L2_NODE = 0, L2_OLD = 1, L2_NEW = 2, L2_NEW_SIZE = 3,
    // 3: node, the session's password field, its size, the client's user pointer.
    L3_NODE = 0, L3_PASSWORD = 1, L3_SIZE = 2, L3_USER = 3,
    // 5: node buffer, the session's password field, its size, contact buffer, its size.
    L5_NODE = 0, L5_PASSWORD = 1, L5_SIZE = 2, L5_CONTACT = 3, L5_CONTACT_SIZE = 4,
    // 6: node (or none), a zero word, the message kind, the password file (kind 14).
    L6_NODE = 0, L6_KIND = 2, L6_FILE = 3,
    // 7: the number 1, server name, server type, version, release, level,
    // sub-level, compression, server date and authentication date (nfDate).
    L7_ONE = 0, L7_SERVER = 1, L7_TYPE = 2, L7_VERSION = 3, L7_RELEASE = 4, L7_LEVEL = 5, L7_SUBLEVEL = 6,
    L7_COMPRESSION = 7, L7_SERVER_DATE = 8, L7_AUTH_DATE = 9,
    // 8: ten texts.
    L8_SERVER = 0, L8_TYPE = 1, L8_LEVEL = 2, L8_AUTH_DATE = 3, L8_SETTING14 = 4, L8_SETTING13 = 5,
    L8_NODE = 6, L8_OWNER = 7, L8_FROM_NODE = 8, L8_FROM_OWNER = 9,
};

// Message kinds of request 6.
enum : int {
    LMSG_REG_NOT_ALLOWED = 1, LMSG_REG_FAILED = 2, LMSG_CHANGE_FAILED = 4, LMSG_CHANGED = 5,
    LMSG_CHANGED_NO_AUTH = 6, LMSG_SIGNON_BEGINS = 7, LMSG_REJECTED = 10, LMSG_CHANGE_REFUSED = 13,
    LMSG_FILE_NOT_WRITTEN = 14,
};

// The program's hook: 0 when the user confirmed, 101 when the user
// cancelled; for request 5 in an administrator session non-zero means a new
// name was entered. The hook calls SwitchProcess(0) once before it answers.
int gsLoginCallback(int kind, loginStruct_t* record);

// What every program's hook does alike: 1 when the request is answered with
// 0 without asking the user (a login with the node name set and no prompt,
// or with a password already in the buffer; the sign-on report; messages
// of the kinds no program shows), else 0.
int gsLoginAnswersAlone(int kind, const loginStruct_t* record);
