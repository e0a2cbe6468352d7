// The main menu's Draw GUI, read back from the calls it makes in the real
// runner on the game's data: buttons hovered, unhovered and disabled, the
// sliders, the delete-save button, the confirmation and the state left; and
// the road from the boot room through the menu to the intro with nothing
// recorded or faked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/code/main_menu_fixture.h"

namespace main_menu_draw_test {

VNL_FUNC(draw_get_alpha);
VNL_FUNC(draw_get_halign);
VNL_FUNC(draw_get_valign);
VNL_FUNC(instance_exists);
VNL_FUNC(variable_instance_get);

using main_menu_fixture::CallsOf;
using main_menu_fixture::DrawnFrame;
using main_menu_fixture::kInputLag;
using main_menu_fixture::MenuRun;
using main_menu_fixture::Outlined;
using main_menu_fixture::Recorded;
using main_menu_fixture::Shape;

class MainMenuDraw : public MenuRun {
protected:
    // Draws one frame and sorts the calls.
    void Frame() {
        Recorded().clear();
        Step();
        drawn_ = DrawnFrame::FromRecord();
        shapes_ = drawn_.shapes;
    }
    Outlined Text(const std::string& text) { return drawn_.Text(text); }
    bool Drawn(const std::string& text) { return drawn_.Drawn(text); }
    DrawnFrame drawn_;
    std::vector<Shape> shapes_;
};

TEST_F(MainMenuDraw, ButtonsHoveredUnhoveredAndDisabled) {
    ASSERT_TRUE(StartMenu()) << AllText();
    MoveTo(140, 530);
    Step(kInputLag + 1);
    Frame();
    const struct {
        const char* text;
        double x, y, colour, outline, alpha, width;
    } buttons[] = {
        {"ПРОДОЛЖИТЬ", 120, 420, 0x808080, 0x404040, 0.5, 2},
        {"НОВАЯ ИГРА", 135, 530, 0x808000, 0xFFFFFF, 1, 3},
        {"НАСТРОЙКИ", 120, 640, 0xFFFFFF, 0x808000, 1, 2},
        {"ВЫХОД", 120, 750, 0xFFFFFF, 0x808000, 1, 2},
    };
    for (const auto& button : buttons) {
        SCOPED_TRACE(button.text);
        const Outlined drawn = Text(button.text);
        EXPECT_EQ(drawn.X(), button.x);
        EXPECT_EQ(drawn.Y(), button.y);
        EXPECT_EQ(drawn.TextColour(), button.colour);
        EXPECT_EQ(drawn.OutlineColour(), button.outline);
        EXPECT_EQ(drawn.Alpha(), button.alpha);
        EXPECT_EQ(drawn.Width(), button.width);
    }
    EXPECT_FALSE(Drawn("Общая: 70%"));
    EXPECT_FALSE(Drawn("Прогресс будет утерян"));
    EXPECT_EQ(Call(vnl_fn_draw_get_halign, {}).Real(), 0);
    EXPECT_EQ(Call(vnl_fn_draw_get_valign, {}).Real(), 0);
    EXPECT_EQ(Call(vnl_fn_draw_get_alpha, {}).Real(), 1);
}

TEST_F(MainMenuDraw, TheSettingsPanelItsSlidersAndTheDeleteButton) {
    ASSERT_TRUE(StartMenu()) << AllText();
    SetGlobal("music_volume", 0);
    SetGlobal("sfx_volume", 1);
    SetMenuVar("show_settings", true);
    SetMenuVar("settings_anim", 1);
    SetMenuVar("dragging_slider", 1);
    Frame();
    // The Step eased the value once more before the drawing.
    const double a = MenuVar("settings_anim").Real();
    const double panel = 640 + 40 * a;
    const char* labels[] = {"Общая: 70%", "Музыка: 0%", "Эффекты: 100%"};
    const double values[] = {0.7, 0, 1};
    // Five shapes a slider, then the room's glow trail: one rectangle in its
    // Draw GUI End, after the menu's Draw GUI, over the trail resting at the
    // GUI's origin widened by the glow's reach (six radii of the GUI's
    // height, and two pixels).
    ASSERT_EQ(shapes_.size(), 16u);
    const double reach = 6 * 0.01 * 1080.0 + 2;
    EXPECT_EQ(shapes_.back().args, (std::vector<double>{0, 0, reach, reach, 0}));
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(labels[i]);
        const double top = 420 + 75 * i;
        const Outlined label = Text(labels[i]);
        EXPECT_DOUBLE_EQ(label.X(), panel);
        EXPECT_EQ(label.Y(), top - 6);
        EXPECT_EQ(label.TextColour(), 0xFFFFFF);
        EXPECT_EQ(label.OutlineColour(), 0);
        const Shape* s = &shapes_[size_t(i) * 5];
        EXPECT_EQ(s[0].colour, 0x404040);
        EXPECT_DOUBLE_EQ(s[0].args[2], panel + 320);
        EXPECT_EQ(s[0].args[4], 0);
        EXPECT_EQ(s[1].colour, 0x808000);
        EXPECT_DOUBLE_EQ(s[1].args[2], panel + values[i] * 320);
        EXPECT_EQ(s[2].args[4], 1);
        EXPECT_EQ(s[3].name, "draw_circle");
        EXPECT_DOUBLE_EQ(s[3].args[0], panel + values[i] * 320);
        EXPECT_EQ(s[3].args[1], top + 7);
        EXPECT_EQ(s[3].args[2], 12);
        EXPECT_EQ(s[3].colour, i == 1 ? 0xFFFFFF : 0xC0C0C0);
        EXPECT_EQ(s[4].colour, 0);
        EXPECT_EQ(s[4].args[3], 1);
    }
    EXPECT_EQ(Call(vnl_fn_draw_get_alpha, {}).Real(), 1);
}

