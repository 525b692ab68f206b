// The decision tables of transaction sending as tables of cases: the next
// state after a failed send, the state after a server abort, the size rule
// for out-of-space aborts, and the media-wait questions.
#include "engine/txnsend.h"
#include "runtime/int64.h"
#include "runtime/retcodes.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Plays the front end. callback is static because the list takes a plain function and finds this
// object again through cbData. Once the scripted replies run out, each further media wait gets
// RC_CONTINUE, so a surplus question shows up in asked instead of reading past the vector.
struct Answers {
    std::vector<int> replies;   // to status 70, in order
    std::vector<int> asked;     // the item's return code at each status 70
    size_t next = 0;
    static int callback(int code, void* record, void* data)
    {
        auto* a = static_cast<Answers*>(data);
        // Other status codes leave no trace, so asked compares against media waits alone.
        if (code != TL_STATUS_MEDIA_WAIT) return RC_CONTINUE;
        a->asked.push_back(static_cast<TxnBlock*>(record)->rc);
        return a->next < a->replies.size() ? a->replies[a->next++] : RC_CONTINUE;
    }
};

// Calls the decision functions directly, without a server. cbData holds the address of the member
// answers, which stays the same when a test assigns a new script to it, so SetUp registers it just
// once.
struct Decide : ::testing::Test {
    TxnList list{};
    TxnBlock item{};
    fileSpec_t spec{};
    Answers answers;
    void SetUp() override
    {
        list.statusCB = Answers::callback;
        list.cbData = &answers;
        list.noWait = 1;
        list.mediaWaitMode = TL_MEDIA_INFORM;
        item.spec = &spec;
        // A value other than 0, so that the later check for 0 proves that RC_COMPRESS_GREW changed
        // it.
        item.compress = 2;
    }
};

TEST_F(Decide, NextStateAfterAFailedSend)
{
    struct Case {
        int      rc;
        uint32_t state;
        int      out;
    };
    const Case cases[] = {
        {-50, TL_ST_STOP, -50},           {RC_USER_ABORT, TL_ST_STOP, RC_USER_ABORT},
        {RC_NO_MEMORY, TL_ST_STOP, RC_NO_MEMORY},   {RC_REOPEN_FAILED, TL_ST_STOP, RC_REOPEN_FAILED},
        {RC_INVALID_VERB, TL_ST_STOP, RC_INVALID_VERB},
        {RC_FILE_NOT_FOUND, TL_ST_FAILED, 0}, {RC_ACCESS_DENIED, TL_ST_FAILED, 0}, {RC_SKIPPED, TL_ST_FAILED, 0},
        {RC_WILL_ABORT, TL_ST_PENDING, 0},
        {RC_READ_ERROR, TL_ST_PENDING | TL_ST_POSTPONED, 0},
        {RC_FILE_CHANGED, TL_ST_PENDING | TL_ST_POSTPONED, 0},
    };
    for (const Case& c : cases) {
        item.rc = c.rc;
        // 99 appears in no row, so a row that expects 0 also proves that findNextState wrote to
        // out.
        int out = 99;
        EXPECT_EQ(findNextState(&list, &item, &out), c.state) << c.rc;
        EXPECT_EQ(out, c.out) << c.rc;
    }
    item.rc = RC_COMPRESS_GREW;   // sent again later, uncompressed
    int out = 99;
    EXPECT_EQ(findNextState(&list, &item, &out), TL_ST_PENDING | TL_ST_POSTPONED);
    EXPECT_EQ(item.compress, 0);
}

