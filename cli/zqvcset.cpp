// SET ACCESS and SET PASSWORD.
#include "cli/zqvcset.h"
#include "cli/clerror.h"
#include "console/clsetpswd.h"
#include "cli/zqvccmdtab.h"
#include "engine/buaccess.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_token.h"
#include "session/cufsauth.h"
#include "session/sesscontrol.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Carries out the two SET subcommands. ZqcSetTop picks one by the subcommand in the control block;
// SetAccess then works in a fixed order: session, operand count, rule type, user, file
// specification, and last the rule itself. The specification made by the check is passed to
// cuAuthDef and belongs to SetAccess, which frees it on both paths.
constexpr int RULE_ARCHIVE = 10;
constexpr int RULE_BACKUP = 11;
constexpr int RC_RULE_REFUSED = 28;

// The answer of the file-specification check, as messages on the error stream.
int reportValidation(int result, int type, fileSpec_t* spec, const char* given)
{
    bool backup = type == RULE_BACKUP;
    switch (result) {
    case 0: return 0;
    case 1: nlfprintf(stderr, backup ? MSG_NO_BACKED_UP_FILES : MSG_NO_ARCHIVED_FILES_HELD, given); break;
    case 2: {
        const char* full = spec ? fmGetFullName(spec) : nullptr;
        size_t n = full ? std::strlen(full) : 0;
        // A full name that ends in the directory delimiter has no file part, so it gets the
        // message for files in general, not the one for a single file.
        if (n && full[n - 1] == spec->dirDelimiter) nlfprintf(stderr, backup ? MSG_NO_BACKED_UP_FILES : MSG_NO_ARCHIVED_FILES_HELD, full);
        else nlfprintf(stderr, backup ? MSG_NO_BACKED_UP_FILE : MSG_NO_ARCHIVED_FILE_MATCHES, full ? full : given);
        break;
    }
    case 3: nlfprintf(stderr, MSG_SERVER_COULD_NOT_ASKED); break;
    default: nlfprintf(stderr, MSG_SET_ACCESS_NEEDS_RULE); break;
    }
    return 1;
}

}  // namespace

int zqvcAccessType(const char* word)
{
    if (!word) return 0;
    char up[16];
    size_t i = 0;
    for (; word[i] && i + 1 < sizeof up; i++) up[i] = (char)std::toupper((unsigned char)word[i]);
    // Only 15 characters fit beside the terminator; a longer word still has text left here and is
    // no type.
    if (word[i]) return 0;
    up[i] = '\0';
    if (Abbrev(up, "BACKUP", 1)) return RULE_BACKUP;
    if (Abbrev(up, "ARCHIVE", 1)) return RULE_ARCHIVE;
    return 0;
}

const char* zqvcAccessUser(const char* given)
{
    if (!given || !*given) return "*";
    // The comparison is exact, so "Root" is passed on as given.
    if (std::strcmp(given, "root") == 0) return "";
    return given;
}

int SetAccess(zqvcCB_t* cb)
{
    int rc = CheckSession(cb->session, 1);
    if (rc != RC_OK) return rc;
    // Operand 0 is the subcommand word, 1 the type, 2 the file specification, 3 the target of the
    // rule; operand 4, the user, may be absent.
    if (cb->operandCount < 4) {
        nlprintf(MSG_SET_ACCESS_NEEDS_RULE);
        return 1;
    }
    int type = zqvcAccessType(cb->operands[1]);
    if (!type) {
        nlprintf(MSG_SET_ACCESS_NEEDS_RULE);
        return 1;
    }
    const char* user = zqvcAccessUser(cb->operandCount > 4 ? cb->operands[4] : nullptr);
    // The check parses the operand against the server's file spaces and
    // gives the specification its file-space id.
    fileSpec_t* spec = nullptr;
    int valid = buValidateAccess(cb->session, type, &spec, 0, cb->operands[2]);
    // A refused check may still have left a specification behind, hence the test before freeing
    // it.
    if (reportValidation(valid, type, spec, cb->operands[2])) {
        if (spec) fmDeleteFileSpec(spec);
        return 1;
    }
    rc = cuAuthDef(cb->session, (uint8_t)type, cb->operands[3], user, spec);
    fmDeleteFileSpec(spec);
    // This code is reported here and becomes 1; other failures go back to the caller unchanged.
    if (rc == RC_RULE_REFUSED) {
        nlprintf(MSG_SERVER_REFUSED_ACCESS_RULE, type == RULE_BACKUP ? "Backup" : "Archive", cb->operands[3]);
        return 1;
    }
    if (rc == RC_OK) nlprintf(MSG_DONE_1148, "Set Access");
    return rc;
}

int ZqcSetTop(zqvcCB_t* cb)
{
    switch (cb->subcommand) {
    case SUB_ACCESS: return SetAccess(cb);
    case SUB_PASSWORD: return SetPassword(0, cb->operands, cb->operandCount, cb->session);
    default: return 1;
    }
}
