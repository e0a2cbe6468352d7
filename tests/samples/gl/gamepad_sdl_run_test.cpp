// The real game-controller backend in a real run: the first-room sample on
// SDL's offscreen driver with SDL's game-controller backend, as ./run starts
// it, and no controller attached (or, where SDL's game-controller subsystem
// cannot start, the null backend after its log line): twelve pad slots, none
// connected, and the run ends cleanly.
#include "first_room_gl_support.h"
#include "platform/pads/pads_platform.h"
#include "platform/pads/sdl/sdl_pads.h"
#include "runner/input/gamepad.h"

namespace gamepad_sdl_run_test {
namespace {

using first_room_test::FirstRoomGlRun;
using first_room_test::Game;

class GamepadSdlRun : public FirstRoomGlRun {
protected:
    void TearDown() override {
        FirstRoomGlRun::TearDown();
        PlatformPads_Install(nullptr);
    }
};

TEST_F(GamepadSdlRun, NoControllerTwelveSlotsNoneConnectedAndACleanEnd) {
    PlatformPads_Start(SdlPads_CreateBackend, "SDL");
    ASSERT_TRUE(harness_.Start(Game())) << Text();
    EXPECT_EQ(harness_.Pads(), nullptr) << "the run reads the backend the test started";
    const bool sdl = std::strcmp(PlatformPads_Backend().Name(), "sdl") == 0;
    if (!sdl) {
        EXPECT_NE(Text().find("the SDL game-controller backend could not start"), std::string::npos) << Text();
    }
    EXPECT_EQ(harness_.StepFrames(3), 3);
    EXPECT_EQ(Gamepad_Count(), 12);
    for (int32_t slot = 0; slot < Gamepad_Count(); ++slot) {
        ASSERT_NE(Gamepad_Get(slot), nullptr) << slot;
        EXPECT_FALSE(Gamepad_Get(slot)->IsConnected()) << slot;
    }
    EXPECT_EQ(harness_.Stop(), 0);
    EXPECT_EQ(Gamepad_Count(), 0);
}

}  // namespace
}  // namespace gamepad_sdl_run_test
