// The default value of every option field.
#pragma once
#include "runtime/options/opttypes.h"

#include <cstdint>

// Defaults that other layers fall back to as well (the TCP/IP method when a
// setting is missing or refused): written once, here.
constexpr int      OPT_DEFAULT_TCP_PORT        = 1500;
constexpr int      OPT_DEFAULT_TCP_CLIENT_PORT = 1501;    // given up for any free port when taken
constexpr int      OPT_DEFAULT_TCP_WINDOW      = 32768;
constexpr uint32_t OPT_DEFAULT_TCP_BUFFSIZE    = 31744;

// Stores the defaults. With clear set the record is zeroed first and the
// values that otherwise survive (repository name, shared-memory queue name,
// date, time and number formats) are set too. A preparsed node name or
// cluster node is left alone. The lists and strings that hang from the
// record are freed, and the source entries of the reset options cleared.
int optSetOptionDefaults(optionObject* obj, int clear);