TEST_F(Decide, StateAfterAServerAbort)
{
    struct Case {
        int      reason;
        int      sent;
        uint32_t state;
        int      out;
        int      rc;   // the item's return code afterwards
    };
    // The reason travels one of two ways. A row with TL_ST_STOP gives it through out and leaves
    // the item's rc at 0; a row with plain TL_ST_FAILED stores it in rc and gives 0 through out.
    // The number sent matters too: reason 2 for two objects sends them again alone, while for one
    // object it is final and rc becomes 2.
    const Case cases[] = {
        {0, 1, TL_ST_PENDING, 0, 0},          {15, 2, TL_ST_PENDING, 0, 0},
        {2, 2, TL_ST_PENDING | TL_ST_ALONE, 0, 0}, {2, 1, TL_ST_FAILED, 0, 2},
        {8, 1, TL_ST_FAILED, 0, 8},           {10, 3, TL_ST_PENDING | TL_ST_ALONE, 0, 0},
        {4, 1, TL_ST_FAILED, 0, 4},           {11, 2, TL_ST_PENDING | TL_ST_ALONE, 0, 0},
        {1, 1, TL_ST_STOP, 1, 0},             {38, 2, TL_ST_STOP, 38, 0},
        {24, 1, TL_ST_STOP, 24, 0},           {25, 1, TL_ST_STOP, 25, 0},
        {6, 1, TL_ST_STOP, 6, 0},             {70, 1, TL_ST_STOP, 70, 0},
    };
    for (const Case& c : cases) {
        // Failed rows leave their reason in the shared item. The row for reason 10 expects 0 right
        // after the row for reason 8 has left 8 there.
        item.rc = 0;
        int out = 99;
        EXPECT_EQ(findAbortState(&list, &item, c.reason, c.sent, &out), c.state) << c.reason;
        EXPECT_EQ(out, c.out) << c.reason;
        EXPECT_EQ(item.rc, c.rc) << c.reason;
    }
    // Kept out of the table because reason 13 also sets largerEstimate, which no row looks at.
    int out = 99;
    EXPECT_EQ(findAbortState(&list, &item, 13, 1, &out), TL_ST_PENDING);
    EXPECT_EQ(item.largerEstimate, 1);
    // Reason 4 for one directory link: it goes on as a plain directory.
    item.attr.objType = attrMakeType(ATTR_KIND_DIR, ATTR_SUB_SYMLINK);
    // The state is the one the table expects for any single object with reason 4; the difference
    // lies in objType, which is rewritten in the item.
    EXPECT_EQ(findAbortState(&list, &item, 4, 1, &out), TL_ST_FAILED);
    EXPECT_EQ(item.attr.objType, attrMakeType(ATTR_KIND_DIR, ATTR_SUB_PLAIN));
}

TEST_F(Decide, SizeRule)
{
    struct Case {
        int      reason;
        uint64_t size;
        uint32_t committed;
        uint64_t committedBytes;
        uint32_t state;
        int      out;
        int      marker;   // reason-11 marker afterwards
    };
    // With nothing committed the border is 307200: that size stops, one byte more fails the object
    // alone. After commits the average counts instead: 3000 bytes in 3 objects give 1000, so 1000
    // fails the object and 999 stops. Reason 12 fails even 10 bytes and sets no marker.
    const Case cases[] = {
        {11, 307200, 0, 0, TL_ST_STOP, 11, 0},
        {11, 307201, 0, 0, TL_ST_FAILED, 0, 11},
        {12, 10, 0, 0, TL_ST_FAILED, 0, 0},
        {11, 1000, 3, 3000, TL_ST_FAILED, 0, 11},   // at least the average of 1000
        {11, 999, 3, 3000, TL_ST_STOP, 11, 0},
    };
    for (const Case& c : cases) {
        // Both fields carry over between calls. Without the reset the 11 left by the second row
        // could show in the third, which expects 0, and the uses would add up towards the limit of
        // three.
        list.sizeRuleTries = 0;
        list.reason11 = 0;
        list.committedObjs = c.committed;
        list.committedBytes = pkFrom64(c.committedBytes);
        item.attr.size = pkFrom64(c.size);
        int out = 99;
        EXPECT_EQ(DetermineAbortMetric(&list, &item, c.reason, &out), c.state) << c.size;
        EXPECT_EQ(out, c.out) << c.size;
        EXPECT_EQ(list.reason11, c.marker) << c.size;
    }
    // The fourth use in a row stops the operation.
    list.sizeRuleTries = 0;
    item.attr.size = pkFrom64(400000);
    int out = 0;
    // The last row left 3 objects and 3000 bytes in the list, so 400000 is measured against an
    // average of 1000. It passes the size test each time, and the fourth answer differs through
    // the count alone.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(DetermineAbortMetric(&list, &item, 11, &out), TL_ST_FAILED);
    EXPECT_EQ(DetermineAbortMetric(&list, &item, 11, &out), TL_ST_STOP);
    EXPECT_EQ(out, 11);
    // Without the no-wait flag the object fails with the reason.
    list.noWait = 0;
    EXPECT_EQ(DetermineAbortMetric(&list, &item, 11, &out), TL_ST_FAILED);
    EXPECT_EQ(out, 0);
}

