// The net in the real start-up on the game's data (null device, seeded
// generator): rm_biome_1 with the keeper standing still and the interface;
// the test makes the net hand at the keeper's hand point and creatures of
// the parent object with a solid sprite, and points the mouse by giving
// mouse_x_precise and mouse_y_precise fixed answers. Shown here: the swing's
// length, catching, the price of a swing, the thrown nets and their pool,
// the chain and its trail, and the drawing as the null device records it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "platform/window/null/null_window.h"
#include "platform/window/window_backend.h"
#include "runner/input/input_messages.h"
#include "tests/game/code/creatures_fixture.h"
#include "tests/game/code/shader_record.h"

namespace net_test {

VNL_GLOBAL(mouse_x_precise);
VNL_GLOBAL(mouse_y_precise);
VNL_GLOBAL(net_attack_speed);
VNL_GLOBAL(net_energy_current);
VNL_GLOBAL(net_ranged_enabled);
VNL_GLOBAL(net_radius);
VNL_GLOBAL(net_projectile_pool);
VNL_GLOBAL(scr_spawn_net_projectile);
VNL_GLOBAL(scr_recycle_net_projectile);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(hp);
VNL_VAR(in_pool);
VNL_VAR(sprite_index);
VNL_VAR(state);
VNL_VAR(swing_timer);
VNL_VAR(brush_active);
VNL_VAR(brush_duration);
VNL_VAR(hand_target_yscale);
VNL_VAR(net_damage);
VNL_VAR(net_angles);
VNL_VAR(nodes_x);
VNL_VAR(nodes_y);
VNL_VAR(arr_trail_flat);
VNL_VAR(trail_head);
VNL_VAR(hit_list);
VNL_VAR(lifetime);
VNL_VAR(spd);
VNL_VAR(damage);
VNL_VAR(time);
VNL_VAR(active);
VNL_VAR(visible);
VNL_VAR(dir);
VNL_FUNC(instance_exists);
VNL_FUNC(instance_number);
VNL_FUNC(struct_remove);
VNL_FUNC(variable_instance_exists);
VNL_FUNC(ds_stack_size);
VNL_FUNC(ds_list_size);
VNL_FUNC(room_goto);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);

double g_mouseX = 0, g_mouseY = 0;

RValue* MouseX(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
    *result = RValue_MakeReal(g_mouseX);
    return result;
}
RValue* MouseY(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
    *result = RValue_MakeReal(g_mouseY);
    return result;
}

// Calls of draw_sprite_ext, recorded around the built-in itself.
struct SpriteDraw {
    int32_t sprite;
    double x, y, xscale, yscale, angle;
};
std::vector<SpriteDraw> g_sprites;
BuiltinFunction g_drawSpriteExt = nullptr;
void RecordSpriteExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    g_drawSpriteExt(result, self, other, argc, args);
    if (argc < 7) return;
    g_sprites.push_back({int32_t(args[0].v64 & 0xFFFFFFFF), RValue_AsReal(&args[2]), RValue_AsReal(&args[3]),
                         RValue_AsReal(&args[4]), RValue_AsReal(&args[5]), RValue_AsReal(&args[6])});
}

class Net : public creatures_fixture::CreatureRun {
protected:
    void SetUp() override {
        CreatureRun::SetUp();
        StartCave();
        g_sprites.clear();
        int32_t id = -1, argc = 0;
        const char* name = nullptr;
        if (Function_FindByName("draw_sprite_ext", &id) && Function_GetInfo(id, &name, &g_drawSpriteExt, &argc)) {
            Function_Replace("draw_sprite_ext", RecordSpriteExt);
        }
        {
            vnl::Frame f("net_test", nullptr, nullptr);
            vnl::SetGlobal(vnl_global_mouse_x_precise, vnl::Method(f, MouseX, false));
            vnl::SetGlobal(vnl_global_mouse_y_precise, vnl::Method(f, MouseY, false));
        }
        // The keeper in the middle of the view.
        player_ = First(game::obj_player);
        const View view = ViewRect();
        Put(player_, vnl_var_x, std::round(view.x + view.w / 2));
        Put(player_, vnl_var_y, std::round(view.y + view.h / 2));
        handX_ = Get(player_, vnl_var_x) + 5;
        handY_ = Get(player_, vnl_var_y) - 30;
        Aim(handX_ + 100, handY_);
    }

