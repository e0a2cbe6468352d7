// ds_stack, ds_queue and ds_priority: growth, compaction of the queue, ties
// and hole filling of the priority queue.
#include <gtest/gtest.h>

#include <vector>

#include "tests/data/ds_test_util.h"

namespace {

using DsSequence = DsTest;

// The seventeenth push is the first that sixteen slots cannot take, so the capacity goes to 32.
// Pop hands back a pointer to the value, and null once the stack is empty.
TEST_F(DsSequence, StackGrowsBySixteenAndPopsToEmpty) {
    CDS_Stack stack;
    for (int i = 0; i < 17; ++i) {
        RValue value = Real(i);
        stack.Push(&value);
    }
    EXPECT_EQ(stack.Capacity(), 32);
    EXPECT_EQ(stack.Top()->real, 16);
    for (int i = 16; i >= 0; --i) {
        RValue* slot = stack.Pop();
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->real, i);
    }
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.Top(), nullptr);
    EXPECT_TRUE(stack.Empty());
}

TEST_F(DsSequence, QueueCompactsAtTheTwentyFirstDequeueOfForty) {
    CDS_Queue queue;
    for (int i = 0; i < 40; ++i) {
        RValue value = Real(i);
        queue.Enqueue(&value);
    }
    // After twenty dequeues the head index is exactly half the tail index, 20 of 40, and nothing
    // has moved yet.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(queue.Dequeue()->real, i);
    EXPECT_EQ(queue.HeadIndex(), 20);
    EXPECT_EQ(queue.TailIndex(), 40);
    // The head would now be 21, past half of 40, so the nineteen remaining items move down to slot
    // 0. Head becomes 0 and tail 19. The returned pointer must still read 20 after that move.
    RValue* answer = queue.Dequeue();
    EXPECT_EQ(answer->real, 20);
    EXPECT_EQ(queue.HeadIndex(), 0);
    EXPECT_EQ(queue.TailIndex(), 19);
    EXPECT_EQ(queue.Head()->real, 21);
    EXPECT_EQ(queue.Slot(0)->real, 21);
    EXPECT_EQ(queue.Tail()->real, 39);
    EXPECT_EQ(queue.Size(), 19);

    CDS_Queue one;
    RValue value = Real(5);
    one.Enqueue(&value);
    // With a single item, head and tail are the same slot, so the pointers themselves are equal.
    EXPECT_EQ(one.Head(), one.Tail());
    one.Dequeue();
    EXPECT_EQ(one.Dequeue(), nullptr);
    EXPECT_EQ(one.Head(), nullptr);
}

TEST_F(DsSequence, PriorityTiesGoToTheLowestIndexAndTheLastEntryFillsTheHole) {
    CDS_Priority queue;
    const double values[] = {100, 200, 300};  // a, b, c
    const double priorities[] = {5, 9, 9};
    for (int i = 0; i < 3; ++i) {
        RValue value = Real(values[i]);
        RValue priority = Real(priorities[i]);
        queue.Add(&value, &priority);
    }
    // 200 and 300 share the top priority 9; 200 wins because it was added first and has the lower
    // index. Its removal leaves a hole at index 1, which 300 fills.
    EXPECT_EQ(queue.FindMax()->real, 200);
    RValue out;
    queue.DeleteMax(&out);
    EXPECT_EQ(out.real, 200);
    EXPECT_EQ(queue.ValueAt(1)->real, 300);
    EXPECT_EQ(queue.FindMax()->real, 300);
    EXPECT_EQ(queue.FindMin()->real, 100);

    CDS_Priority second;
    for (int i = 0; i < 3; ++i) {
        RValue value = Real(values[i]);
        RValue priority = Real(i + 1);
        second.Add(&value, &priority);
    }
    // Removing index 0 tells the two ways of closing a hole apart. The last entry, 300 with
    // priority 3, moves into slot 0 and 200 stays at 1. Shifting everything down would have given
    // 200 then 300. Value and priority have to move together.
    second.DeleteMin(&out);
    EXPECT_EQ(out.real, 100);
    ASSERT_EQ(second.Size(), 2);
    EXPECT_EQ(second.ValueAt(0)->real, 300);
    EXPECT_EQ(second.PriorityAt(0)->real, 3);
    EXPECT_EQ(second.ValueAt(1)->real, 200);
    EXPECT_EQ(second.PriorityAt(1)->real, 2);

    CDS_Priority empty;
    RValue junk = Real(77);
    // The 77 is there to be overwritten: deleting from an empty queue still writes real 0 to the
    // output, whereas FindMax answers null.
    out = junk;
    empty.DeleteMax(&out);
    EXPECT_EQ(RValue_Kind(&out), VALUE_REAL);
    EXPECT_EQ(out.real, 0);
    EXPECT_EQ(empty.FindMax(), nullptr);
}

TEST_F(DsSequence, ChangePriorityOfAValueHeldTwiceChangesTheFirst) {
    CDS_Priority queue;
    Value text;
    Text(text, "twice");
    RValue one = Real(1);
    RValue two = Real(2);
    queue.Add(text.p(), &one);
    queue.Add(text.p(), &two);
    RValue nine = Real(9);
    // Lookups by value stop at the first match, so only index 0 goes from 1 to 9. The delete then
    // takes that same entry, and the other one, with priority 2, ends up at index 0.
    queue.ChangePriority(text.p(), &nine);
    EXPECT_EQ(queue.PriorityAt(0)->real, 9);
    EXPECT_EQ(queue.PriorityAt(1)->real, 2);
    EXPECT_EQ(queue.FindPriority(text.p())->real, 9);
    queue.DeleteValue(text.p());
    ASSERT_EQ(queue.Size(), 1);
    EXPECT_EQ(queue.PriorityAt(0)->real, 2);
    RValue absent = Real(4);
    // A value that is not held is ignored by both calls; in particular, changing its priority does
    // not add it.
    queue.DeleteValue(&absent);
    queue.ChangePriority(&absent, &nine);
    EXPECT_EQ(queue.Size(), 1);
}

TEST_F(DsSequence, CopiesShareTheirTextAndStructsStayAlive) {
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Priority priority;
    ZQObjectBase* held = NewStruct();
    RValue value{};
    RValue_InitObject(&value, held);
    stack.Push(&value);
    queue.Enqueue(&value);
    // The struct serves as both value and priority, so the queue has to let go of it in both
    // places before it can be collected.
    priority.Add(&value, &value);
    CDS_Stack stackCopy;
    stackCopy.Assign(&stack);
    CDS_Queue queueCopy;
    queueCopy.Assign(&queue);
    CDS_Priority priorityCopy;
    priorityCopy.Assign(&priority);
    // Once the originals are cleared, only the copies hold the struct. They are local objects
    // outside the handle tables, so a copy must keep its contents alive by itself.
    stack.Clear();
    queue.Clear();
    priority.Clear();
    GC_CollectAll();
    EXPECT_TRUE(Registered(held));
    EXPECT_EQ(stackCopy.Top()->obj, held);
    EXPECT_EQ(queueCopy.Head()->obj, held);
    EXPECT_EQ(priorityCopy.FindMax()->obj, held);
    stackCopy.Clear();
    // Assigning from null empties the queue, so it does the work of Clear here.
    queueCopy.Assign(nullptr);
    priorityCopy.Clear();
    GC_CollectAll();
    EXPECT_FALSE(Registered(held));
}

}  // namespace
