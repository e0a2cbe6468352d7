// The hub's fish, bugs and slime in the real start-up on the game's data
// (null device, the hub first with its placed instances left out, so each
// test makes the ones it needs): the fish's turns at the room's edges, its
// wave and spin; the slime on fixture ground written into the hub's own
// "Tiles_hub" tile map (its turns at inside and outside corners, over a
// ceiling, at its patrol limits, its fall and landing, the phrases and
// colours drawn from the seeded generator, the phrase drawn through the
// text library) and the slime of a room without the layer.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/gfx/gfx_device.h"
#include "tests/game/code/main_menu_fixture.h"
#include "tests/game/code/shader_record.h"

namespace hub_creatures_test {

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(image_angle);
VNL_VAR(image_xscale);
VNL_VAR(dir);
VNL_VAR(y_base);
VNL_VAR(is_attached);
VNL_VAR(move_dir);
VNL_VAR(visual_angle);
VNL_VAR(phrases);
VNL_VAR(current_text);
VNL_VAR(text_show_timer);
VNL_VAR(speech_timer);
VNL_VAR(current_color);
VNL_VAR(target_color);
VNL_VAR(color_timer);
VNL_FUNC(instance_create_depth);
VNL_FUNC(instance_destroy);
VNL_FUNC(layer_get_id);
VNL_FUNC(layer_destroy);
VNL_FUNC(layer_tilemap_get_id);
VNL_FUNC(tilemap_clear);
VNL_FUNC(tilemap_set);
VNL_FUNC(random_set_seed);
VNL_FUNC(irandom);
VNL_FUNC(irandom_range);
VNL_FUNC(make_color_hsv);
VNL_FUNC(merge_color);

using main_menu_fixture::CallsOf;

constexpr double kWhite = 16777215;
constexpr int32_t kCell = 16;

// The hub first; no room keeps its placed instances.
const std::vector<uint8_t>& Bytes() {
    static std::vector<uint8_t> made;
    if (!made.empty()) return made;
    databuild::Description d = GameAssetsData().description;
    d.header->roomOrder = {5, 0, 1, 2, 3, 4, 6, 7, 8, 9};
    game_code_fixture::KeepInstances(d, [](size_t, int32_t) { return false; });
    return made = databuild::Build(d);
}

// Ground cells from column c0 to c1 and row r0 to r1, both included.
struct Ground {
    int32_t c0, c1, r0, r1;
};

class HubCreatures : public main_menu_fixture::MenuRun {
protected:
    void SetUp() override {
        MenuRun::SetUp();
        HarnessOptions options;
        options.gameData = Bytes();
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options)) << AllText();
        ASSERT_EQ(Room(), game::rm_lighthouse);
        Step();
        main_menu_fixture::InstallRecorders(std::make_index_sequence<std::size(main_menu_fixture::kRecordedNames)>());
        main_menu_fixture::Recorded().clear();
    }
    static NullGfxDevice& Device() { return *dynamic_cast<NullGfxDevice*>(g_pDevice); }
    vnl::Value Make(int32_t object, double px, double py) {
        return Call(vnl_fn_instance_create_depth, {px, py, 0, game::AssetRef(game::AssetType::Object, object)});
    }
    void Put(const vnl::Value& instance, const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("hub_creatures_test", nullptr, nullptr);
        vnl::SetOn(f, instance, variable, value);
    }
    double Real(const vnl::Value& instance, const LinkRecord& variable) { return Variable(instance, variable).Real(); }
    vnl::Value TileMap() { return Call(vnl_fn_layer_tilemap_get_id, {Call(vnl_fn_layer_get_id, {"Tiles_hub"})}); }
    // The hub's tile map emptied, then the ground written into it.
    void Lay(const std::vector<Ground>& ground) {
        const vnl::Value map = TileMap();
        Call(vnl_fn_tilemap_clear, {map, 0});
        for (const Ground& g : ground) {
            for (int32_t c = g.c0; c <= g.c1; ++c) {
                for (int32_t r = g.r0; r <= g.r1; ++r) Call(vnl_fn_tilemap_set, {map, 1, c, r});
            }
        }
    }
    // A slime already on the ground, facing `angle`, crawling `dir`.
    vnl::Value Clinging(double px, double py, double angle, double dir) {
        const vnl::Value slime = Make(game::obj_slime, px, py);
        Put(slime, vnl_var_is_attached, true);
        Put(slime, vnl_var_image_angle, angle);
        Put(slime, vnl_var_visual_angle, angle);
        Put(slime, vnl_var_move_dir, dir);
        Put(slime, vnl_var_image_xscale, dir);
        return slime;
    }
    // The draws the text library made through its shader since the record
    // was cleared.
    static size_t TextDraws() { return shader_record::DrawsThrough(game::shd_ruzovazo_text, Device().Draws()).size(); }
    // The outlined small font as the pause menu bakes it in the boot room.
    void BakeOutlinedFont() {
        Call(vnl_self_vnl_Script_ruzovazo_font_bake_outline_8dir_2px,
             {"fnt_main_small", "fnt_main_small_out", 0, 0, vnl::Value()});
    }
};

