// MotifPanedForm: two panes, side by side or one above the other, split by
// a separator the user drags; the split is a percentage within limits.
#pragma once
#include "gui/motif/lineform.h"

class MotifPanedForm : public MotifLineForm {
public:
    MotifSeparator* separator;
    MotifLineForm*  outerForm;
    MotifLineForm*  firstPane;
    MotifLineForm*  secondPane;
    MotifLineForm*  rightOuterForm;
    char            paneOrientation;   // 'R' side by side, otherwise stacked
    int             scaleValue;        // the first pane's share in percent
    int             scaleMinimum;
    int             scaleMaximum;

    // A null name is "aPanedForm"; the panes are named after it.
    MotifPanedForm(MotifComponent* parent, const char* name, char orientation);
    ~MotifPanedForm() override;

    MotifLineForm* getForm(int i);   // 0 or 1; null otherwise
    int  getScaleValue() { return scaleValue; }
    void setScaleValue(int percent);   // held to the limits

    static void separator_motion_cb(void* data, int kind, int rootX, int rootY);
    void SeparatorMotion(int kind, int rootX, int rootY);
    static void scale_change_cb(Widget w, void* data, void* call);
    void ScaleValueCB();

private:
    void attach(int percent);
};
