// Area damage, chain lightning and the bolts in the real start-up on the
// game's data (null device, seeded generator, the fake clock): a biome room
// with its level controller and light controller, cells made solid by the
// test. The cells a trigger damaged are read from the numbers it showed, in
// order, and from the blocks' hit points; the bolts' drawing from the null
// device's record of the draws through the bolt shader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/gfx/gfx_device.h"
#include "tests/game/code/level_fixture.h"
#include "tests/game/code/shader_record.h"

namespace chain_lightning_test {

VNL_GLOBAL(scr_trigger_aoe);
VNL_GLOBAL(scr_trigger_chain_lightning);
VNL_GLOBAL(scr_spawn_chain_lightning);
VNL_GLOBAL(scr_draw_chain_lightnings);
VNL_GLOBAL(chain_lightnings);
VNL_GLOBAL(laser_aoe_enabled);
VNL_GLOBAL(laser_aoe_targets);
VNL_GLOBAL(laser_aoe_damage_pct);
VNL_GLOBAL(laser_chain_enabled);
VNL_GLOBAL(laser_chain_chance);
VNL_GLOBAL(laser_chain_bounces);
VNL_GLOBAL(laser_chain_damage);
VNL_GLOBAL(sfx_volume);
VNL_VAR(hp);
VNL_VAR(damage_list);
VNL_VAR(points);
VNL_VAR(thickness);
VNL_VAR(max_life);
VNL_VAR(life);
VNL_VAR(x);
VNL_VAR(y);
VNL_FUNC(random_set_seed);
VNL_FUNC(irandom);
VNL_FUNC(sprite_get_uvs);
VNL_FUNC(shader_set);
VNL_FUNC(shader_current);
VNL_FUNC(gpu_set_blendmode);
VNL_FUNC(gpu_get_blendmode);

using Cell = std::pair<int32_t, int32_t>;
using level_fixture::AssetIndex;
using level_fixture::CallsOf;

// The boot room emptied and first; the biome rooms keep their level
// controller and light controller.
const std::vector<uint8_t>& Bytes() {
    static const std::vector<uint8_t> bytes = [] {
        databuild::Description d = GameAssetsData().description;
        d.header->roomOrder = level_fixture::kOrder;
        game_code_fixture::KeepInstances(d, [](size_t, int32_t object) {
            return object == game::obj_biom_control || object == game::obj_light_controller;
        });
        return databuild::Build(d);
    }();
    return bytes;
}

// The int32 a uniform held in a draw's constants.
int32_t IntUniform(int32_t shader, const NullGfxDraw& draw, const char* name) {
    const ShaderObject* object = shader_record::ProgramOf(shader);
    if (object == nullptr) return -1;
    for (const ShaderUniform& uniform : object->uniforms) {
        if (uniform.name != name) continue;
        const ShaderConstantBuffer& buffer = object->constantBuffers[size_t(uniform.buffer)];
        const std::vector<uint8_t>& bytes =
            buffer.stage == 1 ? draw.psConstants[buffer.slot] : draw.vsConstants[buffer.slot];
        int32_t value = -1;
        if (bytes.size() >= uniform.offset + sizeof value) std::memcpy(&value, bytes.data() + uniform.offset, sizeof value);
        return value;
    }
    return -1;
}

using shader_record::ArrayUniform;

class Effects : public level_fixture::LevelRun {
protected:
    void SetUp() override {
        LevelRun::SetUp();
        HarnessOptions options;
        options.gameData = Bytes();
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options)) << AllText();
        level_fixture::Install<0>();
        level_fixture::Install<1>();
        Step();
        EnterBiome();
        SetTile(0, 0, 1);
        full_ = Get(Block(0, 0), vnl_var_hp);
    }
    static NullGfxDevice& Device() { return *dynamic_cast<NullGfxDevice*>(g_pDevice); }
    void Solid(const std::vector<Cell>& cells) {
        for (const Cell& cell : cells) SetTile(cell.first, cell.second, 1);
    }
    void Aoe(const Cell& at, double damage) { Method(vnl_global_scr_trigger_aoe, {at.first, at.second, damage}); }
    void Chain(const Cell& at) { Method(vnl_global_scr_trigger_chain_lightning, {at.first, at.second}); }
    // The cells of the numbers shown since the list held `from` of them.
    std::vector<Cell> HitSince(int32_t from) {
        std::vector<Cell> cells;
        if (!Call(vnl_fn_instance_exists, {ObjectRef(game::obj_damage_popups)}).Bool()) return cells;
        const vnl::Value list = Variable(First(game::obj_damage_popups), vnl_var_damage_list);
        for (int32_t i = from; i < Call(level_fixture::vnl_fn_array_length, {list}).Int(); ++i) {
            const vnl::Value number = vnl::Index(list, i);
            cells.emplace_back(int32_t(vnl::Member(number, vnl_var_x).Real() - 8) / 16,
                               int32_t(vnl::Member(number, vnl_var_y).Real()) / 16);
        }
        return cells;
    }
    int32_t Shown() {
        if (!Call(vnl_fn_instance_exists, {ObjectRef(game::obj_damage_popups)}).Bool()) return 0;
        return Call(level_fixture::vnl_fn_array_length,
                    {Variable(First(game::obj_damage_popups), vnl_var_damage_list)})
            .Int();
    }
    double Hp(const Cell& cell) { return Get(Block(cell.first, cell.second), vnl_var_hp); }
    int32_t Bolts() { return Call(level_fixture::vnl_fn_array_length, {G(vnl_global_chain_lightnings)}).Int(); }
    vnl::Value Bolt(int32_t i) { return vnl::Index(G(vnl_global_chain_lightnings), i); }
    std::vector<std::pair<double, double>> Points(const vnl::Value& bolt) {
        std::vector<std::pair<double, double>> out;
        const vnl::Value points = vnl::Member(bolt, vnl_var_points);
        for (int32_t i = 0; i < Call(level_fixture::vnl_fn_array_length, {points}).Int(); ++i) {
            const vnl::Value point = vnl::Index(points, i);
            out.emplace_back(vnl::Member(point, vnl_var_x).Real(), vnl::Member(point, vnl_var_y).Real());
        }
        return out;
    }
    static std::pair<double, double> Centre(const Cell& cell) {
        return {cell.first * 16.0 + 8, cell.second * 16.0 + 8};
    }
    std::vector<NullGfxDraw> BoltDraws() { return shader_record::DrawsThrough(game::shd_bolt, Device().Draws()); }
    std::vector<float> Uniform(const NullGfxDraw& draw, const char* name, int count) {
        return shader_record::Uniform(game::shd_bolt, draw, name, count);
    }
    // The drawing as the light controller makes it, with the controller as
    // self (delta_time is read through an instance).
    void DrawBolts() {
        vnl::Frame f("chain_lightning_test", nullptr, nullptr);
        vnl::With(f, ObjectRef(game::obj_light_controller),
                  [&] { vnl::CallMethod(f, vnl::GetGlobal(vnl_global_scr_draw_chain_lightnings)); });
    }
    void ChainOn(double chance, double bounces) {
        vnl::SetGlobal(vnl_global_laser_chain_enabled, true);
        vnl::SetGlobal(vnl_global_laser_chain_chance, chance);
        vnl::SetGlobal(vnl_global_laser_chain_bounces, bounces);
    }

    double full_ = 0;
};