    void Aim(double x, double y) { g_mouseX = x, g_mouseY = y; }
    // The hand where it rests beside the keeper, so that it stays put.
    vnl::Value MakeHand() { return hand_ = Create(game::obj_hand_net, handX_, handY_); }
    // A creature of the parent object with the butterfly's solid sprite,
    // centred at (x, y) with plenty of hit points.
    vnl::Value Creature(double x, double y, double hp = 100) {
        const vnl::Value creature = Create(game::obj_enemy_par, x, y);
        Put(creature, vnl_var_sprite_index, game::AssetRef(game::AssetType::Sprite, game::spr_butterfly));
        Put(creature, vnl_var_hp, hp);
        return creature;
    }
    // The left button pressed and released: the press is seen in the
    // second frame; answers the frames run until the hand swings, or -1.
    int32_t Click() {
        WindowEvent event;
        event.kind = WindowEventKind::MouseButtonDown;
        event.button = 1;
        harness_.Window()->Inject(event);
        const double before = Get(hand_, vnl_var_swing_timer);
        int32_t frames = 0;
        for (; frames < 2; ++frames) Step();
        event.kind = WindowEventKind::MouseButtonUp;
        harness_.Window()->Inject(event);
        return Swinging() || Get(hand_, vnl_var_swing_timer) != before ? frames : -1;
    }
    bool Swinging() { return Get(hand_, vnl_var_state) == 1; }
    double Element(const vnl::Value& instance, const LinkRecord& array, int32_t i) {
        return vnl::Index(Variable(instance, array), i).Real();
    }
    vnl::Value Throw(double x, double y, double dir, double spd, double damage) {
        vnl::Frame f("net_test", nullptr, nullptr);
        return vnl::CallMethod(f, vnl::GetGlobal(vnl_global_scr_spawn_net_projectile), x, y, dir, spd, damage);
    }
    int32_t Count(int32_t object) { return Call(vnl_fn_instance_number, {ObjectRef(object)}).Int(); }
    int32_t Pooled() { return Call(vnl_fn_ds_stack_size, {vnl::GetGlobal(vnl_global_net_projectile_pool)}).Int(); }
    static NullGfxDevice& Device() { return *dynamic_cast<NullGfxDevice*>(g_pDevice); }
    // The hand's Draw (or User Event 0) run on its own, from an empty record.
    template <typename Event>
    void DrawHand(Event event) {
        Device().ClearRecord();
        g_sprites.clear();
        vnl::Frame f("net_test", nullptr, nullptr);
        vnl::With(f, hand_, [&] { event(f.self, f.other); });
    }
    std::vector<NullGfxDraw> Through(int32_t shader) { return shader_record::DrawsThrough(shader, Device().Draws()); }
    std::vector<float> Uniform(int32_t shader, const NullGfxDraw& draw, const char* name, int count) {
        return shader_record::Uniform(shader, draw, name, count);
    }
    // A float array uniform of the net shader, its numbers 16 bytes apart.
    std::vector<float> Registers(const NullGfxDraw& draw, const char* name, int count) {
        std::vector<float> values;
        for (int i = 0; i < count; ++i) {
            const std::vector<float> one = Uniform(game::shd_net_mesh, draw, name, 4 * i + 1);
            if (one.size() != size_t(4 * i + 1)) return {};
            values.push_back(one.back());
        }
        return values;
    }
    int32_t IntUniform(const NullGfxDraw& draw, const char* name) {
        const std::vector<float> bits = Uniform(game::shd_net_mesh, draw, name, 1);
        if (bits.empty()) return -1;
        int32_t value = 0;
        std::memcpy(&value, &bits[0], sizeof value);
        return value;
    }
    struct View {
        double x, y, w, h;
    };
    View ViewRect() {
        const vnl::Value camera = Camera();
        return {Call(vnl_fn_camera_get_view_x, {camera}).Real(), Call(vnl_fn_camera_get_view_y, {camera}).Real(),
                Call(vnl_fn_camera_get_view_width, {camera}).Real(),
                Call(vnl_fn_camera_get_view_height, {camera}).Real()};
    }

