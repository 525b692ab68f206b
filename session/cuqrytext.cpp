// Texts of the query verbs, prepared for the server.
#include "session/cuqrytext.h"
#include "filedesc/filespec.h"
#include "runtime/codepage.h"
#include "runtime/codepage_pattern.h"
#include "runtime/textutil_case.h"

#include <cstring>

// The order of steps matters: capitals are made while the text is still in the client's code page,
// and wildcards are encoded before the conversion. n counts the bytes, so the text needs no
// terminating zero.
std::string cuServerPattern(const char* text, size_t n, int cp, bool objectName, bool upperCase)
{
    std::string p(text ? text : "", text ? n : 0);
    if (p.empty()) return p;
    if (upperCase) MemUpper(p.data(), p.size());
    EncodePattern(p.data(), p.size());
    if (!objectName) Cvt2ServerCS(cp, p.data(), p.size());
    return p;
}

std::string cuOwnerPattern(const char* owner, int cp)
{
    // An absent owner gives a string of one byte, not an empty one.
    if (!owner || !*owner) return std::string(1, char(SRV_MATCH_ALL));
    return cuServerPattern(owner, strlen(owner), cp, false, false);
}

std::string cuOwnerName(const char* owner, int cp)
{
    // Unlike cuOwnerPattern, a given owner is not encoded, so a "*" in it stays an ordinary
    // character.
    if (!owner || !*owner) return std::string(1, char(SRV_MATCH_ALL));
    return cuServerText(owner, cp);
}

std::string cuNodeText(const char* node, int cp)
{
    // A null node gives an empty text.
    std::string n(node ? node : "");
    if (!n.empty()) MemUpper(n.data(), n.size());
    if (!n.empty()) Cvt2ServerCS(cp, n.data(), n.size());
    return n;
}

std::string cuServerText(const char* text, int cp)
{
    std::string t(text ? text : "");
    if (!t.empty()) Cvt2ServerCS(cp, t.data(), t.size());
    return t;
}

void cuQueryPatterns(const fileSpec_t* spec, std::string* path, std::string* name)
{
    const char* hl = spec && spec->hl ? spec->hl : "";
    const char* ll = spec && spec->ll ? spec->ll : "";
    // With path "/home" and name "/a", the results are "/home/" and "a". The code page 0 passed
    // below is not used, because object names are not converted.
    char delimiter = spec && spec->dirDelimiter ? spec->dirDelimiter : '/';
    *path = cuServerPattern(hl, strlen(hl), 0, true, false);
    *name = cuServerPattern(ll, strlen(ll), 0, true, false);
    *path += delimiter;
    // One leading delimiter is removed, no more; the empty test covers an absent name.
    if (!name->empty() && (*name)[0] == delimiter) name->erase(0, 1);
}
