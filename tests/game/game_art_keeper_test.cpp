// The keeper's, its tools' and the creatures' art and their particle systems
// as the data build makes them from assets/: none of them is a placeholder;
// each sprite has its speed and mask kind; every opaque pixel is a palette
// colour; the wing glow keeps a clear border for its samples; the postures
// share their origin and the one-run postures end where the next one
// starts. The systems read back through the runner's PSEM and PSYS readers:
// bursts make their counts and the streams emit at their rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_manifest.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/particle/particle_asset.h"
#include "runner/particle/particle_simulation.h"
#include "runner/particle/particle_system.h"
#include "runner/particle/particle_type.h"
#include "tests/app/app_test_util.h"
#include "tests/game/art_palette.h"
#include "tests/game/game_assets_data.h"

namespace game_art_keeper_test {

using vnl::AssetKind;

enum class Mask { Rect, MaskOnly, Drawn };

struct Art {
    int32_t index;
    float fps;  // 0: any (one frame, or frames a particle picks)
    Mask mask;
};

// Every sprite this art delivers, with what the check against the code does
// not see: its speed and its mask kind.
constexpr Art kArt[] = {
    {game::spr_player_mask, 0, Mask::MaskOnly},
    {game::spr_feather, 0, Mask::Drawn},
    {game::spr_sparkle, 0, Mask::Drawn},
    {game::spr_mote, 0, Mask::Drawn},
    {game::spr_wing_effect, 15, Mask::Drawn},
    {game::spr_butterfly, 10, Mask::Rect},
    {game::spr_fish, 8, Mask::Rect},
    {game::spr_net_frame, 0, Mask::Drawn},
    {game::spr_butterflies, 12, Mask::Drawn},
    {game::spr_hub_fish, 0, Mask::Drawn},
    {game::spr_hub_bug, 0, Mask::Drawn},
    {game::spr_slime, 0, Mask::Rect},
    {game::spr_hand, 0, Mask::Drawn},
    {game::spr_net_projectile_mask, 0, Mask::MaskOnly},
    {game::spr_lamp, 0, Mask::Drawn},
    {game::spr_player_standup, 12, Mask::Drawn},
    {game::spr_player_seated, 2, Mask::Drawn},
    {game::spr_player_sitdown, 12, Mask::Drawn},
    {game::spr_player_fall, 8, Mask::Drawn},
    {game::spr_player_stand, 6, Mask::Drawn},
    {game::spr_player_walk, 12, Mask::Drawn},
    {game::spr_player_rise, 8, Mask::Drawn},
};

constexpr int32_t kPostures[] = {game::spr_player_standup, game::spr_player_seated, game::spr_player_sitdown,
                                 game::spr_player_fall,    game::spr_player_stand,  game::spr_player_walk,
                                 game::spr_player_rise};

const game::GameData& Data() { return GameAssetsData(); }

const databuild::Sprite& SpriteAt(int32_t index) { return (*Data().description.sprites)[size_t(index)]; }

uint8_t Alpha(const databuild::Image& image, int32_t x, int32_t y) {
    return image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4 + 3];
}

TEST(GameKeeperArt, EverySpriteIsDrawnWithItsSpeedMaskAndPaletteColours) {
    const game::GameData& data = Data();
    const std::string listed =
        databuild::FormatFindings(databuild::CheckAgainstCode(game::GameCodeUses(), data.checked));
    game::AssetFolder folder;
    std::vector<std::string> errors;
    ASSERT_TRUE(game::ReadAssetFolder(GAME_ASSETS_DIR, &folder, &errors)) << errors[0];
    for (const Art& art : kArt) {
        const databuild::CheckedAsset& entry = data.checked[AssetKind::Sprite][size_t(art.index)];
        const databuild::Sprite& sprite = SpriteAt(art.index);
        SCOPED_TRACE(entry.name);
        EXPECT_FALSE(entry.placeholder);
        EXPECT_EQ(listed.find("\"" + entry.name + "\" is still its placeholder"), std::string::npos);
        if (art.fps > 0) {
            EXPECT_EQ(sprite.playbackSpeedType, 0);
            EXPECT_FLOAT_EQ(sprite.playbackSpeed, art.fps);
        }
        EXPECT_EQ(entry.page == vnl::SpritePage::MaskOnly, art.mask == Mask::MaskOnly);
        if (art.mask != Mask::Drawn) {
            EXPECT_TRUE(sprite.rectMask);
            EXPECT_FALSE(sprite.masks) << "a bounding-box mask, not one per frame";
        }
        EXPECT_FALSE(sprite.trim);
        // Every opaque pixel is one of the palette's colours, at full alpha.
        const ArtPalettePixels pixels = ArtPalette_Count(sprite, folder.palette);
        EXPECT_GT(pixels.opaque, 0);
        EXPECT_EQ(pixels.foreign, 0);
    }
}

