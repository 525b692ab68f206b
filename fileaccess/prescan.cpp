// The pre-scan of a command line: the options that must be known before
// the options files are read.
#include "fileaccess/opparse.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_case.h"
#include "runtime/textutil_token.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The next token: white space between tokens; a quote opens a run to the
// same quote, inside a token too (-optf="a b"). False when a quote is left
// open.
bool nextToken(const char** cursor, std::string* out, bool* any)
{
    const char* p = *cursor;
    while (*p && isspace((unsigned char)*p)) p++;
    out->clear();
    *any = *p != '\0';
    while (*p && !isspace((unsigned char)*p)) {
        if (*p == '"' || *p == '\'') {
            char q = *p++;
            const char* end = strchr(p, q);
            if (!end) {
                out->append(p - 1);
                *cursor = p + strlen(p);
                return false;
            }
            out->append(p, (size_t)(end - p));
            p = end + 1;
            continue;
        }
        *out += *p++;
    }
    *cursor = p;
    return true;
}

}   // namespace

int clPreScan(clPreScanRow* table, const char* line, char* badToken, size_t badSize)
{
    if (!table) return RC_INVALID_KEYWORD;
    for (clPreScanRow* r = table; r->keyword; r++) {
        r->value[0] = '\0';
        r->found = 0;
    }
    const char* cursor = line ? line : "";
    std::string token;
    bool any;
    for (;;) {
        bool ok = nextToken(&cursor, &token, &any);
        if (!any) break;
        if (!ok) {
            if (badToken && badSize) snprintf(badToken, badSize, "%s", token.c_str());
            return 1;
        }
        if (token.size() < 2 || token[0] != '-') continue;
        size_t eq = token.find('=');
        std::string name = token.substr(1, eq == std::string::npos ? std::string::npos : eq - 1);
        std::string value = eq == std::string::npos ? "" : token.substr(eq + 1);
        std::vector<char> upper(name.begin(), name.end());
        upper.push_back('\0');
        StrUpper(upper.data());
        for (clPreScanRow* r = table; r->keyword; r++) {
            if (Abbrev(upper.data(), r->keyword, r->minLen)) {
                snprintf(r->value, sizeof r->value, "%s", value.c_str());
                r->found = 1;
                break;
            }
        }
    }
    return RC_OK;
}
