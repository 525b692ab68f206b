// The bordered form with its title and inner form, and the framed label.
#include "gui/motif/borderform.h"
#include "gui/motif/motmess.h"

namespace {
// Builds two composite forms out of a line form and a label. In the bordered form, build() stacks
// the title and an inner form in the outer column, and the later layout calls are passed on to the
// inner form, so callers use the whole as if it were the inner form alone. The label form adds its
// label to itself and forwards nothing but text changes. Parts that could not be allocated stay
// null, and the forwarding methods then do nothing or return null.
constexpr int BORDER = 2;
constexpr int INNER_MARGIN = 10;
}  // namespace

void MotifBorderLineForm::build(char innerOrientation, const char* title, MotifLineForm*& out)
{
    // Both members are cleared first because the methods below test them for null.
    inner = nullptr;
    titleLabel = nullptr;
    setBorderAndMargin(BORDER, 0);
    titleLabel = new ("MotifBorderLineForm", "MotifLabel", "title") MotifLabel(this, "title", title, 'L');
    // The base operator is named explicitly: this class's own += adds to inner, which is still
    // null here, so the title would be dropped.
    if (titleLabel) MotifLineForm::operator+=(titleLabel);
    inner = new ("MotifBorderLineForm", "MotifLineForm", "inner") MotifLineForm(this, "inner", innerOrientation, INNER_MARGIN);
    if (inner) MotifLineForm::operator+=(inner);
    // Qualified for the same reason: the outer column is arranged around inner, whereas the
    // class's own Arrange would pass the call to inner itself.
    MotifLineForm::Arrange(inner);
    // The caller receives the same pointer as the member, null if the allocation failed.
    out = inner;
}

MotifBorderLineForm::MotifBorderLineForm(MotifComponent* parent, const char* name, char orient, const char* title,
                                         MotifLineForm*& out)
    : MotifLineForm(parent, name, 'C', 0)
{
    build(orient, title, out);
}

MotifBorderLineForm::MotifBorderLineForm(MotifComponent* parent, const char* name, char orient, int message,
                                         MotifLineForm*& out)
    : MotifLineForm(parent, name, 'C', 0)
{
    build(orient, MotifMessage(message), out);
}

MotifBorderLineForm::~MotifBorderLineForm() {}

void MotifBorderLineForm::setTitel(const char* text) { if (titleLabel) titleLabel->setLabel(text); }
void MotifBorderLineForm::Arrange(int stretch) { if (inner) inner->Arrange(stretch); }
void MotifBorderLineForm::Arrange(MotifComponent* c) { if (inner) inner->Arrange(c); }

MotifBorderLineForm& MotifBorderLineForm::operator+=(MotifComponent* child)
{
    if (inner) *inner += child;
    // Returns the outer form, so chained additions go through this operator again and also land in
    // inner.
    return *this;
}

MotifSeparator* MotifBorderLineForm::addSeparator(char style) { return inner ? inner->addSeparator(style) : nullptr; }
MotifSeparator* MotifBorderLineForm::addSpace(int pixels) { return inner ? inner->addSpace(pixels) : nullptr; }
MotifSeparator* MotifBorderLineForm::addCharSpace(int count) { return inner ? inner->addCharSpace(count) : nullptr; }

void MotifBorderLineForm::addRowForm(MotifLineForm*& out, const char* tag)
{
    // Cleared first so that the caller does not keep an old pointer when there is no inner form.
    out = nullptr;
    if (inner) inner->addRowForm(out, tag);
}

void MotifBorderLineForm::addColumnForm(MotifLineForm*& out, const char* tag)
{
    out = nullptr;
    if (inner) inner->addColumnForm(out, tag);
}

void MotifBorderLineForm::setMargin(int m) { if (inner) inner->setMargin(m); }
void MotifBorderLineForm::clear() { if (inner) inner->clear(); }

void MotifLabelForm::build(const char* text, char alignment)
{
    label = new ("MotifLabelForm", "MotifLabel", "label") MotifLabel(this, "label", text, alignment);
    // No qualification is needed here, as this class does not redefine += or Arrange.
    if (label) *this += label;
    Arrange(label);
    setBorderAndMargin(1, 6);
}

MotifLabelForm::MotifLabelForm(MotifComponent* parent, const char* name, int message, char alignment)
    : MotifLineForm(parent, name, 0)
{
    build(MotifMessage(message), alignment);
}

MotifLabelForm::MotifLabelForm(MotifComponent* parent, const char* name, const char* text, char alignment)
    : MotifLineForm(parent, name, 0)
{
    build(text, alignment);
}

MotifLabelForm::~MotifLabelForm() {}

void MotifLabelForm::setLabel(int message) { if (label) label->setLabel(message); }
void MotifLabelForm::setLabel(const char* text) { if (label) label->setLabel(text); }
