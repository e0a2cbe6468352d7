// The pause menu's Draw GUI, read back from the calls it makes in the real
// runner on the game's data, in the boot room where nothing else draws:
// nothing while the game runs, the dimming, title and buttons with the
// hover look, the settings panel sliding in with its labels, tracks, fills,
// frames and handles, the confirmation, and the state it leaves.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/code/pause_fixture.h"

namespace pause_draw_test {

// Each test starts the runner through PauseRun, brings the pause object into a state by Escape,
// the mouse or direct writes to its variables, then calls Frame. Frame empties the shared record,
// steps once and sorts the recorded calls into a DrawnFrame, whose shapes are read by position in
// drawing order and whose texts are looked up by their string. StartPause has to come first, since
// it installs the recorders. The object's Step runs before its drawing in the same frame, so
// expected values allow for what that Step changes.
VNL_FUNC(draw_get_alpha);
VNL_FUNC(draw_get_halign);
VNL_FUNC(draw_get_valign);

using main_menu_fixture::CallsOf;
using main_menu_fixture::DrawnFrame;
using main_menu_fixture::kInputLag;
using main_menu_fixture::Outlined;
using main_menu_fixture::Recorded;
using main_menu_fixture::Shape;
using pause_fixture::PauseRun;

// The colours are in blue-green-red order: 0x808000 is blue 128, green 128, red 0.
constexpr double kTeal = 0x808000, kWhite = 0xFFFFFF, kBlack = 0, kDarkGrey = 0x404040, kSilver = 0xC0C0C0;

class PauseDraw : public PauseRun {
protected:
    // Opens the menu in the boot room.
    void Open() {
        // Escape ends on the frame that sees the press, with the release injected but not yet
        // stepped, so Paused can be read at once.
        Escape();
        ASSERT_TRUE(Paused());
    }
    // Draws one frame and sorts the calls.
    DrawnFrame Frame() {
        // Without the clearing, shapes of earlier frames would stay in the record and shift every
        // index and count the tests rely on.
        Recorded().clear();
        Step();
        return DrawnFrame::FromRecord();
    }
    // The last argument 0 asks for a filled rectangle; the corners span the whole 1920 by 1080
    // GUI.
    static void ExpectDim(const Shape& shape, double alpha) {
        EXPECT_EQ(shape.name, "draw_rectangle");
        EXPECT_EQ(shape.args, (std::vector<double>{0, 0, 1920, 1080, 0}));
        EXPECT_EQ(shape.colour, kBlack);
        EXPECT_EQ(shape.alpha, alpha);
    }
};

TEST_F(PauseDraw, NothingWhileTheGameRuns) {
    ASSERT_TRUE(StartPause()) << AllText();
    // The panel and the question are both made ready to show, so an empty record proves that the
    // closed menu alone holds the drawing back.
    SetPauseVar("show_settings", true);
    SetPauseVar("settings_anim", 1);
    SetPauseVar("confirm_action", "exit");
    Frame();
    for (const char* drawer : {"draw_text", "draw_rectangle", "draw_circle", "draw_set_font", "draw_set_halign"}) {
        EXPECT_TRUE(CallsOf(drawer).empty()) << drawer;
    }
}

TEST_F(PauseDraw, TitleAndButtonsWithTheHoveredOneRaisedInSwappedColours) {
    ASSERT_TRUE(StartPause()) << AllText();
    Open();
    // The second button's centre, 450 + 90 * 1 = 540, hence index 1 below.
    MoveTo(960, 540);
    Step(kInputLag + 1);
    ASSERT_EQ(PauseVar("hovered_btn").Real(), 1);
    const DrawnFrame drawn = Frame();
    ASSERT_FALSE(drawn.shapes.empty());
    ExpectDim(drawn.shapes[0], 0.65);
    EXPECT_EQ(main_menu_fixture::AssetIndex(CallsOf("draw_set_font").front().args[0]), game::fnt_menu);
    const Outlined title = drawn.Text("ПАУЗА");
    EXPECT_EQ(title.X(), 960);
    EXPECT_EQ(title.Y(), 260);
    EXPECT_EQ(title.TextColour(), kWhite);
    EXPECT_EQ(title.OutlineColour(), kTeal);
    EXPECT_EQ(title.Width(), 4);
    // Rows stand 90 pixels apart from 450. The hovered one is drawn 4 pixels higher, with its text
    // and outline colours exchanged and the outline 3 wide instead of 2.
    const struct {
        const char* text;
        double y, colour, outline, width;
    } buttons[] = {
        {"ПРОДОЛЖИТЬ", 450, kWhite, kTeal, 2},
        {"НАСТРОЙКИ", 540 - 4, kTeal, kWhite, 3},
        {"В ГЛАВНОЕ МЕНЮ", 630, kWhite, kTeal, 2},
        {"ВЫЙТИ ИЗ ИГРЫ", 720, kWhite, kTeal, 2},
    };
    for (const auto& button : buttons) {
        SCOPED_TRACE(button.text);
        const Outlined drawn_button = drawn.Text(button.text);
        EXPECT_EQ(drawn_button.X(), 960);
        EXPECT_EQ(drawn_button.Y(), button.y);
        EXPECT_EQ(drawn_button.TextColour(), button.colour);
        EXPECT_EQ(drawn_button.OutlineColour(), button.outline);
        EXPECT_EQ(drawn_button.Alpha(), 1);
        EXPECT_EQ(drawn_button.Width(), button.width);
    }
    EXPECT_EQ(drawn.shapes.size(), 1u) << "no panel, no confirmation";
    // Alignment 0 is left and top. The menu centres its texts, so it has to put these back or
    // later drawing would inherit them.
    EXPECT_EQ(Call(vnl_fn_draw_get_halign, {}).Real(), 0);
    EXPECT_EQ(Call(vnl_fn_draw_get_valign, {}).Real(), 0);
    EXPECT_EQ(Call(vnl_fn_draw_get_alpha, {}).Real(), 1);
}

TEST_F(PauseDraw, TheSettingsPanelItsLabelsBarsAndHandles) {
    ASSERT_TRUE(StartPause()) << AllText();
    Open();
    // Music and effects take the two ends of the range, while the master volume keeps its starting
    // 0.7.
    SetGlobal("music_volume", 0);
    SetGlobal("sfx_volume", 1);
    SetPauseVar("show_settings", true);
    SetPauseVar("settings_anim", 0.5);
    SetPauseVar("dragging_slider", 1);
    const DrawnFrame drawn = Frame();
    // The Step eased the value once before the drawing.
    const double a = PauseVar("settings_anim").Real();
    // One step covers 12% of the way left to 1: 0.5 becomes 0.56, which puts the panel at 1350 -
    // 30 * 0.56 = 1333.2.
    ASSERT_DOUBLE_EQ(a, 0.5 + 0.5 * 0.12);
    const double panel = 1350 + (1320 - 1350) * a;
    const char* labels[] = {"Общая: 70%", "Музыка: 0%", "Эффекты: 100%"};
    const double values[] = {0.7, 0, 1};
    // One dimming, then five shapes for each of the three sliders.
    ASSERT_EQ(drawn.shapes.size(), 1u + 15u);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(labels[i]);
        const double top = 450 + 75 * i;
        const Outlined label = drawn.Text(labels[i]);
        EXPECT_DOUBLE_EQ(label.X(), panel);
        EXPECT_EQ(label.Y(), top - 6);
        EXPECT_EQ(label.TextColour(), kWhite);
        EXPECT_EQ(label.OutlineColour(), kBlack);
        EXPECT_DOUBLE_EQ(label.Alpha(), a);
        EXPECT_EQ(label.Width(), 2);
        // Shape 0 is the dimming, so the sliders start at 1, 6 and 11.
        const Shape* s = &drawn.shapes[1 + size_t(i) * 5];
        // The bar is 320 long: at 0.7 the handle stands at 1333.2 + 224 = 1557.2, at 0 on the left
        // end, at 1 on the right.
        const double handle = panel + values[i] * 320;
        // Track, fill, frame, handle and its outline.
        EXPECT_EQ(s[0].args, (std::vector<double>{panel, top, panel + 320, top + 14, 0}));
        EXPECT_EQ(s[0].colour, kDarkGrey);
        EXPECT_DOUBLE_EQ(s[0].alpha, a * 0.4);
        // The fill ends under the handle's centre. At volume 0 it has no width but is still drawn,
        // which keeps the count at five.
        EXPECT_EQ(s[1].args, (std::vector<double>{panel, top, handle, top + 14, 0}));
        EXPECT_EQ(s[1].colour, kTeal);
        EXPECT_DOUBLE_EQ(s[1].alpha, a);
        EXPECT_EQ(s[2].args, (std::vector<double>{panel, top, panel + 320, top + 14, 1}));
        EXPECT_EQ(s[2].colour, kWhite);
        // The centre lies halfway down the 14-pixel bar and the radius is 12, so the handle
        // reaches beyond the bar above and below.
        EXPECT_EQ(s[3].args, (std::vector<double>{handle, top + 7, 12, 0}));
        EXPECT_EQ(s[3].colour, i == 1 ? kWhite : kSilver) << "the dragged handle white";
        EXPECT_DOUBLE_EQ(s[3].alpha, a);
        EXPECT_EQ(s[4].args, (std::vector<double>{handle, top + 7, 12, 1}));
        EXPECT_EQ(s[4].colour, kBlack);
    }
    EXPECT_EQ(Call(vnl_fn_draw_get_alpha, {}).Real(), 1);
}

