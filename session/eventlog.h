// Client messages for the server's activity log: a numbered message is
// formatted in its event form by the message layer and sent as an EventLog
// verb, or cached in the session until its events are flushed.
#pragma once
#include "session/session.h"

#include <cstdint>

constexpr uint32_t EVENTLOG_LEN       = 30;
constexpr uint32_t EVENT_RECORD_MAX   = 3000;   // longest record sent
constexpr uint32_t EVENT_FORMAT_LEN   = 7164;   // the message layer formats into this much
constexpr uint8_t  EVENT_CODEPAGE     = 21;
constexpr int      EVENT_SEND         = 0x08;   // flag bit 3: send the event
constexpr int      EVENT_CACHE        = 0x10;   // flag bit 4: cache it in the session instead
constexpr unsigned EVENT_TOO_LONG_MSG = 14999;

// Flags: EVENT_SEND, EVENT_CACHE and the message layer's own bits. Returns
// the send (or cache) result, 0 when nothing is sent, 616 for an empty
// record, 623 for a record over 3000 bytes.
int cuLogEvent(int flags, Sess_o* sess, unsigned msgNum, ...);

// Lays out EventLog for a formatted record (inserts, then the text of
// textLength bytes) in verb; returns the verb's length.
uint32_t cuBuildEventLog(uint8_t* verb, uint16_t msgNum, uint8_t severity, uint16_t insertCount,
                         const char* record, uint16_t recordLength, uint16_t textLength);
