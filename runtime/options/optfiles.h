// Options files: the user options file, the system options file with its
// global part and one stanza per server, the include-exclude file, and the
// entry that reads each of them into the option record.
#pragma once
#include "runtime/options/opterror.h"
#include "runtime/options/opttypes.h"

#include <cstdio>

// Which file optProcessOptions reads.
constexpr int OPT_FILE_COMBINED = 0;
constexpr int OPT_FILE_USER     = 1;
constexpr int OPT_FILE_SYSTEM   = 2;
constexpr int OPT_FILE_UPDATE   = 3;

// Opens the user options file: name as given, else the file that ZQV_CONFIG
// (for the programming interface zq_config or ZQVI_CONFIG) names, else the
// default; the chosen name is copied into name (OPT_LONGPATH_LEN bytes).
FILE* optOpenUserOptionFile(optionObject* obj, char* name, const char* mode);
// Opens the system options file: name as given, else zqv.sys in the
// installation directory, copied into name (OPT_LONGPATH_LEN bytes).
FILE* optOpenSystemOptionFile(optionObject* obj, char* name, const char* mode);

// Reads one options file into the record with the given source byte. name
// (OPT_LONGPATH_LEN bytes) is the file, or empty for the default choice; on
// return it holds the file that was used. 0 or an option code, with the
// failing line in err.
int optProcessOptions(optionObject* obj, int which, char* name, uint8_t source, optError* err);
// Reads the include-exclude file that INCLEXCL names. 0, 420 when it cannot
// be opened, or the first failing line's code.
int optProcIEFile(optionObject* obj, optError* err);

// The language of the user options file without reading its other options:
// out (24 bytes) gets the repository abbreviation. 1 when no LANGUAGE line
// was found or the last one was known; 0 when it was unknown or the file or
// the environment step failed.
int optGetLanguage(char* out);