// The panel shows above 0.01: at 0.01 (within the runtime's comparison) it
// is not drawn; just above, it is drawn almost transparent, almost 30
// pixels right of its place.
TEST_F(PauseDraw, ThePanelShowsOnlyAbove0Point01) {
    ASSERT_TRUE(StartPause()) << AllText();
    Open();
    for (const auto& [anim, shown] : {std::pair{0.01, false}, std::pair{0.0101, true}}) {
        SCOPED_TRACE(anim);
        // With the panel switched off the value eases towards 0, yet the panel must still be drawn
        // while it slides out.
        SetPauseVar("show_settings", false);
        // The frame's Step multiplies the value by 0.88 before the drawing, so dividing first
        // makes it arrive at anim: 0.01 / 0.88 is about 0.01136, and eases back to 0.01.
        SetPauseVar("settings_anim", anim / 0.88);
        const DrawnFrame drawn = Frame();
        EXPECT_NEAR(PauseVar("settings_anim").Real(), anim, 1e-12);
        EXPECT_EQ(drawn.Drawn("Общая: 70%"), shown);
        EXPECT_EQ(drawn.shapes.size(), shown ? 16u : 1u);
        if (shown) {
            // The same slide as 1350 - 30 * anim; for 0.0101 it gives 1349.697.
            EXPECT_NEAR(drawn.Text("Общая: 70%").X(), 1320 + 30 * (1 - anim), 1e-9);
        }
    }
}

