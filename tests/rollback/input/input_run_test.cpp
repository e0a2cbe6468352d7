// The rollback inputs of a running game, no service faked: keys pressed
// through the window on successive frames, packed each frame from what the
// keyboard built-ins report, handed back as a single-player session hands
// them out and read by the game; and a sync test's mock player reading the
// live keyboard.
#include "runner/app/test_harness.h"
#include "runner/input/input_state.h"
#include "runner/window/window.h"
#include "tests/rollback/input/input_test_support.h"

namespace input_run_test {

using namespace rbinput;

constexpr int32_t kLeft = 37;
constexpr int32_t kSpace = 32;

class InputRun : public InputTest {
protected:
    // Sends the key to the window and runs frames until the game sees it.
    void Key(int32_t vk, bool down) {
        g_MainWindow.mainWindow->InjectKey(vk, down);
        for (int32_t waited = 0; IO_KeyDown(vk) != down && waited < 3; ++waited) {
            ASSERT_EQ(run_.harness.StepFrames(1), 1);
        }
        ASSERT_EQ(IO_KeyDown(vk), down);
    }
    // One frame as a session hands it out: the local input is player 0's,
    // the other players' inputs are empty.
    static void Frame() {
        int32_t size = 0;
        const uint8_t* bits = Rollback_EncodeLocalInput(&size);
        std::vector<uint8_t> all(size_t(size) * size_t(Rollback_InputState().inputPlayers), 0);
        std::copy(bits, bits + size, all.begin());
        Shift(all);
    }
};

TEST_F(InputRun, AKeyHeldOverFramesIsPressedOnceAndReleasedOnce) {
    Rollback_DefaultInputs();
    Rollback_SetInputPlayers(1);
    Frame();
    struct Expected {
        double down, pressed, released;
    };
    auto check = [](const char* when, Expected e) {
        RValue input = Get(0);
        EXPECT_EQ(Member(input, "left"), e.down) << when;
        EXPECT_EQ(Member(input, "left_pressed"), e.pressed) << when;
        EXPECT_EQ(Member(input, "left_released"), e.released) << when;
        EXPECT_EQ(Member(input, "right"), 0.0) << when;
        RValue_Free(&input);
    };
    Key(kLeft, true);
    Frame();
    check("first frame down", {1, 1, 0});
    ASSERT_EQ(run_.harness.StepFrames(1), 1);
    Frame();
    check("still held", {1, 0, 0});
    Key(kLeft, false);
    Frame();
    check("let go", {0, 0, 1});
    ASSERT_EQ(run_.harness.StepFrames(1), 1);
    Frame();
    check("still up", {0, 0, 0});
}

TEST_F(InputRun, AMockPlayerOfASyncTestReadsTheLiveKeyboard) {
    Rollback_DefaultInputs();
    Rollback_SetInputPlayers(2);
    ZQObjectBase* mock = NewStruct();
    SetCodes(mock, "fire", {kSpace});
    Rollback_DefineMockInput(1, mock);
    EXPECT_NE(console.text.find("Pushing 'fire' with keycode '32' to mock input definition for player_id 1.\n"),
              std::string::npos);
    Key(kSpace, true);
    Frame();  // the local player's packed bits go to player 0 only
    RValue input = Get(1, true);
    const RValue* fire = input.obj->FindMemberByName("fire");
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(RValue_Kind(fire), VALUE_BOOL);
    EXPECT_EQ(fire->real, 1.0);
    EXPECT_EQ(Member(input, "fire_pressed"), 1.0);
    EXPECT_EQ(Member(input, "space"), 0.0) << "player 1's synchronised input is empty";
    RValue_Free(&input);
    input = Get(1, false);
    EXPECT_EQ(input.obj->FindMemberByName("fire"), nullptr) << "mock inputs only in a sync test";
    RValue_Free(&input);
    Key(kSpace, false);
}

}  // namespace input_run_test
