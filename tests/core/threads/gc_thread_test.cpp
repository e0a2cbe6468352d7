// The GC thread: the hand-over of dead objects and array owners, the
// main thread's completion of each pass, and a random object graph collected
// with the thread releasing the dead. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include "runner/core/shared_string.h"
#include "tests/core/gc_stress_support.h"

namespace {

class CollectorThread : public GCTest {
protected:
    void SetUp() override {
        GCTest::SetUp();
        GC_StartThread();
        GC_State().targetFrameTime = 1000000;
    }
    void TearDown() override {
        GC_StopThread();
        GCTest::TearDown();
    }

    // Runs automatic steps until one finishes a collection (the thread idle first).
    static void FinishOneCollection() {
        GC_WaitForThread();
        for (int i = 0; i < 1000; ++i) {
            GC_FrameStep(-1);
            if (GC_State().stepFinishedThisFrame) return;
        }
        FAIL() << "no collection finished";
    }
};

TEST_F(CollectorThread, NothingHandedOverRaisesNoRequest) {
    ASSERT_TRUE(GC_ThreadRunning());
    Link(global, "kept", NewStruct());
    FinishOneCollection();
    EXPECT_FALSE(GC_ThreadBusy());
    EXPECT_EQ(GC_ThreadPassTime(), 0u);
}

TEST_F(CollectorThread, ArrayOwnersAreDeletedAtTheNextPassAfterTheDrain) {
    RValue text{};
    RValue_InitUndefined(&text);
    Value_SetString(&text, "shared");
    RValue array{};
    array.kind = VALUE_ARRAY;
    array.arr = ValueArray_Create();
    Array_SetElementNoCopy(&array, &text, nullptr, 0);
    RValue_Free(&array);
    ASSERT_EQ(text.str->refcount, 2);

    FinishOneCollection();
    GC_WaitForThread();
    // The thread left the element for the main thread and kept the owner.
    DecrefQueue& queue = GC_Queue();
    EXPECT_EQ(text.str->refcount, 2);
    EXPECT_EQ(queue.arrayCount, 1);
    EXPECT_EQ(queue.decrefCount, 1);

    GC_DrainDecrefList();
    EXPECT_EQ(text.str->refcount, 1);
    EXPECT_EQ(queue.arrayCount, 1) << "deleted only by the next pass";
    GC_PublishWork();
    GC_WaitForThread();
    EXPECT_EQ(queue.arrayCount, 0);
    GC_DrainDecrefList();
    RValue_Free(&text);
}

TEST_F(CollectorThread, PooledStructsReturnOnlyAfterTheDrain) {
    ObjectPool_FreeAll();
    ZQObjectBase* dead = NewStruct();
    dead->AddStringByName("text", "gone", 0);
    dead->className = "Thing";
    FinishOneCollection();
    GC_WaitForThread();
    EXPECT_EQ(ObjectPool_Count(OBJECT_KIND_STRUCT), 0) << "still in the thread's pool";
    ZQObjectBase* fresh = NewStruct();
    EXPECT_NE(fresh, dead);

    GC_DrainDecrefList();
    EXPECT_EQ(ObjectPool_Count(OBJECT_KIND_STRUCT), 1);
    ZQObjectBase* reused = NewStruct();
    ASSERT_EQ(reused, dead);
    EXPECT_EQ(reused->members, nullptr);
    EXPECT_EQ(reused->className, nullptr);
    EXPECT_TRUE(Registered(reused));
}

TEST_F(CollectorThread, RandomGraphWithTheThreadReleasingTheDead) {
    RunGraphStress(global, 77031, 300, 150, 2500);
}

}  // namespace