// ---- Area damage -----------------------------------------------------------

// Each case around a cell of its own. The splash hits min(clamp(targets, 1,
// 7), solid neighbours) distinct solid neighbours, each losing 25 % of the
// hit's 40; which ones, and in what order, is the shuffle of the neighbours
// in scan order (dx outer, dy inner) by irandom on the seeded generator.
TEST_F(Effects, AreaDamageSplashesToShuffledSolidNeighbours) {
    const std::vector<Cell> all = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    const std::vector<Cell> five = {{-1, 0}, {0, -1}, {0, 1}, {1, 1}, {1, -1}};
    const struct {
        bool enabled;
        double targets;
        std::vector<Cell> solid;
        size_t hits;
    } cases[] = {{true, 3, five, 3},   {true, 10, all, 7},   {true, 0.5, five, 1},
                 {true, 0, five, 0},   {false, 3, five, 0},  {true, 3, {}, 0}};
    vnl::SetGlobal(vnl_global_laser_aoe_damage_pct, 25);
    int32_t column = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "targets " << c.targets << " among " << c.solid.size());
        const Cell at{column, 10};
        column += 5;
        vnl::SetGlobal(vnl_global_laser_aoe_enabled, c.enabled);
        vnl::SetGlobal(vnl_global_laser_aoe_targets, c.targets);
        std::vector<Cell> scan;
        for (const Cell& d : all) {
            if (std::find(c.solid.begin(), c.solid.end(), d) != c.solid.end())
                scan.emplace_back(at.first + d.first, at.second + d.second);
        }
        Solid(scan);
        Solid({at});
        // The shuffle the seed gives.
        Call(vnl_fn_random_set_seed, {5});
        std::vector<Cell> shuffled = scan;
        for (int32_t i = int32_t(shuffled.size()) - 1; i >= 1; --i) {
            std::swap(shuffled[size_t(i)], shuffled[size_t(Call(vnl_fn_irandom, {i}).Int())]);
        }
        shuffled.resize(c.hits);

        const int32_t before = Shown();
        Call(vnl_fn_random_set_seed, {5});
        Aoe(at, 40);
        const std::vector<Cell> hit = HitSince(before);
        EXPECT_EQ(hit, shuffled);
        EXPECT_EQ(std::set<Cell>(hit.begin(), hit.end()).size(), hit.size()) << "distinct cells";
        for (const Cell& cell : hit) EXPECT_EQ(Hp(cell), full_ - 10);
        EXPECT_EQ(Hp(at), full_) << "the hit cell itself takes no splash";
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

