// The pause menu's Create and Step in the real runner on the game's data,
// driven by Escape and the mouse through the null window on a 1920 by 1080
// GUI: the rooms where Escape counts, the order in which Escape closes the
// confirmation, the panel and the menu, the freeze by deactivation with the
// kept family and the music controller running, hover and click sounds,
// the settings toggle and the sliders, and both confirmations.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "tests/game/code/pause_fixture.h"

namespace pause_input_test {

VNL_VAR(fade_vol);
VNL_VAR(fade_speed);
VNL_FUNC(instance_create_depth);
VNL_FUNC(window_get_cursor);
VNL_FUNC(device_mouse_x_to_gui);
VNL_VAR(cursor_sprite);

using main_menu_fixture::CallsOf;
using main_menu_fixture::kInputLag;
using main_menu_fixture::Plays;
using main_menu_fixture::Recorded;
using pause_fixture::PauseRun;

class PauseInput : public PauseRun {
protected:
    // Opens the menu in the third biome.
    void OpenInPlayRoom() {
        GoTo(game::rm_biome_3);
        Escape();
        ASSERT_TRUE(Paused());
    }
    // The index of the first recorded call of a name, or -1.
    static int32_t FirstCall(const std::string& name) {
        const auto& calls = Recorded();
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].name == name) return int32_t(i);
        }
        return -1;
    }
};

TEST_F(PauseInput, CreateHidesThePointerAndSetsTheMenuUp) {
    ASSERT_TRUE(StartPause()) << AllText();
    EXPECT_EQ(Call(vnl_fn_window_get_cursor, {}).Real(), -1);
    {
        vnl::Frame f("pause_input_test", nullptr, nullptr);
        EXPECT_EQ(vnl::Get(f, vnl_var_cursor_sprite).Real(), game::spr_cursor);
    }
    EXPECT_EQ(PauseVar("menu_x").Real(), 960);
    EXPECT_EQ(PauseVar("menu_y_start").Real(), 450);
    EXPECT_EQ(PauseVar("btn_spacing").Real(), 90);
    EXPECT_EQ(PauseVar("confirm_action").Text(), "");
    EXPECT_EQ(PauseVar("dragging_slider").Real(), -1);
    EXPECT_FALSE(Paused());
    // No save yet: the load says so in the debug log and the menu works on.
    EXPECT_NE(AllText().find("Файл сохранения не найден: "), std::string::npos) << AllText();
}

TEST_F(PauseInput, EscapeCountsEverywhereButTheMainMenuAndTheGenerationRoom) {
    ASSERT_TRUE(StartPause()) << AllText();
    const struct {
        int32_t room;
        bool opens;
    } rooms[] = {{game::rm_main_menu, false}, {game::rm_generation, false}, {game::rm_boot, true},
                 {game::rm_lighthouse, true}, {game::rm_biome_3, true}};
    for (const auto& row : rooms) {
        SCOPED_TRACE(row.room);
        GoTo(row.room);
        Escape();
        EXPECT_EQ(Paused(), row.opens);
        if (Paused()) Escape();
        ASSERT_FALSE(Paused());
    }
}

TEST_F(PauseInput, EscapeClosesTheConfirmationThenThePanelThenTheMenu) {
    ASSERT_TRUE(StartPause()) << AllText();
    OpenInPlayRoom();
    SetPauseVar("show_settings", true);
    SetPauseVar("confirm_action", "exit");
    Escape();
    EXPECT_EQ(PauseVar("confirm_action").Text(), "");
    EXPECT_TRUE(PauseVar("show_settings").Bool());
    EXPECT_TRUE(Paused());
    Escape();
    EXPECT_FALSE(PauseVar("show_settings").Bool());
    EXPECT_TRUE(Paused());
    Escape();
    EXPECT_FALSE(Paused());
    EXPECT_TRUE(Active(game::obj_ui));
}

