// The gamepad mapping database: mapping strings parsed and written back, the
// texts of many lines, look-ups by GUID and platform, the built-in table,
// and the standard inputs read from raw device values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/input/gamepad_mapping.h"
#include "tests/support/text_console.h"

namespace gamepad_mapping_test {

namespace {

// The output and debug consoles captured for a test; the database emptied
// before and after it.
class GamepadMappingTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedOutput_ = g_pOutputConsole;
        savedDebug_ = g_pDebugConsole;
        g_pOutputConsole = &output;
        g_pDebugConsole = &debug;
        GamepadMapping_Clear();
    }
    void TearDown() override {
        GamepadMapping_Clear();
        g_pOutputConsole = savedOutput_;
        g_pDebugConsole = savedDebug_;
    }
    TextConsole output;
    TextConsole debug;

private:
    tagIConsole* savedOutput_ = nullptr;
    tagIConsole* savedDebug_ = nullptr;
};

// The bound inputs of an entry as "name=kind:index[.mask]/flags" words.
std::string Bound(const GamepadMapping& entry) {
    std::string out;
    for (int32_t i = 0; i < GAMEPAD_INPUT_COUNT; ++i) {
        const GamepadBinding& b = entry.bindings[i];
        if (b.kind == GAMEPAD_BIND_NONE && b.flags == 0) continue;
        out += std::string(out.empty() ? "" : " ") + GamepadInput_Name(i) + "=" + std::to_string(b.kind) + ":" +
               std::to_string(b.index);
        if (b.kind == GAMEPAD_BIND_HAT) out += "." + std::to_string(b.hatMask);
        out += "/" + std::to_string(b.flags);
    }
    return out;
}