TEST_F(MainMenuDraw, TheDeleteButtonWithAndWithoutASave) {
    WriteSave();
    ASSERT_TRUE(StartMenu()) << AllText();
    SetMenuVar("show_settings", true);
    SetMenuVar("settings_anim", 1);
    MoveTo(680 + 20, 685);
    Step(kInputLag + 1);
    Frame();
    ASSERT_TRUE(MenuVar("hover_delete_btn").Bool());
    double panel = 640 + 40 * MenuVar("settings_anim").Real();
    // With a save and hovered: dark red on black, shifted and thicker.
    const Outlined red = Text("УДАЛИТЬ СОХРАНЕНИЕ");
    EXPECT_DOUBLE_EQ(red.X(), panel + 10);
    EXPECT_EQ(red.Y(), 685);
    EXPECT_EQ(red.TextColour(), 0x000080);
    EXPECT_EQ(red.OutlineColour(), 0);
    EXPECT_EQ(red.Width(), 3);

    // Without one (deleted by the click): grey at 40 % of the panel's
    // alpha, neither moved nor thicker while hovered.
    Press();
    Release();
    Frame();
    ASSERT_TRUE(MenuVar("hover_delete_btn").Bool());
    const double a = MenuVar("settings_anim").Real();
    panel = 640 + 40 * a;
    const Outlined grey = Text("УДАЛИТЬ СОХРАНЕНИЕ");
    EXPECT_DOUBLE_EQ(grey.X(), panel);
    EXPECT_EQ(grey.TextColour(), 0x808080);
    EXPECT_EQ(grey.OutlineColour(), 0x404040);
    EXPECT_DOUBLE_EQ(grey.Alpha(), a * 0.4);
    EXPECT_EQ(grey.Width(), 2);
}

