// Single-byte string functions of the platform layer: the slots of the
// national-language object that differ from the C library's, each safe
// with null texts as the slot table promises.
#pragma once

int   psSBCSStrIsEmpty(const char* text);
char* psSBCSStrChr(const char* text, int c);
char* psSBCSStrrChr(const char* text, int c);
char* psSBCSStrDup(const char* text);
int   psSBCSStriCmp(const char* a, const char* b);
char* psSBCSStrUpper(char* text);
char* psSBCSStrLower(char* text);
char* psSBCSCharAdv(const char* pos);
char* psSBCSCharBack(const char* start, const char* pos);
int   psSBCSCharSize(const char* pos);
int   psSBCSIsSpace(const char* pos);
int   psSBCSIsSBCSStr(const char* text);
int   psSBCSInitCS(void);
int   psSBCSCSSpace(void);
int   psSBCSGetcType(const char* pos);
int   psSBCSIsAlpha(int c);
int   psSBCSIsLower(int c);
int   psSBCSIsUpper(int c);
int   psSBCSToLower(int c);
int   psSBCSToUpper(int c);
