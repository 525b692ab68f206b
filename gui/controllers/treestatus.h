// What the file-system trees show while they read: status-bar texts and
// warning boxes of the controller they serve. The application installs
// the hooks; without them (or without a controller) nothing is shown.
#pragma once

class DcgBaseController;

struct cgTreeStatusHooks {
    // A status text of the given type: message number msg with one text insert.
    void (*statusMessage)(DcgBaseController* ctl, int type, int msg, const char* insert);
    // A warning box with the text of message msg.
    void (*warning)(DcgBaseController* ctl, int msg);
};

void cgSetTreeStatusHooks(const cgTreeStatusHooks* hooks);
void cgTreeStatusMessage(DcgBaseController* ctl, int type, int msg, const char* insert);
void cgTreeWarning(DcgBaseController* ctl, int msg);
