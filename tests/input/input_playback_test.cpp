// Debug input recording and playback through its built-ins and the frame
// update: the recording's bytes field by field, what each flag captures and
// plays back, the random state, the end and its one event, the refusals,
// and crafted recordings whose character counts or version are wrong.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runner/lib/random.h"
#include "tests/input/input_playback_support.h"

namespace input_playback_tests {

namespace {

using namespace input_test;
using input_playback_test::Bytes;
using input_playback_test::g_posted;
using input_playback_test::Inflate;
using input_playback_test::Layout;
using input_playback_test::ReadFile;

class Playback : public input_playback_test::PlaybackTest {
protected:
    void SetUp() override {
        input_playback_test::PlaybackTest::SetUp();
        for (const BuiltinRow& row : Builtins_InputPlaybackRows()) Function_Add(row.name, row.function, row.argc);
    }

    static void Record(int32_t flags) { Call("debug_input_record", {Real(flags)}); }
    static void Save(const char* name) { Call("debug_input_save", {Text(name)}); }
    static void Play(const char* name) { Call("debug_input_playback", {Text(name)}); }
};

const InputPlayback& State() { return InputPlayback_State(); }

// Header: version, seed, index, 16 words, reserved, frame count, flags, name.
constexpr size_t kCountAt = 4 + 4 + 4 + 64 + 4;
constexpr size_t kFlagsAt = kCountAt + 4;
constexpr size_t kNameAt = kFlagsAt + 4;
// A device's part of a frame block and the keyboard's part after its codes.
constexpr size_t kDeviceBytes = 4 * (4 + 15 + 2);
constexpr size_t kKeyTableBytes = 4 * (3 * 256 + 3);

// Three frames of known input with device 0 and the keyboard captured, the
// file inflated and read at the offsets its layout gives: the header with
// the random state at the start, then per frame the device block and the
// keyboard block, n = 1 in the frames where a and b arrived.
TEST_F(Playback, ThreeFrameRecordingHoldsEveryFieldAtItsOffset) {
    Random_Seed16(1234);
    RandomSnapshot random{};
    Random_SaveState(&random);
    Record(INPUT_PLAYBACK_DEVICE0 | INPUT_PLAYBACK_KEYBOARD);
    Move(10, 20);
    ButtonDown(2);
    Frame();
    KeyDown(VK_A);
    Type(U"a");
    Frame();
    KeyUp(VK_A);
    Type(U"b");
    Frame();
    Save("three.rec");
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(State().recordBuffer, -1) << "freed once written";

    const std::vector<uint8_t> bytes = Inflate(ReadFile(SavePath("three.rec")));
    const Layout r{bytes};
    EXPECT_EQ(r.Int(0), 20833);
    EXPECT_EQ(r.Word(4), random.seed);
    EXPECT_EQ(r.Word(8), random.index);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(r.Word(12 + 4 * i), random.words[i]) << i;
    EXPECT_EQ(r.Int(kCountAt), 3);
    EXPECT_EQ(r.Int(kFlagsAt), 5);
    ASSERT_GT(bytes.size(), kNameAt);
    EXPECT_EQ(bytes[kNameAt], 0) << "an empty name";

    struct Frame {
        int32_t x, y, lastButton, button, button2Down, button2Pressed;
        int32_t lastKey, currentKey;
        uint32_t lastChar;
        std::vector<uint32_t> codes;
        int32_t aDown, aReleased, aPressed;
    };
    const Frame frames[] = {
        {10, 20, 2, 2, 1, 1, 0, 0, 0, {}, 0, 0, 0},
        {10, 20, 2, 2, 1, 0, VK_A, VK_A, 'a', {'a'}, 1, 0, 1},
        {10, 20, 2, 2, 1, 0, VK_A, 0, 'b', {'b'}, 0, 1, 0},
    };
    size_t at = kNameAt + 1;
    for (const Frame& f : frames) {
        SCOPED_TRACE(at);
        EXPECT_EQ(r.Int(at + 0), f.x);
        EXPECT_EQ(r.Int(at + 4), f.y);
        EXPECT_EQ(r.Int(at + 8), f.lastButton);
        EXPECT_EQ(r.Int(at + 12), f.button);
        // Buttons 1..5 as (down, released, pressed); button 2 is the second.
        EXPECT_EQ(r.Int(at + 16), 0);
        EXPECT_EQ(r.Int(at + 16 + 12), f.button2Down);
        EXPECT_EQ(r.Int(at + 16 + 12 + 8), f.button2Pressed);
        EXPECT_EQ(r.Int(at + 16 + 60), 0) << "wheel up";
        at += kDeviceBytes;
        EXPECT_EQ(r.Int(at), f.lastKey);
        EXPECT_EQ(r.Int(at + 4), f.currentKey);
        EXPECT_EQ(r.Word(at + 8), f.lastChar);
        EXPECT_EQ(r.Int(at + 12), int32_t(f.codes.size()));
        at += 16;
        for (uint32_t code : f.codes) {
            EXPECT_EQ(r.Word(at), code);
            at += 4;
        }
        EXPECT_EQ(r.Int(at + 12 * VK_A), f.aDown);
        EXPECT_EQ(r.Int(at + 12 * VK_A + 4), f.aReleased);
        EXPECT_EQ(r.Int(at + 12 * VK_A + 8), f.aPressed);
        EXPECT_EQ(r.Int(at + 12 * 256), 0) << "any-key press";
        at += kKeyTableBytes;
    }
    EXPECT_EQ(at, bytes.size());
}

// All ten devices recorded with flags 2 come back over the polled state, frame
// by frame; the end logs its line and posts exactly one stopped event.
TEST_F(Playback, AllDevicesPlayBackAndTheEndPostsOneEvent) {
    Record(INPUT_PLAYBACK_ALL_DEVICES | INPUT_PLAYBACK_DEVICE0);
    for (int32_t d = 0; d < 10; ++d) FingerDown(d, d + 1, 10 * d, 100 + d);
    Frame();
    for (int32_t d = 0; d < 10; ++d) FingerMove(d, 10 * d + 1, 200 + d);
    Frame();
    Save("devices.rec");
    for (int32_t d = 0; d < 10; ++d) FingerUp(d);
    Frame();
    ASSERT_EQ(IO_MouseButtonDown(1, 4), false);
    TakeLog();

    Play("devices.rec");
    EXPECT_EQ(TakeLog(), "Found input playback of 2 frames \n");
    for (int32_t frame = 0; frame < 2; ++frame) {
        Frame();
        for (int32_t d = 0; d < 10; ++d) {
            SCOPED_TRACE(d);
            EXPECT_EQ(Input_DeviceRawX(d), 10 * d + frame);
            EXPECT_EQ(Input_DeviceRawY(d), (frame == 0 ? 100 : 200) + d);
            EXPECT_TRUE(IO_MouseButtonDown(1, d));
            EXPECT_EQ(IO_MouseButtonPressed(1, d), frame == 0);
        }
    }
    EXPECT_TRUE(g_posted.empty());
    Frame(3);
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].number, 75);
    EXPECT_EQ(g_posted[0].type, "debug_input_playback_stopped");
    EXPECT_EQ(g_posted[0].size, 1);
    EXPECT_EQ(TakeLog(), "Ending playback as we have reached the end of the buffer " +
                             std::to_string(State().dataSize) + "\n");
    EXPECT_FALSE(State().playing);
    EXPECT_FALSE(IO_MouseButtonDown(1, 4)) << "the poll's state again";
}

