// The skill tree's tooltip panel in the real runner on the game's data,
// started from the boot room (so the outline font is baked) and moved to the
// skill-tree room on the null device. The panel is read from the record of
// the drawing built-ins its Draw GUI End called: the controller's first
// node is given a place, lines and the clocks, and the event is run on the
// room's own controller; the last test hovers a node with the mouse and
// reads the frame the hover begins.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runner/core/instance_ids.h"
#include "runner/vm/vnl_exception.h"
#include "tests/game/code/draw_record.h"

namespace skill_tree_tooltip_test {

VNL_VAR(nodes);
VNL_VAR(hovered);
VNL_VAR(unlocked);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(level);
VNL_VAR(max_level);
VNL_VAR(tooltip_lines);
VNL_VAR(tooltip_anim_timer);
VNL_VAR(tooltip_sway_phase);
VNL_VAR(cam_x);
VNL_VAR(cam_y);
VNL_VAR(current_zoom);
VNL_VAR(id);
VNL_GLOBAL(update_tooltip);
VNL_VAR(view_camera);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);
VNL_FUNC(display_get_gui_width);
VNL_FUNC(display_get_gui_height);
VNL_FUNC(draw_set_font);
VNL_FUNC(string_height_ext);
VNL_FUNC(string_height);
VNL_FUNC(struct_remove);
VNL_FUNC(window_get_width);
VNL_FUNC(window_get_height);
VNL_FUNC(sprite_get_height);
VNL_FUNC(array_push);

// View 0's camera (the built-in array view_camera).
inline vnl::Value ViewCamera() {
    vnl::Frame f("view_camera", nullptr, nullptr);
    return vnl::GetElement(f, vnl_var_view_camera, 0);
}


using draw_record::Draw;
using draw_record::DrawsOf;
using main_menu_fixture::AssetIndex;

constexpr double kLightGreen = 0xA0F06B, kDarkRed = 128;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// One tooltip line to build: its kind, and the text or the five prices.
struct Line {
    const char* kind;
    std::string text;
    double prices[5] = {};
};

