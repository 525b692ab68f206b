// ProcessError2 and its map from return codes to message numbers.
#include "cli/clerror.h"
#include "cli/zqvccb.h"
#include "messages/msgnames.h"
#include "runtime/msgout.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"
#include "runtime/rcmessage.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"
#include "session/eventlog.h"

#include <cstdio>
#include <cstring>

namespace {

// Codes without a message of their own print their own text (-1) or
// nothing (0).
constexpr int OWN_TEXT = -1;

// Each row gives a first and last code, a message number and a step; code 27, for instance, has
// message 1353. The rows ascend by code and do not overlap, so a new row belongs at its place in
// that order. Message 0 marks codes that print nothing: 0, 121, 144 and 159. A row with OWN_TEXT
// needs its own branch in ProcessError2 ahead of the lookup.
const rcMsgRange rcMap[] = {
    // Communication methods other than TCP/IP.
    { -452, -452, 1475, 1 }, { -451, -451, 1474, 1 }, { -450, -450, 1473, 1 },
    { -422, -422, 1466, 1 }, { -421, -421, 1471, 1 }, { -420, -420, 1470, 1 },
    { -419, -419, 1468, 1 }, { -418, -418, 1467, 1 }, { -417, -417, 1465, 1 },
    { -416, -416, 1457, 1 }, { -415, -415, 1458, 1 }, { -414, -414, 1451, 1 },
    { -413, -413, 1459, 1 }, { -412, -412, 1456, 1 }, { -411, -411, 1463, 1 },
    { -410, -410, 1462, 1 }, { -409, -409, 1461, 1 }, { -408, -408, 1460, 1 },
    { -407, -407, 1464, 1 }, { -406, -406, 1450, 1 }, { -402, -402, 1453, 1 },
    { -401, -401, 1452, 1 }, { -307, -307, 1049, 1 }, { -306, -306, 1047, 1 },
    { -305, -305, 1048, 1 }, { -304, -300, 1404, -1 }, { -254, -254, 1092, 1 },
    { -227, -227, 1299, 1 }, { -226, -226, 1861, 1 }, { -222, -222, 1298, 1 },
    { -221, -221, 1297, 1 }, { -220, -220, 1296, 1 }, { -219, -219, 1860, 1 },
    { -218, -218, 1859, 1 }, { -216, -216, 1858, 1 }, { -215, -215, 1856, 1 },
    { -214, -214, 1857, 1 }, { -213, -201, 1854, -1 }, { -190, -190, 1865, 1 },
    { -161, -158, 1021, -1 }, { -155, -155, 1014, 1 }, { -153, -153, 1012, 1 },
    { -152, -152, 1011, 1 }, { -151, -151, 1010, 1 }, { -150, -150, OWN_TEXT, 0 },
    // TCP/IP.
    { -55, -55, 1024, 1 }, { -54, -54, 1034, 1 }, { -53, -53, 1033, 1 },
    { -52, -52, 1032, 1 }, { -51, -51, 1031, 1 }, { -50, -50, 1017, 1 },
    { 0, 0, 0, 0 },
    // Server abort reasons.
    { 1, 18, 1301, 1 }, { 20, 23, 1320, 1 }, { 24, 24, 1238, 1 }, { 25, 25, 1237, 1 },
    { 26, 26, 1326, 1 }, { 27, 27, 1353, 1 }, { 29, 29, 1329, 1 }, { 30, 30, 1362, 1 },
    { 32, 32, 1248, 1 }, { 38, 38, 1330, 1 }, { 51, 59, 1351, 1 }, { 61, 63, 1361, 1 },
    { 64, 64, 1365, 1 }, { 65, 65, 1364, 1 }, { 66, 66, 1366, 1 }, { 67, 67, 1368, 1 },
    { 69, 69, 1369, 1 }, { 70, 70, 1367, 1 },
    // Client errors and replies.
    { 101, 101, 1074, 1 }, { 102, 102, 1030, 1 }, { 104, 106, 14005, 1 },
    { 107, 107, 14011, 1 }, { 108, 108, 14012, 1 }, { 110, 110, 14013, 1 },
    { 111, 111, 14009, 1 }, { 112, 112, 14008, 1 }, { 113, 113, 1234, 1 },
    { 114, 114, 14034, 1 }, { 115, 115, 14015, 1 }, { 116, 116, 14016, 1 },
    { 117, 117, 14009, 1 }, { 118, 120, 14017, 1 }, { 121, 121, 0, 0 },
    { 122, 122, 14020, 1 }, { 124, 124, 14000, 1 }, { 125, 125, 1221, 1 },
    { 126, 130, 14029, 1 }, { 131, 131, 1028, 1 }, { 132, 132, 1220, 1 },
    { 133, 133, 14001, 1 }, { 134, 134, 14043, 1 }, { 135, 135, 14044, 1 },
    { 136, 136, 1026, 1 }, { 137, 137, 1025, 1 },
    { 138, 138, 1501, 1 }, { 144, 144, 0, 0 }, { 152, 152, 11116, 1 },
    { 153, 153, 11117, 1 }, { 154, 154, 1225, 1 }, { 155, 155, 11118, 1 },
    { 156, 156, 1000, 1 }, { 158, 158, 14004, 1 }, { 159, 159, 0, 0 },
    { 160, 160, 1500, 1 }, { 161, 161, 1502, 1 }, { 162, 166, 14021, 1 },
    { 167, 167, 14028, 1 }, { 168, 168, OWN_TEXT, 0 }, { 171, 171, 14010, 1 },
    { 173, 173, 1116, 1 }, { 174, 174, 1023, 1 }, { 178, 178, 1265, 1 },
    { 179, 179, 1266, 1 }, { 184, 184, 1105, 1 }, { 185, 185, 1115, 1 },
    { 186, 186, 1104, 1 }, { 187, 187, 1103, 1 }, { 188, 188, 1096, 1 },
    { 189, 189, 1128, 1 }, { 190, 190, 1129, 1 }, { 191, 191, 1267, 1 },
    { 192, 192, 1268, 1 },
    // Sessions and the trusted agent.
    { 210, 210, 1410, 1 }, { 211, 211, 1411, 1 }, { 255, 255, 1412, 1 },
    { 264, 264, 1056, 1 }, { 265, 265, 14036, 1 }, { 266, 266, 1058, 1 },
    { 267, 267, 1448, 1 }, { 268, 268, 1449, 1 }, { 269, 269, 1150, 1 },
    { 292, 292, 1504, 1 }, { 294, 294, 1505, 1 }, { 295, 295, 1506, 1 },
    { 297, 297, 1508, 1 }, { 298, 298, 1509, 1 },
    // Further conditions.
    { 500, 500, 1029, 1 }, { 600, 600, 14003, 1 }, { 601, 601, 14002, 1 },
    { 816, 816, 1807, 1 }, { 821, 821, 1269, 1 }, { 828, 828, 1260, 1 },
    { 924, 924, 1904, 1 }, { 935, 935, 14042, 1 },
};

// Given to the table as its fallback number. No row names it, so getting it back means that the
// code is not in the map.
constexpr int MSG_UNKNOWN_RC = 14014;
constexpr int MSG_RC_115     = 14015;

// These four codes map to messages 14000 to 14003, which are logged with the first insert alone.
// Adding a code here drops its second and third inserts.
bool oneInsert(int rc) { return rc == 124 || rc == 133 || rc == 600 || rc == 601; }

}  // namespace

