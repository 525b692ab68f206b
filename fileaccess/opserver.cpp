// Operands of server objects: restore and retrieve operands, resolved to
// the longest file space the server holds for the node, or named in braces.
#include "fileaccess/opprivate.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cstdio>
#include <cstring>
#include <vector>

// The type is not looked at: whatever is asked about, the answer is 0.
int psIsFSCaseInsensitive(const char*) { return 0; }

// A null operand counts as empty. On -1 both names are left empty and restOut is not written, so a
// caller must test the result before reading it. vol may be none.
int psParseServerFS(volSpec_t* vol, void*, opServerTable* table, const char* fromNode, const char* operand,
                    char* fsOut, char* fsOut2, char* restOut)
{
    const char d = '/';
    std::string op = operand ? operand : "";
    fsOut[0] = fsOut2[0] = '\0';
    bool braces = !op.empty() && op[0] == '{';
    std::string rest;
    if (braces) {
        size_t close = op.find('}');
        if (close == std::string::npos) return -1;
        std::string fs = op.substr(1, close - 1);
        snprintf(fsOut, FS_NAME_MAX + 1, "%s", fs.c_str());
        snprintf(fsOut2, FS_NAME_MAX + 1, "%s", fs.c_str());
        size_t from = close + 1;
        // The colon is optional: "{/home}:/a/b" and "{/home}/a/b" both leave "/a/b".
        if (from < op.size() && op[from] == ':') from++;
        rest = op.substr(from);
    } else {
        size_t best = 0;
        // Lengths go downwards, so the first hit is the longest file space. With "/" and "/home"
        // known, "/home/user/a" is tried at 12, 10 and 5 characters and leaves "/user/a". The
        // boundary test keeps "/home" from matching "/homes/x". Without a table nothing matches
        // and the whole operand stays in the rest.
        for (size_t len = op.size(); len >= 1 && table && table->findFs; len--) {
            bool boundary = len == 1 || len == op.size() || op[len] == d || op[len] == '*';
            uint32_t id;
            if (boundary && table->findFs(table, fromNode, op.substr(0, len).c_str(), &id)) {
                best = len;
                break;
            }
        }
        if (best) {
            snprintf(fsOut, FS_NAME_MAX + 1, "%s", op.substr(0, best).c_str());
            snprintf(fsOut2, FS_NAME_MAX + 1, "%s", fsOut);
        }
        rest = op.substr(best);
    }
    // Matching "/" in "/etc/hosts" would leave "etc/hosts", so the operand is taken back whole.
    // Only fsOut2 is blanked; fsOut, and with it vol, keeps "/".
    if (fsOut2[0] == d && fsOut2[1] == '\0') {
        // The root: the whole operand is the path.
        fsOut2[0] = '\0';
        if (!braces) rest = op;
    }
    snprintf(restOut, OP_TEXT_LEN, "%s", rest.c_str());
    if (vol) fmSetVolFileSpace(vol, fsOut);
    return 0;
}

// Returns none when the working directory cannot be read, a brace is not closed, the file space
// has a wildcard beside a path, the file name is too long or the specification cannot be built.
fileSpec_t* parseRestOperandWith(const char* operand, const char* fromNode, char* fsName, opServerTable* table)
{
    TRACE(TR_ENTER, "parseRestOperand: enter with '%s'\n", operand ? operand : "");
    const char d = '/';
    if (fsName) fsName[0] = '\0';
    std::string path;
    if (!opAbsolute(operand, d, true, &path)) return nullptr;
    volSpec_t* vol = fmNewVolSpec("");
    if (!vol) return nullptr;
    char fs[FS_NAME_MAX + 1], fs2[FS_NAME_MAX + 1];
    std::vector<char> rest(OP_TEXT_LEN);
    fileSpec_t* s = nullptr;
    if (psParseServerFS(vol, nullptr, table, fromNode, path.c_str(), fs, fs2, rest.data()) == 0) {
        if (fsName) snprintf(fsName, FS_NAME_MAX + 1, "%s", fs);
        uint32_t fsID = 0;
        std::string hl, ll;
        bool ok = true;
        // An empty rest means the file space alone: path and name stay empty, the id stays 0 and
        // no wildcard check is made.
        if (rest[0]) {
            if (table && table->findFs) table->findFs(table, fromNode, fs, &fsID);
            ok = !opHasWild(fs) && opSplit(rest.data(), d, &hl, &ll);
        }
        if (ok) {
            // A rest ending in the delimiter, such as "/a/b/", means everything in that directory.
            if (ll == "/") ll = "/*";
            // For these two types the name replaces whatever the operand gave, even nothing.
            if (vol->tsaType == 7) ll = "/BINDERY";
            else if (vol->tsaType == 8) ll = "/Server Specific Info";
            s = fmNewFileSpec(fs, hl.c_str(), ll.c_str());
            if (s && opTakeVolume(s, vol) != RC_OK) {
                fmDeleteFileSpec(s);
                s = nullptr;
            }
            if (s) {
                fmSetfsID(s, fsID);
                fmSetNameSpace(s, vol->nameSpace);
                fmSetServerNameSpace(s, vol->serverNameSpace);
                fmSetLongNameInfo(s, vol->longNameInfo);
                fmSetDriveLetter(s, vol->driveLetter);
                fmSetFsIsUncName(s, vol->fsIsUncName);
                fmSetFsIsLocal(s, vol->fsIsLocal);
            }
        }
    }
    // Freed only here, since the setters above still read it.
    fmDeleteVolSpec(vol);
    if (s && Trace[TR_GENERAL]) {
        TRACE(TR_GENERAL, "parseRestOperand fileSpec:\n");
        fmPrintFileSpec(s);
    }
    return s;
}