class TooltipPanel : public main_menu_fixture::MenuRun {
protected:
    void SetUp() override {
        MenuRun::SetUp();
        ASSERT_TRUE(StartGame()) << AllText();
        std::remove(SavePath().c_str());
        Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_skill_tree)});
        Step(2);
        ASSERT_EQ(Room(), game::rm_skill_tree);
        draw_record::Install(true);
        // A script error here would otherwise leave only "unknown exception".
        try {
            ReadView();
        } catch (const ScriptException& e) {
            const RValue* m = ZQVNLException_Member(e.Value(), "longMessage");
            FAIL() << (m ? vnl::Value::Copy(m).Text() : std::string("?"));
        }
    }
    void ReadView() {
        const vnl::Value camera = ViewCamera();
        camX_ = Call(vnl_fn_camera_get_view_x, {camera}).Real();
        camY_ = Call(vnl_fn_camera_get_view_y, {camera}).Real();
        camW_ = Call(vnl_fn_camera_get_view_width, {camera}).Real();
        camH_ = Call(vnl_fn_camera_get_view_height, {camera}).Real();
        guiW_ = Call(vnl_fn_display_get_gui_width, {}).Real();
        guiH_ = Call(vnl_fn_display_get_gui_height, {}).Real();
        ASSERT_EQ(guiW_, 1920);
        ASSERT_EQ(guiH_, 1080);
    }
    vnl::Value Tree() { return First(game::obj_skill_tree); }
    vnl::Value Node(int32_t i) { return vnl::Index(Variable(Tree(), vnl_var_nodes), i); }
    void SetTree(const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("skill_tree_tooltip_test", nullptr, nullptr);
        vnl::SetOn(f, Tree(), variable, value);
    }
    // Node 0 unlocked, with its centre at the GUI point (gx, gy) and the lines.
    void PlaceNode(double gx, double gy, const std::vector<Line>& lines) {
        const vnl::Value node = Node(0);
        vnl::SetMember(node, vnl_var_unlocked, true);
        vnl::SetMember(node, vnl_var_x, camX_ + gx * camW_ / guiW_);
        vnl::SetMember(node, vnl_var_y, camY_ + gy * camH_ / guiH_);
        vnl::Frame f("skill_tree_tooltip_test", nullptr, nullptr);
        vnl::Value list = vnl::Array(f, {});
        std::vector<vnl::Value> made;
        for (const Line& line : lines) made.push_back(Make(f, line));
        for (size_t i = 0; i < made.size(); ++i) {
            vnl::CallArgs(f, vnl_fn_array_push, {list, made[i]});
        }
        vnl::SetMember(node, vnl_var_tooltip_lines, list);
    }
    static vnl::Value Make(vnl::Frame& f, const Line& line) {
        const std::string kind = line.kind;
        if (kind == "title") return vnl::New(f, vnl_self_vnl_Script_TooltipLineTitle, line.text);
        if (kind == "desc") return vnl::New(f, vnl_self_vnl_Script_TooltipLineDesc, line.text);
        if (kind == "level") return vnl::New(f, vnl_self_vnl_Script_TooltipLineLevel, line.text);
        if (kind == "bonus") return vnl::New(f, vnl_self_vnl_Script_TooltipLineBonus, line.text);
        if (kind == "divider") return vnl::New(f, vnl_self_vnl_Script_TooltipLineDivider);
        const double* p = line.prices;
        return vnl::New(f, vnl_self_vnl_Script_TooltipLineCost, p[0], p[1], p[2], p[3], p[4]);
    }
    // Runs the controller's Draw GUI End once with the hover and the clocks.
    void DrawPanel(const vnl::Value& hovered, double timer, double phase) {
        SetTree(vnl_var_hovered, hovered);
        SetTree(vnl_var_tooltip_anim_timer, timer);
        SetTree(vnl_var_tooltip_sway_phase, phase);
        main_menu_fixture::Recorded().clear();
        CInstance* self = Instance_FindById(Tree().Int());
        try {
            vnl_Object_obj_skill_tree_Draw_75(self, self);
        } catch (const ScriptException& e) {
            const RValue* m = ZQVNLException_Member(e.Value(), "longMessage");
            ADD_FAILURE() << (m ? vnl::Value::Copy(m).Text() : std::string("?"));
        }
    }
    // The panel's stretched background: sprite, frame, x, y, w, h, colour, alpha.
    std::vector<Draw> Panels() { return DrawsOf("draw_sprite_stretched_ext"); }
    double Measure(int32_t font, const LinkRecord& fn, std::initializer_list<vnl::Value> args) {
        Call(vnl_fn_draw_set_font, {game::AssetRef(game::AssetType::Font, font)});
        return Call(fn, args).Real();
    }
    double Wrapped(int32_t font, const std::string& text) {
        return Measure(font, vnl_fn_string_height_ext, {text, -1, 460});
    }
    // The nine stamps of an outlined text, in order.
    std::vector<Draw> Stamps(const std::string& name, const std::string& text) {
        std::vector<Draw> out;
        for (const Draw& d : DrawsOf(name)) {
            if (d.Text(2) == text) out.push_back(d);
        }
        return out;
    }
    std::vector<int32_t> Icons() {
        std::vector<int32_t> out;
        for (const Draw& d : DrawsOf("draw_sprite_ext")) out.push_back(AssetIndex(d.args[0]));
        return out;
    }
    double camX_ = 0, camY_ = 0, camW_ = 1, camH_ = 1, guiW_ = 0, guiH_ = 0;
};

const std::vector<Line> kFull = {{"title", "Искра"},   {"desc", "Короткое описание"}, {"divider", ""},
                                 {"level", "Уровень 1/5"}, {"cost", "", {100, 0, 5, 0, 0}}, {"bonus", "+5%"}};