TEST_F(GamepadMappingTest, MappingStringsParseIntoBindingsAndWriteBack) {
    const struct {
        const char* text;
        bool parses;
        const char* bound;      // Bound() of the entry
        const char* written;    // ToString() of the entry ("" when it does not parse)
        const char* logged;     // the output console's text
    } cases[] = {
        {"030000005e040000e002000000000000,Pad,a:b0,leftx:a0,lefty:a1~,platform:Windows", true,
         "a=2:0/0 leftx=1:0/0 lefty=1:1/4",
         "030000005e040000e002000000000000,Pad,platform:Windows,a:b0,leftx:a0,lefty:a1~,", ""},
        // Two fields with a final comma: an entry without bindings; without
        // it, or with no comma at all, no entry.
        {"g,n,", true, "", "g,n,platform:Windows,", ""},
        {"g,n", false, "", "", ""},
        {"no commas", false, "", "", ""},
        {",,", true, "", ",,platform:Windows,", ""},
        // Parsing stops at the first field without ':'.
        {"g,n,a:b0,junk,b:b1", true, "a=2:0/0", "g,n,platform:Windows,a:b0,", ""},
        {"g,n,dpup:h0.1", true, "dpup=3:0.1/0", "g,n,platform:Windows,dpup:h0.1,", ""},
        {"g,n,dpup:x3", true, "", "g,n,platform:Windows,", "Unable to parse gamepad mapping value - x3"},
        // Signs, the inversion mark only right after a one-digit axis, case
        // of keys, empty values and unknown keys.
        {"g,n,+leftx:+a2,-leftx:-a1,lefttrigger:a12~,LEFTY:a1,b:,nothing:b4", true,
         "lefttrigger=1:12/0 +leftx=1:2/1 -leftx=1:1/2 lefty=1:1/0",
         "g,n,platform:Windows,lefttrigger:a12,+leftx:+a2,-leftx:-a1,lefty:a1,", ""},
        // Kind letters are lower case only.
        {"g,n,a:B1", true, "", "g,n,platform:Windows,", "Unable to parse gamepad mapping value - B1"},
        {"g,n,righttrigger:+a4~", true, "righttrigger=1:4/5", "g,n,platform:Windows,righttrigger:+a4,", ""},
        // A repeated key overwrites its binding.
        {"g,n,a:b0,a:b7", true, "a=2:7/0", "g,n,platform:Windows,a:b7,", ""},
        {"g,n,platform:Mac OS X", true, "", "g,n,platform:Mac OS X,", ""},
        {"g,n,platform:ANDROID,x:b2", true, "x=2:2/0", "g,n,platform:android,x:b2,", ""},
        {"g,n,platform:linux", true, "", "g,n,platform:linux,", ""},
        {"g,n,platform:Amiga", true, "", "g,n,platform:Windows,", ""},
        // Values too short for their form are refused as an unknown letter
        // is, keeping the sign just written; the rest of the line still counts.
        {"g,n,a:a,b:b1", true, "b=2:1/0", "g,n,platform:Windows,b:b1,",
         "Unable to parse gamepad mapping value - a"},
        {"g,n,dpup:h", true, "", "g,n,platform:Windows,", "Unable to parse gamepad mapping value - h"},
        {"g,n,dpup:h0", true, "", "g,n,platform:Windows,", "Unable to parse gamepad mapping value - h0"},
        {"g,n,dpup:h0.", true, "", "g,n,platform:Windows,", "Unable to parse gamepad mapping value - h0."},
        {"g,n,-rightx:-", true, "-rightx=0:-1/2", "g,n,platform:Windows,", "Unable to parse gamepad mapping value - -"},
        {"g,n,a:b0,a:+h", true, "a=2:0/1", "g,n,platform:Windows,a:+b0,", "Unable to parse gamepad mapping value - +h"},
        // Numbers read as atoi does, held to the int32 range.
        {"g,n,a:b99999999999,b:b-3,x:bz", true, "a=2:2147483647/0 b=2:-3/0 x=2:0/0",
         "g,n,platform:Windows,a:b2147483647,b:b-3,x:b0,", ""},
    };
    for (const auto& c : cases) {
        output.text.clear();
        std::unique_ptr<GamepadMapping> entry = GamepadMapping_Parse(c.text);
        ASSERT_EQ(entry != nullptr, c.parses) << c.text;
        EXPECT_EQ(output.text, c.logged) << c.text;
        if (!entry) continue;
        EXPECT_EQ(Bound(*entry), c.bound) << c.text;
        EXPECT_EQ(entry->ToString(), c.written) << c.text;
        EXPECT_FALSE(entry->ownedByDatabase);
        // What is written parses to the same entry.
        std::unique_ptr<GamepadMapping> again = GamepadMapping_Parse(entry->ToString());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->ToString(), c.written) << c.text;
    }
    std::unique_ptr<GamepadMapping> pad = GamepadMapping_Parse(cases[0].text);
    EXPECT_EQ(pad->guid, "030000005e040000e002000000000000");
    EXPECT_EQ(pad->name, "Pad");
    EXPECT_EQ(pad->platform, GAMEPAD_PLATFORM_WINDOWS);
    EXPECT_EQ(pad->bindings[GAMEPAD_INPUT_B].kind, GAMEPAD_BIND_NONE);
    EXPECT_EQ(pad->bindings[GAMEPAD_INPUT_B].index, -1);
    EXPECT_EQ(pad->bindings[GAMEPAD_INPUT_B].hatMask, -1);
}

TEST_F(GamepadMappingTest, TextsAddEveryLineNewestFirstAndLookUpsKeepToThePlatform) {
    const std::string text =
        "# a comment\r\n"
        "\r\n"
        "000000000000000000000000000000aa,First,a:b0\r\r\n\n"
        "no comma here\n"
        "000000000000000000000000000000AA,Second,a:b1\r"
        "000000000000000000000000000000bb,Elsewhere,a:b2,platform:Linux\n"
        "000000000000000000000000000000cc,Last line without end,b:b3";
    EXPECT_EQ(GamepadMapping_AddFromText(text.data(), text.size()), 4);
    EXPECT_EQ(GamepadMapping_Count(), 4);
    EXPECT_EQ(debug.text, "Unable to parse mapping string - no comma here\n");
    EXPECT_EQ(GamepadMapping_AddFromText(nullptr, 10), 0);

    // The later line with the same GUID wins, whatever the case of either.
    const uint8_t aa[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xaa};
    const GamepadMapping* found = GamepadMapping_Find(aa);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "Second");
    EXPECT_TRUE(found->ownedByDatabase);
    EXPECT_EQ(GamepadMapping_Find("000000000000000000000000000000Aa"), found);
    // A row filed under Linux is never found on this system.
    EXPECT_EQ(GamepadMapping_Find("000000000000000000000000000000bb"), nullptr);
    ASSERT_NE(GamepadMapping_Find("000000000000000000000000000000cc"), nullptr);
    EXPECT_EQ(GamepadMapping_Find("000000000000000000000000000000dd"), nullptr);
    EXPECT_EQ(GamepadMapping_GuidText(aa), "000000000000000000000000000000aa");

    // An entry added later hides the file's.
    GamepadMapping_AddEntry(GamepadMapping_Parse("000000000000000000000000000000aa,Newest,"));
    EXPECT_EQ(GamepadMapping_Find(aa)->name, "Newest");
}