    vnl::Value player_, hand_;
    double handX_ = 0, handY_ = 0;
};

// ---- The swing ---------------------------------------------------------------

// n = max(3, round(12 / net_attack_speed)), halves to even: the stroke grows
// for n steps and the swing tests for hits on n steps, then idles.
TEST_F(Net, TheSwingLastsTwelveStepsOverTheAttackSpeed) {
    const struct {
        double speed;
        double steps;
    } cases[] = {{1, 12}, {1.6, 8}, {2.5, 5}, {4, 3}, {5, 3}};
    MakeHand();
    Step();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        vnl::SetGlobal(vnl_global_net_attack_speed, c.speed);
        vnl::SetGlobal(vnl_global_net_energy_current, 100);
        ASSERT_GE(Click(), 0);
        EXPECT_EQ(Get(hand_, vnl_var_brush_duration), c.steps);
        const int32_t more = StepUntil(40, [this] { return !Swinging(); });
        EXPECT_EQ(Get(hand_, vnl_var_swing_timer), c.steps);
        ASSERT_GT(more, 0);
        Step(2);
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

// A creature inside the circle for a whole swing loses net_damage once and
// the next swing hits it again; two creatures in the circle are hit in the
// same step; a listed instance without hp is destroyed.
TEST_F(Net, ASwingHitsEachCreatureInItsCircleOnce) {
    MakeHand();
    Step();
    const vnl::Value first = Creature(handX_, handY_), second = Creature(handX_ + 4, handY_ + 4);
    vnl::SetGlobal(vnl_global_net_energy_current, 100);
    ASSERT_GE(Click(), 0);
    const double damage = Get(hand_, vnl_var_net_damage);
    ASSERT_EQ(damage, 10);
    // The first step of the swing hits both.
    Step();
    EXPECT_EQ(Get(first, vnl_var_hp), 100 - damage);
    EXPECT_EQ(Get(second, vnl_var_hp), 100 - damage);
    ASSERT_GT(StepUntil(40, [this] { return !Swinging(); }), 0);
    EXPECT_EQ(Get(first, vnl_var_hp), 100 - damage) << "once per swing";
    Step();
    ASSERT_GE(Click(), 0);
    ASSERT_GT(StepUntil(40, [this] { return !Swinging(); }), 0);
    EXPECT_EQ(Get(first, vnl_var_hp), 100 - 2 * damage) << "the next swing hits again";
    EXPECT_EQ(Get(second, vnl_var_hp), 100 - 2 * damage);

    // Flagged as pooled, so that its own Step, which reads hp, rests.
    const vnl::Value bare = Creature(handX_, handY_);
    Put(bare, vnl_var_in_pool, true);
    Call(vnl_fn_struct_remove, {bare, "hp"});
    ASSERT_FALSE(Call(vnl_fn_variable_instance_exists, {bare, "hp"}).Bool());
    Step();
    ASSERT_GE(Click(), 0);
    Step();
    EXPECT_FALSE(Call(vnl_fn_instance_exists, {bare}).Bool()) << "no hp: destroyed";
    EXPECT_TRUE(Call(vnl_fn_instance_exists, {first}).Bool());
    EXPECT_EQ(harness_.Stop(), 0);
}

// Outside the hub a swing pays net_energy_cost (5): with 4 left a press
// gives no swing, no stroke, no sound and no throw, and the pool stays;
// with exactly 5 it swings and empties the pool.
TEST_F(Net, ASwingOutsideTheHubNeedsItsPrice) {
    MakeHand();
    Step();
    vnl::SetGlobal(vnl_global_net_ranged_enabled, true);
    vnl::SetGlobal(vnl_global_net_energy_current, 4);
    creatures_fixture::Calls().clear();
    EXPECT_EQ(Click(), -1);
    Step(2);
    EXPECT_FALSE(Swinging());
    EXPECT_FALSE(Variable(hand_, vnl_var_brush_active).Bool());
    EXPECT_TRUE(creatures_fixture::SoundsPlayed().empty());
    EXPECT_EQ(Count(game::obj_net_projectile), 0);
    EXPECT_EQ(vnl::GetGlobal(vnl_global_net_energy_current).Real(), 4);

    vnl::SetGlobal(vnl_global_net_energy_current, 5);
    ASSERT_GE(Click(), 0);
    EXPECT_EQ(vnl::GetGlobal(vnl_global_net_energy_current).Real(), 0);
    EXPECT_TRUE(Variable(hand_, vnl_var_brush_active).Bool());
    EXPECT_EQ(creatures_fixture::SoundsPlayed(), std::vector<int32_t>{game::snd_net_swing});
    EXPECT_EQ(Count(game::obj_net_projectile), 1) << "the throw rides on the swing";
    EXPECT_EQ(harness_.Stop(), 0);
}

// In the hub a swing is free: it starts with the pool at 0 and leaves it
// alone, and with throwing unlocked it throws for free too.
TEST_F(Net, InTheHubASwingIsFree) {
    Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_lighthouse)});
    Step(2);
    ASSERT_EQ(Room(), game::rm_lighthouse);
    player_ = Create(game::obj_player, 200, 200);
    handX_ = 205, handY_ = 170;
    Aim(handX_ + 100, handY_);
    MakeHand();
    Step();
    vnl::SetGlobal(vnl_global_net_ranged_enabled, true);
    vnl::SetGlobal(vnl_global_net_energy_current, 0);
    ASSERT_GE(Click(), 0);
    EXPECT_EQ(vnl::GetGlobal(vnl_global_net_energy_current).Real(), 0);
    EXPECT_EQ(Count(game::obj_net_projectile), 1);
    EXPECT_EQ(harness_.Stop(), 0);
}

