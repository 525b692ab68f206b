// Platform start and end of a program: its arguments, its own path and
// the privilege object, kept in the system information record.
#pragma once

// Also ignores SIGXFSZ while it has its default (writes past a file-size
// limit then fail with EFBIG). psWhoAmI's non-zero result unchanged, else 0.
int psInitialization(char** argv);
// Frees the program path and the privilege object; 0.
int psUnInitialization();
