// The login hook of the test programs: a console-style hook that answers
// from a script instead of a terminal. Passwords typed at a prompt (login
// and password requests) come from one queue, new passwords (expired and
// new-password requests) from another, registrations from a third; an empty
// queue answers as a user who cancels (101). Every call is recorded.
#pragma once
#include "session/loginhook.h"

#include <deque>
#include <string>
#include <vector>

struct ZqtLoginCall {
    LoginKind   kind = LoginKind::Login;
    bool        prompted = false;     // a dialog was shown (the user was asked)
    int         messageKind = 0;      // request 6
    std::string node;                 // node name as the record held it
    std::string file;                 // request 6 kind 14
    std::vector<std::string> texts;   // request 8
};

struct ZqtLogin {
    static std::deque<std::string> passwords;
    static std::deque<std::string> newPasswords;
    struct Registration { std::string node, password, contact; };
    static std::deque<Registration> registrations;
    static std::vector<ZqtLoginCall> calls;

    static void reset();
    static int prompts();                       // dialogs shown so far
    static int count(LoginKind kind);           // calls of one request kind
    static bool told(int messageKind);          // a Message request with that kind was sent
};

// The hook (registered by the test support before main).
int zqtScriptedLogin(const loginRequest* request);
