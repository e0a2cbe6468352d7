// The game's own art as the data build makes it from assets/: the check
// against the code leaves none of it a placeholder; the tile sets read back
// through the runner's BGND reader with their tile counts, tile size and
// collision sprites, whose precise masks are solid exactly on the non-empty
// tiles; and the textures shaders sample with repeat join without a seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/game/game_assets_data.h"
#include "game/game_assets.h"
#include "game/game_manifest.h"
#include "runner/sprite/background.h"
#include "tests/sprite/sprite_test_data.h"

namespace game_art_test {

namespace {

using vnl::AssetKind;

// Everything this art delivers, by sprite index.
constexpr int32_t kArtSprites[] = {
    game::spr_marker,        game::spr_region,       game::spr_ts_world_col,  game::spr_ts_hub_col,
    game::spr_chunk_default, game::spr_bg1_uvsource, game::spr_bg1_tex2,      game::spr_bg23_tex,
    game::spr_beam_quad,     game::spr_loading,      game::spr_matrix_glyphs, game::spr_metal,
    game::spr_noise,         game::spr_chunk_crystal, game::spr_chunk_gold,   game::spr_chunk_shard,
    game::spr_chunk_silver,  game::spr_chunk_stone,  game::spr_canvas,        game::spr_pattern,
    game::spr_bg1_tex1,
};

const game::GameData& Data() { return GameAssetsData(); }

TEST(GameArt, NoneOfTheArtIsAPlaceholder) {
    const game::GameData& data = Data();
    const std::vector<databuild::Finding> findings = databuild::CheckAgainstCode(game::GameCodeUses(), data.checked);
    EXPECT_FALSE(databuild::FindingsFail(findings, false)) << databuild::FormatFindings(findings);
    const std::string listed = databuild::FormatFindings(findings);
    for (int32_t index : kArtSprites) {
        const databuild::CheckedAsset& entry = data.checked[AssetKind::Sprite][size_t(index)];
        EXPECT_FALSE(entry.placeholder) << entry.name;
        EXPECT_EQ(listed.find("\"" + entry.name + "\" is still its placeholder"), std::string::npos) << entry.name;
    }
    for (int32_t index : {game::ts_world, game::ts_hub}) {
        EXPECT_FALSE(data.checked[AssetKind::TileSet][size_t(index)].placeholder) << index;
    }
}

class GameArtTiles : public ::testing::Test {
protected:
    void TearDown() override {
        Background_FreeAll();
        UnloadSpriteData();
    }
};

TEST_F(GameArtTiles, TileSetsReadBackWithSolidNonEmptyTiles) {
    const std::vector<uint8_t> file = databuild::Build(Data().description);
    ASSERT_FALSE(file.empty());
    std::string error;
    ASSERT_TRUE(LoadSpriteData(file, &error)) << error;
    ForEachChunk(file, [&](const std::string& tag, const uint8_t* chunk, uint32_t size) {
        if (tag == "BGND") {
            EXPECT_TRUE(Background_Load(file.data(), file.size(), chunk, size, &error)) << error;
        }
        return true;
    });
    const struct {
        int32_t set, tiles, sprite;
    } cases[] = {
        {game::ts_world, 7, game::spr_ts_world_col},
        {game::ts_hub, 2, game::spr_ts_hub_col},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        const CBackground* set = Background_Get(c.set);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->tileWidth, 16);
        EXPECT_EQ(set->tileHeight, 16);
        EXPECT_EQ(set->tileCount, c.tiles);
        EXPECT_EQ(set->tileColumns, c.tiles);
        EXPECT_EQ(set->spriteIndex, c.sprite);
        const CSprite* col = Sprite_Get(c.sprite);
        ASSERT_NE(col, nullptr);
        ASSERT_EQ(col->MaskCount(), 1);
        const SpriteMaskRef mask = col->GetMaskData(0);
        ASSERT_NE(mask.bytes, nullptr);
        // Every pixel of a tile other than 0 is solid; none of tile 0 is.
        for (int32_t t = 0; t < c.tiles; ++t) {
            int32_t solid = 0;
            for (int32_t y = 0; y < 16; ++y) {
                for (int32_t x = 0; x < 16; ++x)
                    solid += col->PointInMask(float(t * 16 + x), float(y), mask, 1, 1, false) ? 1 : 0;
            }
            EXPECT_EQ(solid, t == 0 ? 0 : 256) << "tile " << t;
        }
    }
}

// Across each wrapped edge a texture changes by no more than it does between
// neighbours inside it, in every colour channel.
TEST(GameArt, RepeatedTexturesJoinWithoutASeam) {
    const std::vector<databuild::Sprite>& sprites = *Data().description.sprites;
    for (int32_t index : {game::spr_noise, game::spr_pattern, game::spr_metal, game::spr_bg1_tex2,
                          game::spr_bg23_tex, game::spr_bg1_tex1}) {
        const databuild::Image& image = sprites[size_t(index)].frames.at(0);
        SCOPED_TRACE(sprites[size_t(index)].name);
        ASSERT_GT(image.width, 1);
        const auto at = [&](int32_t x, int32_t y, int channel) {
            return int(image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4 + size_t(channel)]);
        };
        for (int channel = 0; channel < 3; ++channel) {
            // The largest steps, and the sums and counts of all steps, inside
            // and across the wrap.
            int inside = 0, across = 0;
            double insideSum = 0, acrossSum = 0, insideCount = 0, acrossCount = 0;
            const auto step = [&](bool wraps, int value) {
                int& largest = wraps ? across : inside;
                largest = std::max(largest, value);
                (wraps ? acrossSum : insideSum) += value;
                (wraps ? acrossCount : insideCount) += 1;
            };
            for (int32_t y = 0; y < image.height; ++y) {
                for (int32_t x = 0; x < image.width; ++x) {
                    step(x + 1 == image.width, std::abs(at(x, y, channel) - at((x + 1) % image.width, y, channel)));
                    step(y + 1 == image.height, std::abs(at(x, y, channel) - at(x, (y + 1) % image.height, channel)));
                }
            }
            EXPECT_LE(across, inside) << "channel " << channel;
            // A seam shows as a line of steps far commoner than inside.
            EXPECT_LE(acrossSum / acrossCount, 2 * insideSum / insideCount + 1) << "channel " << channel;
        }
    }
}

}  // namespace

}  // namespace game_art_test
