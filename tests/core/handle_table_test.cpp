// The slot-and-generation handle table: handles are stable while their
// target stays, name nothing once it is forgotten (also after the slot is
// reused), and forged numbers name nothing.
#include <gtest/gtest.h>

#include <vector>

#include "runner/core/handle_table.h"

namespace {

// Checks that a HandleTable gives each target one lasting handle and that a handle stops resolving
// once its target is forgotten. HandleOf adds a target on first sight and afterwards returns the
// same number, Target turns the number back into a pointer, and Forget or ForgetAll ends the link.
// The first test walks a few targets through slot reuse and forged numbers; the second does the
// same lookups over thousands.
TEST(HandleTable, HandlesNameTheirTargetUntilItIsForgotten) {
    HandleTable table;
    int a = 0, b = 0, c = 0;
    const int64_t ha = table.HandleOf(&a);
    const int64_t hb = table.HandleOf(&b);
    EXPECT_GT(ha, 0);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(table.HandleOf(&a), ha) << "the same target, the same handle";
    EXPECT_EQ(table.Target(ha), &a);
    EXPECT_EQ(table.HandleOf(nullptr), 0);

    table.Forget(&a);
    EXPECT_EQ(table.Target(ha), nullptr);
    table.Forget(&a);  // twice is nothing
    const int64_t hc = table.HandleOf(&c);  // takes a's slot
    EXPECT_NE(hc, ha);
    EXPECT_EQ(table.Target(hc), &c);
    EXPECT_EQ(table.Target(ha), nullptr) << "the old generation";
    const int64_t again = table.HandleOf(&a);
    EXPECT_NE(again, ha) << "a target back after being forgotten is new";

    // hb + (5 << 32) keeps the low 32 bits of hb and changes only the upper half, so a lookup that
    // ignored that half would return &b.
    for (const int64_t forged : {int64_t(0), int64_t(-1), hb + 1000, hb + (int64_t(5) << 32), INT64_MAX}) {
        EXPECT_EQ(table.Target(forged), nullptr) << forged;
    }
    table.ForgetAll();
    for (const int64_t old : {hb, hc, again}) EXPECT_EQ(table.Target(old), nullptr);
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Target(table.HandleOf(&b)), &b);
}

TEST(HandleTable, ManyTargetsFindTheirHandlesAgain) {
    HandleTable table;
    std::vector<int> targets(5000);
    std::vector<int64_t> handles;
    for (int& t : targets) handles.push_back(table.HandleOf(&t));
    for (size_t i = 0; i < targets.size(); i += 2) table.Forget(&targets[i]);
    for (size_t i = 0; i < targets.size(); ++i) {
        EXPECT_EQ(table.Target(handles[i]), i % 2 == 0 ? nullptr : &targets[i]);
        if (i % 2 == 1) {
            // Asking again must find the existing entry; adding a second one would push the count
            // past the 2500 odd-indexed targets left.
            EXPECT_EQ(table.HandleOf(&targets[i]), handles[i]);
        }
    }
    EXPECT_EQ(table.Count(), 2500);
}

}  // namespace
