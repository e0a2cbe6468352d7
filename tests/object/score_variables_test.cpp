// The score variables' setters: lives and health falling from above 0 to 0
// or below send "No More Lives" (other event 6) and "No More Health" (other
// event 9) to every instance once; other changes send nothing.
#include "object_test_support.h"
#include "runner/app/builtin_variables_score.h"
#include "runner/app/run_state.h"
#include "runner/vm/builtin_variables.h"

namespace objtest {
namespace {

class ScoreVariables : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        Runner_InitRunStateDefaults();
        // Static storage keeps the pointer passed on the next line valid after SetUp returns,
        // until TearDown replaces it with null.
        static const BuiltinVariableRegistrars registrars = {.scoreAndCaptions = Runner_RegisterScoreVariables};
        Variable_BuiltIn_SetRegistrars(&registrars);
        Variable_BuiltIn_Init();
    }
    void TearDown() override {
        Variable_BuiltIn_Free();
        Variable_BuiltIn_SetRegistrars(nullptr);
        Runner_InitRunStateDefaults();
        ObjectTest::TearDown();
    }

    // Finds the variable by name and calls its setter directly, with no instance and no array
    // index. A failed ASSERT_NE leaves only this function, so the calling test goes on.
    static void Set(const char* name, double value) {
        const BuiltinVariable* entry = Variable_BuiltIn_Entry(Variable_BuiltIn_Find(name));
        ASSERT_NE(entry, nullptr) << name;
        RValue v{};
        RValue_InitReal(&v, value);
        EXPECT_TRUE(entry->setter(nullptr, ARRAY_NO_INDEX, &v));
    }
};

TEST_F(ScoreVariables, LivesAndHealthRunOutOnceWhenTheyFallToZero) {
    ASSERT_TRUE(Load({Obj("keeper", {{7, 6, 1}, {7, 9, 2}})}));
    Object_CreateEventLists();
    CInstance* i = Create(0);
    // Each row assigns from, then to, and names the sub-event the second assignment must trigger.
    // Health going from 0.5 to -0.5 must trigger event 9 although both ends truncate to 0, so the
    // fraction counts.
    const struct {
        const char* name;
        double from;
        double to;
        int32_t event;  // -1: none
    } cases[] = {
        {"lives", 1, 0, 6},   {"lives", 0, -1, -1}, {"lives", 3, 2, -1}, {"lives", 2, -5, 6},
        {"health", 5, 0, 9},  {"health", 0, -3, -1}, {"health", 0.5, -0.5, 9}, {"health", 50, 40, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.from) + " to " + std::to_string(c.to));
        Set(c.name, c.from);
        // Drops whatever assigning the start value traced, so that only the second assignment is
        // compared.
        g_trace.clear();
        Set(c.name, c.to);
        std::vector<TraceEntry> expected;
        if (c.event >= 0) expected.push_back({i->id, 7, c.event, 0});
        EXPECT_EQ(g_trace, expected);
    }
    // The last rows' values are stored as given: running out does not clamp lives to 0.
    EXPECT_EQ(g_RunState.lives, -5);
    EXPECT_EQ(g_RunState.health, 40);
}

}  // namespace
}  // namespace objtest
