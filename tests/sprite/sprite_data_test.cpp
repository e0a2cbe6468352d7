// Sprites and texture pages through the game-data writer and back: what the
// writer packs onto PNG pages decodes to the same pixels, the entry layouts
// read back field for field, and damaged files fail cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runner/gfx/embedded_images.h"
#include "runner/gfx/texture_load_manager.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/sprite.h"
#include "tests/sprite/sprite_test_data.h"
#include "tests/support/temp_path.h"
#include "tools/databuild/databuild.h"

namespace {

using databuild::Image;

// A w x h frame: a filled rectangle (x0, y0)-(x1, y1) of a colour that
// depends on seed, transparent elsewhere.
Image Frame(int w, int h, int x0, int y0, int x1, int y1, int seed) {
    Image image{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 0)};
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            uint8_t* p = image.rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            p[0] = uint8_t(seed * 40 + x * 7);
            p[1] = uint8_t(seed * 13 + y * 11);
            p[2] = uint8_t(255 - seed * 30);
            p[3] = uint8_t(128 + ((x + y) & 1) * 127);
        }
    }
    return image;
}

databuild::Sprite MakeSprite(const char* name, int32_t version, std::vector<Image> frames) {
    databuild::Sprite s;
    s.name = name;
    s.version = version;
    s.frames = std::move(frames);
    return s;
}

databuild::Description Sample() {
    databuild::Description d;
    d.texturePageSize = 16;  // small pages, so the frames spread over several
    std::vector<databuild::Sprite> sprites;
    sprites.push_back(MakeSprite("spr_walk", 1, {Frame(6, 4, 1, 1, 4, 2, 1), Frame(6, 4, 0, 0, 5, 3, 2),
                                                 Frame(6, 4, 2, 0, 2, 3, 3)}));
    sprites.back().originX = 3;
    sprites.back().originY = 2;
    sprites.back().playbackSpeed = 12.5f;
    sprites.back().playbackSpeedType = 1;
    sprites.push_back(MakeSprite("spr_legacy", -1, {Frame(9, 5, 0, 0, 8, 4, 4), Frame(9, 5, 3, 1, 5, 3, 5)}));
    sprites.back().masks = true;
    sprites.push_back(MakeSprite("spr_sliced", 3, {Frame(20, 20, 0, 0, 19, 19, 6)}));
    sprites.back().nineSlice = databuild::NineSlice{2, 3, 4, 5, true, {1, 2, 3, 4, 0}};
    databuild::Sprite empty;
    empty.present = false;
    sprites.push_back(empty);
    sprites.push_back(MakeSprite("spr_v2", 2, {Frame(3, 3, 1, 1, 1, 1, 7)}));
    d.sprites = sprites;
    d.embeddedImages.push_back({"__zq_fallbacktexture", Frame(2, 2, 0, 0, 1, 1, 8)});
    return d;
}

class SpriteDataTest : public ::testing::Test {
protected:
    void TearDown() override { UnloadSpriteData(); }
};

