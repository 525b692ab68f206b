// Operands of local objects: backup operands and restore destinations,
// resolved to the longest local file space.
#include "fileaccess/opprivate.h"
#include "fileaccess/fileprim.h"
#include "jur/psfio.h"
#include "runtime/memheap.h"
#include "runtime/options/optobject.h"
#include "runtime/options/optrecord.h"
#include "runtime/retcodes.h"
#include "runtime/sysinfo.h"
#include "runtime/textutil_cmp.h"
#include "runtime/trace.h"

#include <cstdio>
#include <cstring>
#include <vector>

// Turns the text of a file operand into a fileSpec_t. opAbsolute makes the path full and
// canonical, psParseLocalFS cuts off the longest file space that leads it, opSplit divides the
// remainder into a directory path and a last name, and makeSpec joins these with the volume's
// settings. parseBackOperand accepts wildcards in the last name only; parseDestOperand accepts
// none and also checks the length of each directory name. Both return null on failure, and
// otherwise the caller owns the result.
bool opHasWild(const std::string& t) { return clmAnyWildCards(t.c_str(), t.size()) != 0; }

// With prefixRelative set, text that starts with neither the delimiter nor { is joined to the
// working directory: in /home/u, ../v/x becomes /home/v/x. False means that the working directory
// could not be read.
bool opAbsolute(const char* operand, char d, bool prefixRelative, std::string* out)
{
    std::string text = operand ? operand : "";
    if (prefixRelative && (text.empty() || (text[0] != d && text[0] != '{'))) {
        char cwd[OP_CWD_MAX + 1];
        if (psFioGetCwd(cwd, sizeof cwd) != 0) return false;
        text = std::string(cwd) + d + text;
    }
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    DoCanon(buf.data(), d);
    *out = buf.data();
    return true;
}

// The last delimiter starts the name: /a/b gives hl /a and ll /b, b gives an empty hl and /b, and
// a trailing delimiter leaves ll as / alone. The length limit counts that delimiter.
bool opSplit(const std::string& rest, char d, std::string* hl, std::string* ll)
{
    size_t cut = rest.rfind(d);
    if (cut == std::string::npos) {
        *ll = std::string(1, d) + rest;
        *hl = "";
    } else {
        *ll = rest.substr(cut);
        *hl = rest.substr(0, cut);
    }
    if (ll->size() > OP_NAME_MAX) return false;
    if (!hl->empty() && (*hl)[0] != d) *hl = std::string(1, d) + *hl;
    if (!hl->empty() && hl->back() == d) hl->pop_back();
    return true;
}

// The first setter to fail stops the other checked ones, but the type and the connection are set
// in either case.
int opTakeVolume(fileSpec_t* s, const volSpec_t* v)
{
    int rc = fmSetNTWServer(s, v->serverName);
    if (!rc) rc = fmSetNTWAgent(s, v->targetService);
    if (!rc) rc = fmSetVolume(s, v->volume);
    if (!rc) rc = fmSetDirDelimiter(s, v->dirDelimiter);
    if (!rc) rc = fmSetVolDelimiter(s, v->volDelimiter);
    fmSetTsaType(s, v->tsaType);
    fmSetConnection(s, v->connection);
    return rc;
}

// A file space matches only at a path boundary: with / and /home listed, /home/u gives /home and
// /u, but /homes/x falls to / and keeps its whole path as the rest. No match gives an empty fsOut
// and still RC_OK, so callers must test fsOut. The buffers need FS_NAME_MAX + 1 and OP_TEXT_LEN
// bytes.
int psParseLocalFS(const char* path, char* fsOut, char* restOut, volSpec_t* vol)
{
    if (!path || !fsOut || !restOut) return RC_INVALID_KEYWORD;
    std::string p = path;
    gosSystemInfo_t* si = zqGetSystemInfo();
    if (si->platformFlags[0] || si->platformFlags[1]) {
        char expanded[OP_TEXT_LEN] = "";
        fioFileSpaceExpand(path, expanded);
        if (*expanded) p = expanded;
    }
    char** names = GetFSList(FS_CLASS_LOCAL | FS_CLASS_NETWORK | FS_CLASS_REMOVABLE);
    size_t best = 0;
    const char* bestName = nullptr;
    for (char** n = names; n && *n; n++) {
        size_t len = strlen(*n);
        if (len == 0 || len > p.size() || p.compare(0, len, *n) != 0) continue;
        bool boundary = len == 1 || len == p.size() || p[len] == '/';
        if (boundary && len > best) {
            best = len;
            bestName = *n;
        }
    }
    if (bestName) {
        snprintf(fsOut, FS_NAME_MAX + 1, "%s", bestName);
        // The root file space leaves the whole path as the rest.
        snprintf(restOut, OP_TEXT_LEN, "%s", best == 1 ? p.c_str() : p.c_str() + best);
    } else {
        fsOut[0] = '\0';
        snprintf(restOut, OP_TEXT_LEN, "%s", p.c_str());
    }
    if (vol) {
        fmSetVolFileSpace(vol, fsOut);
        fmSetVolFsIsLocal(vol, bestName != nullptr);
    }
    // bestName points into this list, so the names are freed only after its last use.
    for (char** n = names; n && *n; n++) ZQ_FREE(*n);
    if (names) ZQ_FREE(names);
    return RC_OK;
}