// Besides a message number the result can be 0, for codes that stay silent, or OWN_TEXT, for -150
// and 168. A caller has to handle both before using it as a message number.
int clRcMessage(int rc)
{
    static const rcMsgTable table = {rcMap, sizeof rcMap / sizeof rcMap[0], MSG_UNKNOWN_RC};
    return rcMessageOf(table, rc);
}

// Turns a return code into one logged message. The special codes are dealt with first, then the
// code is looked up through clRcMessage, and the message decides which inserts go with it. Null
// inserts are replaced by empty strings, and callers may pass a null session. Nothing is returned,
// so the caller still has to pass on its own return code.
void ProcessError2(int rc, Sess_o* session, const char* insert1, const char* insert2,
                   const char* insert3, int cacheEvent, const char* callerFile, int callerLine)
{
    TRACE(TR_ENTER, "ProcessError: rc=%d, from=%s(%d)\n", rc, callerFile ? callerFile : "",
          callerLine);
    // A private copy, because code 185 may blank it below. It holds up to 1023 bytes of the insert
    // and cuts the rest.
    char first[1024];
    std::snprintf(first, sizeof first, "%s", insert1 ? insert1 : "");
    const char* second = insert2 ? insert2 : "";
    const char* third = insert3 ? insert3 : "";
    // A request to cache the event adds one bit, 16, to the flags that are used otherwise: 15 + 16
    // = 31.
    int flags = cacheEvent ? 31 : 15;

    // A command a signal stopped ends with the program's own notice.
    if (rc == RC_USER_ABORT && zqvcSignal) return;
    // Fetched for the server name in the branch for 168. The options can be missing, and the
    // message then gets an empty name.
    clientOptions* o = optGetThreadOptionP();
    // This code and 168 are the two OWN_TEXT rows of the map. Both return here, so -1 never
    // reaches the casts to unsigned below. They go straight to stderr, not through cuLogEvent, so
    // the flags and the session play no part.
    if (rc == -150) {
        // No gateway option exists in this build: the insert is empty.
        nlfprintf(stderr, MSG_GATEWAY_CANNOT_REACHED, "");
        return;
    }
    if (rc == 168) {
        nlfprintf(stderr, MSG_PASSWORD_FILE_SERVER_NOT_AVAILABLE, o ? o->serverName : "");
        return;
    }
    // For this code a first insert of just "/" is shown as empty; any other name, such as "/home",
    // is kept.
    if (rc == 185 && insert1 && std::strcmp(insert1, "/") == 0) first[0] = '\0';

    int msg = clRcMessage(rc);
    // Silent codes end here, so a caller may pass 0 or 121 without producing any output.
    if (msg == 0) return;
    if (oneInsert(rc)) {
        // Passes insert1 itself, not the copy, so a long text is not cut at 1023 bytes on this
        // path.
        cuLogEvent(flags, session, (unsigned)msg, insert1 ? insert1 : "");
        return;
    }
    // The code itself follows as a fourth insert for these two messages. For an unmapped code it
    // is what identifies the failure: 999 has no row, gets message 14014 and carries 999 along.
    if (msg == MSG_UNKNOWN_RC || msg == MSG_RC_115) {
        cuLogEvent(flags, session, (unsigned)msg, first, second, third, rc);
        return;
    }
    cuLogEvent(flags, session, (unsigned)msg, first, second, third);
}

