// Texts in and out of verb fields for the verb builders and parsers:
// appending a text in the server's code page, taking a received field back
// into a bounded buffer in the client's code page, the fixed-part check of
// a received verb and the dump of a received verb to the error log.
#pragma once
#include "session/commobj.h"
#include "session/session.h"

#include <cstddef>
#include <cstdint>

// Appends n bytes of text to the data area (see verbPutVchar), upper-cased
// first when asked, then converted to the server's code page in place.
void cuPutText(uint8_t* verb, uint32_t fixedLength, uint32_t descOffset, uint16_t* dataEnd,
               const char* text, size_t n, int serverCodePage, bool upperCase);

// The received verb is long enough for its fixed part: 0, else 136.
int cuCheckFixed(const uint8_t* verb, uint32_t fixedLength);

// Copies the received field at descOffset into dst (dstSize bytes, the
// terminating zero included), converted to the client's code page. A text
// longer than dstSize - 1 is cut; *fullLength (when given) gets its length.
// 0, or 136 when the field lies outside the verb.
int cuGetText(const uint8_t* verb, uint32_t fixedLength, uint32_t descOffset, int serverCodePage,
              char* dst, size_t dstSize, uint16_t* fullLength);

// The same into a fresh heap block (ZQ_MALLOC, the caller frees it): 0,
// 136, or 102 when no block can be had.
int cuGetTextBlock(const uint8_t* verb, uint32_t fixedLength, uint32_t descOffset, int serverCodePage,
                   char** out);

// Writes the code, the length and the first bytes of a received verb to
// the error log. Only for verbs from the server: a verb the client built
// may hold a password.
void cuLogVerb(Sess_o* sess, const uint8_t* verb);

// The verb buffer of the session holds total bytes, and a short header can
// carry them: 0, else 136 (logged with the builder's name).
int cuCheckRoom(Sess_o* sess, uint32_t total, const char* builder);

// While one lives, the data dumps of the session's connection show only
// lengths: passwords and keys in flight stay out of the trace.
class CuSecretData {
public:
    explicit CuSecretData(Sess_o* sess) : comm_(sess->sessGetCommt(sess))
    {
        if (comm_) {
            saved_ = comm_->noDump;
            comm_->noDump = 1;
        }
    }
    ~CuSecretData()
    {
        if (comm_) comm_->noDump = saved_;
    }
    CuSecretData(const CuSecretData&) = delete;
    CuSecretData& operator=(const CuSecretData&) = delete;

private:
    CommObject* comm_;
    int32_t     saved_ = 0;
};
