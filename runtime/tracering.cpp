// The ring trace header: one layout, written and read here only.
#include "runtime/tracering.h"
#include "runtime/trace.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr char   MAGIC[]   = "ORYX trace  ";
constexpr size_t MAGIC_LEN = sizeof MAGIC - 1;   // 12
constexpr size_t END_AT = MAGIC_LEN, END_LEN = 12;
constexpr size_t MAX_AT = END_AT + END_LEN, MAX_LEN = 10;
static_assert(MAX_AT + MAX_LEN + 1 == size_t(TR_WRAP_HEADER_LEN), "the header ends with its newline");

// A field as far as the bytes reach (a cut header reads its digits so far).
unsigned long field(const char* bytes, size_t have, size_t at, size_t len)
{
    char text[16] = "";
    if (have > at) memcpy(text, bytes + at, have - at < len ? have - at : len);
    return strtoul(text, nullptr, 10);
}

} // namespace

bool trRingHeaderDecode(const char* bytes, size_t len, trRingHeader* out)
{
    // The magic text without its two blanks marks the file; the fields
    // may be missing in a cut file.
    if (len < MAGIC_LEN - 2 || memcmp(bytes, MAGIC, MAGIC_LEN - 2) != 0) return false;
    out->end = field(bytes, len, END_AT, END_LEN);
    out->max = field(bytes, len, MAX_AT, MAX_LEN);
    return true;
}

bool trRingHeaderWrite(FILE* f, const trRingHeader& h)
{
    return fseek(f, 0, SEEK_SET) == 0 && fprintf(f, "%s%-12lu%-10lu\n", MAGIC, h.end, h.max) > 0;
}

bool trRingHeaderWriteEnd(FILE* f, unsigned long end)
{
    return fseek(f, long(END_AT), SEEK_SET) == 0 && fprintf(f, "%-12lu", end) > 0;
}

bool trRingHeaderWriteMax(FILE* f, unsigned long max)
{
    return fseek(f, long(MAX_AT), SEEK_SET) == 0 && fprintf(f, "%-10lu\n", max) > 0;
}
