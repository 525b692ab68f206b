// The sign-on verbs: Ping, the identification exchange (the server's code
// page, level and functions), the node sign-on and its enhanced form, the
// administrator sign-on, the authentication exchange and the password
// update. Builders lay their verb out in the session's verb buffer and send
// it; parsers receive into it and keep what they learn in session items.
// Texts travel in the server's code page (item 10).
#pragma once
#include "session/session.h"

#include <cstdint>

constexpr uint32_t PING_LEN          = 4;
constexpr uint32_t IDENTIFY_LEN      = 4;
constexpr uint32_t IDENTIFYRESP_LEN  = 45;
constexpr uint32_t SIGNON_LEN        = 42;
constexpr uint32_t SIGNONE_LEN       = 33;
constexpr uint32_t SIGNONERESP_LEN   = 29;
constexpr uint32_t SIGNONRESP_LEN    = 18;
constexpr uint32_t SIGNONAUTH_LEN    = 8;
constexpr uint32_t AUTHRESULT_LEN    = 12;
constexpr uint32_t SIGNONADMIN_LEN   = 20;
constexpr uint32_t SIGNONADMINR_LEN  = 8;
constexpr uint32_t VERUPD_LEN        = 12;

constexpr uint8_t  SIGNON_MARK_ADMIN = 0x67;
constexpr uint8_t  SIGNON_MARK_NODE  = 0x66;
constexpr uint8_t  SIGNON_KIND_ADMIN = 1;
constexpr uint8_t  SIGNON_KIND_NODE  = 2;

// What the enhanced sign-on announces: client level 3.1.0.8, kind 1 (every
// program of this system).
constexpr uint16_t CLIENT_VERSION = 3, CLIENT_RELEASE = 1, CLIENT_LEVEL = 0, CLIENT_SUBLEVEL = 8;
constexpr uint8_t  CLIENT_KIND    = 1;

// Server results r of the sign-on responses come back as 50 + r.
constexpr int SIGNON_RESULT_BASE = 50;
constexpr int CLIENT_FUNC_LARGE_BUFFERS = 7;

int cuPing(Sess_o* sess);
// The two halves of cuPing, for a ping sent behind verbs whose answers
// are read first: the ping out, and its answer in.
int cuPingSend(Sess_o* sess);
int cuPingRecv(Sess_o* sess);
int cuIdentify(Sess_o* sess);
int cuIdentifyResp(Sess_o* sess);
int cuSignOn(Sess_o* sess);
int cuSignOnEnhanced(Sess_o* sess);
int cuSignOnEResp(Sess_o* sess);
int cuSignOnResp(Sess_o* sess);
int cuSignOnAuth(Sess_o* sess, const uint8_t* bytes, uint16_t length);
// length: the buffer's size on the way in, the data's length on the way
// out. Data that does not fit gives 136.
int cuGetSignOnAuth(Sess_o* sess, uint8_t* buffer, uint16_t* length);
int cuGetAuthResult(Sess_o* sess);
int cuSignOnAsAdmin(Sess_o* sess, const char* admin, const char* password, uint16_t passwordLength);
int cuSignOnAsAdminResp(Sess_o* sess);

// Changes the password (the session's password field) to newPassword in a
// transaction of its own. 113 for a password that is empty or longer than
// 64 characters; 137 when the session has no key and the local option
// CLEARPASSWORDCHANGE does not allow the change to travel unencrypted.
int cuUpdVerifier(Sess_o* sess, const char* newPassword);
// The same verb from bytes the caller has prepared.
int cuSendVerUpdVerb(Sess_o* sess, const uint8_t* oldBytes, uint16_t oldLength,
                     const uint8_t* newBytes, uint16_t newLength);

// 0 when a password may be changed over this session: it has a key, or the
// local option allows the change in the clear; else 137 (logged).
int cuPasswordChangeAllowed(Sess_o* sess);
