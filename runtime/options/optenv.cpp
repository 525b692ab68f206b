// The environment step: directories and paths from the environment.
#include "runtime/options/optenv.h"
#include "runtime/textutil_case.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "jur/psids.h"
#include "jur/psprivilege.h"

#include <cstdlib>
#include <cstring>

bool optIsApi(const optionObject* obj) { return obj->priv->clitype == ctCLAPI; }

int optBuildFullName(optionObject*, const char* dir, const char* file, const char* delimiter,
                     char* out, size_t outSize)
{
    if (!dir || !file || !delimiter || !out) return RC_INVALID_KEYWORD;
    const char* d = (*dir && *delimiter) ? delimiter : "";
    int n = snprintf(out, outSize, "%s%s%s", dir, d, file);
    return (n < 0 || (size_t)n >= outSize) ? RC_INVALID_OPTION : RC_OK;
}

// Copies text into a field of size bytes with one trailing "/" removed.
static bool setDir(char* field, size_t size, const char* text)
{
    size_t n = strlen(text);
    if (n >= size) return false;
    memcpy(field, text, n + 1);
    if (n > 0 && field[n - 1] == '/') field[n - 1] = '\0';
    return true;
}

static const char* env(const char* name)
{
    const char* v = getenv(name);
    return (v && *v) ? v : nullptr;
}

// dir, "/", file, with the file part lower-cased.
static bool joinLower(char* out, size_t size, const char* dir, const char* file)
{
    int n = snprintf(out, size, "%s%s", dir, *dir ? "/" : "");
    if (n < 0 || (size_t)n + strlen(file) >= size) return false;
    strcpy(out + n, file);
    StrLower(out + n);
    return true;
}

int optEnvVarInit(optionObject* obj)
{
    if (!optObjOk(obj)) return RC_INVALID_KEYWORD;
    clientOptions* rec = obj->options;
    bool api = optIsApi(obj);
    // A program that runs with more rights than its caller takes its
    // installation (system options file, repository) only from the fixed path.
    // Its ids may already be equal here: start-up drops the effective id of a
    // set-user-id program until privilege is raised again.
    bool setId = psIsSetIdProcess() != 0 || !psCallerEnvTrusted();

    const char* dirVar = setId ? nullptr : env(api ? "ZQVI_DIR" : "ZQV_DIR");
    const char* dir = (api && rec->zq_dir[0] && !setId) ? rec->zq_dir : dirVar;
    if (api && !rec->zq_config[0]) {
        const char* cfg = env("ZQVI_CONFIG");
        if (cfg && strlen(cfg) >= sizeof rec->zq_config) return RC_INVALID_OPTION;
        if (cfg) strcpy(rec->zq_config, cfg);
    }
    const char* logVar = env(api ? "ZQVI_LOG" : "ZQV_LOG");
    const char* log = (api && rec->zq_log[0]) ? rec->zq_log : logVar;

    char dirText[OPT_DIR_LEN];
    if (dir && strlen(dir) >= sizeof dirText) return RC_INVALID_OPTION;
    snprintf(dirText, sizeof dirText, "%s", dir ? dir : "");
    if (!dirText[0]) strcpy(dirText, OPT_DEFAULT_DIR);
    if (!setDir(rec->zq_dir, sizeof rec->zq_dir, dirText)) return RC_INVALID_OPTION;

    if (!joinLower(rec->language, sizeof rec->language, rec->zq_dir, "zqcameng.txt"))
        return RC_INVALID_OPTION;

    char logText[OPT_DIR_LEN];
    const char* logFrom = log ? log : (dirVar ? dirVar : "");
    if (strlen(logFrom) >= sizeof logText) return RC_INVALID_OPTION;
    strcpy(logText, logFrom);
    if (!setDir(rec->zq_log, sizeof rec->zq_log, logText)) return RC_INVALID_OPTION;

    if (api && rec->error_log[0]) {
        // The application's own error log name is used as it stands.
    } else if (!joinLower(rec->error_log, sizeof rec->error_log, rec->zq_log,
                          api ? "zqierror.log" : "zqverror.log")) {
        return RC_INVALID_OPTION;
    }
    TRACE(TR_CONFIG, "optEnvVarInit: installation directory '%s'%s", rec->zq_dir,
          setId ? " (fixed: set-id program)" : "");
    TRACE(TR_CONFIG, "optEnvVarInit: repository '%s', log directory '%s', error log '%s'",
          rec->language, rec->zq_log, rec->error_log);
    if (api) TRACE(TR_CONFIG, "optEnvVarInit: options file '%s'", rec->zq_config);
    return RC_OK;
}

int optNwEnvVarInit(optionObject* obj, void*) { return optEnvVarInit(obj); }
