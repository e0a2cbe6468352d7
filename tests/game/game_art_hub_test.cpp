// The hub's buildings and props, the relics, the intro's lighthouse and the
// comic panels as the data build makes them from assets/: none of them is a
// placeholder and the check against the code passes for them; every opaque
// pixel is a palette colour; and what the check does not see: the cogs'
// drawn halves, the rope's top, the button lamps' place, the tower's
// gallery floor, the intro lamp window and the panels' enlargement.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_manifest.h"
#include "tests/game/art_palette.h"
#include "tests/game/game_assets_data.h"

namespace game_art_hub_test {

namespace {

using vnl::AssetKind;
using Rgb = std::array<uint8_t, 3>;

constexpr int32_t kArt[] = {
    game::spr_well,        game::spr_glass_relic,   game::spr_comic_2,          game::spr_comic_3,
    game::spr_comic_1,     game::spr_hole_relic,    game::spr_boat,             game::spr_elevator,
    game::spr_upgrade_tree, game::spr_biome_gate,   game::spr_shard_0,          game::spr_shard_9,
    game::spr_shard_1,     game::spr_shard_2,       game::spr_shard_3,          game::spr_shard_4,
    game::spr_shard_5,     game::spr_shard_6,       game::spr_shard_7,          game::spr_shard_8,
    game::spr_gear_a,      game::spr_gear_b,        game::spr_hub_sun,          game::spr_glasses,
    game::spr_hub_grass,   game::spr_rope,          game::spr_lamp_post,        game::spr_hub_lighthouse,
    game::spr_decor_cliff, game::spr_decor_grass_fg, game::spr_decor_rock_fg,   game::spr_decor_reeds,
    game::spr_button_idle, game::spr_button_pressing, game::spr_button_stepped, game::spr_intro_lighthouse,
};

const game::GameData& Data() { return GameAssetsData(); }

const databuild::Sprite& SpriteAt(int32_t index) { return (*Data().description.sprites)[size_t(index)]; }

uint8_t Alpha(const databuild::Image& image, int32_t x, int32_t y) {
    return image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4 + 3];
}

Rgb ColourAt(const databuild::Image& image, int32_t x, int32_t y) {
    const uint8_t* p = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    return {p[0], p[1], p[2]};
}

const std::vector<game::PaletteColour>& Palette() {
    static const std::vector<game::PaletteColour> palette = [] {
        game::AssetFolder folder;
        std::vector<std::string> errors;
        EXPECT_TRUE(game::ReadAssetFolder(GAME_ASSETS_DIR, &folder, &errors)) << (errors.empty() ? "" : errors[0]);
        return folder.palette;
    }();
    return palette;
}

Rgb Named(const std::string& name) {
    for (const game::PaletteColour& c : Palette()) {
        if (c.name == name) return {c.r, c.g, c.b};
    }
    ADD_FAILURE() << "no palette colour " << name;
    return {};
}

TEST(GameHubArt, NoneIsAPlaceholderAndEveryPixelIsAPaletteColour) {
    const game::GameData& data = Data();
    const std::vector<databuild::Finding> findings = databuild::CheckAgainstCode(game::GameCodeUses(), data.checked);
    const std::string listed = databuild::FormatFindings(findings);
    EXPECT_FALSE(databuild::FindingsFail(findings, false)) << listed;
    for (int32_t index : kArt) {
        const databuild::CheckedAsset& entry = data.checked[AssetKind::Sprite][size_t(index)];
        SCOPED_TRACE(entry.name);
        EXPECT_FALSE(entry.placeholder);
        // The check names the asset in every finding it has on it.
        EXPECT_EQ(listed.find("\"" + entry.name + "\""), std::string::npos);
        const databuild::Sprite& sprite = SpriteAt(index);
        EXPECT_FALSE(sprite.trim);
        const ArtPalettePixels pixels = ArtPalette_Count(sprite, Palette());
        EXPECT_GT(pixels.opaque, 0);
        EXPECT_EQ(pixels.foreign, 0);
    }
}

// Opaque pixels of a frame inside a rectangle.
int32_t OpaqueIn(const databuild::Image& frame, int32_t left, int32_t top, int32_t width, int32_t height) {
    int32_t n = 0;
    for (int32_t y = top; y < std::min(top + height, frame.height); ++y) {
        for (int32_t x = left; x < std::min(left + width, frame.width); ++x) n += Alpha(frame, x, y) ? 1 : 0;
    }
    return n;
}

// The lift draws only the part (0, 20, 40, 20) of each cog frame: every frame
// holds picture there, and frames differ there, or the turning would not show.
TEST(GameHubArt, EveryCogFrameHoldsPictureInItsDrawnHalfAndTurns) {
    for (int32_t index : {game::spr_gear_a, game::spr_gear_b}) {
        const databuild::Sprite& cog = SpriteAt(index);
        SCOPED_TRACE(cog.name);
        ASSERT_EQ(cog.frames.size(), 4u);
        for (size_t f = 0; f < cog.frames.size(); ++f) {
            EXPECT_GT(OpaqueIn(cog.frames[f], 0, 20, 40, 20), 200) << "frame " << f;
            const databuild::Image& next = cog.frames[(f + 1) % cog.frames.size()];
            int32_t changed = 0;
            for (int32_t y = 20; y < 40; ++y) {
                for (int32_t x = 0; x < 40; ++x) changed += ColourAt(cog.frames[f], x, y) != ColourAt(next, x, y);
            }
            EXPECT_GT(changed, 20) << "frame " << f << " to the next";
        }
    }
    // The two cogs turn opposite ways: the second is no copy of the first.
    EXPECT_NE(SpriteAt(game::spr_gear_a).frames[1].rgba, SpriteAt(game::spr_gear_b).frames[1].rgba);
}

// Single pixels the code relies on: the rope hangs from its origin, and the
// intro's "Z" letters rise from a drawn lamp window.
TEST(GameHubArt, PixelsTheCodeAnchorsOnAreDrawn) {
    const struct {
        int32_t sprite, x, y;
        const char* what;
    } cases[] = {
        {game::spr_rope, 4, 0, "the rope's top at its origin column"},
        {game::spr_intro_lighthouse, 130, 140, "the intro lighthouse's lamp window"},
    };
    for (const auto& c : cases) {
        const databuild::Sprite& sprite = SpriteAt(c.sprite);
        ASSERT_FALSE(sprite.frames.empty());
        EXPECT_EQ(Alpha(sprite.frames[0], c.x, c.y), 255) << c.what;
    }
    EXPECT_EQ(SpriteAt(game::spr_rope).originX, 4);
    EXPECT_EQ(SpriteAt(game::spr_rope).originY, 0);
    // The lamp window glows warm.
    const Rgb lamp = ColourAt(SpriteAt(game::spr_intro_lighthouse).frames[0], 130, 140);
    EXPECT_TRUE(lamp == Named("amber") || lamp == Named("gold") || lamp == Named("orange")) << int(lamp[0]);
}

// The keeper walks on the hub's tile row at the gallery floor, 168 pixels
// below the tower's top: the floor is drawn across the gallery there.
TEST(GameHubArt, TheTowerGalleryFloorLiesOnRow168) {
    const databuild::Sprite& tower = SpriteAt(game::spr_hub_lighthouse);
    ASSERT_EQ(tower.frames.size(), 1u);
    const databuild::Image& image = tower.frames[0];
    ASSERT_EQ(image.width, 160);
    ASSERT_EQ(image.height, 760);
    EXPECT_EQ(OpaqueIn(image, 0, 168, 160, 1), 160) << "the gallery floor spans the tower's width";
    // Above the floor only the railing's posts and rails stand at its ends:
    // the floor's top is row 168, not lower.
    EXPECT_LT(OpaqueIn(image, 0, 160, 24, 1), 24);
    // Where the hub's lamp glow and light stand (room (1040, 560): 80, 120
    // in the sprite) the lamp burns: white and gold behind the window bars.
    int32_t burning = 0;
    for (int32_t y = 116; y < 124; ++y) {
        for (int32_t x = 76; x < 84; ++x) {
            const Rgb c = ColourAt(image, x, y);
            burning += c == Named("white") || c == Named("gold") ? 1 : 0;
        }
    }
    EXPECT_GE(burning, 48);
}

// The button's three looks keep their lamp in one place: the pixels of the
// lamp colours lie in the same box in every lit frame, nowhere else, and
// show the look's colour (resting amber and blinking, sinking red, stepped
// on green).
TEST(GameHubArt, TheButtonLooksKeepTheirLampInOnePlace) {
    const std::vector<Rgb> lampColours = {Named("amber"), Named("gold"), Named("red"), Named("leaf"),
                                          Named("grass")};
    const struct {
        int32_t sprite;
        std::vector<std::vector<std::string>> lit;  // per frame: the lamp's colours ({} dark)
    } cases[] = {
        {game::spr_button_idle, {{"amber"}, {}}},
        {game::spr_button_pressing, {{"red"}, {"red"}, {"red"}, {"red"}}},
        {game::spr_button_stepped, {{"leaf", "grass"}, {"leaf", "grass"}}},
    };
    struct Box {
        int32_t left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
        bool operator==(const Box&) const = default;
    };
    std::optional<Box> lamp;
    for (const auto& c : cases) {
        const databuild::Sprite& button = SpriteAt(c.sprite);
        SCOPED_TRACE(button.name);
        ASSERT_EQ(button.frames.size(), c.lit.size());
        for (size_t f = 0; f < button.frames.size(); ++f) {
            const databuild::Image& frame = button.frames[f];
            Box box;
            bool right = true;
            for (int32_t y = 0; y < frame.height; ++y) {
                for (int32_t x = 0; x < frame.width; ++x) {
                    const Rgb colour = ColourAt(frame, x, y);
                    if (!Alpha(frame, x, y) ||
                        std::find(lampColours.begin(), lampColours.end(), colour) == lampColours.end())
                        continue;
                    box.left = std::min(box.left, x), box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x), box.bottom = std::max(box.bottom, y);
                    bool ofTheLook = false;
                    for (const std::string& name : c.lit[f]) ofTheLook = ofTheLook || colour == Named(name);
                    right = right && ofTheLook;
                }
            }
            if (c.lit[f].empty()) {
                EXPECT_EQ(box.right, -1) << "frame " << f << " has its lamp dark";
                continue;
            }
            EXPECT_TRUE(right) << "frame " << f << " shows another look's lamp";
            ASSERT_GE(box.right, 0) << "frame " << f << " shows no lamp";
            EXPECT_GE((box.right - box.left + 1) * (box.bottom - box.top + 1), 4);
            if (!lamp) lamp = box;
            EXPECT_TRUE(*lamp == box) << "frame " << f << ": the lamp at (" << box.left << ", " << box.top
                                      << ") to (" << box.right << ", " << box.bottom << ")";
        }
    }
}