// The specification of a resolved local operand.
static fileSpec_t* makeSpec(const volSpec_t* vol, const char* fs, const std::string& hl, const std::string& ll)
{
    fileSpec_t* s = fmNewFileSpec(fs, hl.c_str(), ll.c_str());
    if (!s) return nullptr;
    if (opTakeVolume(s, vol) != RC_OK) {
        fmDeleteFileSpec(s);
        return nullptr;
    }
    fmSetNameSpace(s, vol->nameSpace);
    fmSetDriveLetter(s, vol->driveLetter);
    fmSetFsIsUncName(s, vol->fsIsUncName);
    fmSetFsIsLocal(s, vol->fsIsLocal);
    return s;
}

// For these two types the name returned takes the place of the operand's own last name.
static const char* tsaFileName(uint16_t tsa)
{
    return tsa == 7 ? "/BINDERY" : tsa == 8 ? "/Server Specific Info" : nullptr;
}

fileSpec_t* parseBackOperand(const char* operand)
{
    TRACE(TR_ENTER, "Enter ParseBackOperand with %s\n", operand ? operand : "");
    const char d = '/';
    std::string path;
    if (!opAbsolute(operand, d, true, &path)) return nullptr;
    volSpec_t* vol = fmNewVolSpec("");
    if (!vol) return nullptr;
    char fs[FS_NAME_MAX + 1];
    std::vector<char> rest(OP_TEXT_LEN);
    psParseLocalFS(path.c_str(), fs, rest.data(), vol);
    std::string hl, ll;
    fileSpec_t* s = nullptr;
    // A file space given alone (the root as "/") keeps an empty path and
    // name: the operand is the whole file space.
    const bool whole = *fs && (!rest[0] || (strcmp(fs, "/") == 0 && strcmp(rest.data(), "/") == 0));
    if (whole && !opHasWild(fs)) {
        const char* n = tsaFileName(vol->tsaType);
        s = makeSpec(vol, fs, "", n ? n : "");
    } else if (opSplit(rest.data(), d, &hl, &ll) && !opHasWild(fs) && !opHasWild(hl)) {
        // /home/ leaves a rest of / and so asks for every name in that file space, while /home
        // alone was taken as the whole file space above.
        if (ll == "/") ll = "/*";
        if (const char* n = tsaFileName(vol->tsaType)) ll = n;
        s = makeSpec(vol, fs, hl, ll);
    }
    fmDeleteVolSpec(vol);
    if (s && Trace[TR_GENERAL]) {
        TRACE(TR_GENERAL, "ParseBackOperand fileSpec:\n");
        fmPrintFileSpec(s);
    }
    return s;
}

fileSpec_t* parseDestOperand(fileSpec_t* source, const char* operand)
{
    TRACE(TR_ENTER, "parseDestOperand: enter with '%s'\n", operand ? operand : "");
    const char d = '/';
    if (!operand || opHasWild(operand)) return nullptr;
    // For this client type a relative operand is not joined to the working directory.
    bool agent = optProcessClientType() == ctDIAGENT;
    std::string path;
    if (!opAbsolute(operand, d, !agent, &path)) return nullptr;
    volSpec_t* vol = fmNewVolSpec("");
    if (!vol) return nullptr;
    if (source) fmSetVolNameSpace(vol, source->nameSpace);
    char fs[FS_NAME_MAX + 1];
    std::vector<char> rest(OP_TEXT_LEN);
    psParseLocalFS(path.c_str(), fs, rest.data(), vol);
    // Only the file space is taken from there; the operand's own path stays in rest.
    if (!*fs) {   // no file space leads it: the working directory's
        char cwd[OP_CWD_MAX + 1];
        std::vector<char> ignored(OP_TEXT_LEN);
        if (psFioGetCwd(cwd, sizeof cwd) == 0) psParseLocalFS(cwd, fs, ignored.data(), nullptr);
    }
    std::string hl, ll;
    fileSpec_t* s = nullptr;
    bool ok = opSplit(rest.data(), d, &hl, &ll) && hl.size() <= OP_DEST_PATH_MAX;
    if (ok) {
        parsePathState st;
        // The first call loads hl, and the loop then gets one directory name at a time. A single
        // name longer than OP_NAME_MAX, delimiter included, rejects the operand.
        parsePath(&st, hl.c_str());
        for (const char* c; ok && (c = parsePath(&st, nullptr));) ok = strlen(c) <= OP_NAME_MAX;
    }
    if (ok) {
        if (const char* n = tsaFileName(vol->tsaType)) ll = n;
        s = makeSpec(vol, fs, hl, ll);
    }
    if (s) {
        if (source) {
            // This must follow makeSpec, which sets the name space from the volume.
            fmSetNameSpace(s, source->nameSpace);
            fmSetServerNameSpace(s, source->serverNameSpace);
        }
        s->isDestination = 1;
    }
    fmDeleteVolSpec(vol);
    if (s && Trace[TR_GENERAL]) {
        TRACE(TR_GENERAL, "ParseDestOperand fileSpec:\n");
        fmPrintFileSpec(s);
    }
    return s;
}
