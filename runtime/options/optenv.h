// The environment step of option processing: installation, options-file and
// log directories from ZQV_DIR, ZQV_CONFIG and ZQV_LOG (ZQVI_ for the
// programming interface), and the paths of the repository and error log.
#pragma once
#include "runtime/options/opttypes.h"

// The compiled-in installation directory and default options files.
constexpr const char* OPT_DEFAULT_DIR      = "/usr/oryx";
constexpr const char* OPT_DEFAULT_USERFILE = "/usr/oryx/zqv.opt";
constexpr const char* OPT_API_USERFILE     = "/usr/oryx/api/zqv.opt";
constexpr const char* OPT_SYSFILE_NAME     = "zqv.sys";

// 0; 400 when a variable's value does not fit its field; 109 without
// object parts. A set-user-id or set-group-id program takes the
// installation directory (system options file, repository) from the fixed
// path, never from the caller's environment, also once start-up has
// dropped its effective id.
int optEnvVarInit(optionObject* obj);
int optNwEnvVarInit(optionObject* obj, void* env);   // env serves another system
// out (outSize bytes) = dir, the delimiter when both are not empty, file.
// 0, or 400 when it does not fit.
int optBuildFullName(optionObject* obj, const char* dir, const char* file, const char* delimiter,
                     char* out, size_t outSize);
// True for the programming interface's client type.
bool optIsApi(const optionObject* obj);
