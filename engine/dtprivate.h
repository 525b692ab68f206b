// Shared inside the directory tree's modules.
#pragma once
#include "engine/dirtree.h"

// The process-wide dtGetSubDir iteration lets go of a tree being destroyed.
void dtForgetTree(DirTree* tree);