namespace {

// The message that says where an option refused for its place belongs, or 0
// when the option may stand where it was read (the value was refused).
unsigned placeMessage(const char* keyword)
{
    optionObject* obj = optGetThreadOptionObjectP();
    // An unknown keyword, a missing option object or an unreadable mode gives 0, and
    // ReportOptionError then reports the value as not valid.
    const optionTableEntry* row = obj ? optGetOptionTableEntryP(obj, keyword) : nullptr;
    uint32_t mode = 0;
    if (!row || optGetValidMode(obj, &mode) != 0) return 0;
    // Only the low eight bits say where the option may stand; higher bits are masked off so that
    // they cannot disturb the comparison with VALID_ANY.
    uint32_t rowMode = row->validMode & 0xFF;
    // The option may stand where it was read if it is valid anywhere or shares a bit with the
    // current mode. The refusal was then about its value, and 0 says so.
    if (rowMode == VALID_ANY || (rowMode & mode) != 0) return 0;
    // The order decides for an option with several places: one valid in both the system and the
    // user options is reported as a system option. One with neither bit is left for the command
    // line.
    if (rowMode & VALID_SYSTEM) return MSG_OPTION_BELONGS_SYSTEM_OPTIONS;
    if (rowMode & VALID_USER) return MSG_OPTION_BELONGS_USER_OPTIONS;
    return MSG_OPTION_GIVEN_COMMAND_LINE;
}

}  // namespace

