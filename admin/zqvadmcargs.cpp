// zqvadmc's command line and options files: the keywords, the options
// handed to the option processor, the command given on the command line,
// and the reports of option errors.
#include "admin/zqvadmc.h"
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

constexpr size_t ARG_MAX_LEN = 1000;

void upper(char* text)
{
    for (; *text; ++text) *text = (char)toupper((unsigned char)*text);
}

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
    char k[64], v[ARG_MAX_LEN + 1];
    snprintf(k, sizeof k, "%s", keyword);
    snprintf(v, sizeof v, "%s", value);
    upper(k);
    int rc = obj->optValidateOption(obj, v, k, 0, 1, SRC_APPL);
    explicit_bzero(v, sizeof v);
    return rc;
}

// A dash word no keyword took: to the option processor.
int otherOption(int index, const char* arg)
{
    const char* word = arg + 1;
    const char* eq = strchr(word, '=');
    char key[64];
    size_t klen = eq ? (size_t)(eq - word) : strlen(word);
    snprintf(key, sizeof key, "%.*s", (int)(klen < sizeof key ? klen : sizeof key - 1), word);
    upper(key);
    int rc = 0;
    bool language = strlen(key) >= 4 && strncmp(key, "LANGUAGE", strlen(key)) == 0;
    if (arg[0] == '/' || language) {
        OutMsg(8017, false, index, word);
        rc = 9;
    }
    if (toOptions(key, eq ? eq + 1 : "") != 0) {
        OutMsg(8017, false, index, word);
        rc = 9;
    }
    return rc;
}

// The argument's bytes overwritten, so that no process listing shows them.
void wipeArgument(char* arg) { explicit_bzero(arg, strlen(arg)); }

}   // namespace

int ParseCommandLine(int argc, char** argv)
{
    int rc = 0;
    bool inCommand = false;
    for (int i = 1; i < argc; ++i) {
        char* a = argv[i];
        if (strlen(a) > ARG_MAX_LEN) {
            OutMsg(8016, false, i, a);
            rc = 8;
            continue;
        }
        if (!inCommand && (a[0] == '-' || a[0] == '/')) {
            const char* word = a + 1;
            char v[ADM_FILENAME_MAX + 1] = "";
            if (kw(word, 18007, 2, 32, v, sizeof v)) {
                upper(v);
                snprintf(admc.identifier, sizeof admc.identifier, "%s", v);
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
                admc.itemcommit = true;
            } else if (kw(word, 18013, 3, ADM_FILENAME_MAX, v, sizeof v)) {
                snprintf(admc.outfile, sizeof admc.outfile, "%s", v);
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
                if (kw(word, 18052, 5, 6, v, sizeof v)) {
                    if (admMatchVerb(v, MsgText(18050, t), 3)) dm = 1;
                    else if (admMatchVerb(v, MsgText(18051, t), 3)) dm = 2;
                }
                if (dm) admc.displayMode = dm;
                else if (int r = otherOption(i, a); r != 0) rc = r;
            }
            continue;
        }
        if (!inCommand) {
            inCommand = true;
            if (admc.mode == ADMC_CONSOLE) {
                OutMsg(8018, false);
                rc = 10;
            } else if (admc.mode == ADMC_MOUNT) {
                OutMsg(8036, false);
                rc = 10;
            } else {
                admc.mode = ADMC_BATCH;
                if (!admc.identifier[0] || !admc.password[0]) {
                    OutMsg(8019, false);
                    rc = 11;
                }
            }
        }
        size_t have = strlen(admc.fullcmd);
        if (have + (have ? 1 : 0) + strlen(a) + 1 > (size_t)ADM_CMD_MAX) {
            OutMsg(8028, false, ADM_CMD_MAX);
            return 8;
        }
        if (have) admc.fullcmd[have++] = ' ';
        memcpy(admc.fullcmd + have, a, strlen(a) + 1);
    }
    return rc;
}

void DisplayOptionErrMsg(int rc, unsigned lineNumber, const char* keyword, const char* lineText,
                         const char* fileName)
{
    int line = (int)lineNumber;
    switch (rc) {
    case 0: break;
    case 102: OutMsg(8012, false); break;
    case 148: OutMsg(1042, false, keyword, fileName, line, lineText); break;
    case 149: OutMsg(1041, false, keyword, fileName, line, lineText); break;
    case 400: OutMsg(1038, false, keyword); break;
    case 405: OutMsg(8014, false); break;
    case 406: OutMsg(1035, false, fileName); break;
    case 409: OutMsg(1217, false); break;
    case 410: OutMsg(1036, false, keyword, fileName, line, lineText); break;
    case 411: OutMsg(1039, false, keyword, fileName, line, lineText); break;
    case 412: OutMsg(1040, false, keyword, fileName, line, lineText); break;
    default: OutMsg(8015, false, fileName, rc); break;
    }
}

int ProcessAllOptions(int argc, char** argv)
{
    optionObject* obj = optGetThreadOptionObjectP();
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
        optGetValidMode(obj, &mode);
        optSetValidMode(obj, 255);
        rc = ParseCommandLine(argc, argv);
        optSetValidMode(obj, mode);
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
    OutMsg(18036, true, MsgText(modeMsg, t));
    OutMsg(18040, true, MsgText(admc.itemcommit ? 18041 : 18042, t));
    OutMsg(18043, true, MsgText(admc.justdoit ? 11089 : 11088, t));
    OutMsg(18044, true, MsgText(admc.quietmode ? 11088 : 11089, t));
    if (admc.fileout) OutMsg(18045, true, admc.outfile);
    if (admc.fullcmd[0]) OutMsg(18046, true, admc.fullcmd);
    OutText("\n", true);
}
