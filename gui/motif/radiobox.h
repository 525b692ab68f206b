// MotifRadioBox: a radio box of toggle buttons that remembers, by index,
// which one is on and calls back when the user switches one on.
#pragma once
#include "gui/motif/button.h"

class MotifRadioBox : public MotifComponent {
public:
    int                 activeIndex;   // -1 when no button is on
    MotifToggleButton** buttons;
    int                 buttonCount;
    int                 buttonCapacity;
    MotifCallback       callback;
    void*               data;

    static constexpr int GROW_STEP = 10;

    // 'R': buttons side by side; otherwise one under the other.
    MotifRadioBox(MotifComponent* parent, const char* name, MotifCallback cb, void* data, char orientation);
    ~MotifRadioBox() override;

    // Null when the button cannot be made or stored.
    MotifToggleButton* addRadioButton(const char* name, const char* text);
    MotifToggleButton* addRadioButton(const char* name, int message);
    // Turns that button on and all others off without calling back; an
    // index outside the buttons turns all off and keeps the active index.
    void setActiveButton(int index);
    int  getActiveButton() const { return activeIndex; }
    void Arrange() {}

    static void radiochangeCB(Widget w, void* client, void* call);
    void RadioChange(Widget w, void* callData);
};