TEST(GameKeeperArt, WingFramesKeepAClearBorderOfTwoPixels) {
    const databuild::Sprite& wings = SpriteAt(game::spr_wing_effect);
    ASSERT_EQ(wings.frames.size(), 6u);
    for (size_t f = 0; f < wings.frames.size(); ++f) {
        const databuild::Image& frame = wings.frames[f];
        int32_t inBorder = 0, inside = 0;
        for (int32_t y = 0; y < frame.height; ++y) {
            for (int32_t x = 0; x < frame.width; ++x) {
                const bool border = x < 2 || y < 2 || x >= frame.width - 2 || y >= frame.height - 2;
                (border ? inBorder : inside) += Alpha(frame, x, y) != 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(inBorder, 0) << "frame " << f;
        EXPECT_GT(inside, 0) << "frame " << f;
    }
}

// A frame's opaque pixels' bounds.
struct Bounds {
    int32_t left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};

Bounds OpaqueBounds(const databuild::Image& frame) {
    Bounds b;
    for (int32_t y = 0; y < frame.height; ++y) {
        for (int32_t x = 0; x < frame.width; ++x) {
            if (Alpha(frame, x, y) == 0) continue;
            b.left = std::min(b.left, x), b.right = std::max(b.right, x);
            b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
        }
    }
    return b;
}

TEST(GameKeeperArt, PosturesShareTheOriginAtTheFeetAndRunsEndWhereTheNextStarts) {
    for (int32_t index : kPostures) {
        const databuild::Sprite& posture = SpriteAt(index);
        SCOPED_TRACE(posture.name);
        EXPECT_EQ(posture.originX, 12);
        EXPECT_EQ(posture.originY, 32);
        for (size_t f = 0; f < posture.frames.size(); ++f) {
            // Standing on the origin's row, and within 12 pixels of the
            // centre line, clear of the fly-energy bar.
            const Bounds b = OpaqueBounds(posture.frames[f]);
            EXPECT_EQ(b.bottom, 31) << "frame " << f;
            EXPECT_GE(b.left, 0) << "frame " << f;
            EXPECT_LE(b.right, 23) << "frame " << f;
        }
    }
    // The one-run postures end on the pose the next posture starts with.
    const struct {
        int32_t run, next;
    } runs[] = {{game::spr_player_sitdown, game::spr_player_seated}, {game::spr_player_standup, game::spr_player_stand}};
    for (const auto& r : runs) {
        const databuild::Sprite& run = SpriteAt(r.run);
        ASSERT_FALSE(run.frames.empty());
        EXPECT_EQ(run.frames.back().rgba, SpriteAt(r.next).frames.at(0).rgba) << run.name;
    }
}

class GameKeeperParticles : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        HarnessOptions options;
        options.gameData = databuild::Build(Data().description);
        options.nullGraphics = true;  // the text library needs its shader compiled
        ASSERT_TRUE(harness_.Start(options)) << AllText();
    }
    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        Run_ResetServices();
        AppTest::TearDown();
    }
    // The sprite of the particle type of an asset's emitter.
    static int32_t SpriteOf(int32_t system, size_t emitter) {
        const ParticleSystemAsset* asset = ParticleSystemAsset_Get(system);
        const ParticleEmitterAsset* e = asset ? ParticleEmitterAsset_Get(asset->emitters.at(emitter)) : nullptr;
        const ParticleType* type = e ? ParticleType_Get(e->type) : nullptr;
        return type ? type->sprite : -100;
    }
    RunnerHarness harness_;
};

