// The "-record" / "-playback" file: every field of a frame record at its
// offset, playback in place of the poll (the mouse position reaching device
// 0 and the room's mouse, a string without terminator, the silent end with
// keys still held), and the mode rules of opening.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/input/input_record_file.h"
#include "tests/input/input_playback_support.h"

namespace input_record_file_tests {

namespace {

using namespace input_test;
using input_playback_test::Layout;
using input_playback_test::PlaybackTest;
using input_playback_test::ReadFile;
using input_playback_test::WriteFile;

using RecordFile = PlaybackTest;

// Offsets of the record's fields, as the file's layout lists them.
constexpr size_t kString = 4;
constexpr size_t kLastKey = kString + 4 * 1025;
constexpr size_t kCurrentKey = kLastKey + 4;
constexpr size_t kKeyDown = kCurrentKey + 4;
constexpr size_t kKeyReleased = kKeyDown + 256;
constexpr size_t kKeyPressed = kKeyReleased + 256;
constexpr size_t kLastButton = kKeyPressed + 256;
constexpr size_t kButton = kLastButton + 40;
constexpr size_t kButtonDown = kButton + 40;
constexpr size_t kButtonReleased = kButtonDown + 50;
constexpr size_t kButtonPressed = kButtonReleased + 50;
constexpr size_t kWheelUp = kButtonPressed + 50;
constexpr size_t kWheelDown = kWheelUp + 10;
constexpr size_t kMouseX = kWheelDown + 10;
constexpr size_t kMouseY = kMouseX + 4;
static_assert(kMouseY + 4 == IO_RECORD_SIZE);

// One frame of known input, recorded; every field read back at its offset.
TEST_F(RecordFile, OneFrameRecordHoldsEveryFieldAtItsOffset) {
    const std::string path = SavePath("one.rec");
    IO_OpenRecordFile(path.c_str(), true, false);
    ASSERT_FALSE(IO_RecordFilePlaying());
    Type(U"hi");
    KeyDown(VK_A);
    KeyDown(VK_B);
    KeyUp(VK_B);
    ButtonDown(2, 0, 0);
    Wheel(-120);
    FingerDown(3, 44, 9, 8);
    Move(321, 123);
    Frame();
    IO_CloseRecordFile();

    const std::vector<uint8_t> bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), size_t(IO_RECORD_SIZE));
    const Layout r{bytes};
    struct Field {
        size_t offset;
        uint32_t value;
        bool word;
    };
    const Field fields[] = {
        {0, 'i', true},
        {kString, 'h', true},
        {kString + 4, 'i', true},
        {kString + 8, 0, true},
        {kLastKey, VK_B, true},
        {kCurrentKey, VK_A, true},
        {kKeyDown + VK_A, 1, false},
        {kKeyDown + VK_B, 0, false},
        {kKeyReleased + VK_B, 1, false},
        {kKeyPressed + VK_A, 1, false},
        {kKeyPressed + VK_B, 1, false},
        {kLastButton, 2, true},
        {kButton, 2, true},
        {kButton + 4 * 3, 0, true},
        {kButtonDown + 1, 1, false},             // device 0, button 2
        {kButtonPressed + 1, 1, false},
        {kButtonDown + 3 * 5, 1, false},         // device 3, button 1 (the finger)
        {kButtonPressed + 3 * 5, 1, false},
        {kButtonReleased + 3 * 5, 0, false},
        {kWheelUp, 0, false},
        {kWheelDown, 1, false},
        {kMouseX, 321, true},
        {kMouseY, 123, true},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.offset);
        EXPECT_EQ(f.word ? r.Word(f.offset) : bytes[f.offset], f.value);
    }
}