// A recording of nothing holds its frame count and no frame data: its
// playback plays nothing and ends at the first frame.
TEST_F(Playback, RecordingWithoutFlagsCountsFramesOnly) {
    Record(0);
    KeyDown(VK_A);
    Frame(3);
    Save("nothing.rec");
    KeyUp(VK_A);
    Frame();
    TakeLog();
    Play("nothing.rec");
    EXPECT_EQ(TakeLog(), "Found input playback of 3 frames \n");
    KeyDown(VK_B);
    Frame();
    EXPECT_EQ(CallReal("keyboard_check", VK_A), 0.0);
    EXPECT_EQ(CallReal("keyboard_check", VK_B), 1.0) << "the polled keys stay";
    EXPECT_EQ(g_posted.size(), 1u);
    EXPECT_FALSE(State().playing);

    // The next recording counts its own frames, not on from the loaded
    // count; one that cannot be written is kept for another save.
    TakeLog();
    Record(0);
    Frame();
    Save("");
    EXPECT_EQ(TakeLog(), "Unable to save input recording \n");
    EXPECT_NE(State().recordBuffer, -1);
    Save("again.rec");
    Play("again.rec");
    EXPECT_EQ(TakeLog(), "Found input playback of 1 frames \n");
}

// The recording carries the generator's state at its start: playing it back
// draws the numbers the recorded run drew.
TEST_F(Playback, PlaybackDrawsTheRecordedRandomNumbers) {
    Random_Seed16(99);
    Random_Next();
    Record(INPUT_PLAYBACK_KEYBOARD);
    std::vector<uint32_t> recorded;
    for (int i = 0; i < 3; ++i) {
        Frame();
        recorded.push_back(Random_Next());
        recorded.push_back(Random_Next());
    }
    Save("random.rec");
    Random_Seed16(5);
    Play("random.rec");
    std::vector<uint32_t> played;
    for (int i = 0; i < 3; ++i) {
        Frame();
        played.push_back(Random_Next());
        played.push_back(Random_Next());
    }
    EXPECT_EQ(played, recorded);
}

