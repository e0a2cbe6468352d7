// Gamepad records and the pad table: axis reads with dead zones, buttons and
// half axes against the threshold, pressed and released across updates, the
// events of connecting and losing a pad, mappings by GUID and by string, and
// the script constants turned into codes per slot.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/data/ds_map.h"
#include "runner/input/gamepad.h"
#include "runner/input/gamepad_mapping.h"
#include "runner/object/object_services.h"
#include "tests/support/text_console.h"

namespace gamepad_test {

namespace {

// An event as the queue would have taken it: its number and the map's
// "event_type" and "pad_index".
struct Posted {
    // The queue's own event number; the tests expect 75 both for a pad found and for a pad lost.
    int32_t number;
    std::string type;
    double padIndex;
    // Lets EXPECT_EQ compare whole vectors of events, so their count and order are checked along
    // with their contents.
    bool operator==(const Posted& o) const { return number == o.number && type == o.type && padIndex == o.padIndex; }
};
// Global because Record is installed as a plain function and has no fixture to write to. SetUp
// empties it, and a test clears it again before a step whose events it wants to see alone.
std::vector<Posted> g_posted;

std::string MapText(CDS_Map* map, const char* key) {
    RValue k{};
    Value_SetString(&k, key);
    const DsMapPair* pair = map->Find(&k);
    const RValue* found = pair != nullptr ? &pair->value : nullptr;
    std::string text = found != nullptr && RValue_Kind(found) == VALUE_STRING && found->str && found->str->text
                           ? found->str->text
                           : "<none>";
    RValue_Free(&k);
    return text;
}
// The numeric counterpart of MapText. The fallback is -99 rather than -1, because -1 is a real
// pad_index, posted by a pad in no slot.
double MapReal(CDS_Map* map, const char* key) {
    RValue k{};
    Value_SetString(&k, key);
    const DsMapPair* pair = map->Find(&k);
    const RValue* found = pair != nullptr ? &pair->value : nullptr;
    const double real = found != nullptr && RValue_Kind(found) == VALUE_REAL ? found->real : -99;
    RValue_Free(&k);
    return real;
}

// Takes the queue's place as the owner of the map: it copies out the two entries the tests
// compare, then destroys the map. The reads must come first, and an index that finds no map is
// still recorded, as "<no map>" with -99.
void Record(int32_t map, int32_t number) {
    CDS_Map* found = DsMap_FromIndex(map);
    g_posted.push_back({number, found ? MapText(found, "event_type") : "<no map>", found ? MapReal(found, "pad_index") : -99});
    DestroyDsMap(map, true);
}

// The queue replaced by a recorder, the consoles captured, the pad table and
// the database emptied before and after.
class GamepadTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Object_Services();
        // A copy of the current services with one entry replaced, so the other services keep
        // working during the test.
        ObjectServices services = saved_;
        services.postAsyncEvent = Record;
        Object_SetServices(&services);
        savedOutput_ = g_pOutputConsole;
        savedDebug_ = g_pDebugConsole;
        g_pOutputConsole = &output;
        g_pDebugConsole = &debug;
        g_posted.clear();
        Gamepad_Shutdown();
        GamepadMapping_Clear();
    }
    void TearDown() override {
        // Emptied while the recorder and the captured consoles are still installed, so anything
        // these calls post or log doesn't reach the restored ones.
        Gamepad_Shutdown();
        GamepadMapping_Clear();
        g_pOutputConsole = savedOutput_;
        g_pDebugConsole = savedDebug_;
        Object_SetServices(&saved_);
    }
    TextConsole output;
    TextConsole debug;

private:
    ObjectServices saved_{};
    tagIConsole* savedOutput_ = nullptr;
    tagIConsole* savedDebug_ = nullptr;
};

// A connected pad of the counts with the values given.
std::unique_ptr<Gamepad> Pad(std::vector<float> buttons, std::vector<float> axes) {
    // The lengths of the two vectors fix the button and axis counts. The pad is connected before
    // the update because its counts read 0 until then. Connecting also posts a discovered event
    // with pad_index -1, which the tests using this helper don't look at.
    auto pad = std::make_unique<Gamepad>(int32_t(buttons.size()), int32_t(axes.size()));
    pad->SetConnected(true);
    pad->Update(buttons.data(), axes.data());
    return pad;
}