// Every frame rebuilt from its entry and page equals the frame written.
TEST_F(SpriteDataTest, WrittenSpritesReadBackWithTheirPixels) {
    const databuild::Description d = Sample();
    const std::vector<uint8_t> file = databuild::Build(d);
    std::string error;
    ASSERT_TRUE(LoadSpriteData(file, &error)) << error;

    ASSERT_EQ(Sprite_Count(), 5);
    EXPECT_EQ(Sprite_CountUsed(), 4);
    EXPECT_EQ(Sprite_Get(3), nullptr);
    EXPECT_EQ(Sprite_Find("spr_legacy"), 1);
    EXPECT_EQ(Sprite_Find("nothing"), -1);
    EXPECT_STREQ(Sprite_GetName(3), "<undefined>");

    for (int32_t i : {0, 1, 2, 4}) {
        SCOPED_TRACE(i);
        const CSprite* s = Sprite_Get(i);
        ASSERT_NE(s, nullptr);
        const databuild::Sprite& w = (*d.sprites)[size_t(i)];
        EXPECT_STREQ(s->name, w.name.c_str());
        EXPECT_EQ(s->index, i);
        EXPECT_EQ(s->type, SPRITE_TYPE_BITMAP);
        EXPECT_EQ(s->width, w.frames[0].width);
        EXPECT_EQ(s->height, w.frames[0].height);
        EXPECT_EQ(s->originX, w.originX);
        ASSERT_EQ(s->frameCount, int32_t(w.frames.size()));
        ASSERT_EQ(s->frames.size(), w.frames.size());
        for (size_t f = 0; f < w.frames.size(); ++f) {
            SCOPED_TRACE(f);
            TexturePageEntry* e = s->frames[f];
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->untrimmedWidth, s->width);
            TextureEntry* page = GR_Texture_Get(e->textureId, false, false, false, true);
            ASSERT_NE(page, nullptr);
            ASSERT_NE(page->texture, nullptr);
            const Image& frame = w.frames[f];
            for (int y = 0; y < frame.height; ++y) {
                for (int x = 0; x < frame.width; ++x) {
                    const uint8_t* want = frame.rgba.data() + (size_t(y) * size_t(frame.width) + size_t(x)) * 4;
                    const bool inside = x >= e->targetX && x < e->targetX + e->targetWidth && y >= e->targetY &&
                                        y < e->targetY + e->targetHeight;
                    if (!inside) {
                        EXPECT_EQ(want[3], 0) << "an opaque pixel was trimmed away at " << x << "," << y;
                        continue;
                    }
                    const size_t px = size_t(e->sourceX + x - e->targetX), py = size_t(e->sourceY + y - e->targetY);
                    const uint8_t* got = page->texture->pixels.data() + (py * size_t(page->texture->width) + px) * 4;
                    ASSERT_EQ(std::memcmp(got, want, 4), 0) << "pixel " << x << "," << y;
                }
            }
        }
    }

    const CSprite* walk = Sprite_Get(0);
    EXPECT_FLOAT_EQ(walk->playbackSpeed, 12.5f);
    EXPECT_EQ(walk->playbackSpeedType, 1);
    EXPECT_EQ(walk->cullRadius, 4);  // ceil(sqrt(3 * 3 + 2 * 2))
    EXPECT_FLOAT_EQ(walk->bboxLeft, 0);
    EXPECT_FLOAT_EQ(walk->bboxRight, 5);
    EXPECT_FLOAT_EQ(walk->bboxBottom, 3);

    const CSprite* legacy = Sprite_Get(1);
    EXPECT_EQ(legacy->dataMaskCount, 2);
    EXPECT_EQ(legacy->perFrameMasks, 1);
    ASSERT_NE(legacy->dataMasks, nullptr);
    // Frame 1's mask (9 x 5 box, 2 bytes a row): row 1 has bits 3 to 5 set.
    EXPECT_EQ(legacy->dataMasks[5 * 2 + 2], 0x1C);
    EXPECT_EQ(legacy->dataMasks[5 * 2 + 3], 0x00);

    const CSprite* sliced = Sprite_Get(2);
    ASSERT_NE(sliced->nineSlice, nullptr);
    EXPECT_EQ(sliced->nineSlice->left, 2);
    EXPECT_EQ(sliced->nineSlice->bottom, 5);
    EXPECT_TRUE(sliced->nineSlice->enabled);
    EXPECT_EQ(sliced->nineSlice->tileMode[3], 4);
    EXPECT_EQ(Sprite_Get(4)->nineSlice, nullptr);

    const TexturePageEntry* fallback = EmbeddedImage_Fallback();
    ASSERT_NE(fallback, nullptr);
    EXPECT_NE(GR_Texture_GetEntry(fallback->textureId), nullptr);
    EXPECT_EQ(EmbeddedImage_Find("__zq_fallbacktexture", false), fallback);
}

TEST_F(SpriteDataTest, FrameLookupAndPositions) {
    databuild::Description d;
    d.sprites = std::vector<databuild::Sprite>{MakeSprite(
        "four", 1, {Frame(10, 20, 0, 0, 9, 19, 1), Frame(10, 20, 0, 0, 9, 19, 2), Frame(10, 20, 0, 0, 9, 19, 3),
                    Frame(10, 20, 0, 0, 9, 19, 4)})};
    std::string error;
    const std::vector<uint8_t> file = databuild::Build(d);
    ASSERT_TRUE(LoadSpriteData(file, &error)) << error;
    const CSprite* s = Sprite_Get(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->cullRadius, 23);  // sqrt(500) = 22.36, rounded up
    EXPECT_EQ(s->GetTPE(-1), s->frames[3]);
    EXPECT_EQ(s->GetTPE(5), s->frames[1]);
    EXPECT_EQ(s->GetTexture(0), -1) << "entries, not textures";

    struct Wrap {
        float value;
        int32_t count;
        float expected;
    };
    const Wrap cases[] = {{-1, 4, 3}, {5, 0, 5}, {4.5f, 4, 0.5f}, {2, 4, 2}, {-8, 4, 0}};
    for (const Wrap& c : cases) EXPECT_FLOAT_EQ(Wrap_ImageIndex(c.value, c.count), c.expected) << c.value;
}