// ---- Chain lightning -------------------------------------------------------

// At chance 0 nothing happens at all; at 100 the zap plays at once (one of
// the three, priority 1, not looping, at the effects volume, pitched 0.9 to
// 1.1) and the chain takes the left neighbour before the right one.
TEST_F(Effects, TheChanceTheZapAndLeftBeforeRight) {
    const Cell at{30, 30}, left{29, 30}, right{31, 30};
    Solid({at, left, right});
    ChainOn(0, 10);
    Chain(at);
    EXPECT_TRUE(CallsOf("audio_play_sound").empty());
    EXPECT_EQ(Shown(), 0);
    EXPECT_EQ(Bolts(), 0);

    vnl::SetGlobal(vnl_global_sfx_volume, 0.25);
    ChainOn(100, 1);
    Chain(at);
    const auto plays = CallsOf("audio_play_sound");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_GE(AssetIndex(plays[0].args[0]), game::snd_zap_1);
    EXPECT_LE(AssetIndex(plays[0].args[0]), game::snd_zap_3);
    EXPECT_EQ(plays[0].args[1].Real(), 1);
    EXPECT_FALSE(plays[0].args[2].Bool());
    EXPECT_EQ(plays[0].args[3].Real(), 0.25);
    const auto pitches = CallsOf("audio_sound_pitch");
    ASSERT_EQ(pitches.size(), 1u);
    EXPECT_TRUE(Same(pitches[0].args[0], plays[0].result));
    EXPECT_GE(pitches[0].args[1].Real(), 0.9);
    EXPECT_LT(pitches[0].args[1].Real(), 1.1);
    EXPECT_EQ(HitSince(0), std::vector<Cell>{left});
    EXPECT_EQ(Hp(left), full_ - 50);
    EXPECT_EQ(Hp(right), full_);
    ASSERT_EQ(Bolts(), 1);
    EXPECT_EQ(Points(Bolt(0)), (std::vector<std::pair<double, double>>{Centre(at), Centre(left)}));
    EXPECT_EQ(vnl::Member(Bolt(0), vnl_var_thickness).Real(), 10);
    EXPECT_EQ(vnl::Member(Bolt(0), vnl_var_max_life).Real(), 1);
    EXPECT_EQ(vnl::Member(Bolt(0), vnl_var_life).Real(), 1);
    EXPECT_EQ(harness_.Stop(), 0);
}