TEST_F(PauseDraw, TheConfirmationOverASecondDimmingWithItsAnswers) {
    ASSERT_TRUE(StartPause()) << AllText();
    Open();
    SetPauseVar("show_settings", true);
    // Already at its target, so the Step leaves it at 1 and the panel is fully out.
    SetPauseVar("settings_anim", 1);
    // The pointer rests on the centre of "ДА" without a click, so the question stays open through
    // both cases.
    MoveTo(880, 920);
    Step(kInputLag + 1);
    const struct {
        const char* action;
        const char* question;
    } cases[] = {{"exit", "УВЕРЕНЫ?"}, {"main_menu", "ТОЧНО?"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        SetPauseVar("confirm_action", c.action);
        // A hover left over on the first button; the frame must not show it while the question is
        // open, as checked at the end of the loop.
        SetPauseVar("hovered_btn", 0);
        const DrawnFrame drawn = Frame();
        // The dimming, the panel's 15 shapes, then the second dimming.
        ASSERT_EQ(drawn.shapes.size(), 17u);
        ExpectDim(drawn.shapes[0], 0.65);
        // Being the last shape, the second dimming also covers the panel.
        ExpectDim(drawn.shapes[16], 0.7);
        // The std::string makes this compare the text; two plain char pointers would compare
        // addresses.
        EXPECT_FALSE(drawn.Drawn(c.action == std::string("exit") ? "ТОЧНО?" : "УВЕРЕНЫ?"));
        const Outlined question = drawn.Text(c.question);
        EXPECT_EQ(question.X(), 960);
        EXPECT_EQ(question.Y(), 820);
        EXPECT_EQ(question.TextColour(), kWhite);
        EXPECT_EQ(question.OutlineColour(), kBlack);
        EXPECT_EQ(question.Width(), 3);
        const Outlined yes = drawn.Text("ДА");
        EXPECT_EQ(yes.X(), 880);
        EXPECT_EQ(yes.Y(), 920);
        EXPECT_EQ(yes.TextColour(), kTeal) << "hovered";
        EXPECT_EQ(yes.OutlineColour(), kBlack);
        // A hovered answer changes its text colour and widens its outline, but unlike a menu
        // button it keeps the black outline and its height.
        EXPECT_EQ(yes.Width(), 3);
        const Outlined no = drawn.Text("НЕТ");
        EXPECT_EQ(no.X(), 1040);
        EXPECT_EQ(no.Y(), 920);
        EXPECT_EQ(no.TextColour(), kWhite);
        EXPECT_EQ(no.Width(), 2);
        // No button hovered while the question is open.
        const Outlined first = drawn.Text("ПРОДОЛЖИТЬ");
        EXPECT_EQ(first.Y(), 450);
        EXPECT_EQ(first.TextColour(), kWhite);
        EXPECT_EQ(Call(vnl_fn_draw_get_halign, {}).Real(), 0);
        EXPECT_EQ(Call(vnl_fn_draw_get_valign, {}).Real(), 0);
    }
}

}  // namespace pause_draw_test
