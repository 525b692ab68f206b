// The settings store as the component library reaches it: two functions the
// graphical client registers, which read and write whole-number settings of
// the store the application object holds.
#pragma once
#include "gui/motif/application.h"

// 1 and the value when the store has the key, else 0.
typedef int  (*MotifSettingsGetInt)(void* store, const char* key, int* value);
typedef void (*MotifSettingsSetInt)(void* store, const char* key, int value);

void MotifSettingsSetFunctions(MotifSettingsGetInt get, MotifSettingsSetInt set);
// 0 without an application, a store or a registered function.
int  MotifSettingsReadInt(MotifApplication* app, const char* key, int* value);
void MotifSettingsWriteInt(MotifApplication* app, const char* key, int value);
