// Names from the server are not trusted: before an object's path and name
// take part in a local name they must consist of proper components, and
// the local name made from them must stay below its base.
#pragma once

#include <string>

// True when hl is empty or a run of delimiter-led components and ll is
// one delimiter-led component, none of them empty, "." or "..".
bool rlServerNameSafe(const char* hl, const char* ll, char delimiter);
// True when the canonical form of full lies at or below base.
bool rlWithin(const char* full, const char* base, char delimiter);

// rlWithin for the many names of one run below one base: the base trimmed
// once, the canonical form of the folder met last kept for the names in it.
struct RlWithinBase {
    std::string base;         // without trailing delimiters
    char        delimiter = '/';
    bool        folderKnown = false;
    std::string folderFs, folderHl;
    std::string canonFolder;  // canonical form of folderFs + folderHl, a delimiter after a component
};

void rlWithinSetBase(RlWithinBase* w, const char* base, char delimiter);
// rlWithin(fs + hl + ll, base): the same answer for every name.
bool rlWithinBase(RlWithinBase* w, const std::string& fs, const std::string& hl, const std::string& ll);
