// File specification: the cached full name, full path and network name,
// dotted-name reversal, and the operations that join, move and swap parts.
#include "filedesc/filespec.h"
#include "runtime/mempool.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Builds the full name, full path and network name of a file specification from its parts and
// edits those parts in groups. A getter returns its cached text while the flag is 1; otherwise it
// joins the parts, stores the result in the record's pool and sets the flag. The operations that
// change parts clear the flags of the names they affect, so the next getter call rebuilds them.
// Dotted names are reversed by fmNDSReverse, both for output and while a component is moved from
// path to file name.
const char* txt(const char* t) { return t ? t : ""; }

bool isRootFs(const fileSpec_t* s) { return strcmp(txt(s->fs), txt(s->dirDelimiterStr)) == 0; }

// The file space leads the name unless it is the root and the path begins
// with the delimiter (the path then carries the root itself).
bool fsTakesPart(const fileSpec_t* s)
{
    // An empty path has '\0' as its first character, so the last test keeps it from matching an
    // unset delimiter.
    return !(isRootFs(s) && txt(s->hl)[0] == s->dirDelimiter && s->dirDelimiter != '\0');
}

// A local file space with drive letter D gives "D:" and its fs text is not used.
std::string fsText(const fileSpec_t* s)
{
    if (s->fsIsLocal && s->driveLetter) {
        char d[3] = {s->driveLetter, ':', '\0'};
        return d;
    }
    return txt(s->fs);
}

char* keep(fileSpec_t* s, const std::string& text) { return mpStrDup(s->pool, text.c_str()); }

// The name of lead (the file space's part, or nothing), path and name: a
// lead that is the delimiter alone gives way to the path.
std::string joinFull(std::string lead, const char* hl, const char* ll, const char* delimiter)
{
    if (lead == delimiter) {
        if (!*hl && *ll) return ll;
        if (*hl) return std::string(hl) + ll;
        return lead;
    }
    return lead.append(hl).append(ll);
}

}   // namespace

// Reverses in place: ".a.b.c" becomes ".c.b.a", and "a.b.c" becomes "a.c.b". Each dot travels with
// the part after it, so the length is unchanged and the result fits the buffer.
int fmNDSReverse(char* text)
{
    if (!text || !strchr(text, '.')) return RC_OK;
    std::string work(text), out;
    size_t dot;
    while ((dot = work.rfind('.')) != std::string::npos) {
        out += work.substr(dot);
        work.erase(dot);
    }
    out = work + out;   // a part before the first dot stays in front
    memcpy(text, out.c_str(), out.size() + 1);
    return RC_OK;
}

const char* fmGetFullName(fileSpec_t* s)
{
    if (!s) return nullptr;
    if (s->fullNameValid) return s->fullName;
    const char *hl = txt(s->hl), *ll = txt(s->ll);
    char* out = keep(s, joinFull(fsTakesPart(s) ? fsText(s) : "", hl, ll, txt(s->dirDelimiterStr)));
    if (!out) return nullptr;
    if (s->nameSpace == FM_NS_NDS) fmNDSReverse(out);
    s->fullName = out;
    s->fullNameValid = 1;
    s->fnIsRoot = strlen(hl) <= 1 && strlen(ll) <= 1;
    return out;
}

std::string fmJoinFullName(const char* fs, const char* hl, const char* ll, char delimiter)
{
    const char d[2] = {delimiter, '\0'};
    fs = txt(fs);
    hl = txt(hl);
    const bool root = strcmp(fs, d) == 0 && hl[0] == delimiter && delimiter != '\0';
    return joinFull(root ? "" : fs, hl, txt(ll), d);
}

const char* fmGetFullPath(fileSpec_t* s)
{
    if (!s) return nullptr;
    if (s->fullPathValid) return s->fullPath;
    const std::string hl = txt(s->hl);
    bool part = !(isRootFs(s) && !hl.empty() && hl[0] == s->dirDelimiter);
    std::string t;
    // Types 0 and 6 put the server name and its delimiter first; type 6 then has "DIRECTORY:"
    // where the file space would stand.
    if (s->tsaType == 0) t = std::string(txt(s->serverName)) + txt(s->srvDelimiterStr) + (part ? fsText(s) : "");
    else if (s->tsaType == 6) t = std::string(txt(s->serverName)) + txt(s->srvDelimiterStr) + "DIRECTORY:";
    else t = part ? fsText(s) : "";
    if (t == txt(s->dirDelimiterStr)) {
        if (!hl.empty()) t = hl;
    } else {
        t += hl;
    }
    char* out = keep(s, t);
    if (!out) return nullptr;
    s->fullPath = out;
    s->fullPathValid = 1;
    // Looks at the path alone, whereas fmGetFullName also considers the file name.
    s->fnIsRoot = hl.size() <= 1;
    return out;
}

const char* fmGetNTWFullName(fileSpec_t* s)
{
    if (!s) return nullptr;
    if (s->ntwFullNameValid) return s->ntwFullName;
    std::string head = std::string(txt(s->serverName)) + txt(s->srvDelimiterStr);
    std::string rest = (fsTakesPart(s) ? fsText(s) : "") + txt(s->hl) + txt(s->ll);
    char* out = keep(s, head + rest);
    if (!out) return nullptr;
    // Reversal starts after the server part, so dots in the server name keep their order.
    if (s->nameSpace == FM_NS_NDS) fmNDSReverse(out + head.size());
    s->ntwFullName = out;
    s->ntwFullNameValid = 1;
    return out;
}

