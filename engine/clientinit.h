// Start-up and clean-up of the whole client library for a program or a
// shared library: registers the program's hooks and the communication and
// file-access layers' steps with the runtime's start-up, then runs it.
#pragma once
#include "runtime/yieldhook.h"
#include "session/loginhook.h"

// What a program or shared library hands the client library at start-up
// instead of defining functions the library would call by name. Any slot
// may be null; the library then uses its default.
//   yield: called inside long loops and waits (runtime/yieldhook.h); a
//     graphical client flushes its pending display updates there. Default:
//     returns at once.
//   login: answers the sign-on's requests (session/loginhook.h); a console
//     program prompts on the terminal, a library or a graphical client
//     answers without prompting or with its dialogs. Default:
//     gsLoginDefault, which refuses whatever it would have to ask for and
//     never prompts.
// Example: zqClientHooks hooks = {myYield, myLogin}; zqProgramInit(&hooks);
struct zqClientHooks {
    zqYieldHook_t yield;
    gsLoginHook_t login;
};

// Installs hooks (null: every default); the library keeps the two slots,
// not the record. May be called before zqClientInit, and again to change
// them while no session is signing on.
void zqClientSetHooks(const zqClientHooks* hooks);

// zqClientSetHooks, then zqCoreInit with the communication table and the
// layers' mutex hooks; 0, or its error.
int zqClientInit(const zqClientHooks* hooks);
// zqCoreCleanUp with the communication methods' end routines; 0. The hooks
// stay registered.
int zqClientCleanUp();
// A program's start-up: zqClientInit, and a log name found to be a symbolic
// link ends the process (status 1, after zqClientCleanUp). The libraries
// call zqClientInit instead and get an error.
int zqProgramInit(const zqClientHooks* hooks);
