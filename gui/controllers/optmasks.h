// The items of the preferences record that carry a mask, with the option
// each mask describes, in record order.
#pragma once
#include "gui/controllers/optcommon.h"

#include <vector>

struct optMaskRow {
    unsigned char* mask;
    int            id;
};

std::vector<optMaskRow> optMaskRows(optCommonGuiData* record);
// Rows of the communication method table the record indexes.
int optCommRows();
