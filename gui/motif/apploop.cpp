// MotifApplication at run time: event loops, display updates, the counted
// busy cursor over the shell list, and the "poff" diagnostics file.
#include "gui/motif/application.h"

#include <X11/cursorfont.h>
#include <cstdio>
#include <cstring>

namespace {
constexpr unsigned WATCH_CURSOR = 150;
static_assert(WATCH_CURSOR == XC_watch);
constexpr int SHELL_LIST_STEP = 10;
long updateCalls = 0;   // counted over the whole process
}  // namespace

// Both loops take events, timers and inputs one at a time, so that a flag
// set from a timer ends them too (XtAppNextEvent would wait on for an event).
void MotifApplication::Run()
{
    while (!terminateFlag) XtAppProcessEvent(appContext, XtIMAll);
}

void MotifApplication::ProcessEventAndWaitFor(int* flag)
{
    while (flag && !*flag) XtAppProcessEvent(appContext, XtIMAll);
}

void MotifApplication::ProcessAllEventsAndReturn()
{
    while (XEventsQueued(display, QueuedAlready)) {
        XEvent event;
        XtAppNextEvent(appContext, &event);
        XtDispatchEvent(&event);
    }
}

void MotifApplication::Update(int n)
{
    ++updateCalls;
    if (n < 1) n = 1;
    if (updateCalls % n == 0) XmUpdateDisplay(toplevelWidget);
}

// Every widget with a window from each shell up to the top gets the cursor
// (or loses it).
void MotifApplication::walkShells(Cursor cursor, bool define)
{
    for (int i = 0; i < shellCount; ++i) {
        for (Widget w = shellList[i] ? shellList[i]->_widget : nullptr; w; w = XtParent(w)) {
            if (!XtWindow(w)) continue;
            if (define) {
                XDefineCursor(display, XtWindow(w), cursor);
                XFlush(display);
            } else {
                XUndefineCursor(display, XtWindow(w));
            }
        }
    }
}

void MotifApplication::StartWaitingCursor(MotifComponent*)
{
    if (++waitingLevel != 1) return;
    Cursor watch = XCreateFontCursor(display, WATCH_CURSOR);
    walkShells(watch, true);
    XFreeCursor(display, watch);
}

void MotifApplication::EndWaitingCursor(MotifComponent*)
{
    if (waitingLevel == 0) return;
    if (--waitingLevel != 0) return;
    walkShells(None, false);
    XFlush(display);
}

void MotifApplication::addShell(MotifComponent* shell)
{
    if (shellCount == shellCapacity) {
        int capacity = shellCapacity + SHELL_LIST_STEP;
        auto** larger = new ("MotifApplication::addShell", "MotifComponent *", "larger list") MotifComponent*[capacity];
        if (!larger) return;
        if (shellCount) memcpy(larger, shellList, shellCount * sizeof *shellList);
        delete[] shellList;
        shellList = larger;
        shellCapacity = capacity;
    }
    shellList[shellCount++] = shell;
}

void MotifApplication::removeShell(MotifComponent* shell)
{
    for (int i = 0; i < shellCount; ++i) {
        if (shellList[i] != shell) continue;
        memmove(&shellList[i], &shellList[i + 1], (shellCount - i - 1) * sizeof *shellList);
        --shellCount;
        return;
    }
}

void MotifApplication::printInfoNumber(const char* name, int value)
{
    if (!(infoFlags & INFO_POFF)) return;
    FILE* f = fopen("oryx.info", "a");
    if (!f) f = fopen("oryx.info", "w");
    if (!f) return;
    fprintf(f, "%s = %d\n", name ? name : "", value);
    fclose(f);
}
