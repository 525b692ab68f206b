// The allocation layer under new and delete, and the message-number hook.
#include <gtest/gtest.h>   // before the X headers, whose macros clash with it
#include "gui/motif/component.h"
#include "gui/motif/memalloc.h"
#include "gui/motif/motmess.h"

#include <cstring>

namespace {

// Sets the limit for a single allocation within a scope. The destructor sets 0, which means no
// limit, rather than the earlier value, so an inner Ceiling would also lift an outer one.
struct Ceiling {
    explicit Ceiling(size_t n) { MemSetSingleMaximum(n); }
    ~Ceiling() { MemSetSingleMaximum(0); }
};

// Counts constructor runs of both Probe and Component, so a test that checks it has to reset it
// first.
int constructed = 0;

// No constructor sets the members: only zero-filled memory gives zeros.
struct Probe : public MemObject {
    int count;
    void* pointer;
    char flag;
    char big[200];
    Probe() { ++constructed; }
};

struct Component : public MotifComponent {
    Component() : MotifComponent("probe") { ++constructed; }
    // Makes the object larger than the ceiling of 1000 used below, while a Probe stays under it.
    char payload[4096];
};

}  // namespace

TEST(MotifAlloc, NewGivesZeroFilledObjects)
{
    // The allocator is likely, though not bound, to hand back the block just freed, so the round
    // is repeated to meet dirty memory.
    for (int i = 0; i < 50; ++i) {
        // Dirty the heap with freed non-zero blocks of the same size.
        void* dirty = malloc(sizeof(Probe));
        memset(dirty, 0xA5, sizeof(Probe));
        free(dirty);
        Probe* p = new Probe;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->count, 0);
        EXPECT_EQ(p->pointer, nullptr);
        EXPECT_EQ(p->flag, 0);
        for (char c : p->big) ASSERT_EQ(c, 0);
        delete p;
    }
}

// The ceiling refuses new without running a constructor: the null test is
// compiled in, or the constructor would write through null.
TEST(MotifAlloc, CeilingMakesNewReturnNullWithoutConstructing)
{
    constructed = 0;
    testing::internal::CaptureStderr();
    Component* refused;
    Probe* small;
    {
        Ceiling ceiling(1000);
        refused = new Component;
        small = new Probe;
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused, nullptr);
    ASSERT_NE(small, nullptr);
    // Only the Probe was constructed; a constructor run for the refused Component would have made
    // this 2.
    EXPECT_EQ(constructed, 1);
    EXPECT_NE(err.find("MemAlloc: Allocation of maximum-size"), std::string::npos);
    delete small;

    char* name;
    {
        Ceiling ceiling(10);
        // The array form with three strings obeys the same ceiling: 11 bytes are one more than the
        // 10 allowed.
        name = new ("test", "char", "name") char[11];
    }
    EXPECT_EQ(name, nullptr);
}

TEST(MotifAlloc, MemAllocCeilingAndOverflow)
{
    struct Case { size_t ceiling, count, size; bool granted; };
    // The ceiling applies to the product and is inclusive: 10 x 11 = 110 is refused at 100, while
    // 10 x 10 = 100 is granted.
    const Case cases[] = {
        {100, 10, 11, false}, {100, 10, 10, true}, {0, 1000, 1000, true},
        {0, SIZE_MAX / 2, 4, false},   // the product does not fit
    };
    for (const Case& c : cases) {
        Ceiling ceiling(c.ceiling);
        testing::internal::CaptureStderr();
        unsigned char* p = static_cast<unsigned char*>(MemAlloc(c.count, c.size, "t", "t", "t"));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(p != nullptr, c.granted) << c.count << " x " << c.size;
        // Only a refusal by the ceiling prints a message. The overflow case runs with ceiling 0
        // and fails silently.
        EXPECT_EQ(err.empty(), c.granted || c.ceiling == 0);
        if (p) {
            for (size_t i = 0; i < c.count * c.size; ++i) ASSERT_EQ(p[i], 0);
        }
        // Also runs with null for the refused cases.
        MemFree(p, "t");
    }
}

TEST(MotifAlloc, ReallocOverCeilingKeepsTheOldBlock)
{
    char* p = static_cast<char*>(MemAlloc(1, 50, "t", "t", "t"));
    ASSERT_NE(p, nullptr);
    strcpy(p, "kept");
    {
        Ceiling ceiling(100);
        testing::internal::CaptureStderr();
        // The result is not assigned to p: after a refusal the caller still owns the old block and
        // would lose its address.
        EXPECT_EQ(MemRealloc(p, 101, "t"), nullptr);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("MemRealloc: allocation over maximum size"),
                  std::string::npos);
        EXPECT_STREQ(p, "kept");
        p = static_cast<char*>(MemRealloc(p, 100, "t"));
    }
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "kept");
    // MemFreeZero clears the pointer whose address it gets, here q. p keeps the stale address and
    // must not be used again.
    void* q = p;
    MemFreeZero(&q, "t");
    EXPECT_EQ(q, nullptr);
    MemFreeZero(nullptr, "t");
}

TEST(MotifAlloc, StringCopies)
{
    // Null input differs between the two: NewString gives an empty string that must be freed,
    // MemStrdup gives null.
    char* empty = NewString(nullptr, "t");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(MemStrdup(nullptr, "t", "t"), nullptr);
    char* copy = NewString("label", "t");
    EXPECT_STREQ(copy, "label");
    MemFree(empty, "t");
    MemFree(copy, "t");
    // Non-zero starting values, so that the zero sum shows the function wrote to its arguments.
    int a = 1, b = 2, c = 3;
    MemMemoryConsumption(&a, &b, &c);
    EXPECT_EQ(a + b + c, 0);
}

TEST(MotifComponent, NameAndWidgetlessOperations)
{
    MotifComponent* c = new MotifComponent("button");
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->_name, "button");
    EXPECT_EQ(c->_widget, nullptr);
    // Without a widget every operation is a no-op.
    c->manage();
    c->unmanage();
    c->map();
    c->unmap();
    c->sensitive();
    c->insensitive();
    c->activate();
    c->setShadowThickness(2);
    c->setPosition(1, 2);
    EXPECT_EQ(c->isManaged(), 0);
    EXPECT_STREQ(c->className(), "MotifComponent");
    delete c;
    MotifComponent unnamed;
    EXPECT_EQ(unnamed._name, nullptr);
}

namespace {
const char* lookup(void* data, int number)
{
    // The data is the pointer registered together with the function. Null for other numbers makes
    // MotifMessage fall back to "?number?".
    return number == 7 ? static_cast<const char*>(data) : nullptr;
}
}  // namespace

TEST(MotifMessage, RegisteredTextOrNumberFallback)
{
    MotifMessageSetFunction(nullptr, nullptr);
    EXPECT_STREQ(MotifMessage(4711), "?4711?");
    char text[] = "Backup";
    MotifMessageSetFunction(lookup, text);
    EXPECT_STREQ(MotifMessage(7), "Backup");
    EXPECT_STREQ(MotifMessage(4711), "?4711?");   // the function gave null
    EXPECT_STREQ(MotifMessage(-12), "?-12?");
    // The registration outlives the test, but text is a local array, so the hook has to be removed
    // before it goes out of scope.
    MotifMessageSetFunction(nullptr, nullptr);
}
