// Sprites and tile sets compiled from the pixel maps of a fixture assets
// folder, written by the data builder and read back through the runner's
// TPAG, TXTR, SPRT and BGND readers: pixels, sizes, origins, frames, speeds,
// masks, nine-slice borders, pages and the tile sets with their collision
// sprites; the problems the compiler refuses, with file and line; and the
// packer's properties over a table of sprite sets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_manifest.h"
#include "game/game_pixmap.h"
#include "runner/sprite/background.h"
#include "tests/game/game_assets_data.h"
#include "tests/game/game_images_fixture.h"
#include "tests/sprite/sprite_test_data.h"

namespace game_images_tests {

namespace {

using vnl::AssetKind;

// The page image a texture page entry lies on, decoded from the TXTR data.
databuild::Image PageOf(const TexturePageEntry& e) {
    databuild::Image page;
    const TextureEntry* t = GR_Texture_GetEntry(e.textureId);
    EXPECT_NE(t, nullptr);
    if (!t || !t->blob) return page;
    std::string error;
    EXPECT_TRUE(databuild::DecodePng(std::vector<uint8_t>(t->blob, t->blob + t->blobSize), &page, &error)) << error;
    return page;
}

const uint8_t* Pixel(const databuild::Image& image, int32_t x, int32_t y) {
    return &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
}

// Whether a frame's entry on its page shows exactly the expected pixels.
::testing::AssertionResult FrameReadsBack(const TexturePageEntry& e, const databuild::Image& expected) {
    if (e.targetX != 0 || e.targetY != 0 || e.sourceWidth != expected.width || e.sourceHeight != expected.height)
        return ::testing::AssertionFailure() << "the frame was trimmed or resized";
    const databuild::Image page = PageOf(e);
    for (int32_t y = 0; y < expected.height; ++y) {
        for (int32_t x = 0; x < expected.width; ++x) {
            if (std::memcmp(Pixel(page, e.sourceX + x, e.sourceY + y), Pixel(expected, x, y), 4) != 0)
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

bool MaskBit(const SpriteMaskRef& m, int32_t x, int32_t y) {
    const int32_t dx = x - m.left, dy = y - m.top;
    return (m.bytes[size_t(dy) * size_t(m.rowBytes) + size_t(dx / 8)] >> (7 - dx % 8)) & 1;
}

class GameImages : public ::testing::Test {
protected:
    void TearDown() override {
        Background_FreeAll();
        UnloadSpriteData();
    }

    // Builds the fixture's data and reads its image chunks back.
    void Load(const game::GameData& data) {
        file_ = databuild::Build(data.description);
        ASSERT_FALSE(file_.empty());
        std::string error;
        ASSERT_TRUE(LoadSpriteData(file_, &error)) << error;
        ForEachChunk(file_, [&](const std::string& tag, const uint8_t* chunk, uint32_t size) {
            if (tag == "BGND") {
                EXPECT_TRUE(Background_Load(file_.data(), file_.size(), chunk, size, &error)) << error;
            }
            return true;
        });
    }

    std::vector<uint8_t> file_;
};

TEST_F(GameImages, CompiledSpritesReadBackThroughTheRunnersReaders) {
    const game::GameData data = MakeFixtureData(FixtureFolder("game_images_round_trip"));
    ASSERT_NO_FATAL_FAILURE(Load(data));
    const std::vector<databuild::Sprite>& built = *data.description.sprites;
    const struct {
        int32_t index;
        int32_t width, height, originX, originY, frames;
        float fps;
        bool precise;
        vnl::SpritePage page;
    } cases[] = {
        {kSprA, 8, 6, 2, 4, 3, 10, true, vnl::SpritePage::Shared},
        {kSprMask, 3, 4, 1, 4, 1, 30, false, vnl::SpritePage::MaskOnly},
        {kSprOwn, 5, 3, 0, 0, 1, 30, false, vnl::SpritePage::Own},
        {kSprPot, 5, 3, 0, 0, 1, 30, false, vnl::SpritePage::OwnPowerOfTwo},
        {kSprPanel, 6, 6, 0, 0, 1, 30, false, vnl::SpritePage::Shared},
        {kSprTilesCol, 48, 16, 0, 0, 1, 30, true, vnl::SpritePage::Shared},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(built[size_t(c.index)].name);
        const databuild::CheckedAsset& entry = data.checked[AssetKind::Sprite][size_t(c.index)];
        EXPECT_FALSE(entry.placeholder);
        EXPECT_EQ(entry.width, c.width);
        EXPECT_EQ(entry.height, c.height);
        EXPECT_EQ(entry.originX, c.originX);
        EXPECT_EQ(entry.originY, c.originY);
        EXPECT_EQ(entry.frames, c.frames);
        EXPECT_EQ(entry.page, c.page);

        const CSprite* s = Sprite_Get(c.index);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->width, c.width);
        EXPECT_EQ(s->height, c.height);
        EXPECT_EQ(s->originX, c.originX);
        EXPECT_EQ(s->originY, c.originY);
        ASSERT_EQ(s->frameCount, c.frames);
        EXPECT_EQ(s->playbackSpeed, c.fps);
        EXPECT_EQ(s->playbackSpeedType, 0);
        for (int32_t f = 0; f < c.frames; ++f)
            EXPECT_TRUE(FrameReadsBack(*s->frames[size_t(f)], built[size_t(c.index)].frames[size_t(f)])) << f;
        // Rect: one mask solid over the box, kind 0; precise: one a frame,
        // kind 1, solid where the frame is opaque.
        EXPECT_EQ(s->collisionKind, c.precise ? 1 : 0);
        ASSERT_EQ(s->MaskCount(), c.precise ? c.frames : 1);
        for (int32_t f = 0; f < s->MaskCount(); ++f) {
            const SpriteMaskRef mask = s->GetMaskData(f);
            ASSERT_NE(mask.bytes, nullptr);
            for (int32_t y = int32_t(s->bboxTop); y <= int32_t(s->bboxBottom); ++y) {
                for (int32_t x = int32_t(s->bboxLeft); x <= int32_t(s->bboxRight); ++x) {
                    const bool opaque = Pixel(built[size_t(c.index)].frames[size_t(f)], x, y)[3] != 0;
                    EXPECT_EQ(MaskBit(mask, x, y), c.precise ? opaque : true) << f << ": " << x << "," << y;
                }
            }
        }
    }
    // The mask-only sprite's box is its whole opaque 3 x 4 block.
    const CSprite* mask = Sprite_Get(kSprMask);
    EXPECT_EQ(mask->bboxLeft, 0);
    EXPECT_EQ(mask->bboxRight, 2);
    EXPECT_EQ(mask->bboxBottom, 3);
    // Nine-slice borders from the table's flag.
    const CSprite* panel = Sprite_Get(kSprPanel);
    ASSERT_NE(panel->nineSlice, nullptr);
    EXPECT_TRUE(panel->nineSlice->enabled);
    EXPECT_EQ(panel->nineSlice->left, 2);
    EXPECT_EQ(panel->nineSlice->top, 1);
    EXPECT_EQ(panel->nineSlice->right, 2);
    EXPECT_EQ(panel->nineSlice->bottom, 3);
    // Rows without a source and gaps stay their placeholders.
    for (int32_t i : {kSprNone, kSprNone + 1}) {
        EXPECT_TRUE(data.checked[AssetKind::Sprite][size_t(i)].placeholder);
        EXPECT_EQ(Sprite_Get(i)->width, 1);
    }
}

// own: a page of exactly the frame's size, the frame filling it; own-pot: a
// power-of-two page with the frame at its corner.
TEST_F(GameImages, OwnSpritesAreAloneOnTheirPages) {
    ASSERT_NO_FATAL_FAILURE(Load(MakeFixtureData(FixtureFolder("game_images_own"))));
    const TexturePageEntry* own = Sprite_Get(kSprOwn)->frames[0];
    const TextureEntry* ownPage = GR_Texture_GetEntry(own->textureId);
    EXPECT_EQ(own->sourceX, 0);
    EXPECT_EQ(own->sourceY, 0);
    EXPECT_EQ(ownPage->width, 5);
    EXPECT_EQ(ownPage->height, 3);
    const TexturePageEntry* pot = Sprite_Get(kSprPot)->frames[0];
    const TextureEntry* potPage = GR_Texture_GetEntry(pot->textureId);
    EXPECT_EQ(pot->sourceX, 0);
    EXPECT_EQ(pot->sourceY, 0);
    EXPECT_EQ(potPage->width, 8);
    EXPECT_EQ(potPage->height, 4);
    for (int32_t i = 0; i < Sprite_Count(); ++i) {
        if (i == kSprOwn || i == kSprPot || !Sprite_Get(i)) continue;
        for (const TexturePageEntry* e : Sprite_Get(i)->frames) {
            EXPECT_NE(e->textureId, own->textureId) << i;
            EXPECT_NE(e->textureId, pot->textureId) << i;
        }
    }
}

// A tile set from its map: one frame per tile in one row, no border or
// separation, its collision sprite the sprites row naming the same map; a
// row without a source and a gap hold one empty 16 x 16 tile.
TEST_F(GameImages, TileSetsAndTheirCollisionSprites) {
    const game::GameData data = MakeFixtureData(FixtureFolder("game_images_tilesets"));
    ASSERT_NO_FATAL_FAILURE(Load(data));
    ASSERT_EQ(Background_Count(), 3);
    const CBackground* set = Background_Get(0);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->tileWidth, 16);
    EXPECT_EQ(set->tileHeight, 16);
    EXPECT_EQ(set->tileHorizontalSeparator, 0);
    EXPECT_EQ(set->tileVerticalSeparator, 0);
    EXPECT_EQ(set->tileBorderX, 0);
    EXPECT_EQ(set->tileBorderY, 0);
    EXPECT_EQ(set->tileColumns, 3);
    EXPECT_EQ(set->tileCount, 3);
    EXPECT_EQ(set->frameCount, 1);
    EXPECT_EQ(set->spriteIndex, kSprTilesCol);
    EXPECT_FALSE(data.checked[AssetKind::TileSet][0].placeholder);
    ASSERT_NE(set->tpe, nullptr);
    EXPECT_TRUE(FrameReadsBack(*set->tpe, (*data.description.sprites)[size_t(kSprTilesCol)].frames[0]));
    // The collision sprite: tile 1 solid, tile 2 solid in its left half.
    const CSprite* col = Sprite_Get(kSprTilesCol);
    const SpriteMaskRef mask = col->GetMaskData(0);
    const struct {
        int32_t x, y;
        bool solid;
    } probes[] = {{16, 0, true}, {31, 15, true}, {32, 5, true}, {39, 5, true}, {40, 5, false}, {47, 15, false}};
    for (const auto& p : probes) {
        EXPECT_EQ(col->PointInMask(float(p.x), float(p.y), mask, 1, 1, false), p.solid) << p.x << "," << p.y;
    }
    EXPECT_FALSE(col->PointInMask(5, 5, mask, 1, 1, false));  // tile 0 is empty
    for (int32_t i : {1, 2}) {
        const CBackground* placeholder = Background_Get(i);
        ASSERT_NE(placeholder, nullptr) << i;
        EXPECT_EQ(placeholder->tileCount, 1);
        EXPECT_EQ(placeholder->spriteIndex, -1);
        EXPECT_TRUE(data.checked[AssetKind::TileSet][size_t(i)].placeholder);
    }
}

// Maps the compiler cannot use are refused with the file and line at fault.
TEST(GameImagesErrors, RowsAndMapsThatDisagreeAreRefused) {
    const struct {
        const char* sprites;
        const char* tilesets;
        std::map<std::string, std::string> files;
        const char* error;
    } cases[] = {
        {"0 spr_o sprites/o.px own\n", "",
         {{"sprites/o.px", "size 1 1\norigin 0 0\nframe\n.\nframe flip 0\n"}},
         "sprites/o.px:5: an own sprite has one frame (index/sprites.txt:1)"},
        {"0 spr_n sprites/n.px nine-slice=2:0:2:0\n", "",
         {{"sprites/n.px", "size 3 1\norigin 0 0\nframe\n...\n"}},
         "index/sprites.txt:1: the nine-slice borders are wider than the 3 x 1 frame of sprites/n.px"},
        {"", "0 ts_t tilesets/t.px -\n",
         {{"tilesets/t.px", "size 1 1\norigin 0 0\ni ink\nframe\ni\n"}},
         "tilesets/t.px:4: tile 0 is the empty tile and must be clear"},
        {"0 spr_m sprites/missing.px -\n", "", {}, "sprites/missing.px: cannot be read (index/sprites.txt:1)"},
        {"0 spr_g sprites/g.bmp -\n", "", {},
         "index/sprites.txt:1: sprite sources other than .px pixel maps and .gen generators are not compiled yet"},
        {"0 spr_g sprites/g.gen -\n", "", {}, "sprites/g.gen: cannot be read (index/sprites.txt:1)"},
        {"", "0 ts_p tilesets/p.png -\n", {},
         "index/tilesets.txt:1: tile set sources other than .px pixel maps are not compiled yet"},
        {"0 spr_b sprites/b.px -\n", "", {{"sprites/b.px", "size 2 1\norigin 0 0\nframe\n.x\n"}},
         "sprites/b.px:4: \"x\" is not a palette character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const std::string folder = FixtureFolder("game_images_errors", c.sprites, c.tilesets, c.files);
        game::AssetFolder assets;
        std::vector<std::string> errors;
        ASSERT_TRUE(game::ReadAssetFolder(folder, &assets, &errors)) << errors[0];
        game::GameData data;
        EXPECT_FALSE(game::MakeGameData(assets, game::kManifest, GAME_FONT_DIR, &data, &errors, GameTestSwitches()));
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
    }
}

}  // namespace

namespace {

// A frame whose every pixel differs from its neighbours, so a misplaced or
// badly extruded copy reads back differently.
databuild::Image Patterned(int32_t w, int32_t h, uint8_t seed) {
    databuild::Image image{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &image.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[0] = uint8_t(seed + x * 7), p[1] = uint8_t(seed * 3 + y * 11), p[2] = uint8_t(x * y), p[3] = 255;
        }
    }
    return image;
}

databuild::Sprite SpriteOf(const char* name, int32_t w, int32_t h, int32_t frames, databuild::SpritePacking packing) {
    databuild::Sprite s;
    s.name = name;
    s.trim = false;
    s.packing = packing;
    for (int32_t f = 0; f < frames; ++f) s.frames.push_back(Patterned(w, h, uint8_t(w * 13 + h * 5 + f * 29)));
    return s;
}

struct PlacedFrame {
    int32_t sprite, frame;
    const TexturePageEntry* entry;
    databuild::SpritePacking packing;
};

// Over a table of sprite sets on 64 x 64 pages with 2 pixels of padding:
// every frame lies whole inside its page with its padding, reads back its
// pixels, its padding ring repeats its edge, no two padded frames overlap,
// own and own-pot frames are alone on pages of their size or the powers of
// two above it, and the same input gives the same bytes.
TEST(GamePagePacking, PackedPagesKeepTheirProperties) {
    using P = databuild::SpritePacking;
    const std::vector<std::vector<databuild::Sprite>> sets = {
        {SpriteOf("a", 10, 10, 12, P::Shared), SpriteOf("b", 3, 17, 5, P::Shared), SpriteOf("c", 30, 2, 3, P::Shared)},
        {SpriteOf("a", 5, 3, 1, P::Own), SpriteOf("b", 20, 20, 4, P::Shared), SpriteOf("c", 33, 9, 1, P::OwnPowerOfTwo),
         SpriteOf("d", 64, 64, 1, P::Own), SpriteOf("e", 1, 1, 1, P::OwnPowerOfTwo)},
        {SpriteOf("a", 70, 12, 1, P::Shared), SpriteOf("b", 60, 60, 2, P::Shared), SpriteOf("c", 7, 7, 9, P::Shared)},
    };
    constexpr int32_t kPad = 2;
    for (size_t set = 0; set < sets.size(); ++set) {
        SCOPED_TRACE("set " + std::to_string(set));
        databuild::Description d;
        d.texturePageSize = 64;
        d.texturePagePadding = kPad;
        d.sprites = sets[set];
        const std::vector<uint8_t> file = databuild::Build(d);
        EXPECT_EQ(file, databuild::Build(d));
        std::string error;
        ASSERT_TRUE(LoadSpriteData(file, &error)) << error;
        std::vector<PlacedFrame> placed;
        for (size_t i = 0; i < sets[set].size(); ++i) {
            const CSprite* s = Sprite_Get(int32_t(i));
            ASSERT_NE(s, nullptr);
            for (int32_t f = 0; f < s->frameCount; ++f)
                placed.push_back(PlacedFrame{int32_t(i), f, s->frames[size_t(f)], sets[set][i].packing});
        }
        for (const PlacedFrame& p : placed) {
            const databuild::Image& frame = sets[set][size_t(p.sprite)].frames[size_t(p.frame)];
            const TexturePageEntry& e = *p.entry;
            const TextureEntry* page = GR_Texture_GetEntry(e.textureId);
            ASSERT_NE(page, nullptr);
            EXPECT_TRUE(FrameReadsBack(e, frame)) << p.sprite << "/" << p.frame;
            const int32_t pad = p.packing == P::Shared ? kPad : 0;
            EXPECT_GE(e.sourceX, pad);
            EXPECT_GE(e.sourceY, pad);
            EXPECT_LE(e.sourceX + e.sourceWidth + pad, page->width);
            EXPECT_LE(e.sourceY + e.sourceHeight + pad, page->height);
            if (p.packing == P::Own) {
                EXPECT_EQ(page->width, frame.width);
                EXPECT_EQ(page->height, frame.height);
            } else if (p.packing == P::OwnPowerOfTwo) {
                EXPECT_EQ(page->width, databuild::PowerOfTwoAtLeast(frame.width));
                EXPECT_EQ(page->height, databuild::PowerOfTwoAtLeast(frame.height));
                EXPECT_EQ(page->width & (page->width - 1), 0);
            } else {
                // The ring repeats the frame's edge pixels.
                const databuild::Image pixels = PageOf(e);
                for (int32_t y = -kPad; y < frame.height + kPad; ++y) {
                    for (int32_t x = -kPad; x < frame.width + kPad; ++x) {
                        const int32_t cx = std::clamp(x, 0, frame.width - 1), cy = std::clamp(y, 0, frame.height - 1);
                        if (std::memcmp(Pixel(pixels, e.sourceX + x, e.sourceY + y), Pixel(frame, cx, cy), 4) != 0) {
                            ADD_FAILURE() << p.sprite << "/" << p.frame << " at " << x << "," << y;
                            y = frame.height + kPad;
                            break;
                        }
                    }
                }
            }
            for (const PlacedFrame& q : placed) {
                if (&q == &p || q.entry->textureId != e.textureId) continue;
                EXPECT_TRUE(p.packing == P::Shared && q.packing == P::Shared)
                    << "an own frame shares its page: " << p.sprite << " " << q.sprite;
                const bool apart = e.sourceX + e.sourceWidth + kPad <= q.entry->sourceX - kPad ||
                                   q.entry->sourceX + q.entry->sourceWidth + kPad <= e.sourceX - kPad ||
                                   e.sourceY + e.sourceHeight + kPad <= q.entry->sourceY - kPad ||
                                   q.entry->sourceY + q.entry->sourceHeight + kPad <= e.sourceY - kPad;
                EXPECT_TRUE(apart) << p.sprite << "/" << p.frame << " and " << q.sprite << "/" << q.frame;
            }
        }
        UnloadSpriteData();
    }
}

}  // namespace

}  // namespace game_images_tests
