// The dialogs a restore or retrieve opens, as the controllers call them:
// defined by the window classes of the program, or by the recording fakes
// of fake/ in builds without a display.
#pragma once
#include "gui/controllers/progseam.h"

// The file-exists question (or, with accessDenied 1, the access-denied
// one): 141 replace, 142 skip, 904 replace all, 905 skip all, 101 cancel.
class DFileExistsDialog {
public:
    static int ciDoFileExists(const char* fileName, const char* localDir, const char* localDate,
                              const char* localSize, const char* serverName, const char* serverDate,
                              const char* serverSize, int accessDenied, DProgressWindow* owner,
                              DProgressWindow* supervisor);
};