// ---- Fish -------------------------------------------------------------------

// The hub is 2560 wide and the fish's sprite 20: its edges are x 10 and
// 2550. Beyond the right edge it is set onto it and turned left in its
// first step; beyond the left edge, set onto it and still swimming right.
// A turn leaves the mirroring alone and the spin goes on.
TEST_F(HubCreatures, AFishIsSetOntoTheEdgeItPassedAndTurnsOnlyAtTheRight) {
    const struct {
        double startX, x1, dir1, x2;
    } cases[] = {{2600, 2550, -1, 2547}, {-50, 10, 1, 13}, {2540, 2543, 1, 2546}, {1000, 1003, 1, 1006}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startX);
        const vnl::Value fish = Make(game::obj_hub_fish, c.startX, 300);
        Step();
        EXPECT_EQ(Real(fish, vnl_var_x), c.x1);
        EXPECT_EQ(Real(fish, vnl_var_dir), c.dir1);
        EXPECT_EQ(Real(fish, vnl_var_image_angle), 1);
        Step();
        EXPECT_EQ(Real(fish, vnl_var_x), c.x2);
        Call(vnl_fn_instance_destroy, {fish});
    }
    // Swimming right from 2540: 2549 after three steps, onto the edge and
    // turned in the fourth, then back at 3 a step; the spin never stops and
    // the sprite is never mirrored.
    const vnl::Value fish = Make(game::obj_hub_fish, 2540, 300);
    std::vector<double> xs;
    for (int i = 0; i < 8; ++i) {
        Step();
        xs.push_back(Real(fish, vnl_var_x));
        EXPECT_EQ(Real(fish, vnl_var_image_xscale), 1);
    }
    EXPECT_EQ(xs, (std::vector<double>{2543, 2546, 2549, 2550, 2547, 2544, 2541, 2538}));
    EXPECT_EQ(Real(fish, vnl_var_image_angle), 8);
}

// The wave: 25 pixels about the starting height at 0.05 a step, a period
// of about 126 steps (back near the centre line, moving the same way); a
// full turn every 360 steps.
TEST_F(HubCreatures, AFishBobsTwentyFivePixelsAndTurnsOnceIn360Steps) {
    const vnl::Value fish = Make(game::obj_hub_fish, 1000, 300);
    EXPECT_EQ(Real(fish, vnl_var_y_base), 300);
    double low = 1e9, high = -1e9;
    for (int step = 1; step <= 360; ++step) {
        Step();
        const double y = Real(fish, vnl_var_y);
        low = std::min(low, y);
        high = std::max(high, y);
        if (step == 126) {
            EXPECT_NEAR(y, 300 + 25 * std::sin(6.3), 1e-4);  // y is held in single precision
        }
        if (step == 31) {
            EXPECT_NEAR(y, 325, 0.1);
        }
    }
    EXPECT_NEAR(high, 325, 0.01);
    EXPECT_NEAR(low, 275, 0.01);
    EXPECT_EQ(std::fmod(Real(fish, vnl_var_image_angle), 360), 0);
    EXPECT_EQ(Real(fish, vnl_var_x), 2080);
}