// Opening freezes the interface and any game object; the pause, the music
// controller and the obj_pause_keep family (a running transition) go on:
// the music fades in and the transition reaches its room.
TEST_F(PauseInput, OpeningFreezesAllButTheKeptFamilyAndTheMusic) {
    ASSERT_TRUE(StartPause()) << AllText();
    GoTo(game::rm_biome_3);
    Call(vnl_fn_instance_create_depth, {0, 0, 0, game::AssetRef(game::AssetType::Object, game::obj_wall)});
    Call(vnl_self_vnl_Script_room_goto_transition,
         {game::AssetRef(game::AssetType::Room, game::rm_lighthouse), "pixel_blur", 200, vnl::Value()});
    ASSERT_TRUE(Active(game::obj_transition));
    Escape();
    ASSERT_TRUE(Paused());
    EXPECT_FALSE(Active(game::obj_ui));
    EXPECT_FALSE(Active(game::obj_wall));
    EXPECT_TRUE(Active(game::obj_pause));
    EXPECT_TRUE(Active(game::obj_music_controller));
    EXPECT_TRUE(Active(game::obj_transition));
    // Deactivate all but the caller, then the kept family, then the music.
    const auto activations = CallsOf("instance_activate_object");
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(main_menu_fixture::AssetIndex(activations[0].args[0]), game::obj_pause_keep);
    EXPECT_EQ(main_menu_fixture::AssetIndex(activations[1].args[0]), game::obj_music_controller);
    EXPECT_LT(FirstCall("instance_deactivate_all"), FirstCall("instance_activate_object"));
    EXPECT_TRUE(CallsOf("instance_deactivate_all")[0].args[0].Bool());

    const vnl::Value music = First(game::obj_music_controller);
    const double fade = Variable(music, vnl_var_fade_vol).Real();
    ASSERT_LT(fade, 1);
    Step(5);
    EXPECT_NEAR(Variable(music, vnl_var_fade_vol).Real(), fade + 5 * Variable(music, vnl_var_fade_speed).Real(),
                1e-9);
    ASSERT_GT(StepUntil(400, [this] { return Room() == game::rm_lighthouse; }), 0);
    EXPECT_TRUE(Paused());
    Escape();
    EXPECT_FALSE(Paused());
}

TEST_F(PauseInput, EscapeAgainBringsEveryInstanceBack) {
    ASSERT_TRUE(StartPause()) << AllText();
    GoTo(game::rm_biome_3);
    Call(vnl_fn_instance_create_depth, {0, 0, 0, game::AssetRef(game::AssetType::Object, game::obj_wall)});
    Escape();
    ASSERT_FALSE(Active(game::obj_wall));
    SetPauseVar("show_settings", false);
    Escape();
    EXPECT_FALSE(Paused());
    EXPECT_TRUE(Active(game::obj_wall));
    EXPECT_TRUE(Active(game::obj_ui));
}

TEST_F(PauseInput, TheHoverSoundPlaysOncePerButtonEntered) {
    ASSERT_TRUE(StartPause()) << AllText();
    OpenInPlayRoom();
    const struct {
        const char* name;
        double x, y;
        int32_t hovered;
        int32_t plays;  // hover sounds so far
    } moves[] = {
        {"nowhere", 100, 100, -1, 0},
        {"onto ПРОДОЛЖИТЬ", 960, ButtonY(0), 0, 1},
        {"resting there", 970, ButtonY(0), 0, 1},
        {"straight onto НАСТРОЙКИ", 970, ButtonY(1), 1, 2},
        {"off again", 100, ButtonY(1), -1, 2},
        {"back onto НАСТРОЙКИ", 960, ButtonY(1), 1, 3},
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.name);
        MoveTo(move.x, move.y);
        Step(kInputLag + 3);
        EXPECT_EQ(PauseVar("hovered_btn").Real(), move.hovered);
        EXPECT_EQ(Plays(game::snd_ui_hover), move.plays);
    }
    for (const auto& play : CallsOf("audio_play_sound")) {
        if (main_menu_fixture::AssetIndex(play.args[0]) != game::snd_ui_hover) continue;  // not the music
        EXPECT_EQ(play.Arg(1), 1);
        EXPECT_FALSE(play.args[2].Bool());
        EXPECT_DOUBLE_EQ(play.Arg(3), 0.5);
    }
}

