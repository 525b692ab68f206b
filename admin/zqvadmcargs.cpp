// zqvadmc's command line and options files: the keywords, the options
// handed to the option processor, the command given on the command line,
// and the reports of option errors.
#include "admin/zqvadmc.h"
#include "messages/msgnames.h"
#include "runtime/msgform.h"
#include "runtime/retcodes.h"
#include "runtime/options/opterror.h"
#include "runtime/options/optfiles.h"
#include "runtime/options/optobject.h"
#include "runtime/options/opttypes.h"
#include "runtime/trace.h"

#include <cctype>
#include <cstring>

namespace {

// Turns the options files and argv into the shared admc state and the option object.
// ProcessAllOptions() drives it: user options file first, then ParseCommandLine(), then the system
// options file, and a failure at one step stops the later ones. Dash words set admc fields or pass
// through toOptions() to the option processor; the first other word starts the command, collected
// in admc.fullcmd. DisplayOptionErrMsg() reports file errors, while command line errors are
// reported where they are found. DisplayProcessingOptions() reads back the resulting state.
constexpr size_t ARG_MAX_LEN = 1000;

void upper(char* text)
{
    for (; *text; ++text) *text = (char)toupper((unsigned char)*text);
}

// Keywords come from the message repository by number, not from literals here. With maxValue 0 no
// buffer for a value is passed.
bool kw(const char* word, unsigned msg, int minLen, int maxValue, char* value = nullptr, size_t size = 0)
{
    char text[NL_MSGBUF_LEN];
    return admMatchKeyword(word, MsgText(msg, text), minLen, maxValue, value, size);
}

// An option through the option processor, as from the command line.
int toOptions(const char* keyword, const char* value)
{
    optionObject* obj = optGetThreadOptionObjectP();
    if (!obj) return RC_INVALID_KEYWORD;
    // The option processor gets private copies, so upper-casing the keyword leaves the caller's
    // text alone. Keywords are cut at 63 characters, values at ARG_MAX_LEN.
    char k[64], v[ARG_MAX_LEN + 1];
    snprintf(k, sizeof k, "%s", keyword);
    snprintf(v, sizeof v, "%s", value);
    upper(k);
    int rc = obj->optValidateOption(obj, v, k, 0, 1, SRC_APPL);
    // The value may be the password, so the copy is erased before the stack frame is given up.
    // explicit_bzero is used because a plain memset of a dying buffer may be optimised away.
    explicit_bzero(v, sizeof v);
    return rc;
}

// A dash word no keyword took: to the option processor.
int otherOption(int index, const char* arg)
{
    const char* word = arg + 1;
    const char* eq = strchr(word, '=');
    char key[64];
    // The key ends at the first equals sign, or at the end of the word if there is none; for
    // "abc=5" klen is 3 and the value handed on is "5".
    size_t klen = eq ? (size_t)(eq - word) : strlen(word);
    snprintf(key, sizeof key, "%.*s", (int)(klen < sizeof key ? klen : sizeof key - 1), word);
    upper(key);
    int rc = 0;
    // Abbreviations of LANGUAGE from four letters up are caught: "LANG" compares equal over 4
    // characters, "LAN" is too short, and "LANGUAGES" differs at its ninth character.
    bool language = strlen(key) >= 4 && strncmp(key, "LANGUAGE", strlen(key)) == 0;
    // A slash word that no keyword took, or a language option, yields 9 whatever the option
    // processor says about it below.
    if (arg[0] == '/' || language) {
        OutMsg(MSG_ARGUMENT_NOT_VALID_OPTION, false, index, word);
        rc = 9;
    }
    if (toOptions(key, eq ? eq + 1 : "") != 0) {
        OutMsg(MSG_ARGUMENT_NOT_VALID_OPTION, false, index, word);
        rc = 9;
    }
    return rc;
}

// The argument's bytes overwritten, so that no process listing shows them.
void wipeArgument(char* arg) { explicit_bzero(arg, strlen(arg)); }

}   // namespace

