// Session control: CheckSession, which programs call before work that
// needs the server; Logon with the program's login hook; opening a session
// (identify, sign on, authenticate); the password proof; expired, changed,
// generated and registered passwords; reconnecting a lost session; and the
// connection details for the programs' information dialogs.
#pragma once
#include "session/session.h"

#include <cstdint>

// Phases of the reconnect callback.
enum : int { RECONNECT_START = 1, RECONNECT_WAITING = 2, RECONNECT_RESULT_19 = 3, RECONNECT_DONE = 4,
             RECONNECT_GIVEN_UP = 5 };
// The callback answers 140 (RC_CONTINUE) at phases 1 and 2 to go on;
// text is empty or the time left as hours, minutes and seconds.
typedef int (*scReconnectCallback_t)(Sess_o* sess, int phase, void* data, const char* text);

constexpr int      SIGNON_TRIES           = 3;      // wrong passwords, unknown names, expired passwords
constexpr uint16_t RESTART_FOREVER        = 9999;   // COMMRESTARTDURATION that never gives up
constexpr const char* PSWD_ASIDE_SUFFIX   = ".bad";
constexpr int         PSWD_ASIDE_MAX      = 1000;   // names tried for a copy set aside

int  CheckSession(Sess_o* sess, int refresh);
int  Logon(Sess_o* sess);
int  OpenSess(Sess_o* sess);
int  NegotiateSession(Sess_o* sess);
int  scIdentifyTheSession(Sess_o* sess);
int  scSignOnTheSession(Sess_o* sess);
int  scAuthenticateTheSession(Sess_o* sess);
int  Authenticate(Sess_o* sess);
int  GetPassword(Sess_o* sess);
int  PasswordExpired(Sess_o* sess);
int  PasswordExpiredPrompt(Sess_o* sess);
int  PasswordExpiredGenerate(Sess_o* sess);
int  NewPassword(Sess_o* sess, const char* oldPassword, const char* newPassword);
int  OpenRegistration(Sess_o* sess);
int  scSignOnAsAdmin(Sess_o* sess, const char* admin, const char* password, uint16_t passwordLength);
int  ConnectionInfo(Sess_o* sess);
bool IsConnected(Sess_o* sess);
int  Logoff(Sess_o* sess);
int  Disconnect(Sess_o* sess);
int  ReopenSess(Sess_o* sess, scReconnectCallback_t callback, void* data);
int  scInitializeTheSession(Sess_o* sess);

// Within session control: request 6 of the login hook.
int  scLoginMessage(Sess_o* sess, int messageKind, const char* file);
// A refused stored password is renamed aside (PSWD_ASIDE_SUFFIX) rather
// than deleted: with generated passwords it may be the only copy. 0, or -1
// when there was no file to rename.
int  scSetAsidePswdFile(Sess_o* sess);
// Tests: the length of a COMMRESTARTDURATION minute in seconds (60).
void scSetRestartMinute(uint32_t seconds);
