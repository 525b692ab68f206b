// Report texts of the heap, shared by the segment heap and its malloc form
// so that both report misuse in the same words.
#pragma once

// Sizes and counts print with %ld and need long arguments, source lines need an int. Arguments go
// in the order the words read, and a change of order here must be made at the calls too.
#define MT_ALLOC_WRONG     "Wrong Alloc call: Size %ld File %s Line %d"
#define MT_CALLOC_WRONG    "Wrong Calloc call: Size %ld Count %ld File %s Line %d"
#define MT_CALLOC_FAILED   "Calloc failed: Size %ld File %s Line %d"
#define MT_REALLOC_WRONG   "Wrong Realloc call: Size %ld File %s Line %d"
// The null texts take no address, just file and line.
#define MT_REALLOC_NULL    "Attempt to realloc NULL pointer. File %s Line %d"
#define MT_REALLOC_UNKNOWN "Attempt to realloc unknown pointer. Addr %p, File %s, Line %d"
#define MT_REALLOC_FREE    "Attempt to realloc free pointer. Addr %p, File %s, Line %d"
// Takes the old address with the new size.
#define MT_REALLOC_FAILED  "Realloc failed: Old addr %p New Size %ld File %s Line %d"
#define MT_FREE_NULL       "Attempt to free NULL pointer. File %s Line %d"
#define MT_FREE_UNKNOWN    "Attempt to free unknown pointer. Addr %p, File %s, Line %d"
#define MT_FREE_FREE       "Attempt to free pointer to a free block. Addr %p, File %s, Line %d"
#define MT_STRDUP_EMPTY    "Wrong Strdup call: String length is 0. File %s Line %d"
#define MT_STRDUP_NULL     "Attempt to strdup NULL pointer. File %s Line %d"
#define MT_STRDUP_FAILED   "Strdup fail. Old addr %p Size %ld File %s Line %d"

// MEMORY trace of every call.
#define MT_TR_ALLOC        "ZQVEM(+) Addr %p Size %ld File %s Line %d\n"
#define MT_TR_ALLOC_FAILED "Alloc failed: Size %ld File %s Line %d\n"
// Size comes before count, as in MT_CALLOC_WRONG.
#define MT_TR_CALLOC       "ZQVEM(c+) Addr %p Size %ld Count %ld File %s Line %d\n"
#define MT_TR_FREE         "ZQVEM(-) Addr %p File %s Line %d\n"
// The new address comes first and the old one second; swapped arguments would still compile and
// print a misleading trace.
#define MT_TR_REALLOC      "ZQVEM(r+) naddr %p oaddr %p nsize %ld File %s Line %d\n"
#define MT_TR_STRDUP       "ZQVEM(s+) addr %p oaddr %p Size %ld File %s Line %d\n"

// Pool check.
#define MT_MAGIC           "(Magic value overwritten)"
// Takes no arguments; the two leading blanks are part of the text.
#define MT_BAD_LINKS       "  (Bad free list links)"
#define MT_BIT_NOT_MARKED  "Hash table error: bit %d not marked"
#define MT_BIT_MARKED      "Hash table error: bit %d marked"
