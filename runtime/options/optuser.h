// The check of the user against the USERS and GROUPS options.
#pragma once
#include "runtime/options/opttypes.h"

// 403 when the user may use the program, 404 when not; 109 without object
// parts. Only the backup clients and the agent are checked; the superuser
// and, without USERS and GROUPS, everyone may.
int optCheckUser(optionObject* obj);
