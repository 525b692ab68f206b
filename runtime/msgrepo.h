// The process's message object: its making and freeing at client library
// start-up and clean-up.
#pragma once

constexpr int NLS_OUTPUT_HOOKS = 9;   // one per severity 0 to 8

// Writes one message text; an empty hook means standard output.
typedef void (*nlsOutputHook_t)(const char* text);

struct nlsGlobalObject;

// Fills the message object with the given hooks and makes its
// national-language object; null when that cannot be made.
nlsGlobalObject* newNlsGlobalObject(nlsOutputHook_t hooks[NLS_OUTPUT_HOOKS]);
void             destroyNlsGlobalObject();