TEST_F(GamepadTest, AxisReadsApplyTheDeadZoneAndTheCodeBits) {
    const struct {
        float deadZone;
        float raw;
        int32_t code;
        float expected;
    } cases[] = {
        {0.0f, 0.6f, 1, 0.6f},    {0.0f, -0.05f, 1, -0.05f},
        {0.2f, 0.6f, 1, 0.5f},    {0.2f, -0.6f, 1, -0.5f},  {0.2f, 0.1f, 1, 0.0f}, {0.2f, 0.2f, 1, 0.0f},
        {1.0f, 1.0f, 1, 1.0f},    {1.0f, -1.0f, 1, -1.0f},  {1.0f, 0.99f, 1, 0.0f},
        // 0x8001 negates axis 1; 0x9001 reads button 0x8001, which no pad has.
        {0.0f, 0.6f, 0x8001, -0.6f}, {0.2f, 0.6f, 0x8001, -0.5f}, {0.0f, 0.6f, 0x9001, 0.0f},
        // 0x1000 reads a button's value; other out-of-range codes read 0.
        {0.0f, 0.6f, 0x1000 | 1, 0.25f}, {0.0f, 0.6f, 2, 0.0f}, {0.0f, 0.6f, -1, 0.0f},
        {0.0f, 0.6f, 0x2001, 0.0f},
    };
    for (const auto& c : cases) {
        // Axis 1 carries the raw value and button 1 a distinct 0.25, so the result shows which of
        // the two a code reached. Index 2 is the first one past both arrays.
        std::unique_ptr<Gamepad> pad = Pad({0.0f, 0.25f}, {0.0f, c.raw});
        pad->axisDeadZone = c.deadZone;
        EXPECT_FLOAT_EQ(pad->AxisValue(c.code), c.expected) << "dead zone " << c.deadZone << " raw " << c.raw
                                                           << " code " << c.code;
    }
}

TEST_F(GamepadTest, ButtonsAndHalfAxesCompareWithTheThreshold) {
    // A half-axis code is this bit, optionally the negative-side bit, and the axis index in the
    // low bits. The chosen side reads as a positive button value and the opposite side as 0: axis
    // 2 at -0.7 gives 0.7 with the negative bit and 0 without it.
    const int32_t half = GAMEPAD_CODE_HALF_AXIS;
    const int32_t negative = GAMEPAD_CODE_NEGATIVE_SIDE;
    const struct {
        float axis2;
        float button0;
        int32_t code;
        bool down;
        float value;
    } cases[] = {
        {-0.7f, 0.0f, half | negative | 2, true, 0.7f},
        {-0.7f, 0.0f, half | 2, false, 0.0f},
        {0.7f, 0.0f, half | 2, true, 0.7f},
        {0.7f, 0.0f, half | negative | 2, false, 0.0f},
        {0.3f, 0.0f, half | 2, false, 0.3f},
        // A trigger exactly at the threshold counts as down.
        {0.0f, 0.5f, 0, true, 0.5f},
        {0.0f, 0.49f, 0, false, 0.49f},
        // Codes outside the pad.
        {0.0f, 1.0f, 3, false, 0.0f},
        {0.0f, 1.0f, -1, false, 0.0f},
        {0.9f, 1.0f, half | 9, false, 0.0f},
    };
    for (const auto& c : cases) {
        // Neither threshold nor dead zone is set here, so the cases rest on a new pad's defaults:
        // 0.5 counts as down and 0.49 does not, while 0.3 is read unscaled though it is not down.
        std::unique_ptr<Gamepad> pad = Pad({c.button0, 0.0f, 0.0f}, {0.0f, 0.0f, c.axis2});
        EXPECT_EQ(pad->ButtonDown(c.code), c.down) << c.code << " at " << c.axis2 << "/" << c.button0;
        EXPECT_FLOAT_EQ(pad->ButtonValue(c.code), c.value) << c.code;
    }
    // The dead zone also bounds half axes.
    std::unique_ptr<Gamepad> pad = Pad({0}, {0.0f, 0.0f, 0.7f});
    // The zone is set above the 0.7 on the axis, so the half axis reads 0 instead of 0.7.
    pad->axisDeadZone = 0.8f;
    EXPECT_EQ(pad->ButtonValue(half | 2), 0.0f);
}

