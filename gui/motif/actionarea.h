// MotifDialogBoxActionArea: the row of push buttons at the bottom of a
// dialog shell, with a default button and a close button whose callback
// answers the window manager's close request.
#pragma once
#include "gui/motif/button.h"
#include "gui/motif/separator.h"

enum MotifDialogBoxDisplayPolicy { MotifDialogBoxDefault = 0 };

class MotifDialogBoxActionArea : public MotifComponent {
public:
    MotifDialogBoxDisplayPolicy mode;   // stored only
    MotifPushButton**           buttonList;
    MotifCallback               closeFunction;
    void*                       closeData;
    char                        arranged;
    MotifRowColumn*             rowColumn;
    int                         buttonCapacity;
    int                         buttonCount;
    int                         defaultButton;   // -1 for none

    static constexpr int GROW_STEP = 10;

    MotifDialogBoxActionArea(MotifComponent* parent, const char* name);
    ~MotifDialogBoxActionArea() override;

    // With isClose non-zero the callback and data also answer the close
    // request. Null when the button cannot be made or stored.
    MotifPushButton* AddButton(const char* widgetName, const char* text, MotifCallback cb, void* data, char isClose);
    MotifPushButton* AddButton(const char* widgetName, int message, MotifCallback cb, void* data, char isClose);
    int  operator+=(MotifPushButton* button);   // its index, or -1
    void Arrange();
    void setDefaultButton(int index);
    void setMode(MotifDialogBoxDisplayPolicy policy) { mode = policy; }
    int  getButtonCount() const { return buttonCount; }
    MotifPushButton* getButton(int index) const;   // null outside
    void callCloseButton();
};
