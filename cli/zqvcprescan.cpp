// Least versions of the pre-scan and the operand array (see the header).
#include "cli/zqvcprescan.h"
#include "cli/zqvccb.h"
#include "cli/zqvcparse.h"
#include "runtime/memheap.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_token.h"

#include <cctype>
#include <cstring>

// Collects the values of "-KEYWORD=value" tokens from a command line into a table that ends at a
// row with a null name, and grows the operand pointer array in fixed steps. Each scan first
// empties the table through clPreScanFree, so every value must be null or a heap copy beforehand,
// and the caller frees the last set.
void clPreScanFree(clPreScanEntry* table)
{
    for (clPreScanEntry* e = table; e->name; e++) {
        if (e->value) zqvFree(e->value, __FILE__, __LINE__);
        e->value = nullptr;
    }
}

int clPreScan(clPreScanEntry* table, const char* line)
{
    clPreScanFree(table);
    const char* cursor = line;
    for (;;) {
        char token[ZQVC_TOKEN_LEN];
        int rc = clcNextToken(&cursor, token, sizeof token, nullptr);
        if (rc == RC_QUOTE_UNBALANCED) return 1;   // the tokenizer printed 1125
        if (rc != 0) return rc == RC_NO_MEMORY ? RC_NO_MEMORY : 0;
        if (!token[0]) return 0;
        if (token[0] != '-') continue;
        char* eq = std::strchr(token, '=');
        if (!eq) continue;
        *eq = '\0';
        // The cut at '=' stops this loop, so the value keeps its case: "-se=Ab" gives "SE" and
        // "Ab".
        for (char* p = token + 1; *p; p++) *p = (char)std::toupper((unsigned char)*p);
        for (clPreScanEntry* e = table; e->name; e++) {
            if (!Abbrev(token + 1, e->name, e->shortest)) continue;
            // A repeated option keeps its first value.
            if (!e->value) {
                e->value = zqvStrdup(eq + 1, __FILE__, __LINE__);
                if (!e->value) return RC_NO_MEMORY;
            }
            break;
        }
    }
}

int getParsingSpace(char*** array, int* count, int* capacity)
{
    // With 20 of 20 entries used the capacity becomes 40.
    if (*count < *capacity) return 0;
    int grown = *capacity + ZQVC_OPERAND_STEP;
    char** a = (char**)zqvRealloc(*array, sizeof(char*) * (size_t)grown, __FILE__, __LINE__);
    if (!a) return RC_NO_MEMORY;
    for (int i = *capacity; i < grown; i++) a[i] = nullptr;
    *array = a;
    *capacity = grown;
    return 0;
}
