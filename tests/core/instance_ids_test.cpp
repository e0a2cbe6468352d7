#include "runner/core/instance_ids.h"

#include <gtest/gtest.h>

#include "runner/core/instance.h"

namespace {

// Instances are made on the stack-free path the collector expects; the table
// only keeps pointers, so plain records with ids are enough here.
struct IdTable : ::testing::Test {
    void TearDown() override { InstanceIds_Clear(); }
};

TEST_F(IdTable, FindsByIdAcrossSharedBucketsAndForgetsRemoved) {
    // 100000 and 100512 share a bucket; removal from the middle and the tail
    // must keep the chain walkable.
    auto* a = new CInstance(0, 0, 100000, 0, false);
    auto* b = new CInstance(0, 0, 100512, 0, false);
    auto* c = new CInstance(0, 0, 101024, 0, false);
    InstanceIds_Add(a);
    InstanceIds_Add(b);
    InstanceIds_Add(c);
    EXPECT_EQ(Instance_FindById(100512), b);
    InstanceIds_Remove(b);
    EXPECT_EQ(Instance_FindById(100512), nullptr);
    EXPECT_EQ(Instance_FindById(101024), c);
    InstanceIds_Remove(c);
    auto* d = new CInstance(0, 0, 101536, 0, false);
    InstanceIds_Add(d);  // appended after a, the tail must have moved back
    EXPECT_EQ(Instance_FindById(101536), d);
    EXPECT_EQ(Instance_FindById(100000), a);
    EXPECT_EQ(InstanceIds_Count(), 2);
    EXPECT_EQ(Instance_FindById(-1), nullptr);
    EXPECT_EQ(Instance_FindById(5), nullptr);
    InstanceIds_Clear();
    EXPECT_EQ(Instance_FindById(100000), nullptr);
    for (CInstance* instance : {a, b, c, d}) delete instance;
}

}  // namespace
