// The frame every exported call runs in: entry and exit lines in the API
// trace, the anchor of the handle and the state check.
#pragma once
#include "api/apianchor.h"
#include "runtime/trace.h"

#include <cstdint>

struct Sess_o;

// Writes an entry line while the API trace class is on; 0, or 102 when its
// buffer cannot be had.
int apiTraceEntry(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Traces the exit line of call with rc and returns rc as the call's code.
int16_t apiExit(const char* call, int rc);
// Steps 3 and 4 of the frame: the handle's anchor into *anchor, then the
// state check for event; 0 or the refusal's code.
int apiEnter(zqvHandle handle, uint16_t event, ApiAnchor** anchor);
// apiEnter, then a session signed on and current (CheckSession of kind 1)
// into *sess; 2006 without a session.
int apiEnterSignedOn(zqvHandle handle, uint16_t event, ApiAnchor** anchor, Sess_o** sess);
