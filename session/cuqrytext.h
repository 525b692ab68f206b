// Texts the query verbs send: patterns encoded for the server, owner
// patterns that match anything when empty, node names in capitals, each
// converted to the server's code page where it is not an object name.
#pragma once
#include <cstddef>
#include <string>

struct fileSpec_t;

// A copy of the text (n bytes) with "*" and "?" as the server's wildcard
// bytes, upper-cased first when asked, then converted to the server's code
// page unless it is an object name.
std::string cuServerPattern(const char* text, size_t n, int serverCodePage, bool objectName, bool upperCase);

// An owner pattern: the match-anything byte when the owner is empty or
// absent, else the encoded, converted pattern.
std::string cuOwnerPattern(const char* owner, int serverCodePage);

// An owner name as it goes into a query that takes it as given: the
// match-anything byte when empty or absent, else the converted name.
std::string cuOwnerName(const char* owner, int serverCodePage);

// A node name in capitals, in the server's code page.
std::string cuNodeText(const char* node, int serverCodePage);

// A text in the server's code page.
std::string cuServerText(const char* text, int serverCodePage);

// The path and file-name patterns of an object query from spec: encoded;
// the delimiter ends the path pattern, taken from the file-name pattern
// when that begins with it, else added.
void cuQueryPatterns(const fileSpec_t* spec, std::string* path, std::string* name);