// A chain of k jumps leaves k + 1 points from the hit cell's centre, each
// jump to the nearest unvisited block within three cells (a diagonal
// neighbour loses to an orthogonal one, a gap of two open cells is jumped),
// each block damaged by laser_chain_damage, never the hit cell; it stops at
// its bounce count or where no block is left in reach.
TEST_F(Effects, AChainOfKJumpsLeavesKPlusOnePoints) {
    vnl::SetGlobal(vnl_global_laser_chain_damage, 7);
    const struct {
        double bounces;
        std::vector<Cell> path;
    } cases[] = {{3, {{61, 40}, {62, 40}, {63, 40}}}, {10, {{61, 40}, {62, 40}, {63, 40}, {66, 40}, {66, 39}}}};
    int32_t row = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bounces);
        const int32_t shift = row - 40;
        const Cell at{60, row};
        std::vector<Cell> path;
        for (const Cell& cell : c.path) path.emplace_back(cell.first, cell.second + shift);
        // The cave: the path, a diagonal decoy beside the hit cell and a
        // block beyond reach of the last.
        Solid({at, {61, row}, {62, row}, {63, row}, {66, row}, {66, row - 1}, {59, row - 1}, {70, row - 1}});
        ChainOn(100, c.bounces);
        const int32_t before = Shown();
        const int32_t bolts = Bolts();
        Chain(at);
        EXPECT_EQ(HitSince(before), path);
        for (const Cell& cell : path) EXPECT_EQ(Hp(cell), full_ - 7);
        EXPECT_EQ(Hp(at), full_);
        ASSERT_EQ(Bolts(), bolts + 1);
        std::vector<std::pair<double, double>> points = {Centre(at)};
        for (const Cell& cell : path) points.push_back(Centre(cell));
        EXPECT_EQ(Points(Bolt(bolts)), points);
        row += 10;
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

// With no other block in the 7 by 7 around the hit the zap still plays, but
// nothing is damaged and no bolt is left.
TEST_F(Effects, NoBlockAroundZapsWithoutABolt) {
    Solid({{40, 40}, {44, 40}, {40, 36}});
    ChainOn(100, 10);
    Chain({40, 40});
    EXPECT_EQ(CallsOf("audio_play_sound").size(), 1u);
    EXPECT_EQ(Shown(), 0);
    EXPECT_EQ(Bolts(), 0);
    EXPECT_EQ(harness_.Stop(), 0);
}

// ---- Bolts -----------------------------------------------------------------

