// Expanding ${NAME} references in option values.
#include "runtime/options/optenvstr.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"

#include <cstdlib>
#include <cstring>

// Copies an option value in one pass from left to right, replacing each environment reference as
// it is met. Output goes through put, which enforces the buffer size. An unset variable only
// changes the return code, while bad syntax or lack of room ends the copy at once. Once the
// arguments are accepted, out is terminated on every return.
int optGetEnvString(const char* value, char* out, size_t outSize)
{
    if (!value || !out || outSize == 0) return RC_INVALID_OPTION;
    size_t n = 0;
    // Keeps one byte for the terminator: an outSize of 4 takes three characters.
    auto put = [&](char c) {
        if (n + 1 >= outSize) return false;
        out[n++] = c;
        return true;
    };
    int rc = RC_OK;
    for (const char* p = value; *p; p++) {
        if (*p != '$') {
            if (!put(*p)) { out[n] = '\0'; return RC_INVALID_OPTION; }
            continue;
        }
        // So "$A" gives "A", and a dollar sign at the very end disappears.
        if (p[1] != '{') {
            // A lone dollar sign is dropped; the next character is taken as it is.
            if (!*++p) break;
            if (!put(*p)) { out[n] = '\0'; return RC_INVALID_OPTION; }
            continue;
        }
        const char* name = p + 2;
        const char* close = strchr(name, '}');
        if (!close) {
            nlprintf(MSG_OPTION_VALUE_OPENS_ENVIRONMENT, value);
            out[n] = '\0';
            return RC_INVALID_OPTION;
        }
        size_t len = (size_t)(close - name);
        if (len > (size_t)OPT_ENV_NAME_MAX) { out[n] = '\0'; return RC_INVALID_OPTION; }
        char var[OPT_ENV_NAME_MAX + 1];
        memcpy(var, name, len);
        var[len] = '\0';
        const char* v = getenv(var);
        if (!v) {
            nlprintf(MSG_ENVIRONMENT_VARIABLE_NAMED_OPTION, var);
            // Copying goes on: "a${X}b" with X unset gives "ab" and this code.
            rc = RC_SKIP_DELETE_OR_ENV_UNSET;
        } else {
            size_t vlen = strlen(v);
            bool cut = vlen > (size_t)OPT_ENV_VALUE_MAX;
            if (cut) {
                nlprintf(MSG_VALUE_ENVIRONMENT_VARIABLE_LONGER, var);
                vlen = OPT_ENV_VALUE_MAX;
            }
            for (size_t i = 0; i < vlen; i++)
                if (!put(v[i])) { out[n] = '\0'; return RC_INVALID_OPTION; }
            if (cut) break;   // the value ends after the cut variable
        }
        // Leaves p on the closing brace; the loop's increment steps past it.
        p = close;
    }
    out[n] = '\0';
    return rc;
}
