// The status texts of the selection windows, delivered as inform codes:
// 3603 with the text, 3610 with the filtered flag.
#pragma once
#include "gui/controllers/basectl.h"
#include "gui/controllers/winseam.h"

#include <cstddef>
#include <cstdint>

constexpr cgInformCode_t INFORM_STATUS_TEXT     = 3603;
constexpr cgInformCode_t INFORM_STATUS_FILTERED = 3610;
constexpr int            STATUS_TEXT_LEN        = 512;
constexpr size_t         STATUS_PATH_LEN        = 60;    // paths are shortened to this

// Kinds of status text; negative or STATUS_NUMBERED and above: a message
// given by number.
enum MessageType_t : int {
    STATUS_READY = 0, STATUS_OPENED = 1, STATUS_LOADING = 2, STATUS_EXPANDED = 3, STATUS_DISPLAY = 4,
    STATUS_NUMBERED = 5,
};

// What the "opened" text needs of a tree: the file-system tree provides it.
class DcgStatusSource {
public:
    virtual ~DcgStatusSource() {}
    // The node's file-space name and directory path into the buffers.
    virtual void        cgStatusFilespacePath(void* node, char* fs, size_t fsSize, char* path,
                                              size_t pathSize) = 0;
    virtual const char* cgStatusNodeName(void* node) = 0;
    virtual bool        cgStatusNodeFiltered(void* node) = 0;
};

struct MessageSpec_t {
    uint16_t         msgNum;   // numbered kinds
    const char*      path;     // kinds 2 to 4
    DcgStatusSource* tree;     // kind 1
    void*            node;     // kind 1
    int              count;    // kind 2
};

class DcgStatusBar {
public:
    // Composes the text, sends it as 3603 and returns it; a null receiver
    // gets nothing. A kind that needs a spec gets none without one: the
    // text is then empty and nothing is sent.
    static const char* cgCustomMessage(DWindowInforms* window, MessageType_t type, const MessageSpec_t* spec);
    static const char* cgCustomMessage(DcgBaseController* controller, MessageType_t type,
                                       const MessageSpec_t* spec);
    // The "opened" text; sends only 3610 (filtered 1 or 0).
    static const char* cgMessageAfterOpen(DWindowInforms* window, DcgStatusSource* tree, void* node);
    static const char* cgMessageAfterOpen(DcgBaseController* controller, DcgStatusSource* tree, void* node);
    // Only composes it, into a buffer of STATUS_TEXT_LEN.
    static const char* cgMessageAfterOpen(DcgStatusSource* tree, void* node, char* out);
    static void cgUpdateFilterButton(DWindowInforms* window, int filtered);
    static void cgUpdateFilterButton(DcgBaseController* controller, int filtered);
    // The tree loaders' progress callback: the status line changes every
    // fifth entry, and shows the ready text at count -1. Answers 0.
    static int cgLoadTreeCallback(const char* path, int count, void* controller);
};
