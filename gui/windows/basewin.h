// DBaseWindow, the base of every window, which remembers its size and place
// in the settings store, and DDialog, the base of the small modal dialogs.
#pragma once
#include "gui/controllers/basectl.h"
#include "gui/motif/dialogshell.h"
#include "gui/motif/label.h"

constexpr int GEO_NAME_LEN = 100;   // a geometry name: 99 characters

class DBaseWindow : public MotifDialogShell {
public:
    // A window made with the application keeps geometry; its work form is a column.
    DBaseWindow(MotifComponent* parent, const char* name);
    DBaseWindow(MotifComponent* parent, MotifApplication* application, const char* name);
    ~DBaseWindow() override;

    // Shown at the remembered place and size, or at the remembered place.
    void manageAt(const char* geometryName);
    void manageAtPosition(const char* geometryName);
    // Shown in the middle of the screen, at the size it computes.
    void manageCentred();
    // Saves the geometry, then hides the shell.
    void unmanage() override;

    virtual void ciHideWindow() { unmanage(); }
    virtual void ciShowWindow() { manage(); }
    virtual void ciWindowToFront();
    virtual int  ciListenToInforms(cgInformCode_t, void*) { return 0; }

    const char* geometryName() const { return geoName; }

protected:
    void saveGeometry();
    // The remembered value of a key, converted to pixels; false when missing.
    bool remembered(const char* suffix, int screen, int minimum, int* out);

    char geoName[GEO_NAME_LEN] = "";
};

class DDialog : public MotifDialogShell {
public:
    DDialog(MotifComponent* parent, MotifApplication* application, const char* name)
        : MotifDialogShell(parent, name, application, 'R') {}
    virtual int ciListenToInforms(cgInformCode_t, void*) { return 0; }
};