// A bolt spawned without thickness or life gets 40 and 1 second. Drawn by
// the light controller once a frame, it covers its points' box widened by
// 60 (here (40, 120) to (210, 320)), with the points relative to that box,
// additively through the bolt shader; "u_life" falls from 1 by each frame's
// time and the bolt is gone in the frame that uses up its second, the 60th at
// 60 frames a second.
TEST_F(Effects, ABoltIsDrawnOverItsBoxAndLastsSixtyFrames) {
    vnl::Value points;
    {
        vnl::Frame f("chain_lightning_test", nullptr, nullptr);
        const auto point = [](double px, double py) {
            const vnl::Value p = vnl::Struct();
            vnl::SetMember(p, vnl_var_x, px);
            vnl::SetMember(p, vnl_var_y, py);
            return p;
        };
        points = vnl::Array(f, {point(100, 200), point(150, 180), point(130, 260)});
    }
    Method(vnl_global_scr_spawn_chain_lightning, {points});
    ASSERT_EQ(Bolts(), 1);
    EXPECT_EQ(vnl::Member(Bolt(0), vnl_var_thickness).Real(), 40);
    EXPECT_EQ(vnl::Member(Bolt(0), vnl_var_max_life).Real(), 1);
    EXPECT_EQ(vnl::Member(Bolt(0), vnl_var_life).Real(), 1);

    Device().ClearRecord();
    int32_t frames = 0;
    while (Bolts() > 0 && frames < 100) {
        Step();
        ++frames;
    }
    // The fake clock keeps its frames to a 60th of a second within a few
    // microseconds, which may move the end by a frame either way; after
    // other runs in the process one early frame may take two 60ths.
    EXPECT_GE(frames, 58);
    EXPECT_LE(frames, 61);
    const std::vector<NullGfxDraw> draws = BoltDraws();
    ASSERT_EQ(draws.size(), size_t(frames));
    ASSERT_GE(draws.size(), 2u);
    const vnl::Value uvs = Call(vnl_fn_sprite_get_uvs, {game::AssetRef(game::AssetType::Sprite, game::spr_canvas), 0});
    const float u0 = float(vnl::Index(uvs, 0).Real()), v0 = float(vnl::Index(uvs, 1).Real());
    const NullGfxDraw& first = draws[0];
    std::vector<float> expected(64, 0.0f);
    const float relative[] = {60, 80, 110, 60, 90, 140};
    std::copy(std::begin(relative), std::end(relative), expected.begin());
    EXPECT_EQ(ArrayUniform(game::shd_bolt, first, "u_points", 64), expected);
    EXPECT_EQ(IntUniform(game::shd_bolt, first, "u_pointCount"), 3);
    EXPECT_EQ(Uniform(first, "u_boundsSize", 2), (std::vector<float>{170, 200}));
    EXPECT_EQ(Uniform(first, "u_thickness", 1), std::vector<float>{40});
    EXPECT_EQ(Uniform(first, "u_maxDisplacement", 1), std::vector<float>{20});
    EXPECT_EQ(Uniform(first, "u_colorCore", 3), (std::vector<float>{1.0f, 0.96f, 0.85f}));
    EXPECT_EQ(Uniform(first, "u_colorGlow", 3), (std::vector<float>{1.0f, 0.55f, 0.08f}));
    EXPECT_EQ(Uniform(first, "u_uvs", 4),
              (std::vector<float>{u0, v0, float(vnl::Index(uvs, 2).Real()) - u0, float(vnl::Index(uvs, 3).Real()) - v0}));
    const GfxRenderTargetBlendDesc& blend = first.blend.renderTarget[0];
    EXPECT_TRUE(blend.blendEnable);
    EXPECT_EQ(blend.srcBlend, GfxBlend::SrcAlpha);
    EXPECT_EQ(blend.destBlend, GfxBlend::One);
    // Each draw's life is a frame's time below the one before; the last one
    // drawn had at most a frame's time left.
    EXPECT_EQ(Uniform(draws[0], "u_life", 1), std::vector<float>{1});
    for (size_t i = 1; i < draws.size(); ++i) {
        const float drop = Uniform(draws[i - 1], "u_life", 1).at(0) - Uniform(draws[i], "u_life", 1).at(0);
        EXPECT_GT(drop, 1.0 / 60 - 1e-3) << i;
        EXPECT_LT(drop, 2.0 / 60 + 1e-3) << i;
    }
    EXPECT_LE(Uniform(draws.back(), "u_life", 1).at(0), 1.0 / 60 + 1e-3);
    EXPECT_EQ(harness_.Stop(), 0);
}