// The button's hit box: menu_x ± (w/2 + 15), its text's height about the
// centre, bounds included.
TEST_F(PauseInput, TheButtonHitBoxIsInclusive) {
    ASSERT_TRUE(StartPause()) << AllText();
    OpenInPlayRoom();
    const double half = TextWidth("НАСТРОЙКИ") / 2 + 15;
    double edge = std::ceil(960 + half);
    for (int32_t tries = 0; tries < 16 && !(Reachable(edge, ButtonY(1)) && Reachable(edge + 1, ButtonY(1))); ++tries) {
        edge += 1;
    }
    SetPauseVar("menu_x", edge - half);
    for (const auto& [x, hovered] : {std::pair{edge, 1}, std::pair{edge + 1, -1}}) {
        SCOPED_TRACE(x);
        ASSERT_TRUE(MoveTo(x, ButtonY(1)));
        Step(kInputLag + 1);
        EXPECT_EQ(PauseVar("hovered_btn").Real(), hovered);
    }
}

TEST_F(PauseInput, SettingsTogglesThePanelAndResumeClosesTheMenu) {
    ASSERT_TRUE(StartPause()) << AllText();
    OpenInPlayRoom();
    ClickAt(960, ButtonY(1));
    EXPECT_TRUE(PauseVar("show_settings").Bool());
    EXPECT_EQ(Plays(game::snd_ui_click), 1);
    ClickAt(960, ButtonY(1));
    EXPECT_FALSE(PauseVar("show_settings").Bool());
    ClickAt(960, ButtonY(1));
    ClickAt(960, ButtonY(0));
    EXPECT_FALSE(Paused());
    EXPECT_FALSE(PauseVar("show_settings").Bool());
    EXPECT_TRUE(Active(game::obj_ui));
    EXPECT_EQ(Plays(game::snd_ui_click), 4);
}

// The panel eases before the input: the value set before the step that
// sees the press becomes anim / 0.88 x 0.88 there.
TEST_F(PauseInput, ASliderTakesAClickOnlyAbove0Point1) {
    ASSERT_TRUE(StartPause()) << AllText();
    OpenInPlayRoom();
    for (const auto& [anim, dragging] : {std::pair{0.1, -1}, std::pair{0.11, 0}}) {
        SCOPED_TRACE(anim);
        MoveTo(1320 + 100, 450 + 7);
        Step(kInputLag);
        Inject(WindowEventKind::MouseButtonDown, mouseX_, mouseY_, 1);
        Step(kInputLag - 1);
        SetPauseVar("show_settings", false);
        SetPauseVar("settings_anim", anim / 0.88);
        Step();
        EXPECT_NEAR(PauseVar("settings_anim").Real(), anim, 1e-12);
        EXPECT_EQ(PauseVar("dragging_slider").Real(), dragging);
        Release();
    }
}

// The bar is moved (by menu_x) so that its midpoint is the image of a
// window pixel; the drag goes on outside the slider's zone.
TEST_F(PauseInput, DraggingSetsTheVolumesClampedAndOnlyTheMasterTheGain) {
    ASSERT_TRUE(StartPause()) << AllText();
    OpenInPlayRoom();
    double middle = 1320 + 160;
    for (int32_t tries = 0; tries < 16 && !Reachable(middle, 700); ++tries) middle += 1;
    ASSERT_TRUE(Reachable(middle, 700));
    const double left = middle - 160;
    SetPauseVar("menu_x", left - 360);
    SetPauseVar("show_settings", true);
    Step(20);
    MoveTo(left + 100, 450 + 7);
    Step(kInputLag);
    Press();
    ASSERT_EQ(PauseVar("dragging_slider").Real(), 0);
    const struct {
        const char* name;
        double x, value;
    } drags[] = {{"200 pixels left of the bar", left - 200, 0},
                 {"past the right end", left + 320 + 40, 1},
                 {"the midpoint", middle, 0.5}};
    for (const auto& drag : drags) {
        SCOPED_TRACE(drag.name);
        Recorded().clear();
        ASSERT_TRUE(MoveTo(drag.x, 700));
        Step(kInputLag + 1);
        EXPECT_EQ(Global("master_volume").Real(), drag.value);
        const auto gains = CallsOf("audio_master_gain");
        ASSERT_FALSE(gains.empty());
        EXPECT_EQ(gains.back().Arg(0), drag.value);
    }
    Release();
    EXPECT_EQ(PauseVar("dragging_slider").Real(), -1);

    const double master = Global("master_volume").Real();
    MoveTo(left + 10, 525 + 7);
    Step(kInputLag);
    Recorded().clear();
    Press();
    EXPECT_EQ(PauseVar("dragging_slider").Real(), 1);
    MoveTo(left + 240, 525 + 7);
    Step(kInputLag + 1);
    Release();
    const double gui = Call(vnl_fn_device_mouse_x_to_gui, {0}).Real();
    EXPECT_EQ(Global("music_volume").Real(), (gui - left) / 320);
    EXPECT_EQ(Global("master_volume").Real(), master);
    EXPECT_TRUE(CallsOf("audio_master_gain").empty());
}