// Pressed and released come from comparing the latest update with the one before. The steps
// therefore share one pad and depend on their order: 0 to 1 is pressed, 1 to 1 is neither, 1 to 0
// is released.
TEST_F(GamepadTest, PressedAndReleasedLastExactlyOneUpdate) {
    std::unique_ptr<Gamepad> pad = Pad({0.0f, 0.0f}, {0.0f});
    // Update by update: button 0's value and axis 0's value.
    const struct {
        float button;
        float axis;
        bool pressed;
        bool released;
        bool axisPressed;
    } steps[] = {
        {1.0f, 0.9f, true, false, true},
        {1.0f, 0.9f, false, false, false},
        {0.0f, 0.1f, false, true, false},
        {0.0f, 0.1f, false, false, false},
    };
    for (const auto& s : steps) {
        const float buttons[2] = {s.button, 0.0f};
        const float axes[1] = {s.axis};
        pad->Update(buttons, axes);
        EXPECT_EQ(pad->ButtonPressed(0), s.pressed);
        EXPECT_EQ(pad->ButtonReleased(0), s.released);
        EXPECT_EQ(pad->ButtonDown(0), s.button >= 0.5f);
        // A half axis follows the same rule as a button: going from 0 to 0.9 crosses the threshold
        // and is pressed for that one update.
        EXPECT_EQ(pad->ButtonPressed(GAMEPAD_CODE_HALF_AXIS | 0), s.axisPressed);
    }
    // Null arrays keep the values, which are then as old as the previous ones.
    pad->Update(nullptr, nullptr);
    EXPECT_EQ(pad->ButtonValue(0), 0.0f);
    EXPECT_FALSE(pad->ButtonReleased(0));
}

