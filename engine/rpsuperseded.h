// Objects of a restore list that a later backup found replaced by an
// object of another kind: a folder that became a file, or a file that
// became a folder.
#pragma once
#include "engine/restlist.h"

// Marks done the entries the restore must not write because a newer
// version at the same name, or at a folder above them, is of another kind:
// below a file the older objects of the folder it once was (reported once
// for the file, kind failed with RC_NOT_A_DIRECTORY), and an older file or
// folder of the same name. The active version is the newer; between two of
// one state the later insert date.
int rpDropSuperseded(RestoreObj* obj, RestoreSpec* spec);
