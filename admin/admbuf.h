// A growable text on the client heap, for lines whose length the server's
// column widths decide.
#pragma once
#include <cstddef>

struct AdmBuf {
    char*  text;   // always zero-terminated once anything was added
    size_t len;
    size_t cap;
};

constexpr int ADM_NO_MEMORY = 5;   // the formatting code for memory that ran out

void admBufInit(AdmBuf* b);
void admBufFree(AdmBuf* b);
void admBufClear(AdmBuf* b);
int  admBufAdd(AdmBuf* b, const char* text, size_t n);   // 0 or ADM_NO_MEMORY
int  admBufAddStr(AdmBuf* b, const char* text);
int  admBufFill(AdmBuf* b, char c, size_t n);
