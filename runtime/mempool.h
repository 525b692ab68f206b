// Memory pools: groups of short-lived pieces handed out from large chunks
// and freed only all together. A pool is named by a small handle (1 to
// 511); a pool may live in one System V shared segment, whose attach
// address is the base for the offsets stored inside it.
#pragma once
#include "runtime/zqtypes.h"
#include <cstdint>

constexpr int  MP_TABLE_SIZE  = 512;     // entry 0 unused: handles 1 to 511
constexpr long MP_CHUNK_HEAD  = 16;      // bytes used, bytes free, next chunk (pointer-sized)
constexpr long MP_PIECE_ALIGN = 8;       // pieces may hold pointers and 64-bit numbers
constexpr long MP_MIN_PIECE   = 8;
constexpr long MP_MIN_CHUNK   = 2048;    // chunk size for a size below 2 KB
constexpr long MP_KB_RESERVE  = 4;       // bytes per KB of chunk size a chunk leaves unused
constexpr long MP_MAX_KB      = 1L << 20;   // 1 GB chunks at most: sizes stay in 32 bits

constexpr long mpChunkSize(int kb) { return kb < 2 ? MP_MIN_CHUNK : (long)kb * 1024; }
// Payload of an ordinary chunk of a pool made with kb.
constexpr long mpMinChunkPayload(int kb)
{
    long kbs = kb < 0 ? 0 : kb;
    return (mpChunkSize(kb) - MP_CHUNK_HEAD - MP_KB_RESERVE * kbs) & ~(MP_PIECE_ALIGN - 1);
}
// Room of the one chunk of a shared pool: its whole segment.
constexpr long mpShmChunkPayload(int kb) { return mpChunkSize(kb) - MP_CHUNK_HEAD; }
// Bytes a request of n takes from a chunk.
constexpr long mpPieceSize(long n)
{
    long r = (n + MP_PIECE_ALIGN - 1) & ~(MP_PIECE_ALIGN - 1);
    return r < MP_MIN_PIECE ? MP_MIN_PIECE : r;
}

void    mpPoolInit();
MemPool mpCreate(int kb);
void*   mpAlloc(MemPool pool, long size);
char*   mpStrDup(MemPool pool, const char* text);
void    mpDestroy(MemPool pool);
void    mpDestroyAll();
int     mpStatus(MemPool pool);          // 1 full, 0 not, -1 no such handle
void    mpPoolOverride();                // from now on a chunk of its own for every piece
void    mpSetShmPoolBit(MemPool pool);   // chunks from System V shared memory
int     mpGetShmPoolID(MemPool pool);
void*   mpGetShmPoolAddr(MemPool pool);  // base of the offsets stored in the pool
