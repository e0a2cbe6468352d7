// The main menu's Step in the real runner on the game's data, driven by the
// mouse through the null window: hover and click sounds, the disabled
// "ПРОДОЛЖИТЬ", inclusive hit boxes, the sliders and their globals, the
// actions, the confirmation, the delete-save button and the panels' easing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "tests/game/code/main_menu_fixture.h"

namespace main_menu_input_test {

VNL_FUNC(device_mouse_x_to_gui);
VNL_FUNC(instance_exists);

using main_menu_fixture::CallsOf;
using main_menu_fixture::kInputLag;
using main_menu_fixture::MenuRun;
using main_menu_fixture::Plays;
using main_menu_fixture::Recorded;

// The left end of the slider tracks as the mouse handling measures it. It stays fixed while the
// panel slides in: the drawn left edge is 640 + 40 * settings_anim, which meets 680 when the panel
// is fully open.
constexpr double kColumn = 680;  // menu_x + 560

class MainMenuInput : public MenuRun {
protected:
    // Index of the button under the mouse, or -1 when there is none or the button is disabled.
    int32_t Hovered() { return MenuVar("hovered_btn").Int(); }
    bool ControllerExists() {
        // Asking with the object rather than an instance makes any live transition count.
        return Call(vnl_fn_instance_exists, {game::AssetRef(game::AssetType::Object, game::obj_transition)}).Bool();
    }
    // Opens the settings panel and lets it become live.
    void OpenSettings() {
        SetMenuVar("show_settings", true);
        // The panel takes no clicks until settings_anim has eased up past its live threshold, so a
        // click straight after setting the flag would be lost.
        Step(3);
    }
};

// The rows build on each other: the mouse stays where the last row left it, and the plays are
// running totals because the record isn't cleared between moves. Leaving "НАСТРОЙКИ" adds no
// sound, but coming back to it does, so the total goes from 2 to 3.
TEST_F(MainMenuInput, HoverSoundsOnEnteringAButtonNeverWhileResting) {
    ASSERT_TRUE(StartMenu()) << AllText();
    const struct {
        const char* name;
        double x, y;
        int32_t hovered;
        int32_t plays;  // hover sounds so far
    } moves[] = {
        {"nowhere", 10, 10, -1, 0},
        {"onto НОВАЯ ИГРА", 130, 530, 1, 1},
        {"resting there", 140, 530, 1, 1},
        {"straight onto НАСТРОЙКИ", 140, 640, 2, 2},
        {"off again", 10, 640, -1, 2},
        {"back onto НАСТРОЙКИ", 140, 640, 2, 3},
        {"the disabled ПРОДОЛЖИТЬ without a save", 140, 420, -1, 3},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.name);
        MoveTo(move.x, move.y);
        // Three frames more than the input lag, so a sound repeated on each hovered frame would
        // push the total too high.
        Step(kInputLag + 3);
        EXPECT_EQ(Hovered(), move.hovered);
        EXPECT_EQ(Plays(game::snd_ui_hover), move.plays);
    }
    EXPECT_EQ(Plays(game::snd_ui_click), 0);
    // Every sound at the effect volume with priority 1, not looping.
    for (const auto& play : CallsOf("audio_play_sound")) {
        EXPECT_EQ(play.Arg(1), 1);
        EXPECT_FALSE(play.args[2].Bool());
        EXPECT_DOUBLE_EQ(play.Arg(3), 0.5);
    }
}

TEST_F(MainMenuInput, ADisabledContinueTakesNoClickAndHitBoxesAreInclusive) {
    ASSERT_TRUE(StartMenu()) << AllText();
    ClickAt(140, 420);
    EXPECT_TRUE(Recorded().empty() || CallsOf("audio_play_sound").empty());
    EXPECT_FALSE(ControllerExists());
    EXPECT_FALSE(MenuVar("buttons").IsUndefined());

    // The right edge of "НАСТРОЙКИ" at menu_x + width + 15, menu_x moved so
    // that the edge and the pixel beyond are window pixels' images.
    const double width = TextWidth("НАСТРОЙКИ");
    // Rounded up to a whole pixel because GUI mouse positions are floored. With a width of 200.4
    // the edge 335.4 becomes 336, and menu_x is later set to 120.6 so that the hit box ends
    // exactly there.
    double edge = std::ceil(120 + width + 15);
    // When the window is scaled, some GUI pixels have no window pixel of their own, so the edge is
    // moved right until it and its neighbour both have one.
    for (int32_t tries = 0; tries < 16 && !(Reachable(edge, 640) && Reachable(edge + 1, 640)); ++tries) edge += 1;
    ASSERT_TRUE(Reachable(edge, 640) && Reachable(edge + 1, 640));
    SetMenuVar("menu_x", edge - width - 15);
    for (const auto& [x, hovered] : {std::pair{edge, 2}, std::pair{edge + 1, -1}}) {
        SCOPED_TRACE(x);
        // An inexact move would land on the nearest pixel, perhaps on the wrong side of the edge,
        // so it must fail here.
        ASSERT_TRUE(MoveTo(x, 640));
        Step(kInputLag + 1);
        EXPECT_EQ(Hovered(), hovered);
    }
}

