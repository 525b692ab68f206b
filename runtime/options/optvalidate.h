// The one path by which a value reaches the option record: keyword lookup,
// the platform, valid-mode and client checks of the row, then its callback.
#pragma once
#include "runtime/options/optids.h"
#include "runtime/options/opttypes.h"

// Stores (kind 1) or checks (kind 0) one option. value and keyword are read,
// not changed. 109 without object parts or for an unknown keyword; 400 for
// an empty keyword; 292 for OPTFILE (the caller takes its value); 0 without
// effect for a row of another platform or client type, or for CLUSTERNODE
// and the node-name options after the pre-scan took them.
int optValidateOption(optionObject* obj, char* value, char* keyword, int lineNumber,
                      int kind, uint8_t source);
// The checks of the row of id and its callback: value is cut up in place
// and keyword (OPT_TOKEN_LEN bytes) becomes the callback's token buffer.
int optValidateOption2(optionObject* obj, char* value, char* keyword, int lineNumber,
                       int kind, uint8_t source, int id);
// "KEYWORD value" as one text, line number 0.
int optValidateOptionStr(optionObject* obj, const char* text, int kind, uint8_t source);
// The same for every client type and valid mode (the platform still counts);
// the object's client type and valid mode are restored after it.
int optValidateAnyOptionStr(optionObject* obj, const char* text, int kind, uint8_t source);
// 1 when a character is outside the printable classes or is "*" or "#".
int optCheckNodeName(optionObject* obj, const char* name);
// Upper-cases password in place and keeps at most 64 characters of it.
int optSetVerifier(optionObject* obj, char* password);

// NODENAME, MACHINENAME and VIRTUALNODENAME: the ids that set the node
// name. Once the command-line pre-scan took a node name, none of them
// changes it.
inline bool optIsNodeNameOption(int id) { return id == OPT_ID_NODENAME || id == OPT_ID_MACHINENAME || id == OPT_ID_VIRTUALNODENAME; }

// The ids whose values are secrets: never shown, traced, logged or put in
// an error record, and wiped wherever the option module copies them.
inline bool optIsSecretOption(int id)
{
    return id == OPT_ID_PASSWORD || id == OPT_ID_CRYPTKEY || id == OPT_ID_CRYPTVECTOR ||
           id == OPT_ID_KEYRINGPASSWORD;
}