// ---- Slime ------------------------------------------------------------------

// One step on fixture ground from a set start, then ten more: the turn of
// the first step (the orientation, the move and the drawn angle's first
// fifth of the way), then the crawl that follows it.
TEST_F(HubCreatures, TheSlimeTurnsAtCornersAndCrawlsOn) {
    const std::vector<Ground> floor = {{0, 59, 50, 52}};  // its top at y 800
    const struct {
        const char* what;
        std::vector<Ground> ground;
        double x, y, angle, dir;
        double angle1, dx1, dy1, visual1;
        double dxMore, dyMore;  // the signs of the move over the next ten steps (0: under 5 pixels)
    } cases[] = {
        // A wall at x 480: the slime stops, faces up the wall and is drawn
        // 18 degrees round; then it climbs with the wall on its right.
        {"right into a wall", {{0, 59, 50, 52}, {30, 31, 40, 49}}, 470, 796, 0, 1, 90, 4, 0, 18, 0, -1},
        // A wall ending at x 320, crawling left: 270, the shorter way round.
        {"left into a wall", {{0, 59, 50, 52}, {18, 19, 40, 49}}, 330, 796, 0, -1, 270, -4, 0, -18, 0, -1},
        // The platform ends at x 496: round the edge 8 pixels down, then
        // down its side.
        {"off the end", {{10, 30, 50, 52}}, 495, 796, 0, 1, 270, 1.5, 8, -18, 0, 1},
        // Under a ceiling whose underside is at y 512: on at 180, leftwards
        // with direction 1, pulled up one pixel onto it.
        {"over a ceiling", {{10, 50, 30, 31}}, 500, 516, 180, 1, 180, -1.5, -1, 180, -1, 0},
        // Along the floor: no turn.
        {"along the floor", floor, 300, 796, 0, 1, 0, 1.5, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lay(c.ground);
        const vnl::Value slime = Clinging(c.x, c.y, c.angle, c.dir);
        Step();
        EXPECT_EQ(Real(slime, vnl_var_image_angle), c.angle1);
        EXPECT_NEAR(Real(slime, vnl_var_x) - c.x, c.dx1, 1e-9);
        EXPECT_NEAR(Real(slime, vnl_var_y) - c.y, c.dy1, 1e-9);
        const double visual1 = Real(slime, vnl_var_visual_angle);
        EXPECT_NEAR(visual1, c.visual1, 1e-9);
        const double x1 = Real(slime, vnl_var_x), y1 = Real(slime, vnl_var_y);
        Step();
        // A fifth of what is left each step.
        const double target = c.angle1 > 180 && c.visual1 <= 0 ? c.angle1 - 360 : c.angle1;
        EXPECT_NEAR(Real(slime, vnl_var_visual_angle), visual1 + 0.2 * (target - visual1), 1e-9);
        Step(9);
        EXPECT_EQ(Real(slime, vnl_var_image_angle), c.angle1);
        const auto sign = [](double d) { return std::fabs(d) < 5 ? 0.0 : d > 0 ? 1.0 : -1.0; };
        EXPECT_EQ(sign(Real(slime, vnl_var_x) - x1), c.dxMore);
        EXPECT_EQ(sign(Real(slime, vnl_var_y) - y1), c.dyMore);
        Call(vnl_fn_instance_destroy, {slime});
    }
}

// The patrol turns on x alone, on a floor or on a wall, and the sprite is
// mirrored in the same step.
TEST_F(HubCreatures, TheSlimeTurnsBackAtItsLimitsAndMirrorsAtOnce) {
    const struct {
        const char* what;
        std::vector<Ground> ground;
        double x, y, angle, dir;
        double dir1;
    } cases[] = {
        {"at 2150 on the floor", {{120, 159, 50, 52}}, 2149, 796, 0, 1, -1},
        {"at 1 on the floor", {{0, 20, 50, 52}}, 2, 796, 0, -1, 1},
        {"beyond 2150 on a wall", {{120, 159, 50, 52}, {136, 137, 40, 49}}, 2172, 780, 90, 1, -1},
        {"short of 2150", {{120, 159, 50, 52}}, 2140, 796, 0, 1, 1},
        {"at 1 but crawling right", {{0, 20, 50, 52}}, 0.5, 796, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lay(c.ground);
        const vnl::Value slime = Clinging(c.x, c.y, c.angle, c.dir);
        Step();
        EXPECT_EQ(Real(slime, vnl_var_move_dir), c.dir1);
        EXPECT_EQ(Real(slime, vnl_var_image_xscale), c.dir1);
        EXPECT_EQ(Real(slime, vnl_var_image_angle), c.angle);
        Call(vnl_fn_instance_destroy, {slime});
    }
}

// Dropped above a block, the slime falls 4 pixels a step, lands on its top
// and crawls round and round it: after every step its orientation is a
// right angle, all four come up, and it never leaves the block.
TEST_F(HubCreatures, TheSlimeFallsLandsAndCirclesABlockAtRightAngles) {
    Lay({{20, 24, 40, 44}});  // x 320 to 400, y 640 to 720
    const vnl::Value slime = Make(game::obj_slime, 340, 600);
    for (int step = 1; step <= 6; ++step) {
        Step();
        EXPECT_EQ(Real(slime, vnl_var_y), 600 + 4 * step);
        EXPECT_FALSE(Variable(slime, vnl_var_is_attached).Bool());
    }
    EXPECT_EQ(Real(slime, vnl_var_speech_timer), 300) << "no speech while falling";
    EXPECT_EQ(Real(slime, vnl_var_color_timer), 240) << "no colour work while falling";
    std::set<double> seen;
    for (int step = 0; step < 500; ++step) {
        Step();
        const double angle = Real(slime, vnl_var_image_angle);
        ASSERT_TRUE(angle == 0 || angle == 90 || angle == 180 || angle == 270) << angle << " at step " << step;
        seen.insert(angle);
        const double sx = Real(slime, vnl_var_x), sy = Real(slime, vnl_var_y);
        ASSERT_TRUE(sx > 300 && sx < 420 && sy > 620 && sy < 740) << sx << ", " << sy << " at step " << step;
    }
    EXPECT_TRUE(Variable(slime, vnl_var_is_attached).Bool());
    EXPECT_EQ(seen, (std::set<double>{0, 90, 180, 270}));
}

// Over empty space the slime falls for ever, doing nothing else.
TEST_F(HubCreatures, TheSlimeOverNothingFallsFourPixelsAStep) {
    Lay({});
    const vnl::Value slime = Make(game::obj_slime, 1000, 100);
    Step(50);
    EXPECT_EQ(Real(slime, vnl_var_y), 300);
    EXPECT_EQ(Real(slime, vnl_var_x), 1000);
    EXPECT_FALSE(Variable(slime, vnl_var_is_attached).Bool());
    EXPECT_EQ(Real(slime, vnl_var_speech_timer), 300);
}

// The first colour target on the 240th crawling step and the first phrase
// on the 300th, both drawn from the seeded generator; the phrase is drawn
// through the text library above the slime for 180 steps, and not before.
TEST_F(HubCreatures, TheSlimeSpeaksOnItsThreeHundredthStepForOneHundredEightySteps) {
    BakeOutlinedFont();
    Lay({{0, 159, 50, 52}});
    const vnl::Value slime = Clinging(100, 796, 0, 1);
    Device().ClearRecord();
    Step(239);
    EXPECT_EQ(Real(slime, vnl_var_current_color), kWhite);

    Call(vnl_fn_random_set_seed, {11});
    Step();
    Call(vnl_fn_random_set_seed, {11});
    const vnl::Value hue = Call(vnl_fn_irandom, {255});
    const vnl::Value saturation = Call(vnl_fn_irandom_range, {150, 255});
    const vnl::Value value = Call(vnl_fn_irandom_range, {200, 255});
    const vnl::Value target = Call(vnl_fn_make_color_hsv, {hue, saturation, value});
    EXPECT_EQ(Real(slime, vnl_var_target_color), target.Real());
    EXPECT_EQ(Real(slime, vnl_var_color_timer), 240 + Call(vnl_fn_irandom_range, {-60, 60}).Real());
    EXPECT_EQ(Real(slime, vnl_var_current_color), Call(vnl_fn_merge_color, {kWhite, target, 0.05}).Real());

    Step(59);
    EXPECT_EQ(Variable(slime, vnl_var_current_text).Text(), "");
    EXPECT_EQ(Real(slime, vnl_var_text_show_timer), 0);
    EXPECT_EQ(TextDraws(), 0u) << "no text before the first phrase";

    Call(vnl_fn_random_set_seed, {5});
    main_menu_fixture::Recorded().clear();
    Device().ClearRecord();
    Step();
    Call(vnl_fn_random_set_seed, {5});
    const int32_t pick = Call(vnl_fn_irandom, {5}).Int();
    const double spread = Call(vnl_fn_irandom_range, {-60, 60}).Real();
    const std::string phrase = vnl::Index(Variable(slime, vnl_var_phrases), pick).Text();
    EXPECT_EQ(Variable(slime, vnl_var_current_text).Text(), phrase);
    EXPECT_EQ(Real(slime, vnl_var_text_show_timer), 180);
    EXPECT_EQ(Real(slime, vnl_var_speech_timer), 300 + spread);
    EXPECT_GT(TextDraws(), 0u);
    // The sprite at the drawn angle, mirrored by the direction, in the
    // slime's colour.
    const auto sprites = CallsOf("draw_sprite_ext");
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0].Arg(2), Real(slime, vnl_var_x));
    EXPECT_EQ(sprites[0].Arg(6), Real(slime, vnl_var_visual_angle));
    EXPECT_EQ(sprites[0].Arg(7), Real(slime, vnl_var_current_color));

    int32_t shown = 1;
    for (int step = 0; step < 185; ++step) {
        Device().ClearRecord();
        Step();
        shown += TextDraws() > 0;
    }
    EXPECT_EQ(shown, 180);
    EXPECT_EQ(Real(slime, vnl_var_text_show_timer), 0);
    EXPECT_TRUE(harness_.Running()) << AllText();
}

