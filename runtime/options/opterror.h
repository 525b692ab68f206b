// The option error record: the failing keyword, line, file, line number and
// return code that each reader of options fills and each program reports.
#pragma once
#include <cstdint>

constexpr int OPTERR_KEYWORD_LEN = 1024;
constexpr int OPTERR_LINE_LEN    = 1024;
constexpr int OPTERR_FILE_LEN    = 1280;

struct optError {
    char     keyword[OPTERR_KEYWORD_LEN];   // upper case; the value itself for a bad SERVERNAME
    char     line[OPTERR_LINE_LEN];         // as read; a PASSWORD line without its value
    char     file[OPTERR_FILE_LEN];
    uint32_t lineNumber;
    int32_t  rc;                            // of the last optProcessOptions call

    optError* (*new_optError)();
    void (*delete_optError)(optError*);
    void (*optErrorReset)(optError*);
    void (*optErrorLog)(optError*);
};

optError* new_optError();
void delete_optError(optError* err);
// Clears every field and fills the slots again.
void optErrorReset(optError* err);
// Each program reports the record with its own message: nothing to do here.
void optErrorLog(optError* err);
