// The layer's global record and the checks the calls share.
#include "openbsa/bsaglobal.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// Holds the single record all calls of the layer share, and frees or compares parts of it.
XOpenGlobal xopenGbl;

void bsaDropLookAhead()
{
    std::free(xopenGbl.lookAhead);
    xopenGbl.lookAhead = nullptr;
}

bool bsaOwnerMatches(const char* owner)
{
    char upper[BSA_MAX_OWNER];
    // Stops one short of the buffer so the closing zero fits; a longer owner is compared by its
    // cut form.
    size_t n = strnlen(owner, sizeof upper - 1);
    for (size_t i = 0; i < n; ++i) upper[i] = char(std::toupper(static_cast<unsigned char>(owner[i])));
    upper[n] = '\0';
    if (std::strcmp(upper, xopenGbl.sessInfo.node) == 0) return true;
    // The override is compared case for case, unlike the node.
    return xopenGbl.nodeOverride[0] && std::strncmp(owner, xopenGbl.nodeOverride, sizeof upper) == 0;
}

size_t bsaLen(const char* s, size_t max) { return strnlen(s, max + 1); }