// Drawn directly: the newer bolt first; a bolt of one point is neither
// drawn nor aged and stays; afterwards the blend mode is normal and no
// shader set. An empty list draws nothing and leaves the shader and blend
// mode as they were.
TEST_F(Effects, NewestFirstShortBoltsSkippedStateRestored) {
    vnl::Value lone, pair, far;
    {
        vnl::Frame f("chain_lightning_test", nullptr, nullptr);
        const auto point = [](double px, double py) {
            const vnl::Value p = vnl::Struct();
            vnl::SetMember(p, vnl_var_x, px);
            vnl::SetMember(p, vnl_var_y, py);
            return p;
        };
        lone = vnl::Array(f, {point(5, 5)});
        pair = vnl::Array(f, {point(0, 0), point(10, 0)});
        far = vnl::Array(f, {point(500, 500), point(500, 520)});
    }
    Method(vnl_global_scr_spawn_chain_lightning, {pair, 12, 2});
    Method(vnl_global_scr_spawn_chain_lightning, {lone});
    Method(vnl_global_scr_spawn_chain_lightning, {far});
    Device().ClearRecord();
    DrawBolts();
    const std::vector<NullGfxDraw> draws = BoltDraws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(Uniform(draws[0], "u_boundsSize", 2), (std::vector<float>{120, 140}));
    EXPECT_EQ(Uniform(draws[1], "u_boundsSize", 2), (std::vector<float>{130, 120}));
    EXPECT_EQ(Uniform(draws[1], "u_thickness", 1), std::vector<float>{12});
    EXPECT_EQ(Uniform(draws[1], "u_life", 1), std::vector<float>{1});
    ASSERT_EQ(Bolts(), 3);
    EXPECT_EQ(vnl::Member(Bolt(1), vnl_var_life).Real(), 1) << "not aged";
    EXPECT_LT(vnl::Member(Bolt(0), vnl_var_life).Real(), 2);
    EXPECT_EQ(Call(vnl_fn_gpu_get_blendmode, {}).Real(), 0);
    EXPECT_EQ(Call(vnl_fn_shader_current, {}).Real(), -1);

    {
        vnl::Frame f("chain_lightning_test", nullptr, nullptr);
        vnl::SetGlobal(vnl_global_chain_lightnings, vnl::Array(f, {}));
    }
    Call(vnl_fn_shader_set, {game::AssetRef(game::AssetType::Shader, game::shd_tile_flash)});
    Call(vnl_fn_gpu_set_blendmode, {1});
    Device().ClearRecord();
    DrawBolts();
    EXPECT_TRUE(BoltDraws().empty());
    EXPECT_EQ(Call(vnl_fn_shader_current, {}).Real(), game::shd_tile_flash);
    EXPECT_EQ(Call(vnl_fn_gpu_get_blendmode, {}).Real(), 1);
    Call(vnl_fn_shader_set, {-1});
    Call(vnl_fn_gpu_set_blendmode, {0});
    EXPECT_EQ(harness_.Stop(), 0);
}

// With 40 bounces a chain along a row of 40 blocks makes 40 jumps and leaves
// 41 points; the drawing uses the first 32 only, for the count and the box.
TEST_F(Effects, FortyJumpsGiveFortyOnePointsOfWhichThirtyTwoAreDrawn) {
    const Cell at{10, 50};
    std::vector<Cell> row = {at};
    for (int32_t i = 1; i <= 40; ++i) row.emplace_back(10 + i, 50);
    Solid(row);
    ChainOn(100, 40);
    Chain(at);
    ASSERT_EQ(Bolts(), 1);
    const auto points = Points(Bolt(0));
    ASSERT_EQ(points.size(), 41u);
    EXPECT_EQ(points.back(), Centre({50, 50}));
    Device().ClearRecord();
    DrawBolts();
    const std::vector<NullGfxDraw> draws = BoltDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(IntUniform(game::shd_bolt, draws[0], "u_pointCount"), 32);
    EXPECT_EQ(Uniform(draws[0], "u_boundsSize", 2), (std::vector<float>{31 * 16 + 120, 120}));
    const std::vector<float> packed = ArrayUniform(game::shd_bolt, draws[0], "u_points", 64);
    ASSERT_EQ(packed.size(), 64u);
    EXPECT_EQ(packed[62], 31 * 16 + 60);
    EXPECT_EQ(packed[63], 60);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace chain_lightning_test