// The comic panels are composed at half size and enlarged twice by nearest
// neighbour: every 2 x 2 block is one colour, and the first panel's four
// frames all differ.
TEST(GameHubArt, ComicPanelsAreEnlargedTwiceAndTheFirstIsAnimated) {
    for (int32_t index : {game::spr_comic_1, game::spr_comic_2, game::spr_comic_3}) {
        const databuild::Sprite& panel = SpriteAt(index);
        SCOPED_TRACE(panel.name);
        for (size_t f = 0; f < panel.frames.size(); ++f) {
            const databuild::Image& frame = panel.frames[f];
            ASSERT_EQ(frame.width, 300);
            ASSERT_EQ(frame.height, 200);
            int32_t uneven = 0;
            for (int32_t y = 0; y < 200; y += 2) {
                for (int32_t x = 0; x < 300; x += 2) {
                    const Rgb c = ColourAt(frame, x, y);
                    uneven += c != ColourAt(frame, x + 1, y) || c != ColourAt(frame, x, y + 1) ||
                              c != ColourAt(frame, x + 1, y + 1);
                }
            }
            EXPECT_EQ(uneven, 0) << "frame " << f;
            // A panel is a whole picture: no clear pixel.
            EXPECT_EQ(OpaqueIn(frame, 0, 0, 300, 200), 300 * 200) << "frame " << f;
        }
    }
    const databuild::Sprite& first = SpriteAt(game::spr_comic_1);
    ASSERT_EQ(first.frames.size(), 4u);
    for (size_t a = 0; a < 4; ++a) {
        for (size_t b = a + 1; b < 4; ++b) EXPECT_NE(first.frames[a].rgba, first.frames[b].rgba) << a << " " << b;
    }
}

}  // namespace

}  // namespace game_art_hub_test
