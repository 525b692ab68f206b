// A run's progress display without a display: a function controller that
// answers the progress informs as the real ones do, its activity
// controller on the fake windows, and engine records built by hand.
#pragma once
#include "gui/controllers/activityctl.h"
#include "gui/controllers/backstats.h"
#include "gui/controllers/fake/fakeactivity.h"
#include "gui/controllers/fake/fakewindows.h"
#include "engine/txnlist.h"
#include "filedesc/filespec.h"

#include <deque>
#include <string>
#include <vector>

// Redisplays on 3505, asks the skip question on 3502 and records every code.
class RunSupervisor : public DcgBaseController {
public:
    DcgBackupStats*             stats = nullptr;
    std::vector<cgInformCode_t> codes;
    std::vector<int>            skipAnswers;
    int cgListenToInforms(cgInformCode_t code, void*) override
    {
        codes.push_back(code);
        if (code == INF_PROGRESS_REDISPLAY && stats) stats->cgRedisplayStats();
        if (code == INF_PROGRESS_SKIP && stats) skipAnswers.push_back(stats->cgHandleSkipButton("/fs/dir/big"));
        return 0;
    }
};

// Engine records that live as long as the fixture.
class Records {
public:
    ~Records()
    {
        for (fileSpec_t* s : specs) fmDeleteFileSpec(s);
    }
    TxnBlock* item(int kind, const char* fs = "/fs", const char* hl = "/dir", const char* ll = "/f",
                   uint64_t size = 100, int objKind = 1)
    {
        TxnBlock& t = items.emplace_back();
        t.kind = kind;
        t.spec = spec(fs, hl, ll);
        t.attr.size = {uint32_t(size >> 32), uint32_t(size)};
        t.attr.objType = uint16_t(objKind);
        return &t;
    }
    tlThroughput* timer(uint32_t kind, uint64_t bytes, double seconds = 0, uint32_t last = 1)
    {
        return &timers.emplace_back(tlThroughput{kind, 0, {uint32_t(bytes >> 32), uint32_t(bytes)}, seconds, last});
    }
    fileSpec_t* spec(const char* fs, const char* hl, const char* ll)
    {
        specs.push_back(fmNewFileSpec(fs, hl, ll));
        return specs.back();
    }

private:
    std::deque<TxnBlock>     items;
    std::deque<tlThroughput> timers;
    std::vector<fileSpec_t*> specs;
};

// One run with the high-detail window open and the statistics attached.
struct RunFixture {
    RunSupervisor         sup;
    DcgActivityController activity{&sup};
    DcgBackupStats        stats;
    Records               rec;

    explicit RunFixture(Sess_o* session = nullptr, cliFuncState_t function = FUNC_BACKUP_RUN)
        : stats(&sup, session, function, true)
    {
        fakeReset();
        fakeProgressReset();
        sup.stats = &stats;
        activity.cgCreateActivityWindow(ACT_BACKUP, nullptr, nullptr);
        stats.cgInitBackupStatus();
        stats.cgSetActivityView(&activity);
        fakeProgressReset();
    }
    ~RunFixture() { stats.cgDestroyActivityView(); }
    int cb(int code, void* record) { return DcgBackupStats::cgBackStatusCallbackInterface(code, record, &stats); }
    const FakeBackupUpdate& last() const { return fakeBackupUpdates().back(); }
};
