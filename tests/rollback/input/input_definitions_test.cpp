// The rollback input definitions in the real start-up: definitions from
// structs and their errors, the packed layout, the scaled and the wide
// fields, pressed and released over frames (also after the previous inputs
// come back from a saved state), and the player range.
#include <string>
#include <vector>

#include "runner/core/value_array.h"
#include "runner/input/gamepad.h"
#include "runner/rollback/input_definitions.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_error.h"
#include "tests/rollback/input/input_test_support.h"
#include "tests/support/raised_message.h"

namespace input_definitions_test {

using namespace rbinput;

// Each code gets a field of its own, and a label reads 1 when at least one of its fields is set.
// Four codes under two labels therefore make four one-bit definitions, and the 4 bits round up to
// one byte.
TEST_F(InputTest, ALabelOverSeveralCodesIsOnWhenAnyOfThemIs) {
    ZQObjectBase* definition = NewStruct();
    SetCodes(definition, "left", {37, 65});
    SetCodes(definition, "right", {39, 68});
    Rollback_DefineInput(definition);
    const RollbackInputState& s = Rollback_InputState();
    ASSERT_EQ(s.definitions.size(), 4u);
    std::vector<int32_t> codes;
    for (const InputDefinition& d : s.definitions) codes.push_back(d.code);
    EXPECT_EQ(codes, (std::vector<int32_t>{37, 39, 65, 68})) << "sorted by code";
    EXPECT_EQ(s.inputBytes, 1);
    // Members in the order of the member table, the running total after each.
    EXPECT_NE(console.text.find("Pushing 'left' with keycode '65' to input definition, size "), std::string::npos)
        << console.text;
    // Four codes of one bit each, so the running total ends at 4 whichever label the member table
    // gives first.
    EXPECT_NE(console.text.find(", size 4 bits.\n"), std::string::npos) << console.text;

    Rollback_SetInputPlayers(1);
    // Fields: 37 at 0, 39 at 1, 65 at 2, 68 at 3.
    struct Case {
        uint8_t bits;
        double left, right;
    } cases[] = {{0x0, 0, 0}, {0x1, 1, 0}, {0x4, 1, 0}, {0x5, 1, 0}, {0x8, 0, 1}, {0xF, 1, 1}};
    // Bits 0 and 2 both belong to left: 0x1 and 0x4 each turn it on, and 0x5 still reads 1, not 2.
    // 0x8 is bit 3, code 68, so only right is on.
    for (const Case& c : cases) {
        Shift({c.bits});
        EXPECT_EQ(Read(0, "left"), c.left) << int(c.bits);
        EXPECT_EQ(Read(0, "right"), c.right) << int(c.bits);
    }
}

// The first half lets each error be raised and compares its text. The second half lets the calls
// run on past the error and checks what they stored.
TEST_F(InputTest, DefinitionErrorsAreRaisedAndTheRestIsStillRead) {
    ZQObjectBase* texts = NewStruct();
    SetText(texts, "name", "x");
    EXPECT_EQ(RaisedMessage([&] { Rollback_DefineInput(texts); }),
              "Input definition with label name is not a real value or array of reals.");
    ZQObjectBase* twice = NewStruct();
    SetCodes(twice, "jump", {32, 32});
    EXPECT_EQ(RaisedMessage([&] { Rollback_DefineInput(twice); }),
              "Input definition contains constant 32 twice which is not allowed.");
    EXPECT_EQ(RaisedMessage([&] { Rollback_DefineInput(NewStruct()); }), "Empty input definition.");
    ZQObjectBase* mock = NewStruct();
    SetText(mock, "fire", "x");
    EXPECT_EQ(RaisedMessage([&] { Rollback_DefineMockInput(1, mock); }), "Mock definition contains non-real value.");
    EXPECT_EQ(RaisedMessage([&] { Rollback_DefineMockInput(3, NewStruct()); }),
              "Empty mock input definition for player_id 3.");

    // When the game goes on after an error, the rest is read.
    Rollback_DefaultInputs();
    ZQObjectBase* mixed = NewStruct();
    SetText(mixed, "a", "x");
    SetText(mixed, "b", "y");
    // With suppressed set, the error is only noted in pending and the call carries on, so its
    // result can be looked at.
    g_VMErrorState.suppressed = true;
    Rollback_DefineInput(mixed);
    EXPECT_TRUE(g_VMErrorState.pending);
    // The default definitions set above are gone: a struct with nothing usable in it still
    // replaces them.
    EXPECT_TRUE(Rollback_InputState().definitions.empty());
    EXPECT_EQ(Rollback_InputState().inputBytes, 0) << "only non-real members: no bytes";
    // The two text members stay in the struct, so the good member has to be read in spite of them.
    // Of 38, 38, 40 the second 38 is dropped, which leaves 38 at index 0 and 40 at index 1.
    SetCodes(mixed, "c", {38, 38, 40});
    Rollback_DefineInput(mixed);
    // Both flags are global, so they are put back before the ASSERT below, which would leave the
    // test at once on a failure.
    g_VMErrorState.suppressed = false;
    g_VMErrorState.pending = false;
    ASSERT_EQ(Rollback_InputState().definitions.size(), 2u) << "the repeat skipped, the code after it kept";
    EXPECT_EQ(Rollback_InputState().definitions[1].code, 40);
}

TEST_F(InputTest, ADefinitionPastTheBackEndsRecordIsRefusedWhole) {
    Rollback_DefaultInputs();
    // 64 + 28 + 36 + 16 bits of the wide codes, then one bit a key.
    auto wide = [](int32_t keys) {
        ZQObjectBase* definition = NewStruct();
        SetCodes(definition, "wide", {40960, 40961, 40962, 40963, 32785, 32786, 32787, 32788, 32775, 32776});
        std::vector<double> codes;
        // Distinct codes from 100 up, none of them in the wide list, so no repeated code gets in
        // the way of the size check.
        for (int32_t i = 0; i < keys; ++i) codes.push_back(100 + i);
        SetCodes(definition, "keys", codes);
        return definition;
    };
    // The wide codes take 144 bits, so 97 keys make 241, one over the limit.
    ZQObjectBase* tooWide = wide(97);
    EXPECT_EQ(RaisedMessage([&] { Rollback_DefineInput(tooWide); }),
              "Input definition is 241 bits, more than the 240 bits allowed.");
    EXPECT_EQ(Rollback_InputState().definitions.size(), 12u) << "the previous definitions stay";
    // Twelve one-bit defaults round up to 2 bytes, so the size is as untouched as the list.
    EXPECT_EQ(Rollback_InputState().inputBytes, 2);

    // 144 + 96 is exactly 240 bits, or 30 bytes: the limit itself is still allowed.
    Rollback_DefineInput(wide(96));
    EXPECT_EQ(Rollback_InputState().inputBytes, 30);
}

// One bit is set at a time and all twelve labels are read, so a swapped field or one that picks up
// its neighbour's bit shows up.
TEST_F(InputTest, TheDefaultKeysPackInCodeOrder) {
    Rollback_DefaultInputs();
    EXPECT_EQ(Rollback_InputState().inputBytes, 2);
    Rollback_SetInputPlayers(1);
    const struct {
        const char* label;
        int byte, bit;
    } layout[] = {{"space", 0, 0}, {"left", 0, 1}, {"up", 0, 2}, {"right", 0, 3}, {"down", 0, 4}, {"a", 0, 5},
                  {"c", 0, 6},     {"d", 0, 7},    {"s", 1, 0},  {"w", 1, 1},     {"x", 1, 2},    {"z", 1, 3}};
    // Bits count from the lowest of each byte in rising code order: s is the ninth field, index 8,
    // hence byte 1, bit 0.
    for (const auto& field : layout) {
        std::vector<uint8_t> bytes(2, 0);
        bytes[size_t(field.byte)] = uint8_t(1u << field.bit);
        Shift(bytes);
        RValue input = Get(0);
        for (const auto& other : layout) {
            EXPECT_EQ(Member(input, other.label), other.label == field.label ? 1.0 : 0.0)
                << field.label << " set, " << other.label << " read";
        }
        RValue_Free(&input);
    }
    ZQObjectBase* one = NewStruct();
    SetCodes(one, "jump", {32});
    Rollback_DefineInput(one);
    Rollback_DefaultInputs();
    EXPECT_EQ(Rollback_InputState().definitions.size(), 1u) << "defaults only fill an empty definition";
}

TEST_F(InputTest, ScaledAndWideFieldsReadBackInTheirRanges) {
    ZQObjectBase* definition = NewStruct();
    SetCodes(definition, "ax", {32785});
    SetCodes(definition, "trigger", {32775});
    SetCodes(definition, "mx", {40962});
    SetCodes(definition, "rx", {40960});
    Rollback_DefineInput(definition);
    const RollbackInputState& s = Rollback_InputState();
    // The fields add up to 63 bits; adding 7 before the division rounds them up to 8 bytes.
    EXPECT_EQ(s.inputBytes, (9 + 8 + 14 + 32 + 7) / 8);
    Rollback_SetInputPlayers(1);

    // The axis through the first connected pad's mapping.
    Gamepad* pad = Gamepad_Get(0);
    ASSERT_NE(pad, nullptr);
    pad->SetConnected(true);
    struct {
        float axis;
        uint32_t packed;
        double read;
    } axes[] = {{-1.0f, 0, -1.0}, {1.0f, 500, 1.0}, {0.0f, 250, 0.0}};
    // An axis from -1 to 1 is spread over 0 to 500, 250 steps to the unit: 0.0 packs as 250 and
    // reads back as 250 / 250 - 1 = 0. The top value of 500 is what needs the ninth bit.
    for (const auto& c : axes) {
        const float values[4] = {c.axis, 0, 0, 0};
        const float buttons[16] = {};
        pad->Update(buttons, values);
        int32_t size = 0;
        const uint8_t* bits = Rollback_EncodeLocalInput(&size);
        const std::vector<uint8_t> packed(bits, bits + size);
        // Code order: trigger (8 bits), ax (9), rx (32), mx (14).
        EXPECT_EQ(Rollback_UnpackField(packed, 8, 9), c.packed) << c.axis;
        Shift(packed);
        EXPECT_DOUBLE_EQ(Read(0, "ax"), c.read) << c.axis;
    }
    pad->SetConnected(false);

    // Now the fields are written by hand at their offsets: trigger at 0, ax at 8, rx at 17 and mx
    // at 49. A trigger of 125 reads as 0.5, so 250 stands for fully pulled.
    std::vector<uint8_t> bytes(size_t(s.inputBytes), 0);
    Rollback_PackField(bytes, 0, 8, 125);
    // The cast keeps the bit pattern of -10, 0xFFFFFFF6, and the field is a full 32 bits wide, so
    // the sign survives.
    Rollback_PackField(bytes, 17, 32, uint32_t(-10));
    // 16384 is 2 to the power 14: its one set bit lies just above the field and is lost. 16383,
    // used below, fills all 14 bits.
    Rollback_PackField(bytes, 49, 14, 16384);
    Shift(bytes);
    EXPECT_DOUBLE_EQ(Read(0, "trigger"), 0.5);
    EXPECT_EQ(Read(0, "rx"), -10.0) << "a room coordinate left of the room";
    EXPECT_EQ(Read(0, "mx"), 0.0) << "only the low 14 bits of a window coordinate";
    Rollback_PackField(bytes, 49, 14, 16383);
    Shift(bytes);
    EXPECT_EQ(Read(0, "mx"), 16383.0);
}

TEST_F(InputTest, PressedLastsOneFrameAndComesBackWithASavedPreviousFrame) {
    Rollback_DefaultInputs();
    Rollback_SetInputPlayers(1);
    const std::vector<uint8_t> none{0, 0}, up{0x4, 0};
    Shift(none);
    // A copy, not a reference, because the buffer goes on changing with the frames that follow.
    const std::vector<uint8_t> saved = Rollback_InputState().allPrevious;
    Shift(up);
    EXPECT_EQ(Read(0, "up_pressed"), 1.0);
    Shift(up);
    EXPECT_EQ(Read(0, "up_pressed"), 0.0);
    EXPECT_EQ(Read(0, "up"), 1.0);
    Shift(none);
    EXPECT_EQ(Read(0, "up_released"), 1.0);

    // A load puts the saved previous frame back; the frame re-runs alike.
    Rollback_InputState().allPrevious = saved;
    // Setting the same player count again must not wipe the bytes just restored, or the re-run
    // would compare with the wrong frame.
    Rollback_SetInputPlayers(1);
    EXPECT_EQ(Rollback_InputState().allPrevious, saved) << "buffers of the right size keep their bytes";
    Shift(up);
    EXPECT_EQ(Read(0, "up_pressed"), 1.0);
    Shift(up);
    EXPECT_EQ(Read(0, "up_pressed"), 0.0);
}

TEST_F(InputTest, PlayersOutsideTheBuffersAreRefused) {
    Rollback_DefaultInputs();
    Rollback_SetInputPlayers(2);
    // With two players the valid ids are 0 and 1, so these are the nearest ones outside on either
    // side.
    for (int32_t player : {-1, 2}) {
        RValue input{};
        RValue_InitUndefined(&input);
        EXPECT_EQ(RaisedMessage([&] { Rollback_GetInput(player, false, &input); }),
                  "Input player_id " + std::to_string(player) + " is out of range.");
        // The value went in undefined, so the object kind shows that a refused call still hands
        // back a struct. The ASSERT also guards the obj access below.
        ASSERT_EQ(RValue_Kind(&input), VALUE_OBJECT);
        EXPECT_EQ(input.obj->members == nullptr || input.obj->members->count == 0, true) << "an empty struct";
        RValue_Free(&input);
    }
    Rollback_ClearInputs();
    EXPECT_EQ(Rollback_InputState().inputPlayers, 0);
    EXPECT_EQ(Rollback_InputState().definitions.size(), 12u) << "the definitions stay";
    // The player count is now 0, so even player 0 is out of range.
    EXPECT_NE(RaisedMessage([&] { RValue input = Get(0); RValue_Free(&input); }), "");
}

}  // namespace input_definitions_test
