// The programming interface's option processing: the order of its option
// sources, the option string of zqvInit with the five options only the
// interface knows, and the report of an option error.
#pragma once
#include <cstddef>

struct optionObject;
struct optError;

// The user options file (ZQVI_CONFIG or the default), the configuration
// file, the option string, then the system options file; each overrides
// the earlier. 0, or the first error's code after it was reported.
int SetAPIConfigOptions(optionObject* options, const char* configFile, const char* optionString);
// Applies "-KEYWORD=value ..." tokens; 0, 400 (error filled), or the
// quoted-value reader's code.
int ParseOptString(optionObject* options, const char* optionString, optError* error);
// The next token into token (tokenSize bytes): quotes keep white space
// together and are copied. 0; 177 for a quote left open; 400 when the
// token does not fit.
int GetFullToken(const char** cursor, char* token, size_t tokenSize);
// Writes the messages of an option error to the error log, then frees the
// error record.
void ApiReportOptionError(int rc, optError* error);
// The option string with the values of secret options blanked out, for
// reports (out of outSize bytes).
void apiMaskSecrets(optionObject* options, const char* optionString, char* out, size_t outSize);
