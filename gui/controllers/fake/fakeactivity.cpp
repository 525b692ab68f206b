// The fake progress windows of both families, the mount prompt and the
// record of every update. A scripted answer of "<window>.update" presses a
// button inside the update: RC_USER_ABORT is Stop, an inform code goes to
// the window's supervisor, as the real windows dispatch user events there.
#include "gui/controllers/fake/fakeactivity.h"
#include "gui/controllers/fake/fakewindows.h"
#include "gui/controllers/restseam.h"
#include "runtime/int64.h"
#include "runtime/retcodes.h"

#include <cstdio>
#include <memory>

namespace {

// Stands in for the progress windows and prompts of backup and restore, so that a test can read
// what was shown and press buttons. Each update is counted, stored with its snapshot and recorded
// as text; the scripted answer then acts as a button press, and the window's abort flag decides
// what the caller gets back. Tests can also press from outside, through the window last created
// and not yet destroyed. The stored updates, that window and the counters are globals shared by
// both families.
std::vector<FakeBackupUpdate>  backupUpdates;
std::vector<FakeRestoreUpdate> restoreUpdates;
DProgressWindow*               shown = nullptr;
bool                           keepUpdates = true;
unsigned long                  updateCount = 0;

template <class Base> class FakeProgress : public Base {
public:
    explicit FakeProgress(std::string name) : name(std::move(name))
    {
        // The parameter hides the member and has been moved from, so the name must be read through
        // this.
        fakeRecord((this->name + ".create").c_str(), 0, 0, "", 0);
        shown = this;
    }
    void ciSetSupervisor(DcgBaseController* s) override { supervisor = s; }
    void ciShowWindow() override { rec(".show"); }
    void ciHideWindow() override { rec(".hide"); }
    void ciActionComplete() override
    {
        state.finished = true;
        rec(".complete");
    }
    void ciAdjustNLS(cliFuncState_t f) override { fakeRecord((name + ".nls").c_str(), f, 0, "", 0); }
    void ciSessionFeedBack(sessFeedbackState_t s) override { fakeRecord((name + ".feedback").c_str(), s, 0, "", 0); }
    cgActivityState ciGetState() override { return state; }
    void ciSetState(cgActivityState s) override
    {
        // The whole state is replaced, so a caller that wants to change one flag has to read the
        // state first and hand it back.
        state = s;
        char text[64];
        snprintf(text, sizeof text, "abort=%d finished=%d skip=%d", s.abortRequested, s.finished, s.skipPending);
        fakeRecord((name + ".state").c_str(), 0, 0, text, 0);
    }
    void ciDestroyActivityView(DProgressWindow* w) override
    {
        // The window acted on is the argument, not this object. The cast holds only for a window
        // of the same family.
        auto* f = static_cast<FakeProgress*>(w);
        // The object outlives its destruction here, which lets a second destroy be recorded
        // instead of touching freed memory.
        if (f->destroyed) fakeRecord((f->name + ".destroyedTwice").c_str(), 0, 0, "", 0);
        f->destroyed = true;
        fakeRecord((f->name + ".destroy").c_str(), 0, 0, "", 0);
        // When a new window was made before the old one is destroyed, shown already points to the
        // new one and must stay.
        if (shown == w) shown = nullptr;
    }
    // The events of one update, then the answer of the window's state.
    int answer(unsigned mask, const std::string& text)
    {
        if (destroyed) fakeRecord((name + ".updateAfterDestroy").c_str(), 0, mask, text, 0);
        // The default answer 0 presses nothing. An abort stays set in the state, so later updates
        // answer RC_USER_ABORT too, until ciSetState clears it.
        int press = fakeRecord((name + ".update").c_str(), 0, mask, text, 0);
        if (press == RC_USER_ABORT) state.abortRequested = true;
        else if (press && supervisor) supervisor->cgListenToInforms(cgInformCode_t(press), nullptr);
        // The state is read after the supervisor has run, so an abort it sets through ciSetState
        // already counts for this update.
        return state.abortRequested ? RC_USER_ABORT : RC_CONTINUE;
    }
    void rec(const char* what) { fakeRecord((name + what).c_str(), 0, 0, "", 0); }

    std::string        name;
    DcgBaseController* supervisor = nullptr;
    cgActivityState    state{};
    bool               destroyed = false;
};

class FakeBackupWindow : public FakeProgress<DActivityWindow> {
public:
    using FakeProgress::FakeProgress;
    int ciUpdateBackupStatus(const DcgBackupStatus& s, unsigned mask) override
    {
        ++updateCount;
        // Without keeping, the scripted answers aren't consulted; only an abort already in the
        // state can stop the run.
        if (!keepUpdates) return state.abortRequested ? RC_USER_ABORT : RC_CONTINUE;
        backupUpdates.push_back({name, mask, s});
        return answer(mask, fakeDescribe(s));
    }
};

class FakeRestoreWindow : public FakeProgress<DRestActivityWindow> {
public:
    using FakeProgress::FakeProgress;
    int ciUpdateRestoreStatus(const DcgRestoreStatus& s, unsigned mask) override
    {
        ++updateCount;
        // The update was counted above, so fakeProgressCount covers both families whether or not
        // updates are kept.
        if (!keepUpdates) return state.abortRequested ? RC_USER_ABORT : RC_CONTINUE;
        restoreUpdates.push_back({name, mask, s});
        return answer(mask, fakeDescribe(s));
    }
};

// The toolkit frees destroyed windows later; the fakes live as long as the program.
template <class W> W* keep(W* window)
{
    // Each window type W has its own list. The list takes ownership, and its growth moves only the
    // owning pointers, so the windows handed out stay at their addresses.
    static std::vector<std::unique_ptr<W>> windows;
    windows.emplace_back(window);
    return window;
}

}   // namespace