TEST_F(MainMenuDraw, TheConfirmationWithItsAnswers) {
    ASSERT_TRUE(StartMenu()) << AllText();
    SetMenuVar("show_warning", true);
    SetMenuVar("warning_anim", 1);
    SetMenuVar("hover_warn_yes", true);
    MoveTo(680 + 5, 520);
    Step(kInputLag + 1);
    Frame();
    const double a = MenuVar("warning_anim").Real();
    const double x = 640 + 40 * a;
    const Outlined prompt = Text("Прогресс будет утерян");
    EXPECT_DOUBLE_EQ(prompt.X(), x);
    EXPECT_EQ(prompt.Y(), 420);
    EXPECT_EQ(prompt.TextColour(), 0x00FFFF);
    EXPECT_DOUBLE_EQ(prompt.Alpha(), a);
    const Outlined yes = Text("ДА");
    EXPECT_DOUBLE_EQ(yes.X(), x + 10);
    EXPECT_EQ(yes.Y(), 520);
    EXPECT_EQ(yes.TextColour(), 0x000080);
    EXPECT_EQ(yes.OutlineColour(), 0xFFFFFF);
    EXPECT_EQ(yes.Width(), 3);
    const Outlined no = Text("НЕТ");
    EXPECT_DOUBLE_EQ(no.X(), x + 140);
    EXPECT_EQ(no.TextColour(), 0xFFFFFF);
    EXPECT_EQ(no.OutlineColour(), 0x808000);
    EXPECT_EQ(no.Width(), 2);
    EXPECT_EQ(Call(vnl_fn_draw_get_alpha, {}).Real(), 1);
    EXPECT_EQ(Call(vnl_fn_draw_get_valign, {}).Real(), 0);
}

// The game's own data file and start-up, nothing recorded: the boot room
// blends into the menu; a click during that blend starts no second
// transition; once it has ended, "НОВАЯ ИГРА" without a save resets the
// progress and the "ink" transition takes the game to the intro.
// (A home folder of the run's own keeps any save elsewhere out.)
class MainMenuRoad : public save_load_fixture::SaveRun {};

TEST_F(MainMenuRoad, FromTheBootRoomThroughTheMenuToTheIntro) {
    ASSERT_TRUE(Start(game_code_fixture::kBootFirst)) << AllText();
    ASSERT_GT(StepUntil(600, [this] { return Room() == game::rm_main_menu; }), 0) << AllText();
    const vnl::Value transition = game::AssetRef(game::AssetType::Object, game::obj_transition);
    ASSERT_TRUE(Call(vnl_fn_instance_exists, {transition}).Bool());
    NullWindowBackend* window = harness_.Window();
    ASSERT_NE(window, nullptr);
    // The window pixel that the GUI transform maps into "НОВАЯ ИГРА".
    const auto click = [&] {
        const int32_t wx = int32_t(140 / (Input_TransformX(1, 0) - Input_TransformX(0, 0)));
        const int32_t wy = int32_t(530 / (Input_TransformY(0, 1) - Input_TransformY(0, 0)));
        WindowEvent event;
        event.kind = WindowEventKind::MouseMove;
        event.x = wx, event.y = wy;
        window->Inject(event);
        window->SetCursorPosition(wx, wy);
        harness_.StepFrames(kInputLag + 1);
        event.kind = WindowEventKind::MouseButtonDown;
        event.button = 1;
        window->Inject(event);
        harness_.StepFrames(kInputLag);
        event.kind = WindowEventKind::MouseButtonUp;
        window->Inject(event);
        harness_.StepFrames(kInputLag);
    };
    click();
    ASSERT_TRUE(Call(vnl_fn_instance_exists, {transition}).Bool());
    const vnl::Value target = Call(vnl_fn_variable_instance_get, {First(game::obj_transition), "target_room"});
    EXPECT_EQ(main_menu_fixture::AssetIndex(target), game::rm_main_menu);
    ASSERT_GT(StepUntil(400, [&] { return !Call(vnl_fn_instance_exists, {transition}).Bool(); }), 0);

    SetGlobal("dust", 77);
    click();
    EXPECT_EQ(Global("dust").Real(), 0);
    ASSERT_GT(StepUntil(600, [this] { return Room() == game::rm_intro; }), 0) << AllText();
    EXPECT_EQ(AllText().find("ERROR"), std::string::npos) << AllText();
}

}  // namespace main_menu_draw_test