// Beside the node at 68 right and 62 up; the flip to the left at the right
// edge; pushed inside the 8-pixel margin at the top and bottom; the sway
// added after the clamp, so it may cross the margin by up to 7 pixels.
TEST_F(TooltipPanel, ThePanelStandsBesideTheNodeFlipsAtTheRightAndKeepsTheMarginBeforeTheSway) {
    PlaceNode(600, 500, kFull);
    DrawPanel(0, 1, 0);
    ASSERT_EQ(Panels().size(), 1u);
    const double h = Panels()[0].Arg(5);
    const struct {
        double gx, gy, phase;
        double px, py;
    } cases[] = {
        {600, 500, 0, 668, 438},
        {1900, 500, 0, 1900 - 568, 438},
        {1400, 500, 0, 1400 - 568, 438},  // 1468 + 500 passes 1912: flipped
        {1300, 500, 0, 1368, 438},        // 1368 + 500 = 1868 fits
        {30, 500, 0, 98, 438},
        {-100, 500, 0, 8, 438},  // a node off the left edge
        {600, 20, 0, 668, 8},
        {600, 1075, 0, 668, 1080 - h - 8},
        {600, 500, M_PI / 5, 668, 438 + 7},      // sin(pi / 2) at 2.5 rad/s
        {600, 20, 3 * M_PI / 5, 668, 8 - 7},     // over the margin by the sway
        {600, 1075, M_PI / 5, 668, 1080 - h - 8 + 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "node at " << c.gx << ", " << c.gy << " phase " << c.phase);
        PlaceNode(c.gx, c.gy, kFull);
        DrawPanel(0, 1, c.phase);
        ASSERT_EQ(Panels().size(), 1u);
        const Draw panel = Panels()[0];
        EXPECT_EQ(AssetIndex(panel.args[0]), game::spr_tooltip_panel);
        EXPECT_NEAR(panel.Arg(2), c.px, 1e-6);
        EXPECT_NEAR(panel.Arg(3), c.py, 1e-6);
        EXPECT_EQ(panel.Arg(4), 500);
        EXPECT_EQ(panel.Arg(5), h);
    }
}

// alpha = min(1, timer / 0.18): the panel's tint black at 0.75 alpha, the
// title at alpha, the description at 0.9 alpha; the sway scaled by alpha.
TEST_F(TooltipPanel, TheFadeReachesFullOpacityAt018SecondsAndScalesPanelTextAndSway) {
    for (const double timer : {1.0 / 60, 0.09, 0.18, 0.5}) {
        SCOPED_TRACE(timer);
        const double a = std::fmin(1, timer / 0.18);
        PlaceNode(600, 500, kFull);
        DrawPanel(0, timer, M_PI / 5);
        ASSERT_EQ(Panels().size(), 1u);
        EXPECT_EQ(Panels()[0].Arg(6), 0) << "tinted black";
        EXPECT_NEAR(Panels()[0].Arg(7), 0.75 * a, 1e-12);
        EXPECT_NEAR(Panels()[0].Arg(3), 438 + 7 * a, 1e-6);
        const std::vector<Draw> title = Stamps("draw_text_ext", "Искра");
        ASSERT_EQ(title.size(), 9u);
        EXPECT_NEAR(title[0].alpha, a, 1e-12);
        EXPECT_EQ(title[0].colour, 0);
        EXPECT_EQ(title[8].colour, 0x808000);
        EXPECT_NEAR(title[0].Arg(0), 668 + 250 - 3, 1e-6) << "thickness 3, x outer";
        EXPECT_NEAR(title[1].Arg(0), 668 + 250 - 3, 1e-6);
        EXPECT_EQ(title[8].halign, 1);
        const std::vector<Draw> desc = Stamps("draw_text_ext", "Короткое описание");
        ASSERT_EQ(desc.size(), 9u);
        EXPECT_NEAR(desc[8].alpha, 0.9 * a, 1e-12);
        EXPECT_EQ(desc[8].Arg(3), -1);
        EXPECT_EQ(desc[8].Arg(4), 460);
    }
}

// The cost row: priced items only, in the order dust, stone, silver, gold,
// crystal; amounts in light green when the stock covers them (equal is
// enough), in dark red when not; icons scaled to the row's height.
TEST_F(TooltipPanel, CostAmountsAreGreenWhenCoveredRedWhenNotAndZeroAmountsAreSkipped) {
    SetGlobal("dust", 100);
    SetGlobal("res_stone", 0);
    SetGlobal("res_silver", 4);
    SetGlobal("res_gold", 1000);
    SetGlobal("res_crystal", 0);
    PlaceNode(600, 500, {{"cost", "", {100, 0, 5, 7, 0}}});
    DrawPanel(0, 1, 0);
    EXPECT_EQ(Icons(), (std::vector<int32_t>{game::spr_icon_dust, game::spr_icon_silver, game::spr_icon_gold}));
    const double rh = 2 * Measure(game::fnt_main, vnl_fn_string_height, {"X"});
    for (const Draw& icon : DrawsOf("draw_sprite_ext")) {
        const double height = Call(vnl_fn_sprite_get_height, {icon.args[0]}).Real();
        EXPECT_NEAR(icon.Arg(4) * height, rh, 1e-9) << "drawn one row high";
        EXPECT_NEAR(icon.Arg(3), 438 + 16, 1e-6) << "origin at the row's top";
    }
    const struct {
        const char* amount;
        double colour;
    } amounts[] = {{"100", kLightGreen}, {"5", kDarkRed}, {"7", kLightGreen}};
    for (const auto& amount : amounts) {
        const std::vector<Draw> stamps = Stamps("draw_text", amount.amount);
        ASSERT_EQ(stamps.size(), 9u) << amount.amount;
        EXPECT_EQ(stamps[8].colour, amount.colour) << amount.amount;
        EXPECT_EQ(stamps[0].colour, 0) << amount.amount;
        EXPECT_EQ(stamps[8].halign, 0) << amount.amount;
    }
    // All covered: every amount green.
    SetGlobal("res_silver", 5);
    DrawPanel(0, 1, 0);
    for (const char* amount : {"100", "5", "7"}) EXPECT_EQ(Stamps("draw_text", amount)[8].colour, kLightGreen);
}

