// Return-code messages of the command-line client, the report of an option
// error, and the two small writers of the progress indicators.
#pragma once
#include "session/session.h"

// The message of a return code: 0 when the code prints nothing, -1 when it
// prints its own text (see ProcessError2), else the message number.
int  clRcMessage(int rc);

// Prints the message of rc to standard output and the error log and, with a
// session, to the server's activity log (cached with cacheEvent).
void ProcessError2(int rc, Sess_o* session, const char* insert1, const char* insert2,
                   const char* insert3, int cacheEvent, const char* callerFile, int callerLine);
// The option error of an options file or the command line, to standard error.
void ReportOptionError(int rc, int lineNumber, const char* keyword, const char* lineText,
                       const char* fileName);
int  putString(const char* text);
void doBackSpace(unsigned char count, int erase);
