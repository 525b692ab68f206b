// Texts shown on a terminal: control bytes that could move the cursor,
// rewrite a line or start an escape sequence are shown as escapes.
#pragma once
#include <cstddef>

// Copies text into out (size bytes, always terminated) with every control
// byte other than new line and tab, and DEL, written as a backslash and
// three octal digits; truncated at a whole escape. Its length.
size_t utShowControls(const char* text, char* out, size_t size);
// The same in place, within the text's buffer of size bytes.
size_t utShowControlsInPlace(char* text, size_t size);
