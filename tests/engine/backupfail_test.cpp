// Entries of a scan whose status could not be read (a time-out or a
// denial, not one gone meanwhile) are reported failed (status 66) with
// their cause, so that a backup does not leave them out unseen.
#include "tests/engine/bkfixture.h"

#include <cstring>

namespace {

struct Failed {
    int         rc;
    std::string name;
    bool operator==(const Failed& o) const { return rc == o.rc && name == o.name; }
};

struct BackupFailures : BackupFixture {
    std::vector<Failed> failed;
    int                 reply = RC_CONTINUE;
    static int onStatus(int code, void* item, void* data)
    {
        auto* self = static_cast<BackupFailures*>(data);
        if (code == TL_STATUS_FAILED) {
            const TxnBlock* t = static_cast<const TxnBlock*>(item);
            self->failed.push_back({t->rc, t->spec && t->spec->ll ? t->spec->ll : ""});
        }
        return self->reply;
    }
    // A scanned list of entries: the name and its flags.
    std::vector<fioDirEntry> entries;
    fioDirEntry* list(const std::vector<std::pair<const char*, uint8_t>>& rows)
    {
        entries.assign(rows.size(), fioDirEntry{});
        for (size_t i = 0; i < rows.size(); ++i) {
            snprintf(entries[i].name, sizeof entries[i].name, "%s", rows[i].first);
            entries[i].flags = rows[i].second;
            entries[i].next = i + 1 < rows.size() ? &entries[i + 1] : nullptr;
        }
        return entries.empty() ? nullptr : &entries[0];
    }
};

constexpr uint8_t FAILED = DE_STAT_FAILED;

} // namespace

TEST_F(BackupFailures, UnreadableEntriesAreFailedByTheirCause)
{
    BackupObj* obj = baNewBackupObj(s, onStatus, this);
    ASSERT_NE(obj, nullptr);
    ASSERT_EQ(baSetPattern(obj, "/*.c"), RC_OK);
    fioDirEntry* l = list({{"/a.c", 0},
                           {"/gone.c", FAILED | DE_STAT_GONE},
                           {"/slow.c", FAILED | DE_STAT_TIMED_OUT},
                           {"/denied.c", FAILED},
                           {"/slow.txt", FAILED | DE_STAT_TIMED_OUT}});
    struct Case {
        int                 subdir;
        std::vector<Failed> want;
    } cases[] = {
        // The name must match, unless a directory of that name could hold what does.
        {0, {{RC_STALE_HANDLE, "/slow.c"}, {RC_ACCESS_DENIED, "/denied.c"}}},
        {1, {{RC_STALE_HANDLE, "/slow.c"}, {RC_ACCESS_DENIED, "/denied.c"}, {RC_STALE_HANDLE, "/slow.txt"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subdir);
        fileSpec_t* op = operand("/d", "/*.c");
        baSpec bs;
        baInitDefaultSpec(&bs, op, BA_OP_INCR);
        bs.subdir = c.subdir;
        failed.clear();
        EXPECT_EQ(baReportUnreadable(obj, &bs, op, l), RC_OK);
        EXPECT_EQ(failed, c.want);
        fmDeleteFileSpec(op);
    }
    // A user's abort in the reply stops at once.
    reply = RC_USER_ABORT;
    failed.clear();
    fileSpec_t* op = operand("/d", "/*.c");
    baSpec bs;
    baInitDefaultSpec(&bs, op, BA_OP_INCR);
    EXPECT_EQ(baReportUnreadable(obj, &bs, op, l), RC_USER_ABORT);
    EXPECT_EQ(failed.size(), 1u);
    fmDeleteFileSpec(op);
    baDeleteBackupObj(obj);
}
