// Inside the operand parsers: steps the backup, restore and destination
// parsers share.
#pragma once
#include "fileaccess/opparse.h"

#include <string>

// The operand made absolute (working directory in front of a relative
// one) and canonical; false when the working directory cannot be read.
bool opAbsolute(const char* operand, char d, bool prefixRelative, std::string* out);
// Splits rest at its last delimiter: the file name from there (the
// delimiter put in front when rest has none), the path before it with a
// leading delimiter and without one trailing delimiter. False when the
// file name is longer than OP_NAME_MAX.
bool opSplit(const std::string& rest, char d, std::string* hl, std::string* ll);
// The volume's names, type, delimiters, volume and connection into spec.
int  opTakeVolume(fileSpec_t* spec, const volSpec_t* vol);
bool opHasWild(const std::string& text);
