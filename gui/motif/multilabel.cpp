// Breaking a text into label rows, and the column of labels that shows them.
#include "gui/motif/multilabel.h"
#include "runtime/nlsinfo.h"

#include <cctype>
#include <cstring>

namespace {

// Rows are measured in characters, not bytes, stepping with the runtime's CharAdv when it is set.
// The label column turns its share of the screen into a row length, has the text broken at that
// length, and adds one label per row before arranging itself.
const char* nextChar(const char* p)
{
    const char* next = nls.CharAdv ? nls.CharAdv(p) : p + 1;
    return next > p ? next : p + 1;
}

bool isWhite(const char* p, const char* next)
{
    // Only a one-byte character can be white space, so a lead byte never reaches isspace. The cast
    // keeps bytes above 127 in its valid range.
    return next == p + 1 && isspace((unsigned char)*p);
}

size_t charCount(const char* text)
{
    size_t n = 0;
    for (const char* p = text; *p; p = nextChar(p)) ++n;
    return n;
}

}  // namespace

int MotifLineWidth(int screenWidth, int percent, int averageCharWidth)
{
    if (averageCharWidth < 1) averageCharWidth = 1;
    // Multiplying first keeps the precision: 1280 pixels at 50 percent and 8 per character give
    // 80.
    return screenWidth * percent / 100 / averageCharWidth;
}

std::vector<std::string> MotifBreakLines(const char* text, int lineWidth)
{
    std::vector<std::string> rows;
    if (!text || !*text) {
        rows.push_back(" ");
        return rows;
    }
    if ((size_t)(lineWidth > 0 ? lineWidth : 0) > charCount(text) && !strchr(text, '\n')) {
        rows.push_back(text);
        return rows;
    }
    const char* lineStart = text;
    int lineChars = 0;
    for (const char* p = text; *p;) {
        const char* next = nextChar(p);
        // For "one two three" at width 5, the first space comes after 3 characters and stays; the
        // second comes after 7 and ends the row, giving "one two" and "three".
        bool ends = (lineChars >= lineWidth && isWhite(p, next)) || *p == '\n';
        if (ends) {
            rows.emplace_back(lineStart, (size_t)(p - lineStart));
            lineStart = next;
            lineChars = 0;
        } else {
            ++lineChars;
        }
        p = next;
    }
    // A text ending in a newline gets no empty last row.
    if (lineChars > 0) rows.emplace_back(lineStart);
    return rows;
}

MotifMultiLineLabel::MotifMultiLineLabel(MotifComponent* parent, const char* name, const char* text,
                                         MotifApplication* application, int percent)
    : MotifLineForm(parent, name, 'C', 0)
{
    int screenWidth = application && application->screen ? WidthOfScreen(application->screen) : 0;
    int avg = application ? application->getAverageCharWidth() : 1;
    int width = MotifLineWidth(screenWidth, percent, avg);
    const char* rowName = "multi line";
    if (!text || !*text) rowName = "empty label";
    else if ((size_t)(width > 0 ? width : 0) > charCount(text) && !strchr(text, '\n')) rowName = "only one";
    for (const std::string& row : MotifBreakLines(text, width)) {
        auto* label = new ("MotifMultiLineLabel", "MotifLabel", rowName) MotifLabel(this, rowName, row.c_str(), 'L');
        if (label) *this += label;
    }
    Arrange(-2);
    manage();
}

MotifMultiLineLabel::~MotifMultiLineLabel() {}
