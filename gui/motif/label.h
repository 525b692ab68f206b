// MotifLabel: one label widget showing the first line of its text, keeping
// the whole text; MotifIcon: a label showing a named icon of the library.
#pragma once
#include "gui/motif/application.h"

// Alignment of a character: 'L' beginning, 'C' centre, 'R' end; 0 for any
// other character (the widget's default stays).
unsigned char MotifAlignment(char alignment, int* known);

class MotifLabel : public MotifComponent {
public:
    MotifLabel(MotifComponent* parent, const char* name, const char* text);
    MotifLabel(MotifComponent* parent, const char* name, const char* text, char alignment);
    MotifLabel(MotifComponent* parent, const char* name, int message, char alignment);
    MotifLabel(Widget parent, const char* name, const char* text);
    ~MotifLabel() override;

    // Shows the text up to its first newline and keeps all of it.
    void setLabel(const char* text);
    void setLabel(int message);
    const char* getLabel() const { return kept ? kept : ""; }   // "" until setLabel
    void setForegroundColor(unsigned long pixel);
    void allowRecomputeSize(char flag);

private:
    char* kept;   // the last text given to setLabel, of any length
    void create(Widget parent, const char* text, char alignment);
};

class MotifIcon : public MotifLabel {
public:
    MotifApplication* application;
    Pixmap            pixmap;   // 0 when none

    MotifIcon(MotifComponent* parent, const char* name, const char* iconName, MotifApplication* application);
    ~MotifIcon() override;
    // The old picture stays when the new icon cannot be converted.
    void setIcon(const char* iconName);
};
