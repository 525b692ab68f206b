// Layout of the segment heap on 64-bit: the block header, free blocks,
// segments, direct blocks and the free-block bins. Every size that follows
// from the pointer size or from the payload alignment is a named constant
// here, so that code and tests agree on it.
#pragma once
#include <cstddef>
#include <cstdint>

// Largest payload of a segment block; a larger request becomes a direct block.
constexpr long ZQ_SEG_SIZE = 65384;

constexpr uint16_t CB_MAGVAL   = 0x3917;      // block in use, end mark, direct block
constexpr uint16_t FB_MAGVAL   = 0x5386;      // free block
constexpr int32_t  EMark       = INT32_MIN;   // 0x80000000: size word of a segment's end mark
constexpr int      SegMinCount = 2;           // empty segments kept once obtained

// In front of every block: bSize > 0 free, < 0 in use, 0 direct, EMark end mark.
struct CBlkHead {
    uint16_t magic;
    uint16_t prevFree;      // size of the block before when that one is free, else 0
    int32_t  bSize;
};

// A free block keeps its bin links right after its header.
struct FreeBlk {
    CBlkHead h;
    FreeBlk* next;
    FreeBlk* prev;
};

// Front of a segment: the links of the circular segment list.
struct HeapSeg {
    HeapSeg* prev;
    HeapSeg* next;
    uint64_t pad;           // puts the first block header 8 bytes before a 16-byte boundary
};

// Front of a direct block; the header of the block itself comes last.
struct DirHead {
    uint32_t reserved;
    uint32_t total;         // payload + HEAP_DIR_HEAD
    DirHead* prev;
    DirHead* next;
    CBlkHead h;             // CB_MAGVAL, prevFree 0, bSize 0
};

constexpr long heapRoundUp(long n, long to) { return (n + to - 1) & ~(to - 1); }

constexpr long HEAP_ALIGN       = 16;                          // payload alignment: alignof(max_align_t) on x86_64
constexpr long HEAP_HDR         = sizeof(CBlkHead);            // 8: the header in front of every block
constexpr long HEAP_LINKS       = 2 * sizeof(FreeBlk*);        // 16: the bin links of a free block
constexpr long HEAP_MIN_BLOCK   = heapRoundUp(HEAP_HDR + HEAP_LINKS, HEAP_ALIGN);  // 32: room for the links, aligned
constexpr long HEAP_MIN_PAYLOAD = HEAP_MIN_BLOCK - HEAP_HDR;   // 24: what a 1-byte request gets
constexpr long HEAP_SPLIT_SLACK = HEAP_MIN_BLOCK;              // a free block at most this much larger is given whole
constexpr long HEAP_SEG_LINKS   = sizeof(HeapSeg);             // 24: segment links, padded for the alignment
constexpr long HEAP_SEG_AREA    = ZQ_SEG_SIZE + HEAP_HDR;      // 65392: the block area of a segment
constexpr long HEAP_SEG_ALLOC   = HEAP_SEG_LINKS + HEAP_SEG_AREA + HEAP_HDR;   // 65424: with the end mark
constexpr long HEAP_DIR_HEAD    = sizeof(DirHead);             // 32: two words, two links and the block header
constexpr long HEAP_DIR_SHRINK  = 1024;                        // a direct block is resized down only by this much or more
constexpr long HEAP_MAX_REQUEST = INT32_MAX - HEAP_DIR_HEAD - 2 * HEAP_ALIGN;  // totals are 32-bit fields

constexpr int  HEAP_BINS        = 128;
constexpr int  HEAP_EXACT_BINS  = 96;     // bins 0 to 95 hold one block size each
constexpr int  HEAP_RANGE_SHIFT = 11;     // bins 96 to 127 each span 2048 bytes of block size
constexpr int  HEAP_MASK_WORDS  = 6;      // 4 words of bin bits, one always 0, one always ones

static_assert(sizeof(FreeBlk) == HEAP_HDR + HEAP_LINKS);
static_assert(HEAP_SEG_AREA % HEAP_ALIGN == 0, "blocks tile the area in aligned steps");
static_assert((HEAP_SEG_LINKS + HEAP_HDR) % HEAP_ALIGN == 0, "first payload of a segment is aligned");
static_assert(HEAP_DIR_HEAD % HEAP_ALIGN == 0, "direct payloads are aligned");
static_assert(HEAP_SEG_AREA <= UINT16_MAX, "prevFree holds any block size");

// Block size and payload of a request of n bytes (1 <= n <= HEAP_MAX_REQUEST).
constexpr long heapBlockSize(long n)
{
    long s = heapRoundUp(n + HEAP_HDR, HEAP_ALIGN);
    return s < HEAP_MIN_BLOCK ? HEAP_MIN_BLOCK : s;
}
constexpr long heapPayload(long n) { return heapBlockSize(n) - HEAP_HDR; }

// Bin of a block size: one size per bin up to bin 95, then ranges.
constexpr int heapBin(long s)
{
    long b = s / HEAP_ALIGN - 1;
    if (b >= HEAP_EXACT_BINS) {
        b = ((s - HEAP_ALIGN) >> HEAP_RANGE_SHIFT) + HEAP_EXACT_BINS;
        if (b > HEAP_BINS - 1) b = HEAP_BINS - 1;
    }
    return (int)b;
}
