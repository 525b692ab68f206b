// Paths and texts for display: the file-space part shown before a path,
// path shortening with "...", and trailing white space.
#pragma once
#include <cstddef>

// An empty text when fsName starts with "/" (or is empty) and path is
// exactly "/"; else path. Joins a file space and a path without a doubled
// delimiter.
const char* strCheckRoot(const char* path, const char* fsName);

// Shortens a path longer than maxLen in place to its first directory, "..."
// and the trailing components that fit. When even the last component does
// not fit, that component is kept; a result that would not be shorter than
// the path leaves the path alone. Returns path.
char* strCompressPathName(char* path, size_t maxLen);

// Cuts the text after its last character that is not white space; a text of
// white space only keeps its first character. Returns text.
char* strStripTrailingSpaces(char* text);
