// The help object every window and controller asks for help: it works out
// where the help files lie; the platform class shows them.
#pragma once

constexpr int HELP_NAME_LEN = 256;    // the volume pattern and the second name
constexpr int HELP_PATH_LEN = 1280;   // the help directory and a name

class DcgHelp {
public:
    // The names are cut to fit their fields; a null second name is empty.
    DcgHelp(const char* volume, const char* secondName);
    virtual ~DcgHelp() {}

    virtual void cgDisplayHelpSection(const char*) {}
    virtual void cgDisplayHelpSection(unsigned short) {}
    virtual void cgDisplayHelp(const char*) {}
    virtual void cgDisplayHelp(unsigned short) {}
    virtual void cgDisplayHelpOnHelp() {}
    virtual void cgDisplayHelpOnItem(void*) {}
    virtual void cgDisplayHelpPickItem(void*) {}
    virtual void cgReInitialize() { cgUpdateVolumePath(); }
    virtual void cgQuitHelp() {}
    virtual void cgDisplayGettingStarted() {}

    // The help directory: the options' installation directory, else
    // ZQV_DIR, else the default; then the two paths below it.
    void cgUpdateVolumePath();
    const char* cgGetHelpPath() const { return helpPath; }
    const char* cgGetSecondPath() const { return secondPath; }

protected:
    char volume[HELP_NAME_LEN];
    char second[HELP_NAME_LEN];
    char helpPath[HELP_PATH_LEN];
    char secondPath[HELP_PATH_LEN];
};
