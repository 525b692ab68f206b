// The pick list over a restore object's list: RESTORE (mode 0), RETRIEVE
// (mode 1) and DELETE ARCHIVE (mode 2) act only on the entries the user
// marks.
#pragma once
#include "engine/restobj.h"

// Builds the object's pick array: the list in the engine's order, each
// entry followed by the further names of its hard link, every entry
// deselected. The number of entries; 0 when the list is empty, or when no
// memory is left (the list is then given up).
int pkInitEntries(RestoreObj* obj);
// The text of entry number (from 1) into out (PK_ENTRY_TEXT_LEN + 1 bytes):
// date, time, size, for RESTORE the state letter, then fsName, path and
// name. 1 when the entry is chosen, 0 when not or when there is no such
// entry (out is then empty).
int pkFormatEntry(RestoreObj* obj, RestoreSpec* spec, int mode, char* out, const char* fsName, int number);
// Shows the list and takes the user's marks: 1 when the user confirmed (the
// engine then acts on the chosen entries only), 0 when the user cancelled,
// the input ended, the list was empty or could not be built, or the screen
// is too small.
int pkPickHandler(RestoreObj* obj, RestoreSpec* spec, const char* fsName, int mode);
