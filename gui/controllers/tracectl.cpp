// The trace console controller: the console callback and the line store.
#include "gui/controllers/tracectl.h"
#include "gui/controllers/winseam.h"
#include "runtime/retcodes.h"

#include <cstring>
#include <string>

// Passes trace console messages to a window and to a list of lines that can be saved. The static
// callback finds its controller through the data pointer; an open message creates the window, and
// text messages after it go to both places. The last stored line is the one still being written,
// which is why the list starts with an empty line.
DcgTraceController::DcgTraceController(DZqvApplication* app) : DcgBaseController(nullptr), application(app)
{
    store.addLine("");
}

int DcgTraceController::cgTraceCallbackInterface(trConsoleMsg_t kind, char* text, void* data)
{
    return data ? static_cast<DcgTraceController*>(data)->cgTraceCallbackRoutine(kind, text) : 0;
}

int DcgTraceController::cgTraceCallbackRoutine(trConsoleMsg_t kind, char* text)
{
    switch (kind) {
    case trConsoleOpen: return cgMsgInit(kind, text);
    case trConsoleText: return cgMsgString(kind, text);
    default: return 0;
    }
}

int DcgTraceController::cgMsgInit(trConsoleMsg_t, char*)
{
    if (consoleOpen) return 0;
    window = DTraceWindow::ciCreateTraceWindow(application);
    // consoleOpen is still false here, so a later open message tries again.
    if (!window) return RC_NO_MEMORY;
    window->ciSetController(this);
    window->ciInitializeConsole();
    store.deleteAllLines();
    store.addLine("");
    consoleOpen = true;
    return 0;
}

int DcgTraceController::cgMsgString(trConsoleMsg_t, char* text)
{
    if (!window || !text) return 0;
    window->ciOutputString(text);
    // Text may come in pieces, so each is joined to the last line. With "ab" stored, "cd\n" makes
    // that line "abcd " and an empty line is added for the next piece.
    int last = store.getNumberOfLines() - 1;
    std::string line = (last >= 0 ? store.getLine(last) : "") + std::string(text);
    bool newline = std::strchr(text, '\n') != nullptr;
    for (char& c : line)
        if (c == '\n') c = ' ';
    if (last >= 0) store.changeLine(last, line.c_str());
    else store.addLine(line.c_str());
    if (newline) store.addLine("");
    return 0;
}

void DcgTraceController::cgStartStopTracing()
{
    tracing = !tracing;
    if (tracing) trStartTracing();
    else trStopTracing();
}

int DcgTraceController::cgSaveTraceMessages(const char* fileName)
{
    if (!window) return 0;
    return store.saveToFile(fileName);
}
