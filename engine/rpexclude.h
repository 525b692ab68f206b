// The entries a user left out of a run (the pick list's excluded flag).
#pragma once
#include "engine/restlist.h"

// Takes the excluded entries out of the run before it starts: each counts
// as done, and the further names of a hard link that are excluded leave
// its chain. When the first name of a link is excluded and later names are
// not, the first chosen name takes its slot, so that it brings the data and
// the other chosen names are linked to it.
void rpDropExcluded(RestoreObj* obj);