// Presses 10 pixels outside either end of the 320-pixel track still grab the slider, and the value
// is clamped to 0 or 1.
TEST_F(MainMenuInput, SlidersSetTheirGlobalsFromTheGrabZoneAndOnlyTheMasterSetsTheGain) {
    ASSERT_TRUE(StartMenu()) << AllText();
    OpenSettings();
    const struct {
        const char* name;
        int32_t slider;
        double x;
        const char* global;
        double value;
    } presses[] = {
        {"master, left of the track", 0, kColumn - 10, "master_volume", 0},
        {"master, right of the track", 0, kColumn + 320 + 10, "master_volume", 1},
        {"master, halfway", 0, kColumn + 160, "master_volume", 0.5},
        {"music, halfway", 1, kColumn + 160, "music_volume", 0.5},
        {"effects, right", 2, kColumn + 330, "sfx_volume", 1},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.name);
        // No row expects 0.3, so a press that changes nothing can't pass.
        SetGlobal(press.global, 0.3);
        // The knob's centre line: rows are 75 apart, so slider 1 is pressed at y 502.
        MoveTo(press.x, 420 + 75 * press.slider + 7);
        Step(kInputLag);
        // Cleared after the move, so the gains found below come from the press alone.
        Recorded().clear();
        Press();
        EXPECT_EQ(MenuVar("dragging_slider").Int(), press.slider);
        // Exactly the mouse's place on the track (the window may not reach
        // the GUI pixel meant), which is the value meant within a pixel.
        const double gui = Call(vnl_fn_device_mouse_x_to_gui, {0}).Real();
        const double value = std::clamp((gui - kColumn) / 320, 0.0, 1.0);
        EXPECT_DOUBLE_EQ(Global(press.global).Real(), value);
        // Two GUI pixels of the track, 0.00625, are allowed.
        EXPECT_NEAR(value, press.value, 1.0 / 320 * 2);
        const auto gains = CallsOf("audio_master_gain");
        if (press.slider == 0) {
            ASSERT_FALSE(gains.empty());
            EXPECT_DOUBLE_EQ(gains.front().Arg(0), value);
        } else {
            EXPECT_TRUE(gains.empty());
        }
        // Frees the slider, so the next row starts with nothing held.
        Release();
        EXPECT_EQ(MenuVar("dragging_slider").Int(), -1);
    }
}

TEST_F(MainMenuInput, TheDragFollowsTheMouseOutsideTheZoneAndEndsOnReleaseAnywhere) {
    ASSERT_TRUE(StartMenu()) << AllText();
    OpenSettings();
    MoveTo(kColumn + 100, 420 + 75 + 7);
    Step(kInputLag);
    Press();
    ASSERT_EQ(MenuVar("dragging_slider").Int(), 1);
    // Far below the sliders, still held.
    MoveTo(kColumn + 250, 900);
    Step(kInputLag + 1);
    const double gui = Call(vnl_fn_device_mouse_x_to_gui, {0}).Real();
    // No clamp is needed, since 250 of 320 lies well inside the track, at about 0.78.
    EXPECT_DOUBLE_EQ(Global("music_volume").Real(), (gui - kColumn) / 320);
    Release();
    EXPECT_EQ(MenuVar("dragging_slider").Int(), -1);
    const double kept = Global("music_volume").Real();
    // If the drag were still on, this position would pull the value down to about 0.03.
    MoveTo(kColumn + 10, 900);
    Step(kInputLag + 1);
    EXPECT_EQ(Global("music_volume").Real(), kept);
    EXPECT_DOUBLE_EQ(Global("master_volume").Real(), 0.7);
}

TEST_F(MainMenuInput, NewGameWithoutASaveResetsAndStartsInkToTheIntro) {
    ASSERT_TRUE(StartMenu()) << AllText();
    // Any value but 0 would do: it shows that the click reset the progress.
    SetGlobal("dust", 55);
    ClickAt(140, 530);
    EXPECT_EQ(Plays(game::snd_ui_click), 1);
    EXPECT_EQ(Global("dust").Real(), 0);
    // Reads the target held by the transition, so the room itself needn't have changed yet.
    ASSERT_TRUE(TransitionTo(game::rm_intro));
    EXPECT_FALSE(MenuVar("show_warning").Bool());
}

