// DGuiUtil: the helpers every window uses for message texts, labels and
// fields, and the box for a function that has no window yet.
#pragma once
#include "gui/motif/button.h"
#include "gui/motif/label.h"
#include "gui/motif/textline.h"

typedef int zqEnableState_t;   // 1 enabled, any other value disabled

class DGuiUtil {
public:
    // The repository's text, or "??%05d??" (one buffer, overwritten by the
    // next such call) when the number has none.
    static const char* ciGetNLSMessage(int number);
    static void ciSetStaticText(MotifLabel* label, const char* text);
    static void ciSetNLSWidgetTextFromID(MotifLabel* label, int number);
    static void ciSetNLSWidgetTextFromID(MotifButton* button, int number);
    static void ciGetEditFieldText(MotifTextLine* field, char* buffer, unsigned size);
    static void ciDisEnableButton(MotifComponent* c, zqEnableState_t state);
    // A warning box: the function has no window in this build.
    static void ciNotYetAvailable();
};