// The masks are shared by all frames unless there is one per frame.
TEST_F(SpriteDataTest, MaskCountDecidesWhetherMasksArePerFrame) {
    const databuild::Description d = [] {
        databuild::Description out;
        out.sprites = std::vector<databuild::Sprite>{
            MakeSprite("s", 1, {Frame(4, 4, 0, 0, 3, 3, 1), Frame(4, 4, 0, 0, 3, 3, 2), Frame(4, 4, 0, 0, 3, 3, 3)})};
        (*out.sprites)[0].masks = true;
        return out;
    }();
    const std::vector<uint8_t> base = databuild::Build(d);
    const size_t sprt = ChunkAt(base, "SPRT");
    const size_t entry = Read32(base, sprt + 4);
    const size_t maskCountAt = entry + 76 + 4 + 3 * 4;
    ASSERT_EQ(Read32(base, maskCountAt), 3u);
    struct Case {
        uint32_t masks;
        uint8_t perFrame;
    };
    for (const Case c : {Case{1, 0}, Case{2, 0}, Case{3, 1}}) {
        std::vector<uint8_t> f = base;
        Write32(f, maskCountAt, c.masks);
        std::string error;
        ASSERT_TRUE(LoadSpriteData(f, &error)) << error;
        EXPECT_EQ(Sprite_Get(0)->dataMaskCount, int32_t(c.masks));
        EXPECT_EQ(Sprite_Get(0)->perFrameMasks, c.perFrame) << c.masks;
    }
}

// Fields the file gives, made hostile one at a time: each load fails with a
// reason and without reading outside the file.
TEST_F(SpriteDataTest, HostileOffsetsAndCountsFailTheLoad) {
    const std::vector<uint8_t> base = databuild::Build(Sample());
    const size_t sprt = ChunkAt(base, "SPRT"), txtr = ChunkAt(base, "TXTR"), tpag = ChunkAt(base, "TPAG");
    const size_t embi = ChunkAt(base, "EMBI");
    ASSERT_NE(sprt * txtr * tpag * embi, 0u);
    const size_t sprite0 = Read32(base, sprt + 4), sprite1 = Read32(base, sprt + 8);
    const size_t record0 = Read32(base, txtr + 4);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"sprite count", sprt, 0x40000000},
        {"sprite entry offset", sprt + 4, uint32_t(base.size() - 8)},
        {"sprite name", sprite0, uint32_t(base.size() + 100)},
        {"frame count", sprite0 + 76, 0x3FFFFFFF},
        {"frame entry offset", sprite0 + 80, uint32_t(base.size() - 4)},
        {"legacy frame count", sprite1 + 56, 0x7FFFFFFF},
        {"negative legacy frame count", sprite1 + 56, 0x80000000},
        {"mask count", sprite1 + 60 + 2 * 4, 0x10000000},
        {"mask bounding box", sprite1 + 20, 0x80000000},
        {"texture count", txtr, 0xFFFFFFFF},
        {"texture record offset", txtr + 4, uint32_t(base.size() - 12)},
        {"texture data length", record0 + 8, 0xFFFFFF00},
        {"texture data offset", record0 + 24, uint32_t(base.size() - 1)},
        {"entry list count", tpag, 0x20000000},
        {"entry offset", tpag + 4, uint32_t(base.size() - 10)},
        {"image count", embi + 4, 0x7FFFFFFF},
        {"image entry", embi + 12, uint32_t(base.size() - 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> f = base;
        Write32(f, c.at, c.value);
        std::string error;
        EXPECT_FALSE(LoadSpriteData(f, &error));
        EXPECT_FALSE(error.empty());
    }
}