TEST_F(MainMenuInput, TheConfirmationOpensClosesAndAnswers) {
    // "НОВАЯ ИГРА" twice toggles it; "НАСТРОЙКИ" closes it for the panel;
    // "НЕТ" only closes; "ДА" resets, deletes the save and goes to the intro.
    WriteSave();
    ASSERT_TRUE(StartMenu()) << AllText();
    ClickAt(140, 530);
    EXPECT_TRUE(MenuVar("show_warning").Bool());
    ClickAt(140, 530);
    EXPECT_FALSE(MenuVar("show_warning").Bool());
    ClickAt(140, 530);
    ClickAt(140, 640);
    EXPECT_FALSE(MenuVar("show_warning").Bool());
    EXPECT_TRUE(MenuVar("show_settings").Bool());
    EXPECT_FALSE(ControllerExists());

    ClickAt(140, 530);
    ASSERT_TRUE(MenuVar("show_warning").Bool());
    EXPECT_FALSE(MenuVar("show_settings").Bool());
    // Lets the confirmation ease in before an answer is clicked. The record is then cleared so
    // that the earlier button clicks don't count.
    Step(20);
    Recorded().clear();
    ClickAt(kColumn + 140 + 5, 520);
    EXPECT_EQ(Plays(game::snd_ui_click), 1);
    EXPECT_FALSE(MenuVar("show_warning").Bool());
    EXPECT_TRUE(std::filesystem::exists(SaveFile()));
    EXPECT_FALSE(ControllerExists());

    ClickAt(140, 530);
    Step(20);
    SetGlobal("dust", 55);
    Recorded().clear();
    // "ДА" starts at the column itself and "НЕТ" 140 pixels to its right, each clicked 5 pixels
    // in.
    ClickAt(kColumn + 5, 520);
    EXPECT_EQ(Plays(game::snd_ui_click), 1);
    EXPECT_EQ(Global("dust").Real(), 0);
    EXPECT_FALSE(std::filesystem::exists(SaveFile()));
    EXPECT_TRUE(TransitionTo(game::rm_intro));
}

TEST_F(MainMenuInput, ContinueLoadsThenGoesToTheHub) {
    ASSERT_TRUE(StartMenu()) << AllText();
    SetGlobal("dust", 12);
    // Saved by the game's own script, because the fixture's save holds no dust value to load back.
    Call(vnl_self_vnl_Script_save_game, {"savegame.json"});
    ASSERT_TRUE(std::filesystem::exists(SaveFile()));
    // Differs from the saved 12, so finding 12 after the click proves that the file was loaded.
    SetGlobal("dust", 3);
    // The save appeared after the menu had started, so the menu needs a step to notice it.
    Step(2);
    EXPECT_TRUE(MenuVar("has_save").Bool());
    ClickAt(140, 420);
    EXPECT_EQ(Plays(game::snd_ui_click), 1);
    EXPECT_EQ(Global("dust").Real(), 12);
    EXPECT_TRUE(TransitionTo(game::rm_lighthouse));
}

TEST_F(MainMenuInput, AfterDeletingTheSaveTheNextStepFindsNone) {
    WriteSave();
    ASSERT_TRUE(StartMenu()) << AllText();
    OpenSettings();
    ClickAt(kColumn + 10, 685);
    EXPECT_FALSE(std::filesystem::exists(SaveFile()));
    EXPECT_EQ(Plays(game::snd_ui_click), 1);
    EXPECT_FALSE(MenuVar("has_save").Bool());
    // Button 0 is "ПРОДОЛЖИТЬ", which must be disabled along with has_save.
    EXPECT_FALSE(vnl::Member(vnl::Index(MenuVar("buttons"), 0), main_menu_fixture::vnl_var_enabled).Bool());
    // "НОВАЯ ИГРА" now starts at once.
    ClickAt(140, 530);
    EXPECT_FALSE(MenuVar("show_warning").Bool());
    EXPECT_TRUE(TransitionTo(game::rm_intro));
}

// If each step keeps a fixed share of the value, both counts fit a share of 0.88: 0.88^18 is
// 0.1002 and 0.88^19 is 0.088, while 0.88^36 is 0.01003 and 0.88^37 is 0.0088. Changing the easing
// speed or a threshold moves these counts.
TEST_F(MainMenuInput, AClosedPanelFallsBelowItsThresholdsOnThe19thAnd37thStep) {
    ASSERT_TRUE(StartMenu()) << AllText();
    SetMenuVar("settings_anim", 1);
    SetMenuVar("show_settings", false);
    int32_t belowLive = 0, belowVisible = 0;
    for (int32_t step = 1; step <= 40; ++step) {
        Step();
        const double value = MenuVar("settings_anim").Real();
        // Zero means not reached yet, so the first step below the threshold is the one kept.
        if (belowLive == 0 && value < 0.1) belowLive = step;
        if (belowVisible == 0 && value < 0.01) belowVisible = step;
    }
    EXPECT_EQ(belowLive, 19);
    EXPECT_EQ(belowVisible, 37);
}

TEST_F(MainMenuInput, ExitEndsTheGameWithoutSaving) {
    ASSERT_TRUE(StartMenu()) << AllText();
    MoveTo(130, 750);
    Step(kInputLag + 1);
    // Press() isn't used because its Step asserts that every frame ran, and the game may stop
    // before the last one. The frame count below is ignored for the same reason.
    Inject(WindowEventKind::MouseButtonDown, mouseX_, mouseY_, 1);
    harness_.StepFrames(kInputLag + 1);
    EXPECT_FALSE(harness_.Running());
    // The recorder passes the call on to the real built-in, so the run really ends as well as
    // being recorded.
    EXPECT_EQ(CallsOf("game_end").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(SaveFile()));
}

}  // namespace main_menu_input_test
