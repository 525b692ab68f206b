// Console keys without waiting for a line: one key if one was typed, and a
// wait for the next key.
#pragma once

// 1 with the key in *key when one was waiting on the terminal of standard
// input; 0 when none was, or the process is not in the terminal's
// foreground, or the terminal settings cannot be read or set.
int psKeyhit(char* key);
// Looks once a second until a key comes, and returns it.
int psGetkey();
// 1 when standard input is a terminal and this process is in its
// foreground, so that keys typed there reach it; else 0.
int psOwnsTerminal();
