// The step list the runner's shutdown runs through: a step that raises, with
// the handler running the list again after the raise left it or from inside
// the step, still runs every step exactly once; a later pass starts afresh.
#include "runner/app/step_list.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

namespace {

std::array<int, 4> g_runs{};
StepList* g_list = nullptr;
enum class Raise { kNever, kThrow, kHandleInside } g_raise = Raise::kNever;

void Count0() { ++g_runs[0]; }
void Count1() { ++g_runs[1]; }
// The step that fails: it throws, or calls the handler (which runs the list
// again) itself and returns afterwards.
void Fails() {
    ++g_runs[2];
    if (g_raise == Raise::kThrow) throw std::runtime_error("step failed");
    if (g_raise == Raise::kHandleInside) g_list->Run();
}
void Count3() { ++g_runs[3]; }

const StepList::Step kSteps[] = {Count0, Count1, Fails, Count3};

TEST(StepList, AStepThatRaisesLeavesTheOthersRunOnceAndTheNextPassRunsAll) {
    for (const Raise raise : {Raise::kNever, Raise::kThrow, Raise::kHandleInside}) {
        SCOPED_TRACE(int(raise));
        StepList list(kSteps);
        g_list = &list;
        g_runs = {};
        g_raise = raise;
        try {
            list.Run();
        } catch (const std::runtime_error&) {
            // What the fatal-error handler does.
            list.Run();
        }
        EXPECT_EQ(g_runs, (std::array<int, 4>{1, 1, 1, 1}));
        g_raise = Raise::kNever;
        list.Run();
        EXPECT_EQ(g_runs, (std::array<int, 4>{2, 2, 2, 2}));
    }
    g_list = nullptr;
}

}  // namespace
