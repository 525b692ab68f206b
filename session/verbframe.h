// Verb framing: the 4-byte header (16-bit length, code, magic 0xA5), the
// 12-byte extended header of code 8 (32-bit code and length), vchar fields,
// and the session's send, receive and flush operations.
#pragma once
#include "session/session.h"

#include <cstdint>

constexpr uint32_t VERB_HDR_LEN     = 4;
constexpr uint32_t VERB_EXT_HDR_LEN = 12;
constexpr uint8_t  VERB_MAGIC       = 0xA5;
constexpr uint32_t VCHAR_LEN        = 4;    // 16-bit offset into the data area, 16-bit length

// Header fields of a verb in memory (either form).
uint32_t verbGetCode(const uint8_t* verb);
uint32_t verbGetLength(const uint8_t* verb);
uint32_t verbHeaderLength(const uint8_t* verb);
// Writes the short header, or the extended one when code or length need it
// (code above 255, length above 65535).
void     verbSetHeader(uint8_t* verb, uint32_t code, uint32_t length);

// The bytes of a vchar field whose descriptor is at descOffset, checked
// against the verb's length: 0, or 136 when the field lies outside.
int verbGetVchar(const uint8_t* verb, uint32_t verbLength, uint32_t fixedLength,
                 uint32_t descOffset, const uint8_t** data, uint16_t* length);
// Appends a field to the data area at *dataEnd (offset from the data area)
// and writes its descriptor.
void verbPutVchar(uint8_t* verb, uint32_t fixedLength, uint32_t descOffset, uint16_t* dataEnd,
                  const void* bytes, uint16_t length);

// Slots 2, 3 and 4. A received verb must fit the buffer: one whose length
// is below its header or beyond the buffer is refused with 136 before its
// body is read. A buffer other than the session's must hold as much as the
// session's verb buffer (sessRecvVerbInto takes its size).
int sessRecvVerb(Sess_o* sess, uint8_t* buffer);
int sessRecvVerbInto(Sess_o* sess, uint8_t* buffer, uint32_t capacity);
// As sessRecvVerb, but of a data verb's body (Data or ExtendedData, past
// its header) the first most bytes go to fd at offset where the connection
// can move them there without a copy through memory: *written of them did
// (from the body's start); the rest of the body is in buffer at its place.
// *fileErr is the errno of a write to fd that failed, -1 where fd takes no
// moves (the bytes from there on are in buffer), else 0.
int sessRecvVerbToFile(Sess_o* sess, uint8_t* buffer, int fd, uint64_t offset, uint32_t most, uint32_t* written,
                       int* fileErr);
// Memory a data verb's body may be received into instead of the verb
// buffer: room gives the place for up to n of the next bytes, with *room
// (at least 1) of them fitting there, or null; took says they came.
struct sessBodySink {
    uint8_t* (*room)(void* ctx, uint32_t n, uint32_t* room);
    void (*took)(void* ctx, uint32_t n);
    void* ctx;
};
// As sessRecvVerb, but a data verb's body goes into the sink's places as
// long as it gives them: *taken bytes of it did (from the body's start);
// the rest of the body is in buffer at its place.
int sessRecvVerbToSink(Sess_o* sess, uint8_t* buffer, const sessBodySink* sink, uint32_t* taken);
int sessSendVerb(Sess_o* sess, uint8_t* verb);
// Up to len bytes of fd staged for the next sessSendStaged (fewer only at
// the end of the file); 156 where the session or its connection cannot,
// and nothing was taken from the file.
int sessStageFile(Sess_o* sess, int fd, uint32_t len, uint32_t* staged);
// The verb, whose header counts the staged bytes: its first headLen bytes
// from verb, the rest the staged ones.
int sessSendStaged(Sess_o* sess, uint8_t* verb, uint32_t headLen);
int sessFlushVerb(Sess_o* sess);
void sessSetFeedBackRtn(Sess_o* sess, sessFeedback_t routine, void* data);