TEST_F(Decide, MediaWaitQuestions)
{
    struct Case {
        int              mode;
        std::vector<int> replies;
        int              want;
        std::vector<int> asked;    // return codes seen with status 70
        int              modeAfter;
    };
    // The return code seen tells the two kinds of call apart: 0 asks, 1 informs. In the third row
    // the question is answered with TL_MEDIA_INFORM, so a second call with 1 follows and its
    // RC_CONTINUE ends the exchange, while the mode stays TL_MEDIA_ASK.
    const Case cases[] = {
        {TL_MEDIA_INFORM, {RC_CONTINUE}, RC_ROOT_DECLINED_OR_WAIT, {1}, TL_MEDIA_INFORM},
        {TL_MEDIA_ASK, {RC_CONTINUE}, RC_ROOT_DECLINED_OR_WAIT, {0}, TL_MEDIA_ASK},
        {TL_MEDIA_ASK, {TL_MEDIA_INFORM, RC_CONTINUE}, RC_ROOT_DECLINED_OR_WAIT, {0, 1}, TL_MEDIA_ASK},
        {TL_MEDIA_ASK, {RC_MEDIA_SKIP_ASK_NO_MORE}, RC_SKIP_DELETE_OR_ENV_UNSET, {0}, RC_MEDIA_SKIP_ASK_NO_MORE},
        {TL_MEDIA_INFORM, {RC_USER_ABORT}, RC_USER_ABORT, {1}, TL_MEDIA_INFORM},
        {TL_MEDIA_INFORM, {RC_MEDIA_SKIP_VOLUME}, RC_ROOT_DECLINED_OR_WAIT, {1}, TL_MEDIA_ASK},   // no valid answer
    };
    for (const Case& c : cases) {
        list.mediaWaitMode = c.mode;
        // A set mediaAsked means that this abort has had its question, so each row starts as a new
        // abort.
        list.mediaAsked = 0;
        answers = Answers{c.replies, {}, 0};
        EXPECT_EQ(HandleMediaWaitCallBack(&list, &item), c.want);
        EXPECT_EQ(answers.asked, c.asked);
        EXPECT_EQ(list.mediaWaitMode, c.modeAfter);
    }
    // Once skipped, later mount waits are skipped without a question.
    list.mediaWaitMode = TL_MEDIA_ASK;
    list.mediaAsked = 0;
    answers = Answers{{RC_MEDIA_SKIP_ASK_NO_MORE}, {}, 0};
    // Leaves RC_MEDIA_SKIP_ASK_NO_MORE in mediaWaitMode. The second call depends on it, so the
    // mode must not be set again in between.
    EXPECT_EQ(HandleMediaWaitCallBack(&list, &item), RC_SKIP_DELETE_OR_ENV_UNSET);
    list.mediaAsked = 0;   // as after the next server abort
    answers = Answers{};
    EXPECT_EQ(HandleMediaWaitCallBack(&list, &item), RC_SKIP_DELETE_OR_ENV_UNSET);
    EXPECT_TRUE(answers.asked.empty());
}

}  // namespace
