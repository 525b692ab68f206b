// Names from the server are not trusted: before an object's path and name
// take part in a local name they must consist of proper components, and
// the local name made from them must stay below its base.
#pragma once

// True when hl is empty or a run of delimiter-led components and ll is
// one delimiter-led component, none of them empty, "." or "..".
bool rlServerNameSafe(const char* hl, const char* ll, char delimiter);
// True when the canonical form of full lies at or below base.
bool rlWithin(const char* full, const char* base, char delimiter);