// Every prefix of a file: chunks cut short fail or read less, never past the
// end (the bytes sit in a block of exactly that size, so the sanitizer sees
// any stray read).
TEST_F(SpriteDataTest, TruncatedFilesNeverReadPastTheirEnd) {
    const std::vector<uint8_t> base = databuild::Build(Sample());
    const size_t from = std::min({ChunkAt(base, "SPRT"), ChunkAt(base, "TPAG"), ChunkAt(base, "TXTR")}) - 8;
    for (size_t length = from; length < base.size(); length += 3) {
        std::vector<uint8_t> f(base.begin(), base.begin() + std::ptrdiff_t(length));
        std::string error;
        LoadSpriteData(f, &error);
    }
    // The whole file still loads afterwards.
    std::string error;
    EXPECT_TRUE(LoadSpriteData(base, &error)) << error;
}

}  // namespace

namespace {

// The JSON form: a frame from a PNG file beside the description and one
// given as pixels, through the writer and back.
TEST_F(SpriteDataTest, JsonSpritesFromFilesAndPixels) {
    const std::string dir = Test_TempPath("sprite_data");
    std::filesystem::create_directories(dir);
    Image image = Frame(3, 2, 0, 0, 2, 1, 9);
    {
        const std::vector<uint8_t> png = databuild::EncodePng(image);
        FILE* out = std::fopen((dir + "/frame.png").c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(png.data(), 1, png.size(), out);
        std::fclose(out);
    }
    const std::string json = R"({"header": null, "texturePageSize": 64, "sprites": [
        {"name": "spr_json", "origin": [1, 0], "version": 2,
         "frames": [{"file": "frame.png"},
                    {"width": 3, "height": 2, "pixels": ["0xFF000080", 0, 0, 0, 0, "0x00FF00FF"]}]}]})";
    databuild::Description d;
    std::string error;
    ASSERT_TRUE(databuild::DescriptionFromJson(json, &d, &error, dir)) << error;
    // The tables keep pointing into the file, which must outlive them.
    const std::vector<uint8_t> file = databuild::Build(d);
    ASSERT_TRUE(LoadSpriteData(file, &error)) << error;
    const CSprite* s = Sprite_Get(Sprite_Find("spr_json"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->frameCount, 2);
    EXPECT_EQ(s->originX, 1);
    // The second frame trims to its two opaque corners: the whole 3 x 2.
    const TexturePageEntry* e = s->frames[1];
    EXPECT_EQ(e->targetWidth, 3);
    const TextureEntry* page = GR_Texture_Get(e->textureId, false, false, false, true);
    ASSERT_NE(page, nullptr);
    const uint8_t* first = page->texture->pixels.data() +
                           (size_t(e->sourceY) * size_t(page->texture->width) + size_t(e->sourceX)) * 4;
    EXPECT_EQ(first[0], 0xFF);
    EXPECT_EQ(first[3], 0x80);

    const char* bad[] = {
        R"({"sprites": [{"name": "x", "frames": [{"file": "missing.png"}]}]})",
        R"({"sprites": [{"name": "x", "frames": [{"width": 2, "height": 1, "pixels": [1]}]}]})",
        R"({"sprites": [{"name": "x", "frames": [{"width": 1, "height": 1, "pixels": [1]},
                                                  {"width": 2, "height": 1, "pixels": [1, 2]}]}]})",
        R"({"sprites": [{"name": "x", "version": 7, "frames": []}]})",
        R"({"embeddedImages": [{"width": 1, "height": 1, "pixels": [1]}]})",
    };
    for (const char* text : bad) {
        databuild::Description ignored;
        error.clear();
        EXPECT_FALSE(databuild::DescriptionFromJson(text, &ignored, &error, dir)) << text;
        EXPECT_FALSE(error.empty());
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// A second pass over game data frees the first pass's pages, so that no slot
// keeps pointing into data that is gone and the ids start over.
TEST_F(SpriteDataTest, NextPassFreesThePagesOfTheLast) {
    const std::vector<uint8_t> file = databuild::Build(Sample());
    std::string error;
    ASSERT_TRUE(LoadSpriteData(file, &error)) << error;
    const int32_t slots = GR_Texture_SlotCount();
    const int32_t firstPage = Texture_IdOfPage(0);
    ASSERT_GE(firstPage, 0);
    Sprite_Init();
    TexturePage_FreeAll();
    EXPECT_EQ(GR_Texture_GetEntry(firstPage), nullptr);
    EXPECT_EQ(Texture_IdOfPage(0), -1);
    const std::vector<uint8_t> again = file;
    const size_t txtr = ChunkAt(again, "TXTR"), tpag = ChunkAt(again, "TPAG"), sprt = ChunkAt(again, "SPRT");
    ASSERT_TRUE(TexturePage_LoadChunk(again.data(), again.size(), again.data() + tpag, Read32(again, tpag - 4),
                                      &error));
    ASSERT_TRUE(Texture_LoadTXTR(again.data(), again.size(), again.data() + txtr, Read32(again, txtr - 4), &error));
    ASSERT_TRUE(Sprite_Load(again.data(), again.size(), again.data() + sprt, Read32(again, sprt - 4), &error));
    EXPECT_EQ(GR_Texture_SlotCount(), slots);
    EXPECT_EQ(Texture_IdOfPage(0), firstPage);
    EXPECT_NE(GR_Texture_Get(Sprite_Get(0)->frames[0]->textureId, false, false, false, true), nullptr);
}

}  // namespace

