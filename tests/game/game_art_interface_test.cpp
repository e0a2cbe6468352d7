// The interface's art as the data build makes it from assets/: the icons,
// panels, pointer, energy frame, biome cards and skill-node icons are none of
// them placeholders and keep to the palette; each node icon's two frames
// share one outline, so the bought frame laid over the plain one by a fill
// fraction reads as one icon; the pointer's hot spot is drawn; and the
// panels keep their corners clear and their borders inside the nine-slice
// edges the rows give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_manifest.h"
#include "tests/game/art_palette.h"
#include "tests/game/game_assets_data.h"

namespace game_art_interface_test {

namespace {

using vnl::AssetKind;

constexpr int32_t kIcons[] = {
    game::spr_icon_soul_butterfly, game::spr_icon_soul_fish,   game::spr_icon_crystal, game::spr_icon_dust,
    game::spr_icon_gold,           game::spr_icon_silver,      game::spr_icon_stone,   game::spr_icon_lantern,
    game::spr_icon_net,            game::spr_relic_shard_icon, game::spr_gui_icon_shard, game::spr_gui_icon_shard_1,
};
constexpr int32_t kOthers[] = {
    game::spr_energy_frame, game::spr_cursor,       game::spr_slot_frame,     game::spr_relic_panel,
    game::spr_tooltip_panel, game::spr_card_biome_1, game::spr_card_biome_2, game::spr_card_biome_3,
};

const game::GameData& Data() { return GameAssetsData(); }

const databuild::Sprite& SpriteAt(int32_t index) { return (*Data().description.sprites)[size_t(index)]; }

// Every sprite of this art: the icons, the other pieces and the node icons.
std::vector<int32_t> AllArt() {
    std::vector<int32_t> all(std::begin(kIcons), std::end(kIcons));
    all.insert(all.end(), std::begin(kOthers), std::end(kOthers));
    for (int32_t i = game::spr_node_default; i <= game::spr_node_stone_gain; ++i) all.push_back(i);
    return all;
}

const uint8_t* Pixel(const databuild::Image& image, int32_t x, int32_t y) {
    return &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
}

TEST(GameInterfaceArt, NoneIsAPlaceholderAndEveryPixelIsAPaletteColour) {
    const game::GameData& data = Data();
    const std::string listed =
        databuild::FormatFindings(databuild::CheckAgainstCode(game::GameCodeUses(), data.checked));
    game::AssetFolder folder;
    std::vector<std::string> errors;
    ASSERT_TRUE(game::ReadAssetFolder(GAME_ASSETS_DIR, &folder, &errors)) << errors[0];
    const std::vector<int32_t> all = AllArt();
    EXPECT_EQ(all.size(), 60u);
    for (int32_t index : all) {
        const databuild::CheckedAsset& entry = data.checked[AssetKind::Sprite][size_t(index)];
        SCOPED_TRACE(entry.name);
        EXPECT_FALSE(entry.placeholder);
        EXPECT_EQ(listed.find("\"" + entry.name + "\" is still its placeholder"), std::string::npos);
        const ArtPalettePixels pixels = ArtPalette_Count(SpriteAt(index), folder.palette);
        EXPECT_GT(pixels.opaque, 0);
        EXPECT_EQ(pixels.foreign, 0);
    }
    // The layout measures 120 where the panel draws 95: the same width.
    EXPECT_EQ(SpriteAt(game::spr_gui_icon_shard).frames.at(0).width,
              SpriteAt(game::spr_relic_shard_icon).frames.at(0).width);
}

// Frame 1 (bought) over frame 0 (not bought) clipped by a fill fraction:
// the two line up pixel for pixel in outline and differ in colour.
TEST(GameInterfaceArt, NodeIconFramesShareOneOutline) {
    for (int32_t index = game::spr_node_default; index <= game::spr_node_stone_gain; ++index) {
        const databuild::Sprite& icon = SpriteAt(index);
        SCOPED_TRACE(icon.name);
        ASSERT_EQ(icon.frames.size(), 2u);
        const databuild::Image& plain = icon.frames[0];
        const databuild::Image& bought = icon.frames[1];
        ASSERT_EQ(plain.width, bought.width);
        ASSERT_EQ(plain.height, bought.height);
        int32_t differing = 0;
        for (int32_t y = 0; y < plain.height; ++y) {
            for (int32_t x = 0; x < plain.width; ++x) {
                const uint8_t *a = Pixel(plain, x, y), *b = Pixel(bought, x, y);
                EXPECT_EQ(a[3], b[3]) << "at (" << x << ", " << y << ")";
                differing += a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
            }
        }
        EXPECT_GT(differing, 40) << "the bought frame is recoloured";
    }
}

TEST(GameInterfaceArt, PointerAndPanelsKeepTheirHotSpotAndCorners) {
    const databuild::Sprite& pointer = SpriteAt(game::spr_cursor);
    ASSERT_EQ(pointer.frames.size(), 1u);
    EXPECT_EQ(Pixel(pointer.frames[0], 0, 0)[3], 255) << "the hot spot is the arrow's tip";
    EXPECT_EQ(pointer.originX, 0);
    EXPECT_EQ(pointer.originY, 0);

    // Rounded panels leave their outermost corner clear and fill their
    // middle; the border lies inside the nine-slice edges, so stretching
    // the middle repeats only the fill.
    const struct {
        int32_t sprite, border;
    } panels[] = {{game::spr_slot_frame, 6}, {game::spr_relic_panel, 12}, {game::spr_tooltip_panel, 6}};
    for (const auto& p : panels) {
        const databuild::Image& image = SpriteAt(p.sprite).frames.at(0);
        SCOPED_TRACE(SpriteAt(p.sprite).name);
        EXPECT_EQ(Pixel(image, 0, 0)[3], 0);
        EXPECT_EQ(Pixel(image, image.width - 1, image.height - 1)[3], 0);
        const uint8_t* middle = Pixel(image, image.width / 2, image.height / 2);
        EXPECT_EQ(middle[3], 255);
        for (int32_t y = p.border; y < image.height - p.border; ++y) {
            for (int32_t x = p.border; x < image.width - p.border; ++x) {
                const uint8_t* q = Pixel(image, x, y);
                EXPECT_TRUE(q[0] == middle[0] && q[1] == middle[1] && q[2] == middle[2] && q[3] == middle[3])
                    << "at (" << x << ", " << y << ")";
            }
        }
        // The framed panels' rings: along the middle of the top edge the
        // border is not the fill (the tooltip panel is one white shape).
        if (p.sprite == game::spr_tooltip_panel) continue;
        const uint8_t* edge = Pixel(image, image.width / 2, 1);
        EXPECT_FALSE(edge[0] == middle[0] && edge[1] == middle[1] && edge[2] == middle[2]) << "a border ring";
    }
}

}  // namespace

}  // namespace game_art_interface_test
