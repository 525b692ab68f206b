// Privilege layer: the running program's own file, the privilege object
// and the clean-up at exit.
#pragma once

struct ExtP;

// The full path of the running program in a new heap block (*path), or
// nothing for an empty name; 0, or -1 when no executable file is found.
int   psWhoAmI(const char* programName, char** path);
// The privilege object for the program file; the path is cut after its
// last "/".
ExtP* psExtPConstructor(char* programPath);
void  psCleanUpatExit();