// A row of zeros draws nothing but keeps its height; an empty list gives an
// empty panel 32 high; a long description wraps at 460 and grows the panel.
TEST_F(TooltipPanel, HeightsFollowTheLinesInTheirFontsAndLongTextWraps) {
    const double xh = Measure(game::fnt_main, vnl_fn_string_height, {"X"});
    PlaceNode(600, 500, {{"cost", "", {0, 0, 0, 0, 0}}});
    DrawPanel(0, 1, 0);
    EXPECT_TRUE(Icons().empty());
    EXPECT_TRUE(DrawsOf("draw_text").empty());
    ASSERT_EQ(Panels().size(), 1u);
    EXPECT_EQ(Panels()[0].Arg(5), 32 + 2 * xh);

    PlaceNode(600, 500, {});
    DrawPanel(0, 1, 0);
    ASSERT_EQ(Panels().size(), 1u);
    EXPECT_EQ(Panels()[0].Arg(5), 32);

    std::string longText;
    for (int i = 0; i < 40; ++i) longText += "слово ";
    const std::string shortText = "слово";
    ASSERT_GT(Wrapped(game::fnt_main, longText), Wrapped(game::fnt_main, shortText)) << "wraps at 460";
    for (const std::string& text : {shortText, longText}) {
        PlaceNode(600, 500, {{"title", "Искра"}, {"desc", text}, {"divider", ""}});
        DrawPanel(0, 1, 0);
        ASSERT_EQ(Panels().size(), 1u);
        const double expected =
            32 + Wrapped(game::fnt_menu, "Искра") + 8 + Wrapped(game::fnt_main, text) + 8 + 8;
        EXPECT_EQ(Panels()[0].Arg(5), expected);
        // The divider's line, centred in its 8-pixel slot, inset 20.
        const std::vector<Draw> lines = DrawsOf("draw_line_width");
        ASSERT_EQ(lines.size(), 1u);
        const double ly = std::floor(Panels()[0].Arg(3) + 16 + Wrapped(game::fnt_menu, "Искра") + 8 + Wrapped(game::fnt_main, text) +
                                     8 + 4);
        EXPECT_EQ(lines[0].Arg(0), 668 + 20);
        EXPECT_EQ(lines[0].Arg(2), 668 + 480);
        EXPECT_EQ(lines[0].Arg(1), ly);
        EXPECT_EQ(lines[0].Arg(4), 2);
        EXPECT_EQ(lines[0].colour, 0x554433);
        EXPECT_NEAR(lines[0].alpha, 0.6, 1e-12);
    }
}

// The lines the controller makes: a maxed node has no cost row, so its
// panel is shorter than the same node's below its top level.
TEST_F(TooltipPanel, AMaxedNodesPanelHasNoCostRowAndIsShorter) {
    PlaceNode(600, 500, {});
    const vnl::Value node = Node(0);
    std::vector<double> heights;
    for (const bool maxed : {false, true}) {
        vnl::SetMember(node, vnl_var_level, maxed ? vnl::Member(node, vnl_var_max_level).Real() : 0);
        {
            vnl::Frame f("skill_tree_tooltip_test", Instance_FindById(Tree().Int()), nullptr);
            vnl::CallMethod(f, vnl::GetGlobal(vnl_global_update_tooltip), 0);
        }
        DrawPanel(0, 1, 0);
        ASSERT_EQ(Panels().size(), 1u) << maxed;
        heights.push_back(Panels()[0].Arg(5));
        EXPECT_EQ(Icons().empty(), maxed);
    }
    EXPECT_LT(heights[1], heights[0]);
}

