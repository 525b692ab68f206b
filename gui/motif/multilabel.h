// MotifMultiLineLabel: a column of labels showing a text broken at its
// newlines and word-wrapped to a share of the screen width.
#pragma once
#include "gui/motif/label.h"
#include "gui/motif/lineform.h"

#include <string>
#include <vector>

// The rows of text at lineWidth characters: every newline ends a row; a row
// of lineWidth characters or more ends at the next white space, which is
// dropped; words are never split. An empty text gives one row " ".
std::vector<std::string> MotifBreakLines(const char* text, int lineWidth);
// Characters per row for a share of the screen width and a character width.
int MotifLineWidth(int screenWidth, int percent, int averageCharWidth);

class MotifMultiLineLabel : public MotifLineForm {
public:
    MotifMultiLineLabel(MotifComponent* parent, const char* name, const char* text,
                        MotifApplication* application, int percent);
    ~MotifMultiLineLabel() override;
};