// A recorded file played back stands for the poll: the state of each frame
// comes back, real input meanwhile is not read, and the mouse position
// reaches device 0 and the room's mouse.
TEST_F(RecordFile, PlaybackFollowsTheRecordedMouseFrameByFrame) {
    const std::string path = SavePath("mouse.rec");
    IO_OpenRecordFile(path.c_str(), true, false);
    const int32_t positions[][2] = {{10, 20}, {30, 45}, {-5, 7}};
    for (const auto& p : positions) {
        Move(p[0], p[1]);
        Frame();
    }
    KeyDown(VK_A);
    Frame();
    IO_CloseRecordFile();
    ASSERT_EQ(ReadFile(path).size(), size_t(4 * IO_RECORD_SIZE));

    IO_Init();
    Frame();
    Move(500, 500);
    IO_OpenRecordFile(path.c_str(), false, true);
    ASSERT_TRUE(IO_RecordFilePlaying());
    for (const auto& p : positions) {
        SCOPED_TRACE(p[0]);
        Move(999, 999);
        KeyDown(VK_B);
        Frame();
        EXPECT_EQ(GetReal("mouse_x"), p[0]);
        EXPECT_EQ(GetReal("mouse_y"), p[1]);
        EXPECT_EQ(CallReal("device_mouse_x", 0), p[0]);
        EXPECT_EQ(CallReal("device_mouse_x_to_gui", 0), p[0]);
        EXPECT_EQ(CallReal("keyboard_check", VK_B), 0.0) << "real input is not read";
    }
    Frame();
    EXPECT_EQ(CallReal("keyboard_check_pressed", VK_A), 1.0);
    // The file has ended: the last frame's held key stays held, its press
    // lasted one frame.
    Frame(2);
    EXPECT_EQ(CallReal("keyboard_check", VK_A), 1.0);
    EXPECT_EQ(CallReal("keyboard_check_pressed", VK_A), 0.0);
    EXPECT_TRUE(IO_RecordFilePlaying());
}

// A record's 1025 codes need not end in a zero: the string reads as its
// first 1024 characters, and its length is not taken from the file.
TEST_F(RecordFile, StringWithoutTerminatorReadsAsItsFirst1024Characters) {
    Type(U"xyz");
    Frame();
    std::vector<uint8_t> record(IO_RECORD_SIZE, 0);
    for (size_t i = 0; i < 1025; ++i) record[kString + 4 * i] = 'q';
    const std::string path = SavePath("full.rec");
    WriteFile(path, record);
    IO_OpenRecordFile(path.c_str(), false, true);
    Frame();
    EXPECT_EQ(GetText("keyboard_string"), std::string(1024, 'q'));
    IO_CloseRecordFile();
    Type(U"!");
    Frame();
    EXPECT_EQ(GetText("keyboard_string"), "xyz!") << "typing goes on at the length kept";
}

// Opening: playback wins over recording; a file that does not open leaves
// the mode off; a short last record is not applied.
TEST_F(RecordFile, OpeningRulesAndAShortLastRecord) {
    const std::string path = SavePath("both.rec");
    std::vector<uint8_t> bytes(IO_RECORD_SIZE + 100, 0);
    bytes[kKeyDown + VK_A] = 1;
    bytes[kString] = 'a';
    bytes[IO_RECORD_SIZE + kString] = 'z';
    WriteFile(path, bytes);
    IO_OpenRecordFile(path.c_str(), true, true);
    EXPECT_TRUE(IO_RecordFilePlaying());
    Frame();
    EXPECT_EQ(CallReal("keyboard_check", VK_A), 1.0);
    Frame();
    EXPECT_EQ(GetText("keyboard_string"), "a") << "the short record";
    IO_CloseRecordFile();
    EXPECT_EQ(ReadFile(path).size(), bytes.size()) << "the file was read, not written";

    IO_OpenRecordFile((root_ + "/no/such/folder/x.rec").c_str(), false, true);
    EXPECT_FALSE(IO_RecordFilePlaying());
    Move(5, 6);
    Frame();
    EXPECT_EQ(GetReal("mouse_x"), 5) << "the poll runs";
}

}  // namespace

}  // namespace input_record_file_tests