std::vector<FakeBackupUpdate>&  fakeBackupUpdates() { return backupUpdates; }
std::vector<FakeRestoreUpdate>& fakeRestoreUpdates() { return restoreUpdates; }

void fakeProgressReset()
{
    // Only the snapshots go. The update count, the shown window and the keep setting carry over,
    // so a test that counts must take the difference of two readings.
    backupUpdates.clear();
    restoreUpdates.clear();
}

DProgressWindow* fakeProgressWindow() { return shown; }

void fakeProgressKeep(bool keep) { keepUpdates = keep; }

unsigned long fakeProgressCount() { return updateCount; }

void fakeProgressStop()
{
    if (!shown) return;
    // Reading the state first preserves the finished and skip flags. Going through ciSetState also
    // leaves a ".state" entry in the record.
    cgActivityState s = shown->ciGetState();
    s.abortRequested = true;
    shown->ciSetState(s);
}

int fakeProgressPress(cgInformCode_t code, void* data)
{
    if (!shown) return 0;
    // Both families share the fake base; its supervisor is the activity controller.
    auto* b = dynamic_cast<FakeBackupWindow*>(shown);
    // DProgressWindow gives no access to the supervisor, so the cast to each family finds it. With
    // no window or no supervisor the press answers 0.
    auto* r = dynamic_cast<FakeRestoreWindow*>(shown);
    DcgBaseController* sup = b ? b->supervisor : r ? r->supervisor : nullptr;
    return sup ? sup->cgListenToInforms(code, data) : 0;
}

std::string fakeDescribe(const DcgBackupStatus& s)
{
    char text[300];
    snprintf(text, sizeof text, "p=%u e=%u s=%u f=%u d=%u r=%u u=%u bytes=%llu pct=%u comp=%d", s.processed,
             s.expired, s.sent, s.failed, s.deleted, s.rebound, s.updated,
             (unsigned long long)pkTo64(s.bytesTransferred), s.objectPercent, s.compression);
    // Only the counters go through the fixed buffer; the object name and status are appended as
    // strings, so long paths aren't cut.
    return std::string(text) + " obj=" + s.fileSpace + s.path + s.name + " status=" + s.statusText;
}

std::string fakeDescribe(const DcgRestoreStatus& s)
{
    char text[300];
    snprintf(text, sizeof text, "p=%u rs=%u f=%u bytes=%llu pct=%u", s.processed, s.restored, s.failed,
             (unsigned long long)pkTo64(s.bytesTransferred), s.objectPercent);
    return std::string(text) + " obj=" + s.fileSpace + s.path + s.name + " status=" + s.statusText;
}

DActivityWindow* DActivityHigh::ciCreateActivityHigh(MotifComponent*, MotifComponent*)
{
    // The name given here starts each operation this window records, as in "activity.high.update",
    // and tells the high and low windows apart in the stored updates.
    return keep<DActivityWindow>(new FakeBackupWindow("activity.high"));
}

DActivityWindow* DActivityLow::ciCreateActivityLow(MotifComponent*, MotifComponent*)
{
    return keep<DActivityWindow>(new FakeBackupWindow("activity.low"));
}

DRestActivityWindow* DRestActivityHigh::ciCreateRestActivityHigh(MotifComponent*, MotifComponent*)
{
    return keep<DRestActivityWindow>(new FakeRestoreWindow("restactivity.high"));
}

DRestActivityWindow* DRestActivityLow::ciCreateRestActivityLow(MotifComponent*, MotifComponent*)
{
    return keep<DRestActivityWindow>(new FakeRestoreWindow("restactivity.low"));
}

int DMountPromptDialog::ciDoMountPrompt(const char* objectName, const char*, const char*, int, int,
                                        DProgressWindow*, DProgressWindow*)
{
    // Unless a script answers otherwise the run goes on, as if the mount were accepted.
    return fakeRecord("DMountPromptDialog", 0, 0, objectName ? objectName : "", RC_CONTINUE);
}

int DFileExistsDialog::ciDoFileExists(const char* fileName, const char* localDir, const char* localDate,
                                      const char* localSize, const char* serverName, const char* serverDate,
                                      const char* serverSize, int accessDenied, DProgressWindow*, DProgressWindow*)
{
    // Joined in argument order with bars between; none of these seven texts may be null.
    std::string all = std::string(fileName) + "|" + localDir + "|" + localDate + "|" + localSize + "|" + serverName +
                      "|" + serverDate + "|" + serverSize;
    // A denied access is recorded under a name of its own, so a test can script the two cases
    // separately.
    return fakeRecord(accessDenied ? "DFileExistsDialog.access" : "DFileExistsDialog", accessDenied, 0, all, 142);
}