// A missing file logs the failure; the playback it starts has nothing to
// play and says so every frame, posting nothing.
TEST_F(Playback, MissingFileLogsAndEveryFrameFindsNoPlayBuffer) {
    Play("missing.rec");
    EXPECT_EQ(TakeLog(), "Unable to load file unable to playback input missing.rec\n");
    EXPECT_TRUE(State().playing);
    Frame(2);
    EXPECT_EQ(TakeLog(), "Unable to find PlayBuffer, can't playback frame\n"
                         "Unable to find PlayBuffer, can't playback frame\n");
    EXPECT_TRUE(g_posted.empty());
}

// Every refusal logs its line and leaves the recorder as it was.
TEST_F(Playback, RefusalsLogAndChangeNothing) {
    const auto playing = [] {
        Record(INPUT_PLAYBACK_KEYBOARD);
        Frame();
        Save("p.rec");
        Play("p.rec");
    };
    const auto recording = [] { Record(INPUT_PLAYBACK_KEYBOARD); };
    // A save that cannot write keeps the recording's buffer.
    const auto unsaved = [] {
        Record(INPUT_PLAYBACK_KEYBOARD);
        Frame();
        Save("");
    };
    const auto bufferGone = [] {
        Record(INPUT_PLAYBACK_KEYBOARD);
        Buffer_Free(State().recordBuffer);
    };
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::function<void()> action;
        const char* line;
    };
    const Case cases[] = {
        {"record while playing", playing, [] { Record(4); }, "Input already playing back, can't record\n"},
        {"record while recording", recording, [] { Record(4); }, "Input already recording, can't record\n"},
        {"record with a buffer kept", unsaved, [] { Record(4); }, "Record buffer already set, can't record\n"},
        {"frame while not recording", [] {}, InputPlayback_RecordFrame, "Not recording, can't record frame\n"},
        {"frame without its buffer", bufferGone, [] { Frame(); },
         "Unable to find RecordBuffer, can't record frame\n"},
        {"save without a buffer", [] {}, [] { Save("x.rec"); },
         "Unable to find RecordBuffer, can't save recording\n"},
        {"start while playing", playing, InputPlayback_Start, "Input already playing back\n"},
        {"start while recording", recording, InputPlayback_Start, "Input already recording, can't playback\n"},
        {"play a frame while recording", recording, InputPlayback_PlayFrame, "Recording, can't playback frame\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputPlayback_Reset();
        c.setUp();
        TakeLog();
        const InputPlayback before = State();
        c.action();
        EXPECT_EQ(TakeLog(), c.line);
        const InputPlayback& after = State();
        EXPECT_EQ(after.recording, before.recording);
        EXPECT_EQ(after.playing, before.playing);
        EXPECT_EQ(after.recordBuffer, before.recordBuffer);
        EXPECT_EQ(after.playBuffer, before.playBuffer);
        EXPECT_EQ(after.flags, before.flags);
        EXPECT_EQ(after.frameCount, before.frameCount);
        EXPECT_EQ(after.frameIndex, before.frameIndex);
    }
    EXPECT_TRUE(g_posted.empty());
}