TEST_F(GameKeeperParticles, BurstsMakeTheirCountsOfTheirImages) {
    const struct {
        int32_t system, emitters, particles, sprite;
    } cases[] = {
        {game::ps_flap_feathers, 1, 6, game::spr_feather},
        {game::ps_jump_feathers, 1, 4, game::spr_feather},
        {game::ps_well_burst, 2, 16, game::spr_sparkle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        const ParticleSystemAsset* asset = ParticleSystemAsset_Get(c.system);
        ASSERT_NE(asset, nullptr);
        ASSERT_EQ(int32_t(asset->emitters.size()), c.emitters);
        for (int32_t e = 0; e < c.emitters; ++e) EXPECT_EQ(ParticleEmitterAsset_Get(asset->emitters[size_t(e)])->mode, 1);
        EXPECT_EQ(SpriteOf(c.system, 0), c.sprite);
        const int32_t id = ParticleSystem_Create(-1, false, nullptr, -1);
        ASSERT_GE(id, 0);
        // Each call bursts once, around the point.
        ParticleSystem_BurstAsset(id, 300, 200, c.system);
        EXPECT_EQ(ParticleSystem_CountParticles(id), c.particles);
        ParticleSystem_BurstAsset(id, 300, 200, c.system);
        EXPECT_EQ(ParticleSystem_CountParticles(id), 2 * c.particles);
        ParticleSystem_Destroy(id);
    }
    // The well's second emitter blows foam bubbles of a built-in shape: 10
    // sparkles and 6 bubbles.
    const ParticleSystemAsset* well = ParticleSystemAsset_Get(game::ps_well_burst);
    EXPECT_EQ(ParticleEmitterAsset_Get(well->emitters[0])->number, 10.0f);
    EXPECT_EQ(ParticleEmitterAsset_Get(well->emitters[1])->number, 6.0f);
    EXPECT_EQ(SpriteOf(game::ps_well_burst, 1), -1);
}

TEST_F(GameKeeperParticles, StreamsEmitAtTheirRates) {
    // Over a stretch shorter than the shortest life nothing dies, so the
    // count is what was emitted: the rate per second times the seconds (60
    // steps each), give or take one emission.
    const struct {
        int32_t system;
        double perSecond;
        int32_t steps;
    } cases[] = {
        {game::ps_hub_motes, 2, 150},
        {game::ps_hub_spray, 10, 28},
        {game::ps_cave_spores, 1, 230},
        {game::ps_cave_dust, 2, 290},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        const ParticleSystemAsset* asset = ParticleSystemAsset_Get(c.system);
        ASSERT_NE(asset, nullptr);
        ASSERT_EQ(asset->emitters.size(), 1u);
        const ParticleEmitterAsset* e = ParticleEmitterAsset_Get(asset->emitters[0]);
        EXPECT_EQ(e->mode, 0);
        EXPECT_EQ(SpriteOf(c.system, 0), game::spr_mote);
        const ParticleType* type = ParticleType_Get(e->type);
        ASSERT_NE(type, nullptr);
        ASSERT_GT(type->lifeMin, c.steps);
        const int32_t id = ParticleSystemAsset_Instantiate(c.system, -1, false, nullptr, -1);
        ASSERT_GE(id, 0);
        for (int32_t s = 0; s < c.steps; ++s) ParticleSystem_Step(id);
        const double expected = c.perSecond * c.steps / 60.0;
        const int32_t count = ParticleSystem_CountParticles(id);
        EXPECT_GE(count, int32_t(std::floor(expected * 0.75)) - 1);
        EXPECT_LE(count, int32_t(std::ceil(expected * 1.25)) + 1);
        ParticleSystem_Destroy(id);
    }
}

}  // namespace game_art_keeper_test
