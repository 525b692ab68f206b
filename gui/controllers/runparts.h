// The progress window's parts of one run, shared by the backup, archive,
// archive delete, retrieve and restore controllers: the activity
// controller, the statistics feeding it, the failed-objects list.
#pragma once

#include "gui/controllers/activityctl.h"
#include "gui/controllers/backseam.h"

// Closes the failed list and the statistics' view and frees both with the
// activity controller, which passed the Close on and touches nothing after.
template <class Stats>
void cgReleaseRunParts(DFailedObjectsWindow*& failedList, Stats*& stats, DcgActivityController*& activity)
{
    if (failedList) {
        failedList->ciDestroyListView();
        failedList = nullptr;
    }
    if (stats) {
        stats->cgDestroyActivityView();
        delete stats;
        stats = nullptr;
    }
    delete activity;
    activity = nullptr;
}

// Brings the failed list to the front, or opens it over the progress window
// with what the statistics hold; supervisor hears when it goes.
template <class Stats>
void cgShowFailedList(DcgBaseController* supervisor, DFailedObjectsWindow*& failedList, Stats* stats,
                      DcgActivityController* activity)
{
    if (failedList) {
        failedList->ciWindowToFront();
        return;
    }
    if (!stats || !activity) return;
    failedList = DFailedObjectsWindow::ciCreateListView(activity->cgGetWindowAsOwner(),
                                                        activity->cgGetWindowAsSupervisor());
    if (!failedList) return;
    failedList->ciSetSupervisor(supervisor);
    failedList->ciInitListView(stats->cgGetStatus().failedList);
    stats->cgSetFailedListView(failedList);
}