// Nothing at all without a hovered, unlocked node that has its lines; an
// index that names no node (a fraction, out of range, not a number) is no
// hover.
TEST_F(TooltipPanel, NothingIsDrawnWithoutAHoveredUnlockedNodeWithLines) {
    const struct {
        vnl::Value hovered;
        const char* why;
    } indexes[] = {{-1, "no hover"}, {0.5, "a fraction"}, {1e9, "past the nodes"}, {kNan, "not a number"},
                   {-3, "negative"}};
    for (const auto& c : indexes) {
        PlaceNode(600, 500, kFull);
        DrawPanel(c.hovered, 1, 0);
        EXPECT_TRUE(draw_record::Draws().empty()) << c.why;
    }
    PlaceNode(600, 500, kFull);
    vnl::SetMember(Node(0), vnl_var_unlocked, false);
    DrawPanel(0, 1, 0);
    EXPECT_TRUE(draw_record::Draws().empty()) << "locked";
    PlaceNode(600, 500, kFull);
    Call(vnl_fn_struct_remove, {Node(0), "tooltip_lines"});
    DrawPanel(0, 1, 0);
    EXPECT_TRUE(draw_record::Draws().empty()) << "no lines yet";
    for (const char* bad : {"ERROR", "FATAL"}) EXPECT_EQ(AllText().find(bad), std::string::npos) << AllText();
}

// Afterwards: alpha 1, white, left and top, whatever the lines set.
TEST_F(TooltipPanel, TheDrawStateIsRestored) {
    PlaceNode(600, 500, kFull);
    DrawPanel(0, 0.05, 0.3);
    EXPECT_EQ(draw_record::LastSet("draw_set_alpha", -1), 1);
    EXPECT_EQ(draw_record::LastSet("draw_set_colour", -1), 0xFFFFFF);
    EXPECT_EQ(draw_record::LastSet("draw_set_halign", -1), 0);
    EXPECT_EQ(draw_record::LastSet("draw_set_valign", -1), 0);
}

// The running room: the mouse on the first block's node after the intro;
// the frame whose Step sees the hover begin draws the panel already at one
// frame's worth of fade, beside the node.
TEST_F(TooltipPanel, InTheRunningRoomAHoverShowsThePanelWithOneFramesFadeOnItsFirstFrame) {
    Step(200);
    const vnl::Value tree = Tree();
    const vnl::Value node = Node(99);  // the block placed first: "zero"
    ASSERT_EQ(vnl::Member(node, vnl_var_id).Text(), "zero");
    const vnl::Value cam = First(game::obj_camera);
    const double zoom = Variable(cam, vnl_var_current_zoom).Real();
    const double w = Call(vnl_fn_window_get_width, {}).Real();
    const double h = Call(vnl_fn_window_get_height, {}).Real();
    const double gx = (vnl::Member(node, vnl_var_x).Real() - Variable(cam, vnl_var_cam_x).Real()) * zoom * w / 720;
    const double gy = (vnl::Member(node, vnl_var_y).Real() - Variable(cam, vnl_var_cam_y).Real()) * zoom * h / 405;
    Inject(WindowEventKind::MouseMove, int32_t(gx + 0.5), int32_t(gy + 0.5));
    int32_t frames = 0;
    while (Variable(tree, vnl_var_hovered).Real() == -1 && frames < 5) {
        main_menu_fixture::Recorded().clear();
        Step();
        ++frames;
    }
    ASSERT_EQ(Variable(tree, vnl_var_hovered).Real(), 99);
    const double timer = Variable(tree, vnl_var_tooltip_anim_timer).Real();
    ASSERT_GT(timer, 0);
    ASSERT_LT(timer, 0.18);
    ASSERT_EQ(Panels().size(), 1u);
    EXPECT_NEAR(Panels()[0].Arg(7), 0.75 * timer / 0.18, 1e-9);
    const vnl::Value camera = ViewCamera();
    const double sx = (vnl::Member(node, vnl_var_x).Real() - Call(vnl_fn_camera_get_view_x, {camera}).Real()) *
                      (guiW_ / Call(vnl_fn_camera_get_view_width, {camera}).Real());
    const double px = sx + 68 + 500 > guiW_ - 8 ? sx - 568 : sx + 68;
    EXPECT_NEAR(Panels()[0].Arg(2), std::fmax(8, px), 1e-6);
    for (const char* bad : {"ERROR", "FATAL"}) EXPECT_EQ(AllText().find(bad), std::string::npos) << AllText();
}

}  // namespace skill_tree_tooltip_test
