// The damage pop-ups' Step and Draw GUI End in the real runner on the
// game's data (null device): a number's straight flight, fade and removal
// in its 45th step, the walk that removes numbers from the last down, the
// texts drawn, the GUI points of room points through view 0's camera, the
// 16-pixel margin and an empty list that reads no camera.
#include <gtest/gtest.h>

#include <string>

#include "textlib/font/ruzovazo_font.h"
#include "tests/game/code/menu_effects_fixture.h"

namespace damage_popups_test {

VNL_VAR(damage_list);
VNL_VAR(add_damage);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(vx);
VNL_VAR(vy);
VNL_VAR(alpha);
VNL_VAR(life);
VNL_VAR(text);
VNL_VAR(__state);
VNL_VAR(__frames);
VNL_FUNC(array_length);
VNL_FUNC(array_push);
VNL_FUNC(lengthdir_x);
VNL_FUNC(lengthdir_y);

using main_menu_fixture::CallsOf;
using menu_effects_fixture::vnl_fn_struct_get;

constexpr const char* kMarkup = "[fnt_main_small_out] [rainbow] [pulse] ";

class DamagePopups : public menu_effects_fixture::EffectsRun {
protected:
    void SetUp() override {
        EffectsRun::SetUp();
        Call(vnl_self_vnl_Script_ruzovazo_font_bake_outline_8dir_2px,
             {"fnt_main_small", "fnt_main_small_out", 0, 0, vnl::Value()});
        popups_ = Make(game::obj_damage_popups);
    }
    vnl::Value List() { return Variable(popups_, vnl_var_damage_list); }
    int32_t Count() { return Call(vnl_fn_array_length, {List()}).Int(); }
    // A number as add_damage records it, then held still at (px, py).
    vnl::Value Add(double px, double py, double damage) {
        vnl::Frame f("damage_popups_test", nullptr, nullptr);
        vnl::CallMethod(f, Variable(popups_, vnl_var_add_damage), px, py, damage);
        const vnl::Value p = vnl::Index(List(), Count() - 1);
        vnl::SetMember(p, vnl_var_vx, 0);
        vnl::SetMember(p, vnl_var_vy, 0);
        return p;
    }
    // The element the pop-ups draw for a text, and whether it was drawn in
    // the last frame at (gx, gy).
    vnl::Value Element(const std::string& shown) {
        return Call(vnl_self_vnl_Script_ruzovazo, {(kMarkup + shown).c_str()});
    }
    void ExpectDrawnAt(const std::string& shown, double gx, double gy) {
        const vnl::Value element = Element(shown);
        vnl::Frame f("damage_popups_test", nullptr, nullptr);
        const double frames = vnl::Member(vnl::Member(textlib::System(f), vnl_var___state), vnl_var___frames).Real();
        EXPECT_EQ(Call(vnl_fn_struct_get, {element, "__last_drawn"}).Real(), frames) << shown;
        EXPECT_EQ(Call(vnl_fn_struct_get, {element, "__matrix_x"}).Real(), gx) << shown;
        EXPECT_EQ(Call(vnl_fn_struct_get, {element, "__matrix_y"}).Real(), gy) << shown;
    }
    size_t TextDraws() { return DrawsThrough(game::shd_ruzovazo_text).size(); }
    vnl::Value popups_;
};

// Straight up at 2 pixels a step from (100, 100): after one step (100, 98)
// at 44/45; it is gone in its 45th step, having reached (100, 10). A number
// with one step left, older in the list, leaves in the same first step
// without disturbing the walk over the younger one.
TEST_F(DamagePopups, ANumberFliesFadesAndLeavesInItsFortyFifthStep) {
    vnl::Frame f("damage_popups_test", nullptr, nullptr);
    const vnl::Value vx = Call(vnl_fn_lengthdir_x, {2, 90});
    const vnl::Value vy = Call(vnl_fn_lengthdir_y, {2, 90});
    const vnl::Value old = vnl::New(f, vnl_self_vnl_Script_DamagePopup, 5, 5, 0, 0, 0, "1", 1, 45);
    const vnl::Value p = vnl::New(f, vnl_self_vnl_Script_DamagePopup, 100, 100, vx, vy, 0, "2", 45, 45);
    Call(vnl_fn_array_push, {List(), old});
    Call(vnl_fn_array_push, {List(), p});
    Step();
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(vnl::Member(vnl::Index(List(), 0), vnl_var_text).Text(), "2");
    EXPECT_NEAR(vnl::Member(p, vnl_var_x).Real(), 100, 1e-9);
    EXPECT_NEAR(vnl::Member(p, vnl_var_y).Real(), 98, 1e-9);
    EXPECT_DOUBLE_EQ(vnl::Member(p, vnl_var_alpha).Real(), 44.0 / 45);
    Step(43);
    ASSERT_EQ(Count(), 1);
    EXPECT_DOUBLE_EQ(vnl::Member(p, vnl_var_alpha).Real(), 1.0 / 45);
    Step();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(vnl::Member(p, vnl_var_life).Real(), 0);
    EXPECT_NEAR(vnl::Member(p, vnl_var_y).Real(), 10, 1e-9);
}

// Room points through a 720 x 405 view at (0, 0), then through the view
// zoomed to 360 x 202.5 at (180, 101.25), to the 1920 x 1080 GUI; the
// numbers show the damage rounded (12.4, 12.6 and 0).
TEST_F(DamagePopups, NumbersAreDrawnRoundedAtTheirGuiPoints) {
    Add(360, 202.5, 12.4);
    Add(390, 202.5, 12.6);
    Add(360, 202.5, 0);
    const struct {
        double x, y, w, h;
        double gx12, gx13;
    } views[] = {{0, 0, 720, 405, 960, 1040}, {180, 101.25, 360, 202.5, 960, 1120}};
    for (const auto& view : views) {
        SCOPED_TRACE(view.w);
        SetView(view.x, view.y, view.w, view.h);
        Frame();
        ExpectDrawnAt("12", view.gx12, 540);
        ExpectDrawnAt("13", view.gx13, 540);
        ExpectDrawnAt("0", view.gx12, 540);
    }
    const vnl::Value element = Element("13");
    EXPECT_EQ(Call(vnl_fn_struct_get, {element, "__blend_colour"}).Real(), 4235519);
}

// The widened view's bounds are inclusive: 16 room pixels outside the view
// on any side is drawn, 16.5 is not.
TEST_F(DamagePopups, SixteenPixelsOutsideTheViewIsDrawnSixteenAndAHalfIsNot) {
    SetView(0, 0, 720, 405);
    const struct {
        double x, y;
        bool drawn;
    } cases[] = {{-16, 100, true},   {-16.5, 100, false}, {736, 100, true},  {736.5, 100, false},
                 {100, -16, true},   {100, -16.5, false}, {100, 421, true},  {100, 421.5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        Add(c.x, c.y, 5);
        Frame();
        EXPECT_EQ(TextDraws() > 0, c.drawn);
        Call(menu_effects_fixture::vnl_fn_instance_destroy, {popups_});
        popups_ = Make(game::obj_damage_popups);
    }
}

// Without a number the Draw GUI End reads no camera and draws nothing.
TEST_F(DamagePopups, AnEmptyListReadsNoCamera) {
    Frame();
    EXPECT_TRUE(CallsOf("camera_get_view_x").empty());
    EXPECT_EQ(TextDraws(), 0u);
    Add(100, 100, 3);
    Frame();
    EXPECT_FALSE(CallsOf("camera_get_view_x").empty());
    EXPECT_GT(TextDraws(), 0u);
}

}  // namespace damage_popups_test