TEST_F(GamepadMappingTest, TheBuiltInTableParsesWholeWithItsTellingRows) {
    int32_t rows = 0;
    while (g_GamepadMappingTable[rows] != nullptr) ++rows;
    EXPECT_EQ(rows, 7);
    EXPECT_EQ(GamepadMapping_AddFromTable(g_GamepadMappingTable), rows);
    EXPECT_EQ(GamepadMapping_Count(), rows);
    EXPECT_EQ(debug.text + output.text, "") << "every row parses cleanly";
    const struct {
        const char* guid;
        const char* name;
        const char* bound;
    } expected[] = {
        {"03000000300f00000a01000000000000", "3 In 1 Conversion Box",
         "dpup=3:0.1/0 dpdown=3:0.4/0 dpleft=3:0.8/0 dpright=3:0.2/0"},
        {"03000000120c00001088000000000000", "Xbox Controller", "lefttrigger=1:2/4 righttrigger=1:5/4"},
        {"03000000bc2000005060000000000000", "Xiaomi XMGP01YM",
         "+lefty=1:2/1 -lefty=1:1/2 +righty=1:5/1 -righty=1:4/2"},
        {"030000002c3600000100000000000000", "Yawman Arrow",
         "lefttrigger=1:4/2 righttrigger=1:4/1 +rightx=3:0.2/0 -rightx=3:0.8/0 +righty=3:0.4/0 -righty=3:0.1/0"},
        {"03000000c82d00000290000000000000", "8BitDo N64", "+rightx=2:9/0 -rightx=2:4/0 +righty=2:3/0 -righty=2:8/0"},
    };
    for (const auto& e : expected) {
        const GamepadMapping* entry = GamepadMapping_Find(e.guid);
        ASSERT_NE(entry, nullptr) << e.guid;
        EXPECT_EQ(entry->name, e.name);
        EXPECT_EQ(Bound(*entry), e.bound) << e.name;
    }
    // The XInput row names no device; it is found by its own text.
    const GamepadMapping* xinput = GamepadMapping_Find("xinput");
    ASSERT_NE(xinput, nullptr);
    EXPECT_EQ(xinput->bindings[GAMEPAD_INPUT_RIGHTTRIGGER].index, 5);
    EXPECT_EQ(xinput->bindings[GAMEPAD_INPUT_GUIDE].index, 10);
}

// One standard input read from a device's raw values.
struct Raw {
    std::vector<float> axes;
    std::vector<float> buttons;
    std::vector<int32_t> hats;
};
float Read(const GamepadMapping& entry, int32_t input, const Raw& raw) {
    return getMappedPadValueForMappingInput(&entry, input, raw.axes.data(), int32_t(raw.axes.size()),
                                            raw.buttons.data(), int32_t(raw.buttons.size()), raw.hats.data(),
                                            int32_t(raw.hats.size()));
}