// Characters of crafted frames: more than 1024 are cut at 1024 and the rest
// read past (the next fields still line up), a negative count shortens the
// string, and a count larger than the data left ends the playback cleanly.
TEST_F(Playback, CharacterCountsOfCraftedFrames) {
    Bytes file;
    file.Header(20833, 4, INPUT_PLAYBACK_KEYBOARD, "crafted");
    const auto keys = [&file](int32_t downKey) {
        for (int32_t key = 0; key < 256; ++key) file.Int(key == downKey).Int(0).Int(0);
        file.Repeat(0, 3);
    };
    file.Int(VK_A).Int(VK_A).Word('c').Int(1100).Repeat('c', 1100);
    keys(VK_A);
    file.Int(VK_B).Int(VK_B).Word('c').Int(0);
    keys(VK_B);
    file.Int(0).Int(0).Word('c').Int(-1000);
    keys(-1);
    file.Int(VK_A).Int(VK_A).Word('k').Int(5000).Repeat('k', 800);
    Store("crafted.rec", file);

    Play("crafted.rec");
    EXPECT_EQ(TakeLog(), "Found input playback of 4 frames \n");
    EXPECT_STREQ(State().name, "crafted");
    Frame();
    EXPECT_EQ(CallReal("keyboard_check", VK_A), 1.0);
    // A frame's characters show from the next poll on.
    Frame();
    EXPECT_EQ(CallReal("keyboard_check", VK_B), 1.0) << "the frame after the cut lines up";
    EXPECT_EQ(GetText("keyboard_string"), std::string(1024, 'c'));
    Frame(2);
    EXPECT_EQ(GetText("keyboard_string"), std::string(24, 'c'));
    EXPECT_FALSE(State().playing) << "5000 characters claimed, 800 there";
    EXPECT_EQ(g_posted.size(), 1u);
    Frame();
    EXPECT_EQ(GetText("keyboard_string"), std::string(24, 'c')) << "nothing of the cut frame's characters";
    EXPECT_EQ(g_posted.size(), 1u);
}

// A recording of another version after a loaded one: the header is not read
// and nothing of the foreign bytes is played; the playback ends at once.
TEST_F(Playback, VersionMismatchAfterAnEarlierRecordingPlaysNothing) {
    Record(INPUT_PLAYBACK_KEYBOARD | INPUT_PLAYBACK_DEVICE0);
    Frame(3);
    Save("good.rec");
    Bytes foreign;
    foreign.Int(20832).Repeat(0x01010101, 4000);
    Store("foreign.rec", foreign);
    TakeLog();
    Play("good.rec");
    Play("foreign.rec");
    EXPECT_EQ(TakeLog(), "Found input playback of 3 frames \n"
                         "Version mismatch in input playback 20832 to 20833 \n"
                         "Input already playing back\n");
    Frame();
    EXPECT_FALSE(State().playing);
    EXPECT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(CallReal("keyboard_check", 1), 0.0) << "no key of the foreign bytes";
    EXPECT_EQ(Input_DeviceRawX(0), 0);
}

}  // namespace

}  // namespace input_playback_tests
