/*
 * Collects text of unknown length by appending. Each append first secures room for its bytes and
 * the terminating zero, then copies and moves the length on, so a failed one leaves the old text
 * as it was. Clearing keeps the memory for the next use; freeing gives it back.
 */
#include "admin/admbuf.h"
#include "runtime/memheap.h"

#include <cstring>

void admBufInit(AdmBuf* b)
{
    b->text = nullptr;
    b->len = 0;
    b->cap = 0;
}

void admBufFree(AdmBuf* b)
{
    if (b->text) ZQ_FREE(b->text);
    admBufInit(b);
}

void admBufClear(AdmBuf* b)
{
    b->len = 0;
    if (b->text) b->text[0] = '\0';
}

static int admBufRoom(AdmBuf* b, size_t n)
{
    if (b->len + n + 1 <= b->cap) return 0;
    // Doubles from 128: 300 bytes added to an empty buffer need 301 and get 512.
    size_t cap = b->cap ? b->cap : 128;
    while (cap < b->len + n + 1) cap *= 2;
    char* p = static_cast<char*>(b->text ? ZQ_REALLOC(b->text, cap) : ZQ_MALLOC(cap));
    if (!p) return ADM_NO_MEMORY;
    b->text = p;
    b->cap = cap;
    return 0;
}

int admBufAdd(AdmBuf* b, const char* text, size_t n)
{
    if (admBufRoom(b, n) != 0) return ADM_NO_MEMORY;
    if (n) memcpy(b->text + b->len, text, n);
    b->len += n;
    b->text[b->len] = '\0';
    return 0;
}

int admBufAddStr(AdmBuf* b, const char* text) { return admBufAdd(b, text, strlen(text)); }

int admBufFill(AdmBuf* b, char c, size_t n)
{
    if (admBufRoom(b, n) != 0) return ADM_NO_MEMORY;
    memset(b->text + b->len, c, n);
    b->len += n;
    b->text[b->len] = '\0';
    return 0;
}
