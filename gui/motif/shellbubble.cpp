// A dialog shell's registry of bubble-help elements.
#include "gui/motif/bubble.h"
#include "gui/motif/dialogshell.h"

#include <cstring>

// Keeps the shell's bubble-help elements in an array whose null slots are free: adding fills the
// first free slot or doubles the array, and removing deletes an element and frees its slot for
// reuse. Disabling help leaves the registered elements in place.
MotifBubbleElement* MotifDialogShell::addToBubble(MotifComponent* c, const char* text)
{
    auto* element = new ("MotifDialogShell::addToBubble", "MotifBubbleElement", "element") MotifBubbleElement(c, this, text);
    if (!element) return nullptr;
    for (int i = 0; i < bubbleCapacity; ++i)
        if (!bubbleElements[i]) {
            bubbleElements[i] = element;
            return element;
        }
    int capacity = bubbleCapacity ? bubbleCapacity * 2 : BUBBLE_INITIAL;
    auto** larger = new ("MotifDialogShell::addToBubble", "MotifBubbleElement *", "bubbles") MotifBubbleElement*[capacity];
    if (!larger) return element;   // exists, but unregistered
    if (bubbleCapacity) memcpy(larger, bubbleElements, bubbleCapacity * sizeof *bubbleElements);
    // The old capacity is the index of the first slot beyond the copied ones.
    larger[bubbleCapacity] = element;
    delete[] bubbleElements;
    bubbleElements = larger;
    bubbleCapacity = capacity;
    return element;
}

void MotifDialogShell::removeFromBubble(MotifComponent* c)
{
    // A bubble on display is taken down before its element is deleted below.
    if (bubbleEnabled && activeBubble && activeBubble->component == c) activeBubble->deactivate();
    for (int i = 0; i < bubbleCapacity; ++i) {
        // The search runs through the whole array, since one component may have been added more
        // than once.
        if (!bubbleElements[i] || bubbleElements[i]->component != c) continue;
        delete bubbleElements[i];
        bubbleElements[i] = nullptr;
    }
}

void MotifDialogShell::disableBubbleHelp()
{
    if (!bubbleEnabled) return;
    if (activeBubble) activeBubble->deactivate();
    bubbleEnabled = 0;
}
