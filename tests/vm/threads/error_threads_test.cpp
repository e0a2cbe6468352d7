// Runtime errors raised on a worker thread while the main thread runs: the
// last error text read on the main thread, and the input clear and game end
// that wait for the main thread's frame.
#include <atomic>
#include <string>
#include <thread>

#include "tests/vm/variable_test_support.h"

namespace {

using ErrorThreadTest = VariableTest;

TEST_F(ErrorThreadTest, TheMainThreadReadsErrorLastWhileAWorkerRaisesErrors) {
    std::atomic<bool> done{false};
    std::thread worker([&done] {
        for (int i = 0; i < 3000; ++i)
            VM_ReportError(i % 2 ? "worker error one" : "worker error two, a little longer", false, false);
        done.store(true);
    });
    // The main thread reads error_last and error_occurred as a frame's code would.
    const int32_t errorLast = Variable_BuiltIn_Find("error_last");
    const int32_t errorOccurred = Variable_BuiltIn_Find("error_occurred");
    int32_t reads = 0;
    while (!done.load() || reads == 0) {
        RValue last = RValue_MakeReal(0);
        Variable_GetBuiltIn(nullptr, errorLast, ARRAY_NO_INDEX, &last);
        const std::string text = Text(&last);
        EXPECT_TRUE(text.empty() || text.find("worker error") != std::string::npos) << text;
        RValue_Free(&last);
        RValue occurred = RValue_MakeReal(-1);
        Variable_GetBuiltIn(nullptr, errorOccurred, ARRAY_NO_INDEX, &occurred);
        EXPECT_EQ(occurred.real, 0) << "set by the main thread's frame only";
        ++reads;
    }
    worker.join();
    // Nothing of the main thread's state changed on the worker.
    EXPECT_EQ(g_runner.inputClears, 0);
    EXPECT_FALSE(g_VMErrorState.occurred);
    VM_ApplyPostedErrors();
    EXPECT_TRUE(g_VMErrorState.occurred);
    EXPECT_EQ(g_runner.inputClears, 1);
    EXPECT_EQ(g_runner.endGameCalls, 0);
    VM_ApplyPostedErrors();
    EXPECT_EQ(g_runner.inputClears, 1) << "a request is taken once";
}

TEST_F(ErrorThreadTest, AnAbortingWorkerErrorEndsTheGameOnTheMainThreadOnce) {
    std::thread worker([] {
        VM_RaiseError("worker failed");
        VM_RaiseError("and failed again");
    });
    worker.join();
    EXPECT_FALSE(g_VMErrorState.aborting) << "the main thread's state waits for its frame";
    EXPECT_EQ(g_runner.endGameCalls, 0);
    EXPECT_EQ(output.text.find("again"), std::string::npos) << "nothing after an aborting error";
    VM_ApplyPostedErrors();
    EXPECT_TRUE(g_VMErrorState.aborting);
    EXPECT_EQ(g_runner.endGameCalls, 1);
    EXPECT_EQ(g_runner.inputClears, 1);
}

}  // namespace