// The facing: the mouse left of the hand gives -1, exactly above it 1.
TEST_F(Net, TheMouseAboveTheHandFacesRight) {
    MakeHand();
    Step();
    const struct {
        double dx;
        double facing;
    } cases[] = {{-1, -1}, {0, 1}, {1, 1}, {-30, -1}};
    for (const auto& c : cases) {
        const double x = Get(hand_, vnl_var_x);
        Aim(x + c.dx, Get(hand_, vnl_var_y) - 50);
        Step();
        EXPECT_EQ(Get(hand_, vnl_var_hand_target_yscale), c.facing) << c.dx;
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

// ---- The chain and its trail ------------------------------------------------

// At rest, facing right, with the handle pointing anywhere from straight up
// through right to straight down, the root settles at 270 and so do the
// segments; the mesh's 7 segments are 16/7 long and the tail's shrink by
// 0.8 each.
TEST_F(Net, AtRestTheChainHangsStraightDown) {
    MakeHand();
    const double aims[] = {90, 45, 0, -45, -90};
    for (double aim : aims) {
        SCOPED_TRACE(aim);
        const double x = Get(hand_, vnl_var_x), y = Get(hand_, vnl_var_y);
        const double rad = aim * 3.14159265358979 / 180;
        Aim(x + std::round(std::cos(rad) * 100 * 1000) / 1000, y - std::sin(rad) * 100);
        // The tail follows at a tenth a step behind the mesh.
        Step(240);
        EXPECT_NEAR(Element(hand_, vnl_var_net_angles, 0), 270, 1e-3);
        for (int32_t i = 1; i < 13; ++i) EXPECT_NEAR(Element(hand_, vnl_var_net_angles, i), 270, 0.05) << i;
    }
    double length = 16.0 / 7;
    for (int32_t i = 1; i < 13; ++i) {
        if (i >= 8) length *= 0.8;
        const double dx = Element(hand_, vnl_var_nodes_x, i) - Element(hand_, vnl_var_nodes_x, i - 1);
        const double dy = Element(hand_, vnl_var_nodes_y, i) - Element(hand_, vnl_var_nodes_y, i - 1);
        EXPECT_NEAR(std::hypot(dx, dy), length, 1e-4) << i;
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

// The trail: each step writes the 13 nodes as x, y pairs into slot
// trail_head (26 numbers a slot), trail_head moving on by one modulo 16.
TEST_F(Net, TheTrailKeepsTheLastSixteenChains) {
    MakeHand();
    double head = Get(hand_, vnl_var_trail_head);
    for (int32_t step = 0; step < 20; ++step) {
        Aim(handX_ + 100, handY_ - 40 + step * 5);  // a moving chain
        Step();
        const double next = Get(hand_, vnl_var_trail_head);
        ASSERT_EQ(next, std::fmod(head + 1, 16)) << step;
        head = next;
        const int32_t slot = int32_t(head) * 26;
        for (int32_t i = 0; i < 13; ++i) {
            ASSERT_EQ(Element(hand_, vnl_var_arr_trail_flat, slot + 2 * i), Element(hand_, vnl_var_nodes_x, i));
            ASSERT_EQ(Element(hand_, vnl_var_arr_trail_flat, slot + 2 * i + 1), Element(hand_, vnl_var_nodes_y, i));
        }
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

// ---- Thrown nets -------------------------------------------------------------

// A net passing slowly through a creature hits it once; a later net hits it
// again. Nets fly straight along their direction, through everything.
TEST_F(Net, AThrownNetHitsACreatureOncePerFlight) {
    const vnl::Value creature = Creature(400, 100);
    const vnl::Value net = Throw(360, 100, 0, 2, 7);
    ASSERT_TRUE(Call(vnl_fn_instance_exists, {net}).Bool());
    Step(40);
    EXPECT_EQ(Get(net, vnl_var_x), 360 + 2 * 40);
    EXPECT_EQ(Get(creature, vnl_var_hp), 93) << "overlapping for many steps, hit once";
    EXPECT_EQ(Call(vnl_fn_ds_list_size, {Variable(net, vnl_var_hit_list)}).Real(), 1);
    Throw(360, 100, 0, 2, 7);
    Step(10);
    EXPECT_EQ(Get(creature, vnl_var_hp), 86) << "a second net hits again";
    EXPECT_EQ(harness_.Stop(), 0);
}

// A net lives 60 steps and is parked and pooled; the next throw takes it
// back with an empty hit list, a full lifetime, its new speed and damage,
// and its shader clock going on. Two throws with an empty pool make two
// nets, and a third throw after the first finished reuses the first.
TEST_F(Net, FinishedNetsArePooledAndReused) {
    Creature(100, 100);
    const vnl::Value first = Throw(80, 100, 0, 1, 3);
    Step();
    const vnl::Value second = Throw(80, 300, 0, 1, 3);
    EXPECT_NE(first.Real(), second.Real());
    EXPECT_EQ(Count(game::obj_net_projectile), 2);
    Step(59);
    EXPECT_FALSE(Variable(first, vnl_var_active).Bool());
    EXPECT_FALSE(Variable(first, vnl_var_visible).Bool());
    EXPECT_EQ(Get(first, vnl_var_x), -1000);
    EXPECT_EQ(Get(first, vnl_var_y), -1000);
    EXPECT_TRUE(Variable(second, vnl_var_active).Bool()) << "a step younger";
    EXPECT_EQ(Pooled(), 1);
    const double clock = Get(first, vnl_var_time);
    EXPECT_NEAR(clock, 60 * 0.016, 1e-9);
    EXPECT_EQ(Call(vnl_fn_ds_list_size, {Variable(first, vnl_var_hit_list)}).Real(), 1);

    const vnl::Value third = Throw(500, 50, 90, 15, 10);
    EXPECT_EQ(third.Real(), first.Real());
    EXPECT_EQ(Count(game::obj_net_projectile), 2);
    EXPECT_EQ(Pooled(), 0);
    EXPECT_EQ(Call(vnl_fn_ds_list_size, {Variable(third, vnl_var_hit_list)}).Real(), 0);
    EXPECT_EQ(Get(third, vnl_var_lifetime), 60);
    EXPECT_EQ(Get(third, vnl_var_spd), 15);
    EXPECT_EQ(Get(third, vnl_var_damage), 10);
    EXPECT_EQ(Get(third, vnl_var_dir), 90);
    EXPECT_TRUE(Variable(third, vnl_var_visible).Bool());
    EXPECT_EQ(Get(third, vnl_var_time), clock) << "the clock goes on";
    Step();
    EXPECT_EQ(Get(third, vnl_var_y), 35) << "up at 15 a step";
    EXPECT_EQ(harness_.Stop(), 0);
}

// Recycling an id whose net is gone pushes nothing. A net parked in a room
// that has ended is gone too: the next throw drops its id and flies a new
// net rather than losing the throw.
TEST_F(Net, AThrowAfterARoomChangeFlies) {
    const vnl::Value old = Throw(100, 100, 0, 5, 1);
    {
        vnl::Frame f("net_test", nullptr, nullptr);
        vnl::CallMethod(f, vnl::GetGlobal(vnl_global_scr_recycle_net_projectile), old);
    }
    ASSERT_EQ(Pooled(), 1);
    Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_lighthouse)});
    Step(2);
    ASSERT_EQ(Room(), game::rm_lighthouse);
    ASSERT_FALSE(Call(vnl_fn_instance_exists, {old}).Bool());
    {
        vnl::Frame f("net_test", nullptr, nullptr);
        vnl::CallMethod(f, vnl::GetGlobal(vnl_global_scr_recycle_net_projectile), old);
    }
    EXPECT_EQ(Pooled(), 1) << "a gone id is not pushed";
    const vnl::Value net = Throw(200, 120, 0, 5, 1);
    ASSERT_TRUE(Call(vnl_fn_instance_exists, {net}).Bool());
    EXPECT_NE(net.Real(), old.Real());
    EXPECT_EQ(Pooled(), 0);
    Step();
    EXPECT_EQ(Get(net, vnl_var_x), 205) << "the throw flies";
    EXPECT_EQ(harness_.Stop(), 0);
}

// The thrown net's picture: shader 61 with its clock, the quad scaled 70 by
// 80 at 16 pixels to the left of the flight; an idle net is drawn too, at
// its parking place plus the offset.
TEST_F(Net, ThrownNetsAreDrawnSixteenPixelsLeftOfTheirFlight) {
    const vnl::Value net = Throw(100, 100, 0, 4, 1);
    Step(3);
    const auto drawNet = [&] {
        Device().ClearRecord();
        g_sprites.clear();
        vnl::Frame f("net_test", nullptr, nullptr);
        vnl::With(f, net, [&] { vnl_Object_obj_net_projectile_Other_10(f.self, f.other); });
    };
    drawNet();
    ASSERT_EQ(g_sprites.size(), 1u);
    EXPECT_EQ(g_sprites[0].sprite, game::spr_canvas);
    EXPECT_NEAR(g_sprites[0].x, 112, 1e-4);
    EXPECT_NEAR(g_sprites[0].y, 100 - 16, 1e-4);
    EXPECT_EQ(g_sprites[0].xscale, 70);
    EXPECT_EQ(g_sprites[0].yscale, 80);
    const std::vector<NullGfxDraw> draws = Through(game::shd_net_thrown);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NEAR(Uniform(game::shd_net_thrown, draws[0], "u_time", 1).at(0), 3 * 0.016, 1e-6);

    Step(60);
    ASSERT_FALSE(Variable(net, vnl_var_active).Bool());
    drawNet();
    ASSERT_EQ(g_sprites.size(), 1u);
    EXPECT_NEAR(g_sprites[0].x, -1000, 1e-4);
    EXPECT_NEAR(g_sprites[0].y, -1016, 1e-4);
    EXPECT_EQ(harness_.Stop(), 0);
}

// ---- Drawing -----------------------------------------------------------------

// The stroke: line width clamp(net_radius x 0.45, 12, 60) and a square of
// 2 x (radius + width + 48) about the swing's start; it sweeps over the n
// steps of the swing, then fades over 24 and stops being drawn. User Event
// 0 draws the stroke alone.
TEST_F(Net, TheStrokeGrowsOverTheSwingAndFades) {
    const struct {
        double radius, width, side;
    } cases[] = {{40, 18, 212}, {200, 60, 616}, {10, 12, 140}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radius);
        vnl::SetGlobal(vnl_global_net_radius, c.radius);
        MakeHand();
        Step();
        vnl::SetGlobal(vnl_global_net_energy_current, 100);
        ASSERT_GE(Click(), 0);
        DrawHand(vnl_Object_obj_hand_net_Other_10);
        const std::vector<NullGfxDraw> strokes = Through(game::shd_net_stroke);
        ASSERT_EQ(strokes.size(), 1u);
        EXPECT_TRUE(Through(game::shd_net_mesh).empty()) << "the stroke alone";
        EXPECT_TRUE(g_sprites.empty());
        EXPECT_EQ(Uniform(game::shd_net_stroke, strokes[0], "u_line_width", 1).at(0), c.width);
        const std::vector<float> box = Uniform(game::shd_net_stroke, strokes[0], "u_bbox", 4);
        const std::vector<float> pivot = Uniform(game::shd_net_stroke, strokes[0], "u_pivot", 2);
        ASSERT_EQ(box.size(), 4u);
        EXPECT_EQ(box[2], c.side);
        EXPECT_EQ(box[3], c.side);
        EXPECT_NEAR(box[0], pivot.at(0) - c.side / 2, 1e-3);
        EXPECT_NEAR(box[1], pivot.at(1) - c.side / 2, 1e-3);
        EXPECT_EQ(Uniform(game::shd_net_stroke, strokes[0], "u_radius", 1).at(0), c.radius);
        Call(creatures_fixture::vnl_fn_instance_destroy, {hand_});
        Step();
    }
    vnl::SetGlobal(vnl_global_net_radius, 40);
    MakeHand();
    Step();
    ASSERT_GE(Click(), 0);
    // Sweep k / 12 while growing, then 1 while the fade runs k / 24.
    std::vector<std::pair<float, float>> seen;
    for (int32_t step = 0; step < 40; ++step) {
        DrawHand(vnl_Object_obj_hand_net_Other_10);
        const std::vector<NullGfxDraw> strokes = Through(game::shd_net_stroke);
        if (strokes.empty()) break;
        seen.emplace_back(Uniform(game::shd_net_stroke, strokes[0], "u_sweep", 1).at(0),
                          Uniform(game::shd_net_stroke, strokes[0], "u_fade", 1).at(0));
        EXPECT_NEAR(Uniform(game::shd_net_stroke, strokes[0], "u_opacity", 1).at(0), 1 - seen.back().second, 1e-6);
        Step();
    }
    // Two frames ran since the press (the press and the step it was seen in).
    ASSERT_EQ(seen.size(), 12u - 1 + 24);
    for (size_t i = 0; i < seen.size(); ++i) {
        const double grown = std::min(12.0, double(i) + 1), faded = i + 1 > 12 ? double(i + 1 - 12) : 0;
        EXPECT_NEAR(seen[i].first, grown / 12, 1e-6) << i;
        EXPECT_NEAR(seen[i].second, faded / 24, 1e-6) << i;
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

// The mesh: all 26 node numbers and 416 trail numbers sent; the box of
// nodes and trail padded by 32 (where the glows fade below what 8 bits
// show) and clamped to the view, which reaches to
// the room's origin while the trail still holds zeros and hugs the chain
// after 16 steps; no mesh pass when the box clamps to nothing, the frame
// and hand sprites drawn all the same.
TEST_F(Net, TheMeshCoversItsChainAndTrailWithinTheView) {
    MakeHand();
    Step(3);
    const View view = ViewRect();
    ASSERT_GT(handX_ - 150, view.x) << "the hand well inside the view";
    ASSERT_GT(handY_ - 150, view.y);
    DrawHand(vnl_Object_obj_hand_net_Draw_0);
    std::vector<NullGfxDraw> meshes = Through(game::shd_net_mesh);
    ASSERT_EQ(meshes.size(), 1u);
    std::vector<float> box = Uniform(game::shd_net_mesh, meshes[0], "u_bbox", 4);
    EXPECT_EQ(box.at(0), view.x) << "zeros in the trail pull the box to the origin";
    EXPECT_EQ(box.at(1), view.y);
    std::vector<float> trail = Uniform(game::shd_net_mesh, meshes[0], "u_trail_nodes", 416);
    ASSERT_EQ(trail.size(), 416u);
    for (int32_t i = 0; i < 416; ++i) ASSERT_EQ(trail[size_t(i)], float(Element(hand_, vnl_var_arr_trail_flat, i)));
    // The nodes as a float array: one number to a 16-byte register.
    const std::vector<float> nodes = Registers(meshes[0], "u_nodes", 26);
    ASSERT_EQ(nodes.size(), 26u);
    for (int32_t i = 0; i < 13; ++i) {
        EXPECT_EQ(nodes[size_t(2 * i)], float(Element(hand_, vnl_var_nodes_x, i))) << i;
        EXPECT_EQ(nodes[size_t(2 * i + 1)], float(Element(hand_, vnl_var_nodes_y, i))) << i;
    }

    Step(20);
    DrawHand(vnl_Object_obj_hand_net_Draw_0);
    meshes = Through(game::shd_net_mesh);
    ASSERT_EQ(meshes.size(), 1u);
    box = Uniform(game::shd_net_mesh, meshes[0], "u_bbox", 4);
    double minX = 1e9, minY = 1e9;
    for (int32_t i = 0; i < 416; i += 2) {
        minX = std::min(minX, Element(hand_, vnl_var_arr_trail_flat, i));
        minY = std::min(minY, Element(hand_, vnl_var_arr_trail_flat, i + 1));
    }
    EXPECT_NEAR(box.at(0), minX - 32, 1e-3) << "hugging the chain";
    EXPECT_NEAR(box.at(1), minY - 32, 1e-3);
    EXPECT_EQ(IntUniform(meshes[0], "u_trail_head"), int32_t(Get(hand_, vnl_var_trail_head)));
    ASSERT_EQ(g_sprites.size(), 2u);
    EXPECT_EQ(g_sprites[0].sprite, game::spr_net_frame);
    EXPECT_EQ(g_sprites[1].sprite, game::spr_hand);
    EXPECT_NEAR(g_sprites[1].x, Get(hand_, vnl_var_x), 1e-9);

    // The whole chain and trail far outside the view.
    Put(player_, vnl_var_x, view.x + view.w + 2000);
    Put(player_, vnl_var_y, view.y + view.h + 2000);
    Step(60);
    DrawHand(vnl_Object_obj_hand_net_Draw_0);
    EXPECT_TRUE(Through(game::shd_net_mesh).empty());
    EXPECT_EQ(g_sprites.size(), 2u) << "the frame and the hand still drawn";
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace net_test