TEST_F(GamepadMappingTest, StandardInputsReadFromRawValues) {
    std::unique_ptr<GamepadMapping> trigger = GamepadMapping_Parse("g,n,lefttrigger:a2,righttrigger:a2~,leftx:a0");
    std::unique_ptr<GamepadMapping> split = GamepadMapping_Parse("g,n,+leftx:b3,-leftx:b2,+righty:h0.4,-righty:h0.1,"
                                                                 "dpup:h0.1,-lefty:b9,a:b0,b:a7,x:h3.1");
    std::unique_ptr<GamepadMapping> halves =
        GamepadMapping_Parse("g,n,lefttrigger:-a4,righttrigger:+a4,+lefty:+a2,-lefty:-a1");
    const struct {
        const GamepadMapping* entry;
        int32_t input;
        Raw raw;
        float expected;
    } cases[] = {
        // A trigger on a full axis: (raw + 1) / 2; inverted it runs the other way.
        {trigger.get(), GAMEPAD_INPUT_LEFTTRIGGER, {{0, 0, -1}}, 0.0f},
        {trigger.get(), GAMEPAD_INPUT_LEFTTRIGGER, {{0, 0, 0}}, 0.5f},
        {trigger.get(), GAMEPAD_INPUT_LEFTTRIGGER, {{0, 0, 1}}, 1.0f},
        {trigger.get(), GAMEPAD_INPUT_RIGHTTRIGGER, {{0, 0, -1}}, 1.0f},
        {trigger.get(), GAMEPAD_INPUT_RIGHTTRIGGER, {{0, 0, 0}}, 0.5f},
        {trigger.get(), GAMEPAD_INPUT_RIGHTTRIGGER, {{0, 0, 1}}, 0.0f},
        // A full stick on one axis reads the axis itself.
        {trigger.get(), GAMEPAD_INPUT_LEFTX, {{-0.25f}}, -0.25f},
        // A stick made of two buttons.
        {split.get(), GAMEPAD_INPUT_LEFTX, {{}, {0, 0, 0, 1}}, 1.0f},
        {split.get(), GAMEPAD_INPUT_LEFTX, {{}, {0, 0, 1, 0}}, -1.0f},
        {split.get(), GAMEPAD_INPUT_LEFTX, {{}, {0, 0, 1, 1}}, 0.0f},
        {split.get(), GAMEPAD_INPUT_LEFTX, {{}, {0, 0, 0, 0}}, 0.0f},
        // Its halves read alone are held to 0..1, as every input but a full
        // stick is: the negative half reads 0.
        {split.get(), GAMEPAD_INPUT_LEFTX_POSITIVE, {{}, {0, 0, 0, 1}}, 1.0f},
        {split.get(), GAMEPAD_INPUT_LEFTX_NEGATIVE, {{}, {0, 0, 1, 0}}, 0.0f},
        // A stick made of hat bits, and a pad direction on a hat bit.
        {split.get(), GAMEPAD_INPUT_RIGHTY, {{}, {}, {4}}, 1.0f},
        {split.get(), GAMEPAD_INPUT_RIGHTY, {{}, {}, {1}}, -1.0f},
        {split.get(), GAMEPAD_INPUT_RIGHTY, {{}, {}, {0}}, 0.0f},
        {split.get(), GAMEPAD_INPUT_RIGHTY, {{}, {}, {5}}, 0.0f},
        {split.get(), GAMEPAD_INPUT_DPUP, {{}, {}, {9}}, 1.0f},
        {split.get(), GAMEPAD_INPUT_DPUP, {{}, {}, {8}}, 0.0f},
        // Half an axis spans its input from the axis's rest: triggers on
        // the two halves of one axis, and a stick split over two axes.
        {halves.get(), GAMEPAD_INPUT_LEFTTRIGGER, {{0, 0, 0, 0, 0}}, 0.0f},
        {halves.get(), GAMEPAD_INPUT_LEFTTRIGGER, {{0, 0, 0, 0, -1}}, 1.0f},
        {halves.get(), GAMEPAD_INPUT_LEFTTRIGGER, {{0, 0, 0, 0, -0.5f}}, 0.5f},
        {halves.get(), GAMEPAD_INPUT_LEFTTRIGGER, {{0, 0, 0, 0, 1}}, 0.0f},
        {halves.get(), GAMEPAD_INPUT_RIGHTTRIGGER, {{0, 0, 0, 0, 0}}, 0.0f},
        {halves.get(), GAMEPAD_INPUT_RIGHTTRIGGER, {{0, 0, 0, 0, 1}}, 1.0f},
        {halves.get(), GAMEPAD_INPUT_RIGHTTRIGGER, {{0, 0, 0, 0, -1}}, 0.0f},
        {halves.get(), GAMEPAD_INPUT_LEFTY, {{0, 0, 0}}, 0.0f},
        {halves.get(), GAMEPAD_INPUT_LEFTY, {{0, 0, 1}}, 1.0f},
        {halves.get(), GAMEPAD_INPUT_LEFTY, {{0, -1, 0}}, -1.0f},
        {halves.get(), GAMEPAD_INPUT_LEFTY, {{0, -0.25f, 0}}, -0.25f},
        {halves.get(), GAMEPAD_INPUT_LEFTY, {{0, 0.5f, 0}}, 0.0f},
        // A button on a button; a button on an axis.
        {split.get(), GAMEPAD_INPUT_A, {{}, {0.75f}}, 0.75f},
        {split.get(), GAMEPAD_INPUT_B, {{0, 0, 0, 0, 0, 0, 0, 0.5f}}, 0.75f},
        // Raw inputs the device does not have, inputs 40 and up or below 0,
        // and unbound inputs read 0.
        {split.get(), GAMEPAD_INPUT_LEFTY, {{}, {1, 1, 1, 1}}, 0.0f},
        {split.get(), GAMEPAD_INPUT_B, {{0.5f}}, 0.0f},
        {split.get(), GAMEPAD_INPUT_X, {{}, {}, {1}}, 0.0f},
        {split.get(), GAMEPAD_INPUT_COUNT, {{1}, {1}, {15}}, 0.0f},
        {split.get(), 1000, {{1}, {1}, {15}}, 0.0f},
        {split.get(), -1, {{1}, {1}, {15}}, 0.0f},
        {split.get(), GAMEPAD_INPUT_Y, {{1}, {1, 1, 1, 1}, {15}}, 0.0f},
        {split.get(), GAMEPAD_INPUT_TOUCHPAD, {{1}, {1}, {15}}, 0.0f},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_FLOAT_EQ(Read(*cases[i].entry, cases[i].input, cases[i].raw), cases[i].expected) << "case " << i;
    }
    EXPECT_EQ(getMappedPadValueForMappingInput(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), 0.0f);
}

