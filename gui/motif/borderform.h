// MotifBorderLineForm: a shadowed column holding a title label and an inner
// line form that its operations act on; MotifLabelForm: a framed label.
#pragma once
#include "gui/motif/label.h"
#include "gui/motif/lineform.h"

// Wraps a line form in a border with a heading while keeping the line form's own interface. Its
// layout methods redeclare those of the base and act on the inner form, so code that means the
// outer column has to name MotifLineForm explicitly. The constructors also hand the inner form out
// through their last argument, for adding children to it directly.
class MotifBorderLineForm : public MotifLineForm {
public:
    MotifLineForm* inner;
    MotifLabel*    titleLabel;

    MotifBorderLineForm(MotifComponent* parent, const char* name, char orientation, const char* title,
                        MotifLineForm*& inner);
    MotifBorderLineForm(MotifComponent* parent, const char* name, char orientation, int message,
                        MotifLineForm*& inner);
    ~MotifBorderLineForm() override;

    // Changes the title label alone; the inner form is not touched.
    void setTitel(const char* text);
    // These act on the inner form.
    void Arrange(int stretch);
    void Arrange(MotifComponent* stretchChild);
    MotifBorderLineForm& operator+=(MotifComponent* child);
    MotifSeparator* addSeparator(char style);
    MotifSeparator* addSpace(int pixels);
    MotifSeparator* addCharSpace(int count);
    void addRowForm(MotifLineForm*& out, const char* tag);
    void addColumnForm(MotifLineForm*& out, const char* tag);
    void setMargin(int m);
    // Goes to the inner form, so the title label is not part of what is cleared.
    void clear();

private:
    void build(char orientation, const char* title, MotifLineForm*& out);
};

// The label is a child of the form itself, so the inherited layout methods act on the frame.
class MotifLabelForm : public MotifLineForm {
public:
    MotifLabel* label;

    MotifLabelForm(MotifComponent* parent, const char* name, int message, char alignment);
    MotifLabelForm(MotifComponent* parent, const char* name, const char* text, char alignment);
    ~MotifLabelForm() override;

    // A literal 0 selects this overload as a message number, while nullptr selects the text one.
    void setLabel(int message);
    void setLabel(const char* text);

private:
    void build(const char* text, char alignment);
};
