// Texts in and out of verb fields, the fixed-part and room checks and the
// dump of a received verb.
#include "session/cuverbtext.h"
#include "session/verbframe.h"
#include "runtime/codepage.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_case.h"
#include "runtime/trace.h"

#include <cstdio>
#include <cstring>

namespace {
// The dump buffer in cuLogVerb is sized from this, two hex digits a byte and one terminating zero,
// so 32 gives 65 characters.
constexpr uint32_t kDumpBytes = 32;   // bytes of a received verb shown in the error log
}

void cuPutText(uint8_t* verb, uint32_t fixedLength, uint32_t descOffset, uint16_t* dataEnd,
               const char* text, size_t n, int serverCodePage, bool upperCase)
{
    // Taken before the append, because verbPutVchar moves *dataEnd past the new text and the
    // in-place steps below need its start.
    char* at = reinterpret_cast<char*>(verb + fixedLength + *dataEnd);
    verbPutVchar(verb, fixedLength, descOffset, dataEnd, text, uint16_t(n));
    // Upper-casing comes before the conversion, while the bytes are still in the client's code
    // page.
    if (upperCase) MemUpper(at, n);
    Cvt2ServerCS(serverCodePage, at, n);
}

int cuCheckFixed(const uint8_t* verb, uint32_t fixedLength)
{
    // The length compared is the one the verb states in its own header. Call this before reading
    // fixed fields, since a shorter verb does not hold them all.
    return verbGetLength(verb) < fixedLength ? RC_INVALID_VERB : RC_OK;
}

int cuGetText(const uint8_t* verb, uint32_t fixedLength, uint32_t descOffset, int serverCodePage,
              char* dst, size_t dstSize, uint16_t* fullLength)
{
    const uint8_t* data = nullptr;
    uint16_t len = 0;
    int rc = verbGetVchar(verb, verbGetLength(verb), fixedLength, descOffset, &data, &len);
    if (rc != RC_OK) return rc;
    if (fullLength) *fullLength = len;
    // With dstSize 0 the call only reports the field's length; dst is not touched and may be null.
    if (dstSize == 0) return RC_OK;
    // One byte is kept for the zero: a field of 12 bytes with dstSize 9 gives n = 8, the zero in
    // dst[8] and 12 in *fullLength.
    size_t n = len < dstSize - 1 ? len : dstSize - 1;
    if (n) memcpy(dst, data, n);
    dst[n] = '\0';
    Cvt2ClientCS(serverCodePage, dst, n);
    return RC_OK;
}

int cuGetTextBlock(const uint8_t* verb, uint32_t fixedLength, uint32_t descOffset, int serverCodePage,
                   char** out)
{
    *out = nullptr;
    const uint8_t* data = nullptr;
    uint16_t len = 0;
    int rc = verbGetVchar(verb, verbGetLength(verb), fixedLength, descOffset, &data, &len);
    if (rc != RC_OK) return rc;
    // The sum is made in size_t, so the longest field, 65535 bytes, asks for 65536. An empty field
    // still yields a block, holding just the zero.
    char* block = static_cast<char*>(ZQ_MALLOC(size_t(len) + 1));
    if (!block) return RC_NO_MEMORY;
    if (len) memcpy(block, data, len);
    block[len] = '\0';
    Cvt2ClientCS(serverCodePage, block, len);
    *out = block;
    return RC_OK;
}

void cuLogVerb(Sess_o* sess, const uint8_t* verb)
{
    uint32_t length = verbGetLength(verb), code = verbGetCode(verb);
    uint32_t shown = length < kDumpBytes ? length : kDumpBytes;
    char hex[2 * kDumpBytes + 1];
    // Each call writes two digits and a zero, and the next byte's digits overwrite that zero.
    for (uint32_t i = 0; i < shown; ++i) snprintf(hex + 2 * i, 3, "%02x", verb[i]);
    hex[2 * shown] = '\0';
    TRLOG(TR_SESSVERB, "Verb %u (%s), %u bytes: %s%s\n", code, sess->verbName(code), length, hex,
          shown < length ? "..." : "");
}

int cuCheckRoom(Sess_o* sess, uint32_t total, const char* builder)
{
    // The total is 32 bits wide, so a sum of 65536 is refused here instead of becoming 0 in a
    // 16-bit length.
    if (total <= 0xFFFF && total <= sessGetBufferSize(sess)) return RC_OK;
    TRLOG(TR_SESSVERB, "%s: a verb of %u bytes does not fit the verb buffer.\n", builder, total);
    return RC_INVALID_VERB;
}