// Without "Tiles_hub" the slime never moves and its timers never run; it
// is still drawn where it stands, white, and never with text.
TEST_F(HubCreatures, WithoutTheTileLayerTheSlimeStandsWhiteAndSilent) {
    Call(vnl_fn_layer_destroy, {Call(vnl_fn_layer_get_id, {"Tiles_hub"})});
    const vnl::Value slime = Make(game::obj_slime, 1000, 100);
    Device().ClearRecord();
    main_menu_fixture::Recorded().clear();
    Step(320);
    EXPECT_EQ(Real(slime, vnl_var_x), 1000);
    EXPECT_EQ(Real(slime, vnl_var_y), 100);
    EXPECT_EQ(Real(slime, vnl_var_speech_timer), 300);
    EXPECT_EQ(Real(slime, vnl_var_color_timer), 240);
    EXPECT_EQ(TextDraws(), 0u);
    const auto sprites = CallsOf("draw_sprite_ext");
    ASSERT_EQ(sprites.size(), 320u);
    EXPECT_EQ(sprites.back().Arg(0), game::spr_slime);
    EXPECT_EQ(sprites.back().Arg(2), 1000);
    EXPECT_EQ(sprites.back().Arg(3), 100);
    EXPECT_EQ(sprites.back().Arg(6), 0);
    EXPECT_EQ(sprites.back().Arg(7), kWhite);
    EXPECT_TRUE(harness_.Running()) << AllText();
}

}  // namespace hub_creatures_test
