// MotifLineForm: a Motif form whose child components are placed one after
// another in a row or a column by form attachments, with spacers,
// separators and nested forms. The form owns its child components.
#pragma once
#include "gui/motif/separator.h"

class MotifLineForm : public MotifComponent {
public:
    MotifComponent** elementListPP;
    XFontStruct*     font;            // measured on the first character spacer
    char             orientation;     // 'R' row, 'C' column, ' ' none (a row)
    int              elementCount;
    int              elementCapacity;
    int              charWidth;       // the font's maximum character width
    int              charHeight;      // its maximum ascent plus descent

    static constexpr int GROW_STEP = 10;

    // Margins set only when margin > 0; the form is managed.
    MotifLineForm(MotifComponent* parent, const char* name, char orientation, int margin);
    MotifLineForm(MotifComponent* parent, const char* name, int margin);
    MotifLineForm(Widget parent, const char* name);
    ~MotifLineForm() override;        // deletes every child component

    // Appends a child; when the list cannot grow the child is not stored
    // and stays the caller's.
    MotifLineForm& operator+=(MotifComponent* child);
    void addRowForm(MotifLineForm*& out, const char* tag);
    void addColumnForm(MotifLineForm*& out, const char* tag);
    MotifSeparator* addSpace(int pixels);
    MotifSeparator* addCharSpace(int count);
    MotifSeparator* addCharSpace(float count);
    MotifSeparator* addSeparator(char style);

    // stretch: the child that takes the free space; -2 the last, -1 equal
    // shares by position. Nothing for an empty form or an index outside.
    void Arrange(char orientation, int stretch);
    void Arrange(int stretch);                 // the form's own orientation, a row for ' '
    void Arrange(MotifComponent* stretchChild);   // 0 when not a child

    void setResizePolicy(int grow);
    void setBorderAndMargin(int border, int margin);
    void setBorder(int b);
    void setMargin(int m);
    // Unmanages every child widget, deletes the child components; the
    // widgets stay, unmanaged, in the tree.
    void clear();

    int indexOf(MotifComponent* child) const;   // -1 when not a child

private:
    void init(char orientation);
    MotifSeparator* addSpacer(int size);
    void measureFont(const char* labelName);
};