// Returns 0, or the code of the last error seen, not the highest. Most errors let the loop go on,
// so several bad arguments are reported in one run; a command that outgrows its buffer returns at
// once.
int ParseCommandLine(int argc, char** argv)
{
    int rc = 0;
    bool inCommand = false;
    for (int i = 1; i < argc; ++i) {
        char* a = argv[i];
        if (strlen(a) > ARG_MAX_LEN) {
            OutMsg(MSG_ARGUMENT_LONGER_1000_CHARACTERS, false, i, a);
            rc = 8;
            continue;
        }
        // Options count only before the first command word. After that, words with a dash or slash
        // are part of the command text.
        if (!inCommand && (a[0] == '-' || a[0] == '/')) {
            const char* word = a + 1;
            char v[ADM_FILENAME_MAX + 1] = "";
            if (kw(word, 18007, 2, 32, v, sizeof v)) {
                upper(v);
                snprintf(admc.identifier, sizeof admc.identifier, "%s", v);
                // The copies in v and admc.identifier are taken before wipeArgument() clears argv,
                // so the order of these steps matters.
                if (toOptions("NODENAME", v) != 0) rc = 9;
                // The identifier given here wins over the options files' NODENAME.
                else if (optionObject* obj = optGetThreadOptionObjectP()) obj->optSetPreparsedNodename(obj);
                wipeArgument(a);
            } else if (kw(word, 18008, 2, 64, admc.password, sizeof admc.password)) {
                upper(admc.password);
                if (toOptions("PASSWORD", admc.password) != 0) rc = 9;
                wipeArgument(a);
            } else if (kw(word, 18009, 3, 0)) {
                admc.justdoit = true;
            } else if (kw(word, 18010, 3, 0)) {
                trReset();
            } else if (kw(word, 18011, 3, 0)) {
                admc.mode = ADMC_CONSOLE;
            } else if (kw(word, 18016, 5, 0)) {
                admc.mode = ADMC_MOUNT;
            } else if (kw(word, 18012, 1, 0)) {
                // These flags are plain switches: naming one twice has no further effect, and
                // nothing here turns one off again.
                admc.itemcommit = true;
            } else if (kw(word, 18013, 3, ADM_FILENAME_MAX, v, sizeof v)) {
                snprintf(admc.outfile, sizeof admc.outfile, "%s", v);
                // Set before the open, because OpenOutputFile() clears the flag again on failure.
                // The return code is kept in fileopenrc rather than in rc: main() decides what to
                // do about it once the mode is known.
                admc.fileout = true;
                admc.fileopenrc = OpenOutputFile(admc.outfile);
            } else if (kw(word, 18013, 3, 0)) {
                admc.batchRedirectOutput = true;
            } else if (kw(word, 18014, 1, 0)) {
                admc.quietmode = true;
            } else if (kw(word, 18015, 4, 0)) {
                admc.echoall = true;
            } else if (kw(word, 18018, 5, 0)) {
                admc.commadelim = true;
            } else if (kw(word, 18019, 3, 0)) {
                admc.tabdelim = true;
            } else {
                char t[NL_MSGBUF_LEN];
                int dm = 0;
                // A value that is neither the table nor the list word, each accepted from three
                // letters, leaves dm at 0, and the whole word goes on to the option processor.
                if (kw(word, 18052, 5, 6, v, sizeof v)) {
                    if (admMatchVerb(v, MsgText(MSG_TABLE, t), 3)) dm = 1;
                    else if (admMatchVerb(v, MsgText(MSG_LIST, t), 3)) dm = 2;
                }
                if (dm) admc.displayMode = dm;
                else if (int r = otherOption(i, a); r != 0) rc = r;
            }
            continue;
        }
        // The first command word settles the mode. Console and mount modes take no command, so it
        // is an error there; otherwise the run becomes a batch run, which must already have
        // identifier and password, as later dash words are no longer read as options.
        if (!inCommand) {
            inCommand = true;
            if (admc.mode == ADMC_CONSOLE) {
                OutMsg(MSG_NO_COMMAND_GIVEN_CONSOLE, false);
                rc = 10;
            } else if (admc.mode == ADMC_MOUNT) {
                OutMsg(MSG_NO_COMMAND_GIVEN_MOUNT, false);
                rc = 10;
            } else {
                admc.mode = ADMC_BATCH;
                if (!admc.identifier[0] || !admc.password[0]) {
                    OutMsg(MSG_COMMAND_COMMAND_LINE_NEEDS, false);
                    rc = 11;
                }
            }
        }
        size_t have = strlen(admc.fullcmd);
        // Counts the text so far, a separating blank if there is any, the new word and the final
        // zero. With 10 characters stored, adding a 4-character word needs 10 + 1 + 4 + 1 = 16
        // bytes.
        if (have + (have ? 1 : 0) + strlen(a) + 1 > (size_t)ADM_CMD_MAX) {
            OutMsg(MSG_COMMAND_NOT_LONGER_CHARACTERS, false, ADM_CMD_MAX);
            return 8;
        }
        // The blank overwrites the old terminating zero; the copy below brings the new one along
        // with the word.
        if (have) admc.fullcmd[have++] = ' ';
        memcpy(admc.fullcmd + have, a, strlen(a) + 1);
    }
    return rc;
}