TEST_F(GamepadTest, ConnectingAndLosingAPadPostsOnceWithItsSlot) {
    // The argument counts the DirectInput slots, which come on top of the four XInput ones: 4 + 8
    // = 12.
    Gamepad_CreatePads(8);
    EXPECT_EQ(Gamepad_Count(), 12);
    EXPECT_EQ(output.text, "Attempting to set gamepadcount to 12\n");
    for (int32_t slot = 0; slot < 4; ++slot) {
        ASSERT_NE(Gamepad_Get(slot), nullptr);
        EXPECT_FALSE(Gamepad_Get(slot)->IsConnected());
        EXPECT_EQ(Gamepad_Get(slot)->ButtonCount(), 0) << "counts read 0 until connected";
    }
    // Slot 4 lies inside the count of 12 and is still null, so callers must check the pointer even
    // for a slot below Gamepad_Count. Slots 12 and -1 lie outside the table.
    EXPECT_EQ(Gamepad_Get(4), nullptr) << "the DirectInput pool fills the rest";
    EXPECT_EQ(Gamepad_Get(12), nullptr);
    EXPECT_EQ(Gamepad_Get(-1), nullptr);

    Gamepad* pad = Gamepad_Get(2);
    pad->SetConnected(true);
    // Repeating the state a pad already has must not post again; the four SetConnected calls of
    // this part leave two events.
    pad->SetConnected(true);
    EXPECT_EQ(pad->ButtonCount(), GAMEPAD_XINPUT_BUTTONS);
    EXPECT_EQ(pad->AxisCount(), GAMEPAD_XINPUT_AXES);
    std::vector<float> buttons(16, 0.0f);
    buttons[12] = 1.0f;
    const float axes[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    pad->Update(buttons.data(), axes);
    // The second update puts the held button into the previous values as well as the current ones,
    // which is what makes the released check after the loss meaningful.
    pad->Update(buttons.data(), axes);
    EXPECT_TRUE(pad->ButtonDown(12));

    pad->SetConnected(false);
    pad->SetConnected(false);
    EXPECT_EQ(g_posted, (std::vector<Posted>{{75, "gamepad discovered", 2}, {75, "gamepad lost", 2}}));
    // The held button is neither down nor released; the values are gone.
    EXPECT_FALSE(pad->ButtonDown(12));
    // If losing the pad cleared just the current values, the button would go from down to up and
    // count as released. Both sets have to be cleared.
    EXPECT_FALSE(pad->ButtonReleased(12));
    EXPECT_EQ(pad->AxisValue(0), 0.0f);
    EXPECT_EQ(pad->ButtonCount(), 0);

    // Game restart: every connected pad again, in slot order.
    g_posted.clear();
    // Slot 3 is connected before slot 0, so the expected 0, 3 can't come from connection order.
    // Slot 2 was lost above and must not appear.
    Gamepad_Get(3)->SetConnected(true);
    Gamepad_Get(0)->SetConnected(true);
    g_posted.clear();
    Gamepad_PostDiscoveredEvents();
    EXPECT_EQ(g_posted, (std::vector<Posted>{{75, "gamepad discovered", 0}, {75, "gamepad discovered", 3}}));

    // A pad in no slot posts with pad_index -1.
    g_posted.clear();
    Gamepad loose(4, 2);
    loose.SetConnected(true);
    EXPECT_EQ(g_posted, (std::vector<Posted>{{75, "gamepad discovered", -1}}));

    // "-nodirectinput": four slots; the shutdown empties the table.
    Gamepad_CreatePads(0);
    // Creating pads again replaces the table instead of adding to it: the count falls from 12 to
    // 4.
    EXPECT_EQ(Gamepad_Count(), 4);
    Gamepad_Shutdown();
    EXPECT_EQ(Gamepad_Count(), 0);
    EXPECT_EQ(Gamepad_Get(0), nullptr);
}

TEST_F(GamepadTest, HatsResizesVibrationDescriptionAndOptions) {
    Gamepad pad(2, 1);
    pad.SetConnected(true);
    // The pad was built without hats; this call changes all three counts while it stays connected.
    // Button 2 didn't exist before, and its first value of 1 counts as pressed below.
    pad.ResizeWithHats(3, 2, 2);
    EXPECT_EQ(pad.HatCount(), 2);
    const float buttons[3] = {0, 0, 1};
    const float axes[2] = {0, -1};
    const int32_t hats[2] = {0, 6};
    pad.UpdateWithHats(buttons, axes, hats);
    EXPECT_EQ(pad.HatValue(1), 6);
    EXPECT_EQ(pad.HatValue(2), 0);
    EXPECT_EQ(pad.HatValue(-1), 0);
    EXPECT_TRUE(pad.ButtonPressed(2));
    EXPECT_EQ(pad.AxisValue(1), -1.0f);
    // Resize takes buttons and axes alone, so the two hats stay. Button 2, held until now, falls
    // outside the new count and reads as up.
    pad.Resize(1, 2);
    EXPECT_EQ(pad.ButtonCount(), 1);
    EXPECT_EQ(pad.HatCount(), 2);
    EXPECT_FALSE(pad.ButtonDown(2));
    pad.SetConnected(false);
    EXPECT_EQ(pad.HatValue(1), 0);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row holds the speeds given and the speeds expected, held to 0..1. NaN needs its own row
    // because it compares false with both bounds, so a clamp may let it through; it must become 0.
    // The pad is disconnected at this point and still keeps the speeds.
    const std::pair<float, float> speeds[][2] = {
        {{0.25f, 0.75f}, {0.25f, 0.75f}}, {{-1.0f, 2.0f}, {0.0f, 1.0f}}, {{nan, 1.0f}, {0.0f, 1.0f}}};
    for (const auto& s : speeds) {
        pad.SetVibration(s[0].first, s[0].second);
        EXPECT_EQ(pad.VibrationLeft(), s[1].first);
        EXPECT_EQ(pad.VibrationRight(), s[1].second);
    }

    pad.SetDescription("Pad of the test");
    // Null leaves the earlier description in place.
    pad.SetDescription(nullptr);
    EXPECT_STREQ(pad.Description(), "Pad of the test");
    const std::string longText(700, 'x');
    pad.SetDescription(longText.c_str());
    // One character less than the buffer size, leaving room for the terminating zero.
    EXPECT_EQ(std::string(pad.Description()), longText.substr(0, GAMEPAD_DESCRIPTION_SIZE - 1));

    // No pad of this system has options.
    EXPECT_EQ(pad.FindOption("deadzone"), nullptr);
    const RValue one = RValue_MakeReal(1);
    EXPECT_FALSE(pad.SetOption("deadzone", &one));
}

TEST_F(GamepadTest, MappingsComeFromTheDatabaseByGuidOrFromAStringOfThePadsOwn) {
    const std::string text = "03000000c82d00000290000000000000,8BitDo N64,a:b1,+rightx:b9\n";
    GamepadMapping_AddFromText(text.data(), text.size());
    Gamepad pad(16, 4);
    // Without a GUID the two getters differ: this one returns null, the mapping string comes back
    // empty.
    EXPECT_EQ(pad.GetGUID(), nullptr);
    EXPECT_EQ(pad.GetMappingString(), "");

    // The GUID text is the sixteen bytes in order, two lower-case hex digits each: 0x03 gives "03"
    // and 0xc8, 0x2d give "c82d".
    const uint8_t known[16] = {0x03, 0, 0, 0, 0xc8, 0x2d, 0, 0, 0x02, 0x90, 0, 0, 0, 0, 0, 0};
    pad.SetGUID(known);
    EXPECT_STREQ(pad.GetGUID(), "03000000c82d00000290000000000000");
    ASSERT_NE(pad.Mapping(), nullptr);
    EXPECT_TRUE(pad.Mapping()->ownedByDatabase);
    EXPECT_EQ(pad.GetMappingString(),
              "03000000c82d00000290000000000000,8BitDo N64,platform:Windows,a:b1,+rightx:b9,");
    EXPECT_EQ(debug.text, "");

    const uint8_t unknown[16] = {0xff, 0xee};
    // A GUID the database doesn't know also drops the mapping the pad had, so no bindings of the
    // former device remain.
    pad.SetGUID(unknown);
    EXPECT_EQ(pad.Mapping(), nullptr);
    EXPECT_EQ(debug.text, "No gamepad mapping found for GUID ffee0000000000000000000000000000\n");

    // A string of the pad's own, whatever its GUID; the database keeps its entry.
    pad.SetMappingString("somewhere,Own,b:b4");
    ASSERT_NE(pad.Mapping(), nullptr);
    EXPECT_FALSE(pad.Mapping()->ownedByDatabase);
    EXPECT_EQ(pad.GetMappingString(), "somewhere,Own,platform:Windows,b:b4,");
    // A string that doesn't parse removes the current mapping rather than keeping it.
    pad.SetMappingString("not a mapping");
    EXPECT_EQ(pad.Mapping(), nullptr);
    pad.SetMappingString("somewhere,Own,b:b4");
    // Setting the GUID looks the database up again, and its entry replaces the pad's own string.
    pad.SetGUID(known);
    EXPECT_TRUE(pad.Mapping()->ownedByDatabase);
    // The pad lets go of a database entry without deleting it, as the count of 1 shows;
    // ownedByDatabase tells the two kinds apart.
    pad.RemoveMapping();
    EXPECT_EQ(pad.Mapping(), nullptr);
    EXPECT_EQ(GamepadMapping_Count(), 1);
}

// SetUp left the pad table empty and no pad is created in it, so the translation depends on the
// slot number alone. In slots 4 and up, 0x8001 to 0x8010 become 0 to 15 and the run resumes at
// 0x801F with 16, so 0x8024 is 16 + 5 = 21. Constants outside those runs stay as they are there,
// but give -1 in an XInput slot. Codes below 0x8000 pass through everywhere.
TEST_F(GamepadTest, ScriptConstantsBecomeCodesPerSlot) {
    const struct {
        int32_t code;
        int32_t xinput;
        int32_t other;
    } buttons[] = {
        {0x8001, 12, 0}, {0x8002, 13, 1}, {0x8003, 14, 2},  {0x8004, 15, 3},  {0x8005, 8, 4},
        {0x8006, 9, 5},  {0x8007, 10, 6}, {0x8008, 11, 7},  {0x8009, 5, 8},   {0x800A, 4, 9},
        {0x800B, 6, 10}, {0x800C, 7, 11}, {0x800D, 0, 12},  {0x800E, 1, 13},  {0x800F, 2, 14},
        {0x8010, 3, 15}, {0x801F, -1, 16}, {0x8024, -1, 21}, {0x802A, -1, 27}, {0x8011, -1, 0x8011},
        {0x8000, -1, 0x8000}, {0x802B, -1, 0x802B}, {0x1002, 0x1002, 0x1002}, {7, 7, 7}, {-1, -1, -1},
    };
    for (const auto& b : buttons) {
        // Slots 0 and 3 are the ends of the XInput range; 4 and 11 are the ends of the rest in a
        // table of twelve.
        for (int32_t slot : {0, 3}) EXPECT_EQ(Gamepad_MapButtonCode(slot, b.code), b.xinput) << b.code;
        for (int32_t slot : {4, 11}) EXPECT_EQ(Gamepad_MapButtonCode(slot, b.code), b.other) << b.code;
    }
    const struct {
        int32_t code;
        int32_t xinput;
        int32_t other;
    } axes[] = {
        {0x8011, 0, 0}, {0x8012, 0x8001, 1}, {0x8013, 2, 2}, {0x8014, 0x8003, 3},
        {0x8001, 0, 0x8001}, {0x8015, 0, 0x8015}, {0x1003, 0x1003, 0x1003}, {2, 2, 2},
    };
    for (const auto& a : axes) {
        // An unknown constant gives axis 0 in an XInput slot, not -1 as for buttons. The vertical
        // axes get the 0x8000 bit added, which AxisValue reads as a negation: 0x8012 becomes
        // 0x8001, axis 1 negated.
        EXPECT_EQ(Gamepad_MapAxisCode(1, a.code), a.xinput) << a.code;
        EXPECT_EQ(Gamepad_MapAxisCode(5, a.code), a.other) << a.code;
    }
    // An XInput vertical read through its code comes out down-positive.
    std::unique_ptr<Gamepad> pad = Pad({0}, {0.0f, 0.8f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(pad->AxisValue(Gamepad_MapAxisCode(0, 0x8012)), -0.8f);
}

}  // namespace

}  // namespace gamepad_test
