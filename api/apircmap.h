// The map from a return code to the message that explains it.
#pragma once
#include "messages/msgnames.h"

#include <cstdint>

constexpr unsigned API_MSG_RC_OK      = MSG_API_RC_OK;
constexpr unsigned API_MSG_UNKNOWN_RC = MSG_API_UNKNOWN_RC;

// The message number of rc; 322 for a code the map does not list.
unsigned apiRcMessage(int16_t rc);
