// The message-number hook: components turn a message number into its text
// through the function the graphical client registers.
#pragma once

typedef const char* (*MotifMessageFunction)(void* data, int number);

void MotifMessageSetFunction(MotifMessageFunction function, void* data);
// The registered function's text, or "?<number>?" in a shared buffer that
// stays valid until the next call that falls back to it.
const char* MotifMessage(int number);
