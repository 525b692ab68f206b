// The command-line client's login dialogs: node name, passwords, open
// registration, sign-on notices and connection information, all on the
// terminal. zqvc registers clcLoginHook as its login hook.
#pragma once
#include "session/loginhook.h"

int clcLoginHook(const loginRequest* request);

int DoLoginDialog(char* node, int size);
// 0; 137 without a terminal to prompt on or for an empty password; 173
// when the terminal cannot be read; 101 when interrupted.
int DoPassword(const char* node, char* buffer, int size);
int GetNewPassword(char* buffer, int size, unsigned promptMsg);
int DoNewPassword(const char* node, char* current, char* fresh, int size);
int DoPasswordExpDialog(const char* node, char* current, char* fresh, int size);
int DoOpenRegDialog(const char* node, char* password, int size, char* contact, int contactSize);
int DoLoginMessage(int subKind, const char* fileOrInsert);
