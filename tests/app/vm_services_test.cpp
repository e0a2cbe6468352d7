// Tests of the script runtime's start-up and pass-end steps: an error that
// ends the game requests the fatal room switch and the quit, the report names
// the current room, and after the pass core errors are only logged again.
#include "runner/app/vm_services.h"

#include <gtest/gtest.h>

#include <thread>

#include "app_test_util.h"
#include "runner/app/run_room.h"
#include "runner/app/run_services.h"
#include "runner/app/window.h"
#include "runner/core/object.h"
#include "runner/vm/vm_error.h"

namespace {

class VMServicesTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        g_CommandLineOptions.headless = true;
        Runner_InitVM();
    }
    void TearDown() override {
        Core_SetRaiseErrorHook(nullptr);
        Object_SetNameHooks(nullptr);
        Function_SetScriptLookup(nullptr);
        VM_SetRunnerHooks(nullptr);
        g_VMErrorState = VMErrorState{};
        g_ErrorContext = ErrorContext{};
        g_RunRoom = RunRoomState{};
        g_MainWindow.quitPosted = false;
        Run_ResetServices();
        AppTest::TearDown();
    }
};

TEST_F(VMServicesTest, AnAbortingErrorEndsTheGameAtTheFrameEnd) {
    Run_Services().roomName = [](int32_t room) { return room == 3 ? "rm_boss" : "<undefined>"; };
    g_RunRoom.currentRoom = 3;
    g_ErrorContext.eventType = ERROR_EVENT_ROOM_CREATION;
    VM_ReportError("no such sprite", true, true);
    EXPECT_NE(output.text.find("ERROR!!! :: FATAL ERROR in Room Creation Code for room "
                               "rm_boss\n\n\nno such sprite\n\n\n"),
              std::string::npos)
        << output.text;
    EXPECT_EQ(g_RunRoom.request, ROOM_REQUEST_FATAL);
    EXPECT_TRUE(g_MainWindow.quitPosted);
    EXPECT_TRUE(g_VMErrorState.aborting);
}

TEST_F(VMServicesTest, CoreErrorsReachTheReporter) {
    // Raised off the main thread the error is shown, never thrown.
    std::thread worker([] { Core_RaiseError("bad %s", "value"); });
    worker.join();
    EXPECT_NE(output.text.find("ERROR!!! :: "), std::string::npos);
    EXPECT_NE(output.text.find("bad value"), std::string::npos);
    // The game ends when the main thread takes the error at its frame.
    EXPECT_EQ(g_RunRoom.request, ROOM_REQUEST_NONE);
    VM_ApplyPostedErrors();
    EXPECT_EQ(g_RunRoom.request, ROOM_REQUEST_FATAL);
    EXPECT_EQ(raised, "");
}

TEST_F(VMServicesTest, ThePassEndLeavesCoreErrorsToTheLog) {
    Runner_ShutdownVM();
    Core_RaiseError("after the pass");
    EXPECT_EQ(raised, "core: after the pass\n");
    EXPECT_EQ(output.text.find("ERROR!!!"), std::string::npos);
}

}  // namespace
