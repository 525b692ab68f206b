// The test-flag vector, its name table and trProcTestFlags.
#include "runtime/testflags.h"
#include "runtime/memheap.h"
#include "runtime/msgrepo.h"
#include "runtime/nlsinfo.h"
#include "runtime/textutil_case.h"
#include "runtime/textutil_token.h"
#include "runtime/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns a blank-separated option text into entries of one shared vector indexed by flag code.
// trProcTestFlags works on an upper-cased copy: splitToken cuts the number off each token, then
// lookUp maps the bare name to its code. The vector is cleared on the first call only, so a later
// list adds flags to the earlier ones or replaces a flag's number.
trTestFlag trTestVec[TF_COUNT];

const TestClassEntry TestClassTable[TF_TABLE_ROWS] = {
    {"NONE", 0}, {"NODATA", 1}, {"BUMPDAYS", 2}, {"ZQTASTOP", 3}, {"CLIENTSTOP", 4},
    {"RC2FILE", 5}, {"ENDTXN", 6}, {"NODETACH", 7}, {"RETURNRC", 8}, {"RETURNRC", 8},
    {"DISABLENQR", 9}, {"CONFIRMBYTES", 10}, {"CONFIRMREADS", 11}, {"CONFIRMINIT", 12},
    {"CONFIRMOBJTIME", 13}, {"CONFIRMTXNTIME", 14}, {"NOREADBUFF", 15}, {"PERFORMANCE", 16},
    {"RANDOM", 17}, {"CONTINUERESTORE", 18}, {"NOSIGMASK", 19}, {"WEBEVENTLOG", 20},
    {"DISPLAYNATIVECP", 21}, {"DISABLENONBLOCKING", 22}, {"POLLDELAYTIME", 23}, {"USESPX", 24},
    {"ALLOWNETBIOS", 25}, {"ALLOWNAMEDPIPES", 26}, {"MAXTCPRECVSIZE", 27}, {"AGENTTIMEOUT", 28},
    {"USEOEMCODEPAGE", 29}, {"EXCLUDENETWORKFS", 30}, {"EXCLUDEREMOVABLEFS", 31},
    {"CADTCPPORT", 32}, {"ASCIIOBJNAMES", 33}, {"EBCDICOBJNAMES", 34}, {"SENDVERBSIZE", 35},
    {"IGNORESOCKETS", 37}, {"DIAGENTTCPPORT", 38}, {"INSTALLCONSOLE", 39}, {"OEMNLSREPOS", 40},
    {"ANSINLSREPOS", 41}, {"OEMLOGMSGS", 42}, {"ANSILOGMSGS", 43}, {"OEMDISPLAY", 44},
    {"ANSIDISPLAY", 45}, {"PERFMON", 46}, {"LONGNAME", 47},
};

// The first matching row wins; both RETURNRC rows carry code 8, so either would give the same
// answer.
static int lookUp(const char* name)
{
    for (const auto& row : TestClassTable)
        if (strcmp(row.name, name) == 0)
            return row.code;
    return -1;
}

// "NAME" or "NAME:digits"; false for another number text.
static bool splitToken(char* token, uint32_t* value)
{
    *value = 0;
    char* colon = strchr(token, ':');
    if (colon == nullptr)
        return true;
    const char* digits = colon + 1;
    // strtoul would also take leading blanks and a sign, so only plain digits pass: "BUMPDAYS:"
    // and "BUMPDAYS:-1" are refused.
    if (*digits == '\0' || strspn(digits, "0123456789") != strlen(digits))
        return false;
    errno = 0;
    unsigned long v = strtoul(digits, nullptr, 10);
    // Where unsigned long has 64 bits, strtoul takes 4294967296 without an error, so the 32-bit
    // limit needs its own test.
    if (errno != 0 || v > UINT32_MAX)
        return false;
    *value = (uint32_t)v;
    *colon = '\0';
    return true;
}

int trProcTestFlags(const char* list)
{
    static bool cleared = false;
    if (!cleared) {
        memset(trTestVec, 0, sizeof trTestVec);
        cleared = true;
    }
    if (list == nullptr)
        list = "";
    char* text = ZQ_STRDUP(list);
    if (text == nullptr)
        return -1;
    size_t size = strlen(text) + 1;
    // No token can be longer than the whole list, so a buffer of the same size is enough.
    char* token = (char*)ZQ_MALLOC(size);
    if (token == nullptr) {
        ZQ_FREE(text);
        return -1;
    }
    StrUpper(text);

    int rc = 0;
    char* cursor = text;
    while (GetToken(&cursor, token, size) == 0 && token[0] != '\0') {
        uint32_t value;
        bool numberOk = splitToken(token, &value);
        // TF_COUNT can stand for ALL because no table row uses 48 as its code.
        int code = strcmp(token, "ALL") == 0 ? TF_COUNT : lookUp(token);
        if (!numberOk || code < 0) {
            // A refused number leaves its colon in place, so the message shows the whole token.
            // Flags set by earlier tokens stay set.
            nlReportInternal("Trace flag: '%s' not a valid trace flag\n", token);
            rc = -1;
            break;
        }
        if (code == TF_COUNT) {
            // Starting at 1 leaves NONE alone; code 36, which has no name, is set as well.
            for (int c = 1; c < TF_COUNT; c++)
                trTestVec[c] = {1, value};
        } else {
            trTestVec[code] = {1, value};
        }
    }
    ZQ_FREE(token);
    ZQ_FREE(text);
    // The sequence number moves on only when the whole list was accepted; the cast takes 65535 + 1
    // to 0.
    if (rc == 0)
        trSetSeqNum((uint16_t)(trGetSeqNum() + 1));
    return rc;
}