// The field changes only after the copy succeeded, so without memory the old text remains, unlike
// in the setters.
static int joinText(MemPool pool, char** field, const char* text)
{
    std::string joined = std::string(txt(*field)) + txt(text);
    char* t = mpStrDup(pool, joined.c_str());
    if (!t) return RC_NO_MEMORY;
    *field = t;
    return RC_OK;
}

// The flags drop before the join, which at worst costs a rebuild. A part that selects no field,
// including the alternate parts when allParts is false, changes no text and returns RC_OK.
static int conCat(MemPool pool, fileSpec_t* s, const char* text, int part, bool allParts)
{
    if (!s) return RC_INVALID_KEYWORD;
    s->fullNameValid = 0;
    s->ntwFullNameValid = 0;
    char** field = nullptr;
    switch (part) {
    case FM_PART_FS: field = &s->fs; s->fullPathValid = 0; break;
    case FM_PART_HL: field = &s->hl; s->fullPathValid = 0; break;
    case FM_PART_LL: field = &s->ll; break;
    case FM_PART_ALTPATH: if (allParts) { field = &s->altPath; s->fullPathValid = 0; } break;
    case FM_PART_ALTFILE: if (allParts) field = &s->altFile; break;
    }
    return field ? joinText(pool, field, text) : RC_OK;
}

int fmConCat(fileSpec_t* s, const char* text, int part) { return conCat(s ? s->pool : MEMPOOL_INVALID, s, text, part, true); }
int fmMPConCat(MemPool pool, fileSpec_t* s, const char* text, int part) { return conCat(pool, s, text, part, false); }

// The four copies are made before any field is assigned, so running out of memory leaves the
// record as it was. A missing part becomes an empty text.
int fmSwapAltName(fileSpec_t* s)
{
    if (!s) return RC_INVALID_KEYWORD;
    char* hl = mpStrDup(s->pool, txt(s->hl));
    char* ll = mpStrDup(s->pool, txt(s->ll));
    char* ap = mpStrDup(s->pool, txt(s->altPath));
    char* af = mpStrDup(s->pool, txt(s->altFile));
    if (!hl || !ll || !ap || !af) return RC_NO_MEMORY;
    s->hl = ap;
    s->ll = af;
    s->altPath = hl;
    s->altFile = ll;
    s->fullNameValid = s->fullPathValid = s->ntwFullNameValid = 0;
    return RC_OK;
}

// Replaces the file name by the last component of the path: hl "/a/b" gives ll "/b" and hl "/a". A
// path without the delimiter changes nothing and returns RC_OK.
int fmMoveHLtoLL(fileSpec_t* s)
{
    if (!s) return RC_INVALID_KEYWORD;
    char* path = mpStrDup(s->pool, txt(s->hl));
    if (!path) return RC_NO_MEMORY;
    bool nds = s->nameSpace == FM_NS_NDS;
    // Dotted paths keep the component to move in front, so reversal brings it to the end: ".a.b"
    // becomes ".b.a", giving ll ".a" and hl ".b".
    if (nds) fmNDSReverse(path);
    char* cut = strrchr(path, s->dirDelimiter);
    if (!cut) return RC_OK;
    // Must come before the cut below, since cut points into path and its text would then be empty.
    int rc = fmSetFileName(s, cut);
    if (rc) return rc;
    *cut = '\0';
    if (nds) fmNDSReverse(path);
    return fmSetPathName(s, path);
}

// Changes the texts in place, one byte at a time, so it needs no memory.
int fmUpperCaseFullName(fileSpec_t* s)
{
    if (!s) return RC_INVALID_KEYWORD;
    for (char* t : {s->fs, s->hl, s->ll})
        for (; t && *t; t++) *t = (char)toupper((unsigned char)*t);
    s->fullNameValid = s->fullPathValid = s->ntwFullNameValid = 0;
    return RC_OK;
}

int fmCountDelimiters(const char* text, char c)
{
    int n = 0;
    for (; text && *text; text++)
        if (*text == c) n++;
    return n;
}

// n counts from 0: "/a/b/c" with n 1 gives "/b/c", a pointer into text rather than a copy. Too few
// delimiters give an empty text, never null.
const char* fmDirectoryAtCount(const char* text, int n, char c)
{
    for (const char* p = text; p && *p; p++)
        if (*p == c && n-- == 0) return p;
    return "";
}

// Runs over exactly length bytes and does not stop at a terminator, so the buffer must hold that
// many.
int fmConvertCharacter(char* buffer, size_t length, char from, char to)
{
    for (size_t i = 0; buffer && i < length; i++)
        if (buffer[i] == from) buffer[i] = to;
    return RC_OK;
}

// Missing texts pass through txt because a null argument for %s is undefined.
void fmPrintFileSpec(const fileSpec_t* s)
{
    if (!s) return;
    trPrint("FileSpec\n");
    trPrint("fsID          %d\n", (int)s->fsID);
    trPrint("fs            %s\n", txt(s->fs));
    trPrint("hl            %s\n", txt(s->hl));
    trPrint("ll            %s\n", txt(s->ll));
    trPrint("volume        %s\n", txt(s->volume));
    trPrint("serverName    %s\n", txt(s->serverName));
    trPrint("targetService %s\n", txt(s->targetService));
    trPrint("connection    %d\n", (int)s->connection);
    trPrint("tsaType       %d\n", (int)s->tsaType);
}