void DisplayOptionErrMsg(int rc, unsigned lineNumber, const char* keyword, const char* lineText,
                         const char* fileName)
{
    // The number travels through OutMsg()'s variable arguments, where no conversion to the
    // message's expected type takes place, so it is made an int here.
    int line = (int)lineNumber;
    switch (rc) {
    case RC_OK: break;
    case RC_NO_MEMORY: OutMsg(MSG_NOT_ENOUGH_MEMORY_8012, false); break;
    case RC_DIRWILD_NO_SEP_AFTER: OutMsg(MSG_DIRECTORY_WILDCARD_LINE_NEEDS_DELIMITER_BEFORE, false, keyword, fileName, line, lineText); break;
    case RC_DIRWILD_NO_SEP_BEFORE: OutMsg(MSG_DIRECTORY_WILDCARD_LINE_NEEDS_DELIMITER_AFTER, false, keyword, fileName, line, lineText); break;
    case RC_INVALID_OPTION: OutMsg(MSG_OPERAND_VALUE_NOT_VALID, false, keyword); break;
    case RC_OPT_NO_SERVER_ADDRESS: OutMsg(MSG_OPTIONS_FILE_COULD_NOT_FOUND, false); break;
    case RC_OPT_FILE_NOT_FOUND: OutMsg(MSG_OPTIONS_FILE_COULD_NOT_OPENED_1035, false, fileName); break;
    case RC_OPT_NO_STANZA: OutMsg(MSG_SYSTEM_OPTIONS_FILE_NO_STANZA, false); break;
    case RC_OPT_NOT_GLOBAL: OutMsg(MSG_OPTION_ERROR_LINE, false, keyword, fileName, line, lineText); break;
    case RC_OPT_BAD_PATTERN: OutMsg(MSG_PATTERN_LINE_NOT_VALID, false, keyword, fileName, line, lineText); break;
    case RC_OPT_PATTERN_CLASS: OutMsg(MSG_CHARACTER_CLASS_PATTERN_LINE, false, keyword, fileName, line, lineText); break;
    default: OutMsg(MSG_OPTIONS_FILE_COULD_NOT_PROCESSED, false, fileName, rc); break;
    }
}

int ProcessAllOptions(int argc, char** argv)
{
    optionObject* obj = optGetThreadOptionObjectP();
    // This function owns the error record: each return path after the allocation deletes it. The
    // option object belongs to the thread and is left alone.
    optError* err = new_optError();
    if (!obj || !err) {
        if (err) delete_optError(err);
        return RC_NO_MEMORY;
    }
    char userFile[OPT_LONGPATH_LEN] = "";
    int rc = obj->optProcessOptions(obj, OPT_FILE_USER, userFile, SRC_FILE, err);
    if (rc != 0) {
        DisplayOptionErrMsg(rc, err->lineNumber, err->keyword, err->line, err->file);
    } else {
        // The command line may set options of either file.
        uint32_t mode = 0;
        // The valid mode is widened just for the command line and put back before the system
        // options file is read, so that file is processed under the original mode.
        optGetValidMode(obj, &mode);
        optSetValidMode(obj, 255);
        rc = ParseCommandLine(argc, argv);
        optSetValidMode(obj, mode);
        // ParseCommandLine() has already reported its own errors, so a nonzero code goes straight
        // back to the caller without DisplayOptionErrMsg().
        if (rc == 0) {
            char sysFile[OPT_LONGPATH_LEN] = "";
            rc = obj->optProcessOptions(obj, OPT_FILE_SYSTEM, sysFile, SRC_FILE, err);
            if (rc != 0) DisplayOptionErrMsg(rc, err->lineNumber, err->keyword, err->line, err->file);
        }
    }
    delete_optError(err);
    return rc;
}

void DisplayProcessingOptions()
{
    char t[NL_MSGBUF_LEN];
    unsigned modeMsg = admc.mode == ADMC_BATCH ? 18037 : admc.mode == ADMC_CONSOLE ? 18038
                     : admc.mode == ADMC_MOUNT ? 18048 : 18039;
    OutMsg(MSG_MODE, true, MsgText(modeMsg, t));
    OutMsg(MSG_COMMIT_18040, true, MsgText(admc.itemcommit ? 18041 : 18042, t));
    // The two flags read in opposite directions: justdoit means no confirmation and shows the "no"
    // text 11089, whereas quietmode shows the "yes" text 11088 when set.
    OutMsg(MSG_CONFIRMATION, true, MsgText(admc.justdoit ? 11089 : 11088, t));
    OutMsg(MSG_QUIET_18044, true, MsgText(admc.quietmode ? 11088 : 11089, t));
    if (admc.fileout) OutMsg(MSG_OUTPUT_FILE, true, admc.outfile);
    if (admc.fullcmd[0]) OutMsg(MSG_COMMAND_18046, true, admc.fullcmd);
    OutText("\n", true);
}
