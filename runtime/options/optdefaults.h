// The default value of every option field.
#pragma once
#include "runtime/options/opttypes.h"

// Stores the defaults. With clear set the record is zeroed first and the
// values that otherwise survive (repository name, shared-memory queue name,
// date, time and number formats) are set too. A preparsed node name or
// cluster node is left alone. The lists and strings that hang from the
// record are freed, and the source entries of the reset options cleared.
int optSetOptionDefaults(optionObject* obj, int clear);