namespace {

// A container of a TPAG chunk with one entry and a SPRT chunk whose `count`
// slots all point at one legacy sprite listing that entry `frames` times.
std::vector<uint8_t> SharedFrameListFile(uint32_t count, uint32_t frames) {
    std::vector<uint8_t> f;
    auto u32 = [&f](uint32_t v) {
        const size_t at = f.size();
        f.resize(at + 4);
        Write32(f, at, v);
    };
    f.insert(f.end(), {'F', 'O', 'R', 'M'});
    u32(0);
    f.insert(f.end(), {'T', 'P', 'A', 'G'});
    u32(8 + 22);
    u32(1);
    const uint32_t entryAt = uint32_t(f.size() + 4);
    u32(entryAt);
    for (int16_t v : {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0}) f.insert(f.end(), {uint8_t(v), uint8_t(v >> 8)});
    f.insert(f.end(), {'S', 'P', 'R', 'T'});
    const uint32_t sprite = uint32_t(f.size() + 4 + 4 + 4 * count);
    u32(4 + 4 * count + 60 + 4 * frames + 4);
    u32(count);
    for (uint32_t i = 0; i < count; ++i) u32(sprite);
    for (int32_t v : {0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0}) u32(uint32_t(v));
    u32(frames);  // legacy layout: the frame count, then the list
    for (uint32_t i = 0; i < frames; ++i) u32(entryAt);
    u32(0);  // no masks
    Write32(f, 4, uint32_t(f.size() - 8));
    return f;
}

// Sprites sharing one frame list are charged for it each time: a file of a
// few kilobytes cannot make the load build hundreds of thousands of entries.
TEST_F(SpriteDataTest, SharedFrameListsRunOutOfTheLoadBudget) {
    const std::vector<uint8_t> shared = SharedFrameListFile(480, 480);
    ASSERT_LT(shared.size(), 4200u);
    std::string error;
    EXPECT_FALSE(LoadSpriteData(shared, &error));
    EXPECT_NE(error.find("more data than the file has room for"), std::string::npos) << error;
    EXPECT_EQ(Sprite_Count(), 0);

    // The same list used by one sprite loads.
    error.clear();
    ASSERT_TRUE(LoadSpriteData(SharedFrameListFile(1, 480), &error)) << error;
    ASSERT_NE(Sprite_Get(0), nullptr);
    EXPECT_EQ(Sprite_Get(0)->frameCount, 480);
    // So do ordinary written sprites.
    error.clear();
    EXPECT_TRUE(LoadSpriteData(databuild::Build(Sample()), &error)) << error;
}

// Deleting a sprite cancels its pending image loads; those of other sprites
// go on.
TEST_F(SpriteDataTest, DeletingASpriteCancelsItsImageLoads) {
    std::string error;
    ASSERT_TRUE(LoadSpriteData(databuild::Build(Sample()), &error)) << error;
    TextureLoadManager::Create();
    TextureLoadManager* m = TextureLoadManager::Get();
    AsyncImageLoad* mine = m->NewImageLoad(1, "a.png", 1, false);
    AsyncImageLoad* other = m->NewImageLoad(0, "b.png", 1, false);
    m->StepImageLoad(mine, true);
    m->StepImageLoad(other, true);
    EXPECT_TRUE(Sprite_Delete(1));
    EXPECT_TRUE(mine->cancelled.load());
    EXPECT_FALSE(other->cancelled.load());
    TextureLoadManager::Destroy();
}

}  // namespace