TEST_F(PauseInput, YesOnExitSavesThenEndsTheGame) {
    ASSERT_TRUE(StartPause()) << AllText();
    OpenInPlayRoom();
    SetGlobal("dust", 41);
    ClickAt(960, ButtonY(3));
    ASSERT_EQ(PauseVar("confirm_action").Text(), "exit");
    MoveTo(880, 920);
    Step(kInputLag + 1);
    Recorded().clear();
    Inject(WindowEventKind::MouseButtonDown, mouseX_, mouseY_, 1);
    harness_.StepFrames(kInputLag + 1);
    EXPECT_FALSE(harness_.Running());
    EXPECT_EQ(Plays(game::snd_ui_click), 1);
    const int32_t save = FirstCall("file_text_open_write");
    ASSERT_GE(save, 0);
    EXPECT_LT(save, FirstCall("game_end"));
    EXPECT_NE(save_load_fixture::FileText(SaveFile()).find("\"dust\":41"), std::string::npos)
        << save_load_fixture::FileText(SaveFile());
    EXPECT_NE(AllText().find("###game_end###0"), std::string::npos);
}

// "ДА" on "В ГЛАВНОЕ МЕНЮ": reactivates, saves, changes room plainly; the
// menu is left closed, so the next Escape in a play room opens it.
TEST_F(PauseInput, YesOnMainMenuReactivatesSavesAndChangesRoom) {
    ASSERT_TRUE(StartPause()) << AllText();
    OpenInPlayRoom();
    SetPauseVar("show_settings", true);
    SetGlobal("dust", 42);
    ClickAt(960, ButtonY(2));
    ASSERT_EQ(PauseVar("confirm_action").Text(), "main_menu");
    Recorded().clear();
    ClickAt(880, 920);
    EXPECT_EQ(Room(), game::rm_main_menu);
    EXPECT_FALSE(Paused());
    EXPECT_FALSE(Active(game::obj_transition));
    const int32_t activate = FirstCall("instance_activate_all"), save = FirstCall("file_text_open_write");
    ASSERT_GE(activate, 0);
    EXPECT_LT(activate, save);
    EXPECT_LT(save, FirstCall("room_goto"));
    EXPECT_NE(save_load_fixture::FileText(SaveFile()).find("\"dust\":42"), std::string::npos);
    EXPECT_EQ(PauseVar("confirm_action").Text(), "");
    EXPECT_FALSE(PauseVar("show_settings").Bool());
    GoTo(game::rm_biome_3);
    Escape();
    EXPECT_TRUE(Paused());
}

TEST_F(PauseInput, NoClosesTheConfirmationAndAClickBetweenTheAnswersDoesNothing) {
    ASSERT_TRUE(StartPause()) << AllText();
    OpenInPlayRoom();
    ClickAt(960, ButtonY(3));
    ASSERT_EQ(PauseVar("confirm_action").Text(), "exit");
    Recorded().clear();
    ClickAt(960, 920);
    EXPECT_EQ(PauseVar("confirm_action").Text(), "exit");
    EXPECT_EQ(Plays(game::snd_ui_click), 0);
    // The buttons take no click while the question is open.
    ClickAt(960, ButtonY(0));
    EXPECT_TRUE(Paused());
    EXPECT_EQ(Plays(game::snd_ui_click), 0);
    ClickAt(1040, 920);
    EXPECT_EQ(PauseVar("confirm_action").Text(), "");
    EXPECT_EQ(Plays(game::snd_ui_click), 1);
    EXPECT_TRUE(Paused());
    EXPECT_FALSE(std::filesystem::exists(SaveFile()));
}

}  // namespace pause_input_test
