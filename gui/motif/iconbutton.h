// Picture buttons: MotifIconButton shows named icons for its normal, pressed
// and insensitive looks; MotifIconTextButton draws an icon and a text into
// one picture with a checkerboard-greyed copy for the insensitive look.
#pragma once
#include "gui/motif/application.h"
#include "gui/motif/button.h"

class MotifIconButton : public MotifPushButton {
public:
    MotifApplication* application;
    Pixmap            normalPixmap, pressedPixmap, insensitivePixmap;   // owned; 0 when none

    MotifIconButton(MotifComponent* parent, const char* name, const char* iconName, MotifApplication* app,
                    MotifCallback cb, void* data);
    // Margins 0; a named pressed icon is the arm picture, a named
    // insensitive icon replaces the normal one when insensitive.
    MotifIconButton(MotifComponent* parent, const char* name, const char* normalIcon, const char* pressedIcon,
                    const char* insensitiveIcon, MotifApplication* app, MotifCallback cb, void* data);
    ~MotifIconButton() override;

    void setNormalIcon(const char* iconName);
};

class MotifIconTextButton : public MotifPushButton {
public:
    MotifApplication* application;
    Pixmap            composedPixmap, greyedPixmap, iconPixmap;   // owned
    char*             text;                                       // owned copy
    int               iconWidth, iconHeight, textWidth;
    int               fontHeight, fontMaxWidth, fontAscent;
    int               pictureWidth, pictureHeight;

    // A null text counts as a single blank.
    MotifIconTextButton(MotifComponent* parent, const char* name, const char* iconName, const char* text,
                        MotifApplication* app, MotifCallback cb, void* data);
    ~MotifIconTextButton() override;

private:
    void compose(const char* iconName);
};

// Draws palette colour 0 over every point of the pixmap whose x + y is odd.
void MotifGreyPixmap(Display* display, Pixmap pixmap, GC gc, unsigned long background, int width, int height);