TEST_F(GamepadMappingTest, NegativeRawIndicesReadNothingAndAreNeverMarked) {
    // A mapping string may name index -1; reads and marks stay inside the arrays.
    std::unique_ptr<GamepadMapping> entry = GamepadMapping_Parse("g,n,a:b-1,b:a-1,x:h-1.1,y:b2,leftx:a1,lefty:a7");
    const Raw raw{{1, 1}, {1, 1, 1}, {1}};
    for (int32_t input : {GAMEPAD_INPUT_A, GAMEPAD_INPUT_B, GAMEPAD_INPUT_X}) EXPECT_EQ(Read(*entry, input, raw), 0.0f);
    EXPECT_EQ(Read(*entry, GAMEPAD_INPUT_Y, raw), 1.0f);

    uint8_t axes[4] = {9, 9, 9, 9};
    GamepadMapping_MarkAxes(entry.get(), axes, 4);
    EXPECT_EQ(std::vector<uint8_t>(axes, axes + 4), (std::vector<uint8_t>{0, 1, 0, 0})) << "a7 lies outside";
    uint8_t buttons[3] = {9, 9, 9};
    GamepadMapping_MarkButtons(entry.get(), buttons, 3);
    EXPECT_EQ(std::vector<uint8_t>(buttons, buttons + 3), (std::vector<uint8_t>{0, 0, 1}));
    GamepadMapping_MarkButtons(entry.get(), nullptr, 3);
    GamepadMapping_MarkButtons(nullptr, buttons, 3);
    EXPECT_EQ(std::vector<uint8_t>(buttons, buttons + 3), (std::vector<uint8_t>{0, 0, 0}));
}

TEST_F(GamepadMappingTest, ATextOfTinyLinesIsHeldToItsSize) {
    // Every ",," line is an entry of several hundred bytes: past the text's
    // budget the rest is refused, while rows of a real size all fit.
    std::string tiny;
    for (int32_t i = 0; i < 20000; ++i) tiny += ",,\n";
    const int32_t added = GamepadMapping_AddFromText(tiny.data(), tiny.size());
    EXPECT_GT(added, 0);
    EXPECT_LT(added, 20000);
    EXPECT_NE(debug.text.find("the rest is ignored"), std::string::npos);

    GamepadMapping_Clear();
    std::string real;
    for (int32_t i = 0; i < 2000; ++i) real += "03000000c82d00000290000000000000,8BitDo N64,a:b1,b:b0\n";
    EXPECT_EQ(GamepadMapping_AddFromText(real.data(), real.size()), 2000);
}

}  // namespace

}  // namespace gamepad_mapping_test
