// Platform hooks of the console programs: signal set-up at start and end,
// redirection tests, the usable screen size, the password read without
// echo, the choice between plain line reading and the line editor, and the
// text-file copy of schedule log pruning.
#pragma once
#include <csignal>

typedef void (*clSigHandler_t)(int);

int  clUtPreInitialize(int argc, char** argv, clSigHandler_t handler);
int  clUtPostInitialize();
// Ignores SIGINT, SIGQUIT and SIGTERM from now on, so that clean-up runs whole.
void clUtCleanUp();
int  clUtExitingNotification();
// Ends the program with the status (the console programs' one way out).
[[noreturn]] void clUtExit(int status);
int  clUtCanPrintInCleanUp();

// 1 when the stream is a regular file or a pipe; 0 otherwise or when its
// status cannot be read.
int  clUtIsStdinRedirected();
int  clUtIsStdoutRedirected();
// Rows and columns a display may fill: 23 x 1024 when standard output is a
// file, a pipe or the system console; else the window less one each way
// (23 x 79 when the window size is unknown or zero).
void clUtGetScreenSize(int* rows, int* columns);
// The screen size from a window size (rows, columns as the terminal reports).
void clUtScreenFromWindow(int winRows, int winColumns, int* rows, int* columns);

// Reads a password from the controlling terminal with echo off, at most
// size - 1 characters kept, upper-cased. 0; -1 when the terminal cannot be
// opened, set or read, or ends before a newline with nothing typed; 101
// when interrupted (the process then sends itself SIGINT, after the
// terminal was restored).
int  clUtReadPassword(char* buffer, int size);
// 1: read command lines with fgets; 0: through the line editor.
int  clUtUseFget();
int  clUtUseFgetFor(int editorOption, int stdinRedirected);

// Copies a text file line by line, replacing the target. 1 on success; 0
// when either file cannot be opened or a read or write fails.
int  pkCopyFile(const char* source, const char* target);