// Reports a failure met while reading the options, on stderr and between two newline messages.
// Failures of a whole file or of the environment get one message; the others get a general line
// with keyword, file, line number and text, and then, for the codes listed, a second message with
// the reason. Null strings become empty ones, because they are used as message inserts.
void ReportOptionError(int rc, int lineNumber, const char* keyword, const char* lineText,
                       const char* fileName)
{
    const char* kw = keyword ? keyword : "";
    const char* line = lineText ? lineText : "";
    const char* file = fileName ? fileName : "";
    nlfprintf(stderr, MSG_NEWLINE_11315);
    switch (rc) {
    case RC_OPT_FILE_NOT_FOUND: nlfprintf(stderr, MSG_OPTIONS_FILE_COULD_NOT_OPENED_1035, file); break;
    case RC_OPT_NO_STANZA: nlfprintf(stderr, MSG_SYSTEM_OPTIONS_FILE_NO_STANZA); break;
    case RC_OPT_SERVER_NOT_OVER_LOCAL: nlfprintf(stderr, MSG_OPTION_CANNOT_SET_SERVER); break;
    case RC_OPT_NO_SERVER_ADDRESS: nlfprintf(stderr, MSG_NO_SERVER_ADDRESS_SET); break;
    case RC_NO_MEMORY: nlfprintf(stderr, MSG_NOT_ENOUGH_MEMORY_1098); break;
    case RC_MSG_REPOSITORY_UNREADABLE: nlfprintf(stderr, MSG_MESSAGE_REPOSITORY_CANNOT_READ_1131); break;
    case RC_MSG_REPOSITORY_INVALID: nlfprintf(stderr, MSG_MESSAGE_REPOSITORY_NOT_VALID_1130); break;
    case RC_FS_UNSUPPORTED: nlfprintf(stderr, MSG_FILE_SYSTEM_OPTIONS_FILE); break;
    case RC_OPT_IE_FILE_NOT_FOUND: nlfprintf(stderr, MSG_OPTIONS_FILE_COULD_NOT_OPENED_1838, file); break;
    case RC_OPT_CLUSTER_NAME: nlfprintf(stderr, MSG_CLUSTER_NAME_NOT_VALID, file); break;
    case RC_OPT_CLUSTER_NOT_RUNNING: nlfprintf(stderr, MSG_CLUSTER_SERVICE_NOT_RUNNING); break;
    // A code without a case of its own still gets the general line, so a new code is reported even
    // before it has a text. A code that should print without that line needs its case in the outer
    // switch.
    default: {
        nlfprintf(stderr, MSG_OPTION_ERROR_LINE, kw, file, lineNumber, line);
        switch (rc) {
        case RC_DIRWILD_NO_SEP_AFTER: nlfprintf(stderr, MSG_DIRECTORY_WILDCARD_LINE_NEEDS_DELIMITER_AFTER, kw, file, lineNumber, line); break;
        case RC_DIRWILD_NO_SEP_BEFORE: nlfprintf(stderr, MSG_DIRECTORY_WILDCARD_LINE_NEEDS_DELIMITER_BEFORE, kw, file, lineNumber, line); break;
        case RC_PATTERN_DBCS_IN_CLASS: nlfprintf(stderr, MSG_CHARACTER_CLASS_LINE_HOLDS, kw, file, lineNumber, line); break;
        case RC_INVALID_OPTION: {
            // An option in the wrong file is told where it belongs.
            unsigned place = placeMessage(kw);
            if (place) nlfprintf(stderr, place, kw);
            else nlfprintf(stderr, MSG_OPERAND_VALUE_NOT_VALID, kw);   // the same text as an operand refusal
            break;
        }
        case RC_OPT_QUOTE: nlfprintf(stderr, MSG_QUOTE_LINE_NOT_CLOSED, kw, file, lineNumber, line); break;
        case RC_OPT_NODENAME_IS_HOST: nlfprintf(stderr, MSG_NODE_NAME_LINE_HOST, kw, file, lineNumber, line); break;
        case RC_OPT_NOT_GLOBAL: nlfprintf(stderr, MSG_OPTION_LINE_BELONGS_SERVER, kw, file, lineNumber, line); break;
        case RC_OPT_BAD_PATTERN: nlfprintf(stderr, MSG_PATTERN_LINE_NOT_VALID, kw, file, lineNumber, line); break;
        case RC_OPT_PATTERN_CLASS: nlfprintf(stderr, MSG_CHARACTER_CLASS_PATTERN_LINE, kw, file, lineNumber, line); break;
        default: break;
        }
    }
    }
    nlfprintf(stderr, MSG_NEWLINE_11315);
}

// Returns the number of bytes written, 0 for a null or empty text. That equals the columns used
// only while each byte takes one column. The output is not flushed here.
int putString(const char* text)
{
    int n = 0;
    for (const char* p = text; p && *p; p++, n++) std::fputc(*p, stdout);
    return n;
}

// Moves the cursor back count columns, and blanks them as well if erase is set. The count is an
// unsigned char, so it covers 0 to 255; a larger int passed in is reduced modulo 256, 300 becoming
// 44.
void doBackSpace(unsigned char count, int erase)
{
    for (unsigned i = 0; i < count; i++) {
        std::fputc('\b', stdout);
        // Writing the blank moves the cursor forward again, so a second backspace is needed: each
        // round ends exactly one column further left, with or without erasing.
        if (erase) {
            std::fputc(' ', stdout);
            std::fputc('\b', stdout);
        }
    }
}
