// The trace console's controller: it receives the trace facility's
// console output, opens the trace window on the first of it, keeps every
// line for saving, and switches tracing on and off.
#pragma once
#include "gui/controllers/basectl.h"
#include "gui/controllers/textstore.h"
#include "runtime/trace.h"

class DTraceWindow;
class DZqvApplication;

class DcgTraceController : public DcgBaseController {
public:
    explicit DcgTraceController(DZqvApplication* application = nullptr);
    ~DcgTraceController() override {}   // the window is not its to delete

    int cgListenToInforms(cgInformCode_t, void*) override { return 0; }
    // The function handed to trInstallConsoleCallback; data is the controller.
    static int cgTraceCallbackInterface(trConsoleMsg_t kind, char* text, void* data);
    virtual int  cgTraceCallbackRoutine(trConsoleMsg_t kind, char* text);
    // Opens the window once; RC_NO_MEMORY when it cannot be made.
    virtual int  cgMsgInit(trConsoleMsg_t kind, char* text);
    // Shows a piece of trace text and adds it to the lines; dropped before
    // the window is open.
    virtual int  cgMsgString(trConsoleMsg_t kind, char* text);
    virtual void cgStartStopTracing();
    // 0 or -1; 0 without writing while no window is open.
    virtual int  cgSaveTraceMessages(const char* fileName);

    const TextStoreClass& cgLines() const { return store; }
    bool cgIsTracing() const { return tracing; }

private:
    DZqvApplication* application;
    TextStoreClass   store;
    DTraceWindow*    window = nullptr;
    bool             consoleOpen = false;
    bool             tracing = true;
};
