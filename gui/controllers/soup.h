// The program-wide record of the graphical client's singletons.
#pragma once

class DZqvApplication;
class DcgAppState;
class DcgTraceController;
class DcgHelp;
class DcgBaseDataServer;

struct cgSoup_t {
    DZqvApplication*    application;
    DcgAppState*        appState;     // made first in the start-up
    DcgTraceController* trace;        // made while the options are read
    DcgHelp*            help;         // made before the options are read, never deleted
    DcgBaseDataServer*  settings;     // the personal settings store, null until the program opens it
};

extern cgSoup_t gSoup;
