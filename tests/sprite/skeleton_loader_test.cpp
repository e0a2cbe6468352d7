// Skeleton data loaded from the game data and from files, without a graphics
// device: the texts scrambled by the writer and read back, a two-page
// skeleton sprite of the writer loading, posing and listing its pages, an
// atlas with more pages than the chunk's table, the error block of a part
// that does not read, version 4 parts, sprite_add of ".json" files with
// their console lines and the skeleton box, page images whose size differs
// from the atlas's or whose sizes do not fit their file, and the release of
// page textures when sprite data is freed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "runner/core/log.h"
#include "runner/data/save_paths.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/skeleton_loader.h"
#include "runner/sprite/skeleton_pages.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/skeleton_text_key.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_load.h"
#include "tests/sprite/sprite_file_folders.h"
#include "tests/sprite/sprite_test_data.h"
#include "tools/databuild/databuild.h"

namespace skeleton_loader_tests {

namespace {

using namespace image_test;

// Global because the print hook is a plain function pointer and its lambda cannot capture the
// fixture.
std::string g_printed;
std::string g_gameFolder;

std::string Fixture(const char* name) {
    std::ifstream in(std::string(SKELETON_FIXTURES_DIR "/") + name, std::ios::binary);
    // A file that does not open gives an empty string, not an error, so a test that relies on the
    // content has to check for that.
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

databuild::Image FixtureImage(const char* name) {
    databuild::Image image;
    std::string error;
    // EXPECT, because ASSERT cannot be used in a function that returns a value. On failure the
    // test goes on with an empty image and is still marked failed.
    EXPECT_TRUE(databuild::LoadPngFile(std::string(SKELETON_FIXTURES_DIR "/") + name, &image, &error)) << error;
    return image;
}

// The fixture figure as a skeleton sprite of the writer: its JSON, the given
// atlas text and its two page images.
databuild::Sprite FigureSprite(const std::string& atlas, const std::string& json) {
    databuild::Sprite s;
    s.name = "spr_figure";
    s.version = 3;
    // JSON first here, atlas first in the parameters. Both are strings, so a swap would compile.
    s.skeleton = databuild::SkeletonDescription{json, atlas};
    // The order matters: page i of the atlas draws with frame i.
    s.frames = {FixtureImage("figure.png"), FixtureImage("figure2.png")};
    return s;
}

// Works on real files in a temporary game folder with the console text captured. Sprites are
// unloaded before the folders and the hook go.
class SkeletonLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_printed.clear();
        Core_SetPrintHooks([](const char* text) { g_printed += text; }, nullptr);
        // Make asserts inside its own function, which would not stop SetUp by itself; this wrapper
        // does.
        ASSERT_NO_FATAL_FAILURE(folders_.Make("vandrel_skeleton_load"));
        // Asked for only once the folders are made, as the path belongs to this test's folders.
        g_gameFolder = SpriteFileFolders::GameFolder();
        Sprite_Init();
    }

    void TearDown() override {
        UnloadSpriteData();
        folders_.Remove();
        Core_SetPrintHooks(nullptr, nullptr);
    }

    static void Write(const std::string& path, const std::string& bytes) {
        // The stream is a temporary, so the file is flushed and closed by the end of the statement
        // and can be read right after.
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    static void WriteBytes(const std::string& path, const Bytes& bytes) {
        // The length travels with the string, so zero bytes inside an image do not cut it short.
        Write(path, std::string(bytes.begin(), bytes.end()));
    }
    // The fixture figure's files beside the game.
    void WriteFigureFiles() {
        for (const char* name : {"figure.json", "figure.atlas", "figure.png", "figure2.png"}) {
            // The folder path already ends in its separator, so names are simply appended.
            Write(g_gameFolder + name, Fixture(name));
        }
    }

    SpriteFileFolders folders_;
};

// The skeleton part's version word of the first sprite of a written file.
size_t SkeletonVersionAt(const std::vector<uint8_t>& f) {
    const size_t sprt = ChunkAt(f, "SPRT");
    // The first word of the chunk is passed over and the second is the place of the first sprite,
    // counted from the start of the file and not of the chunk.
    const size_t entry = Read32(f, sprt + 4);
    // A version 3 entry: 15 words, version, type, speed, speed type and two
    // offsets, then the page count and the page entries.
    const size_t part = entry + 84;
    // Skips the count word and one word per page, so with two pages the version lies 12 bytes into
    // the part. The 84 above is 15 + 4 + 2 = 21 words of 4 bytes.
    return part + 4 + 4 * size_t(Read32(f, part));
}

TEST_F(SkeletonLoaderTest, ScrambledTextsReadBackAsWritten) {
    const std::string text = Fixture("figure.json");
    // Fixture gives an empty string for a missing file, and an empty text would make the round
    // trip below prove nothing.
    ASSERT_FALSE(text.empty());
    std::vector<uint8_t> bytes(text.begin(), text.end());
    // Source and destination are the same buffer: both directions have to work in place.
    SkeletonText_Scramble(bytes.data(), bytes.data(), bytes.size());
    // Without this, two functions that did nothing would pass the round trip.
    EXPECT_NE(std::string(bytes.begin(), bytes.end()), text);
    SkeletonText_Unscramble(bytes.data(), bytes.data(), bytes.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);

    // The key: seed, then key x (key + 1) modulo 256, for each text anew.
    const uint8_t zeros[3] = {0, 0, 0};
    uint8_t out[3];
    // Zero bytes come out as the bare key, which is what lets the sequence be checked byte by
    // byte.
    SkeletonText_Scramble(zeros, out, 3);
    // The product is formed as an int and cut to its low byte. A key of 20, for example, would go
    // to 20 x 21 = 420, and 420 - 256 = 164.
    const uint8_t k1 = uint8_t(SKELETON_TEXT_SEED * (SKELETON_TEXT_SEED + 1));
    EXPECT_EQ(out[0], SKELETON_TEXT_SEED);
    EXPECT_EQ(out[1], k1);
    EXPECT_EQ(out[2], uint8_t(k1 * (k1 + 1)));
}

TEST_F(SkeletonLoaderTest, ATwoPageSkeletonSpriteOfTheWriterLoadsPosesAndListsItsPages) {
    std::vector<uint8_t> file;
    const CSprite* s = LoadOneSprite(FigureSprite(Fixture("figure.atlas"), Fixture("figure.json")), 0, &file);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, SPRITE_TYPE_SKELETON);
    EXPECT_EQ(s->frameCount, SPRITE_SKELETON_FRAME_COUNT);
    EXPECT_EQ(s->skeletonVersion, 3u);
    ASSERT_NE(s->skeletonData, nullptr);
    // The data pointer is set even when the part does not read, so it is IsValid that tells
    // whether the skeleton can be used.
    ASSERT_TRUE(s->skeletonData->IsValid()) << Skeleton_LastLoadError();
    EXPECT_EQ(Spine_ErrorCount(), 0);
    EXPECT_EQ(g_printed, "");

    // Page i draws with frame i's entry, at the size the table gave.
    const auto& pages = s->skeletonData->atlas->Pages();
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(s->frames.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const auto* record = static_cast<const SkeletonPageRecord*>(pages[i]->rendererObject);
        ASSERT_NE(record, nullptr) << i;
        // The record refers to the frame's entry and has no texture id of its own, hence the -1.
        // The id drawn with is taken from the entry, and there is nothing for the page itself to
        // release.
        EXPECT_EQ(record->entry, s->frames[i]) << i;
        EXPECT_EQ(record->textureId, -1) << i;
        EXPECT_FALSE(record->borrowed) << i;
        EXPECT_EQ(SkeletonPage_TextureId(pages[i]), s->frames[i]->textureId) << i;
    }
    EXPECT_EQ(pages[0]->width, 64);
    EXPECT_EQ(pages[1]->width, 32);
    EXPECT_EQ(std::string(pages[1]->name), "figure2.png");
    EXPECT_EQ(SkeletonPages_Count(), 0) << "later atlases read their pages from files";

    // The data poses like the figure read straight from its texts.
    SkeletonInstance* record = SkeletonInstance::Create(s->skeletonData);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->skeleton, nullptr);
    EXPECT_TRUE(record->Pose(5, 1, 1, 0, nullptr, nullptr));
    // The record starts with the first animation on track 0 without being told.
    EXPECT_EQ(std::string(record->GetTrackAnimationName(0)), "walk");
    EXPECT_EQ(record->skeleton->bones.size(), s->skeletonData->skeletonData->bones.size());
    // Released before TearDown unloads the sprite whose data the record points into.
    SkeletonInstance::Release(record);
}

TEST_F(SkeletonLoaderTest, TheWritersJsonFormNamesTheTextsAndPageImages) {
    const std::string json = R"({"header": null, "sprites": [
        {"name": "spr_json", "version": 3, "skeleton": {"json": "figure.json", "atlas": "figure.atlas"},
         "frames": [{"file": "figure.png"}, {"file": "figure2.png"}]}]})";
    databuild::Description d;
    std::string error;
    // The last argument is the folder in which the JSON's file names are looked up.
    ASSERT_TRUE(databuild::DescriptionFromJson(json, &d, &error, SKELETON_FIXTURES_DIR)) << error;
    const std::vector<uint8_t> file = databuild::Build(d);
    ASSERT_TRUE(LoadSpriteData(file, &error)) << error;
    const CSprite* s = Sprite_Get(Sprite_Find("spr_json"));
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->skeletonData && s->skeletonData->IsValid()) << Skeleton_LastLoadError();
    EXPECT_EQ(s->skeletonData->atlas->Pages().size(), 2u);

    databuild::Description missing;
    // A skeleton needs both texts; with the atlas left out, the whole description is refused.
    const std::string noAtlas = R"({"sprites": [{"name": "s", "skeleton": {"json": "figure.json"}, "frames": []}]})";
    EXPECT_FALSE(databuild::DescriptionFromJson(noAtlas, &missing, &error, SKELETON_FIXTURES_DIR));
}

TEST_F(SkeletonLoaderTest, PagesBeyondTheChunksTableReuseItsLastEntry) {
    // The leading line break leaves a blank line, which ends the figure's last page so that
    // "third.png" starts a new one. No such image exists: these pages come from the chunk's table
    // and not from files.
    const std::string atlas = Fixture("figure.atlas") + "\nthird.png\nsize: 16, 16\nextra\nbounds: 0, 0, 4, 4\n";
    std::vector<uint8_t> file;
    const CSprite* s = LoadOneSprite(FigureSprite(atlas, Fixture("figure.json")), 0, &file);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->skeletonData && s->skeletonData->IsValid()) << Skeleton_LastLoadError();
    const auto& pages = s->skeletonData->atlas->Pages();
    ASSERT_EQ(pages.size(), 3u);
    const auto* third = static_cast<const SkeletonPageRecord*>(pages[2]->rendererObject);
    ASSERT_NE(third, nullptr);
    // The table has two entries, so page 2 falls back to index 1.
    EXPECT_EQ(third->entry, s->frames[1]);
    EXPECT_EQ(pages[2]->width, 32) << "the last table page's size, not the atlas's 16";
    EXPECT_EQ(pages[2]->height, 32);
}

TEST_F(SkeletonLoaderTest, APartThatDoesNotReadPrintsTheErrorBlockAndKeepsTheSprite) {
    std::vector<uint8_t> file;
    // JSON that breaks off inside its first array, so the reader fails for certain.
    const CSprite* s = LoadOneSprite(FigureSprite(Fixture("figure.atlas"), "{\"bones\": ["), 0, &file);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->skeletonData, nullptr);
    // The sprite and its data object survive a failed read; only the data is invalid. The name
    // still finds the sprite at index 0, so the indices of the others would not shift.
    EXPECT_FALSE(s->skeletonData->IsValid());
    EXPECT_EQ(s->type, SPRITE_TYPE_SKELETON);
    EXPECT_EQ(Sprite_Find("spr_figure"), 0);

    const std::string bangs(77, '!');
    ASSERT_EQ(Spine_ErrorCount(), 1);
    const std::string message = Spine_LastError();
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    ASSERT_EQ(message.rfind("Spine Error Detected: spr_figure - ", 0), 0u) << message;
    // Longer than prefix and line break together, so some reason has to stand between them.
    EXPECT_GT(message.size(), std::string("Spine Error Detected: spr_figure - \n").size()) << "the reader's reason";
    EXPECT_EQ(message.back(), '\n');
    // Compares everything printed: two lines of 77 marks, the message with its own line break,
    // then two more lines. Any extra output would fail here.
    EXPECT_EQ(g_printed, bangs + "\n" + bangs + "\n" + message + bangs + "\n" + bangs + "\n");

    // Loading the game data again starts the count afresh.
    std::string error;
    // A file with an empty sprite list loads without error, so a count of 0 afterwards can only
    // come from the reset.
    ASSERT_TRUE(LoadSpriteData(databuild::Build([] {
                                   databuild::Description d;
                                   d.sprites = std::vector<databuild::Sprite>{};
                                   return d;
                               }()),
                               &error))
        << error;
    EXPECT_EQ(Spine_ErrorCount(), 0);
}

TEST_F(SkeletonLoaderTest, AVersion4PartIsASpriteWithoutSkeletonData) {
    databuild::Description d;
    d.sprites = std::vector<databuild::Sprite>{FigureSprite(Fixture("figure.atlas"), Fixture("figure.json"))};
    std::vector<uint8_t> file = databuild::Build(d);
    const size_t at = SkeletonVersionAt(file);
    // Confirms that the right word was found before it is overwritten. Should the layout change,
    // the test stops here and does not spoil some other field.
    ASSERT_EQ(Read32(file, at), 3u);
    Write32(file, at, 4);
    std::string error;
    ASSERT_TRUE(LoadSpriteData(file, &error)) << error;
    const CSprite* s = Sprite_Get(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, SPRITE_TYPE_SKELETON);
    EXPECT_EQ(s->frameCount, SPRITE_SKELETON_FRAME_COUNT);
    // Null, unlike the invalid data object left by a part that does not read. Nothing counts as an
    // error, yet the sprite keeps its type and frame count, so code that uses skeleton sprites has
    // to check for null.
    EXPECT_EQ(s->skeletonData, nullptr);
    EXPECT_EQ(Spine_ErrorCount(), 0);
}

TEST_F(SkeletonLoaderTest, SpriteAddOfAJsonFileMakesASkeletonSpriteSizedByItsBox) {
    // The atlas and the page images are found beside the JSON, so all four files have to be in
    // place before the sprite is added.
    WriteFigureFiles();
    SpriteLoadParams params;
    const int32_t index = Sprite_AddFromFile("figure.json", params);
    ASSERT_GE(index, 0);
    const CSprite* s = Sprite_Get(index);
    EXPECT_EQ(s->type, SPRITE_TYPE_SKELETON);
    EXPECT_EQ(s->frameCount, SPRITE_SKELETON_FRAME_COUNT);
    ASSERT_TRUE(s->skeletonData && s->skeletonData->IsValid());
    EXPECT_EQ(s->bboxMode, BBOX_MODE_FULL_IMAGE);
    EXPECT_EQ(s->collisionKind, 0);
    float l = 0, t = 0, r = 0, b = 0;
    ASSERT_TRUE(s->skeletonData->SetupBounds(&l, &t, &r, &b));
    // A box of no size would satisfy the width and height checks below without showing anything.
    EXPECT_LT(l, r);
    EXPECT_LT(t, b);
    // Adding a half before the cut rounds to the nearest whole number, which holds because the
    // spans were just found to be positive.
    EXPECT_EQ(s->width, int32_t(r - l + 0.5f));
    EXPECT_EQ(s->height, int32_t(b - t + 0.5f));
    EXPECT_EQ(s->bboxLeft, l);
    EXPECT_EQ(s->bboxBottom, b);
    EXPECT_EQ(g_printed,
              "First region name: body, x: 2, y: 2\n"
              "First page name: figure.png, size: 64, 64\n"
              "Default skin name: default\n");

    // The pages were read from the files beside the JSON: textures of their
    // own, released with the sprite.
    const auto& pages = s->skeletonData->atlas->Pages();
    ASSERT_EQ(pages.size(), 2u);
    // The ids are taken now because the pages go with the sprite, and the ids are needed
    // afterwards to see that the textures went too.
    const int32_t first = SkeletonPage_TextureId(pages[0]);
    const int32_t second = SkeletonPage_TextureId(pages[1]);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    // The second image is 32 wide, so its texture did come from its own file.
    EXPECT_EQ(GR_Texture_GetEntry(second)->width, 32);
    EXPECT_TRUE(Sprite_Delete(index));
    // A null entry means the texture was released. The sprite's data owned both, unlike pages that
    // draw with a frame's entry.
    EXPECT_EQ(GR_Texture_GetEntry(first), nullptr);
    EXPECT_EQ(GR_Texture_GetEntry(second), nullptr);
}

TEST_F(SkeletonLoaderTest, WithoutItsAtlasAJsonFileFailsQuietlyAndIsTriedAsAnImage) {
    WriteFigureFiles();
    std::filesystem::remove(g_gameFolder + "figure.atlas");
    SpriteLoadParams params;
    // The failed skeleton attempt leaves no sprite and no message, which is what allows the same
    // file to be tried as an image.
    EXPECT_EQ(Sprite_AddFromFile("figure.json", params), -1) << "the JSON text is no image either";
    EXPECT_EQ(g_printed, "");

    // A PNG that happens to be named ".json" is an image once no skeleton reads.
    WriteBytes(g_gameFolder + "pic.json", MakeRGBAPNG(3, 2, std::vector<RGBA>(6, RGBA{1, 2, 3, 255})));
    const int32_t index = Sprite_AddFromFile("pic.json", params);
    ASSERT_GE(index, 0);
    EXPECT_EQ(Sprite_Get(index)->type, SPRITE_TYPE_BITMAP);
    EXPECT_EQ(Sprite_Get(index)->width, 3);
}

TEST_F(SkeletonLoaderTest, TheBoxTruncatesEveryVertexAndPagesTakeTheirImagesSize) {
    // One region 20 x 10 at x 5.7: corners from -4.3 to 15.7 across and -5
    // to 5 down, truncated to -4 .. 15.
    const std::string json = R"({"bones": [{"name": "root"}],
        "slots": [{"name": "s", "bone": "root", "attachment": "box"}],
        "skins": [{"name": "default", "attachments": {"s": {"box": {"x": 5.7, "width": 20, "height": 10}}}}]})";
    // The size on the second line disagrees with the image on purpose, so the checks show which of
    // the two the page takes.
    const std::string atlas = "tiny.png\nsize: 16, 16\nbox\nbounds: 0, 0, 8, 4\n";
    Write(g_gameFolder + "tiny.json", json);
    Write(g_gameFolder + "tiny.atlas", atlas);
    // The image is 8 x 4, not the 16 x 16 the atlas says.
    WriteBytes(g_gameFolder + "tiny.png", MakeRGBAPNG(8, 4, std::vector<RGBA>(32, RGBA{9, 9, 9, 255})));
    SpriteLoadParams params;
    const int32_t index = Sprite_AddFromFile("tiny.json", params);
    ASSERT_GE(index, 0);
    const CSprite* s = Sprite_Get(index);
    // Truncation goes towards zero, so the left edge moves inward from -4.3 to -4 and the right
    // edge from 15.7 to 15.
    EXPECT_EQ(s->bboxLeft, -4);
    EXPECT_EQ(s->bboxTop, -5);
    EXPECT_EQ(s->bboxRight, 15);
    EXPECT_EQ(s->bboxBottom, 5);
    // 15 - (-4) = 19, one less than the region's 20, because the width is taken from the truncated
    // edges.
    EXPECT_EQ(s->width, 19);
    EXPECT_EQ(s->height, 10);
    const skel::AtlasPage* page = s->skeletonData->atlas->Pages()[0];
    // The size matters beyond the page itself, since texture coordinates are fractions of it.
    EXPECT_EQ(page->width, 8);
    EXPECT_EQ(page->height, 4);
    ASSERT_GE(SkeletonPage_TextureId(page), 0);
    EXPECT_EQ(GR_Texture_GetEntry(SkeletonPage_TextureId(page))->width, 8);
}

TEST_F(SkeletonLoaderTest, AnImageNamedByManyPagesIsReadOnceAndLentToTheRest) {
    const std::string json = R"({"bones": [{"name": "root"}], "slots": [], "skins": [{"name": "default"}]})";
    std::string atlas;
    // Each page entry ends in a blank line, so the atlas has three pages that all name the same
    // image.
    for (int i = 0; i < 3; ++i) atlas += "tiny.png\nsize: 8, 4\nr" + std::to_string(i) + "\nbounds: 0, 0, 2, 2\n\n";
    Write(g_gameFolder + "many.json", json);
    Write(g_gameFolder + "many.atlas", atlas);
    WriteBytes(g_gameFolder + "tiny.png", MakeRGBAPNG(8, 4, std::vector<RGBA>(32, RGBA{9, 9, 9, 255})));
    // Taken before loading, so that the number of new textures can be bounded afterwards.
    const int32_t slotsBefore = GR_Texture_SlotCount();
    // Held by pointer so that the test can destroy it early and then look at the texture.
    auto data = std::make_unique<SkeletonSpriteData>();
    ASSERT_TRUE(data->LoadFromFile("many.json", -1));
    const auto& pages = data->atlas->Pages();
    ASSERT_EQ(pages.size(), 3u);
    const int32_t id = SkeletonPage_TextureId(pages[0]);
    ASSERT_GE(id, 0);
    for (size_t i = 0; i < 3; ++i) {
        const auto* record = static_cast<const SkeletonPageRecord*>(pages[i]->rendererObject);
        ASSERT_NE(record, nullptr) << i;
        EXPECT_EQ(record->textureId, id) << i;
        // The first page to name the image owns the texture and the later ones borrow it. With
        // more than one owner, freeing the data would release the same id repeatedly.
        EXPECT_EQ(record->borrowed, i > 0) << i;
        EXPECT_EQ(pages[i]->width, 8) << i;
    }
    // At most one more, not exactly one: a slot freed earlier may be used again without the count
    // growing.
    EXPECT_LE(GR_Texture_SlotCount(), slotsBefore + 1);
    data.reset();
    EXPECT_EQ(GR_Texture_GetEntry(id), nullptr) << "released once, by its owner";
}

TEST_F(SkeletonLoaderTest, RawPagesNeedEveryPixelInTheirFile) {
    const std::string json = R"({"bones": [{"name": "root"}], "slots": [], "skins": [{"name": "default"}]})";
    struct Case {
        const char* what;
        uint32_t width, height;
        // Bytes written after the 16-byte header. A page needs width x height x 4, which is 16 for
        // the 2 x 2 cases.
        size_t pixelBytes;
        uint32_t depth;
        bool textured;
    };
    // For 60000 x 60000 the need is 14,400,000,000 bytes, more than 32 bits can hold, so the
    // comparison with the file's size has to be made in a wider type.
    const Case cases[] = {
        {"whole", 2, 2, 16, 0, true},
        {"one byte short", 2, 2, 15, 0, false},
        // The header's 16-bit depth asks for half the bytes; a page still
        // takes four a pixel.
        {"16-bit header", 2, 2, 8, 1, false},
        {"no width", 0, 2, 16, 0, false},
        {"sizes past the file", 60000, 60000, 16, 0, false},
    };
    for (const Case& c : cases) {
        // The header is four words of 4 bytes: tag, width, height and depth. The rest is filled
        // with 0x7F as pixels.
        Bytes raw(16 + c.pixelBytes, 0x7F);
        std::memcpy(raw.data(), "RAW ", 4);
        std::memcpy(raw.data() + 4, &c.width, 4);
        std::memcpy(raw.data() + 8, &c.height, 4);
        std::memcpy(raw.data() + 12, &c.depth, 4);
        // The same file names serve every case; data is local to the loop, so each case loads
        // afresh.
        WriteBytes(g_gameFolder + "raw.raw", raw);
        Write(g_gameFolder + "raw.json", json);
        Write(g_gameFolder + "raw.atlas", "raw.raw\nsize: 2, 2\n");
        SkeletonSpriteData data;
        // The skeleton loads even when its page image is refused. A bad image costs the page its
        // texture and nothing more.
        ASSERT_TRUE(data.LoadFromFile("raw.json", -1)) << c.what;
        const skel::AtlasPage* page = data.atlas->Pages()[0];
        // A page without a texture answers -1, so any id from 0 up counts as textured.
        EXPECT_EQ(SkeletonPage_TextureId(page) >= 0, c.textured) << c.what;
    }

    // A raw texture page (0x5ca1ab13) is held to the same sizes: 2 x 2 in a
    // file one byte short of them gets no texture.
    Bytes page(16 + 15, 0);
    const uint32_t magic = 0x5CA1AB13u;
    std::memcpy(page.data(), &magic, 4);
    // The remaining bytes of the header stay zero; only these two and the magic are set.
    page[7] = 2;
    page[10] = 2;
    // Replaces the image alone. The JSON and atlas written in the loop are still there and are
    // read again.
    WriteBytes(g_gameFolder + "raw.raw", page);
    SkeletonSpriteData data;
    ASSERT_TRUE(data.LoadFromFile("raw.json", -1));
    EXPECT_EQ(SkeletonPage_TextureId(data.atlas->Pages()[0]), -1);
}

TEST_F(SkeletonLoaderTest, FreeingReleasesItsOwnPageTexturesAndLeavesBorrowedOnes) {
    // Pages made without any data are enough here, since only the life of their ids is watched.
    const int32_t own = GR_Texture_CreatePage(nullptr, 0, false);
    const int32_t borrowed = GR_Texture_CreatePage(nullptr, 0, false);
    auto* data = new SkeletonSpriteData();
    data->atlas = new skel::Atlas();
    // Built by hand to put an owned, a borrowed and a missing record side by side in one atlas,
    // which loading would not produce.
    data->atlas->AddPage("own")->rendererObject = new SkeletonPageRecord{nullptr, own, false};
    data->atlas->AddPage("lent")->rendererObject = new SkeletonPageRecord{nullptr, borrowed, true};
    // No record at all: freeing has to pass over a page whose rendererObject is null.
    data->atlas->AddPage("none");
    const int32_t slots = GR_Texture_SlotCount();
    data->Free();
    // The pointer is cleared, so the delete of data further down does not free the atlas twice.
    EXPECT_EQ(data->atlas, nullptr);
    EXPECT_EQ(GR_Texture_GetEntry(own), nullptr);
    EXPECT_NE(GR_Texture_GetEntry(borrowed), nullptr);
    // Releasing a texture empties its slot but does not shorten the table, so other ids keep their
    // meaning.
    EXPECT_EQ(GR_Texture_SlotCount(), slots);
    delete data;

    // An atlas disposed outside the freeing of sprite data keeps its records
    // (run-time attachments dispose theirs themselves).
    auto* loose = new skel::Atlas();
    skel::AtlasPage* page = loose->AddPage("loose");
    page->rendererObject = new SkeletonPageRecord{nullptr, borrowed, true};
    // Called directly, outside SkeletonSpriteData::Free, to show that it does not delete the
    // record by itself.
    Spine_DisposePageTexture(page);
    EXPECT_NE(page->rendererObject, nullptr);
    // The caller still owns the record, so it is deleted through its real type and the pointer
    // cleared before the atlas goes.
    delete static_cast<SkeletonPageRecord*>(page->rendererObject);
    page->rendererObject = nullptr;
    delete loose;
    // Borrowed by both atlases and owned by neither, so the test that made it has to unload it.
    GR_Texture_Unload(borrowed);
}

TEST_F(SkeletonLoaderTest, PathsGiveNameAndDirectoryOrTheBareName) {
    // The folder's name contains a dot, so a search for the last dot in the whole path would cut
    // "sub.d/figure" wrongly if the name had no extension.
    std::filesystem::create_directories(g_gameFolder + "sub.d");
    for (const char* name : {"figure.json", "figure.atlas", "figure.png", "figure2.png"}) {
        Write(g_gameFolder + "sub.d/" + name, Fixture(name));
    }
    // A second set directly in the game folder serves the two paths without a directory.
    WriteFigureFiles();
    // The dot of the folder is no extension; a name without one is whole.
    for (const char* path : {"sub.d/figure.json", "figure.json", "figure"}) {
        SkeletonSpriteData data;
        EXPECT_TRUE(data.LoadFromFile(path, -1)) << path;
        EXPECT_TRUE(data.IsValid()) << path;
    }
    SkeletonSpriteData none;
    // A path that ends in a separator leaves no name to build the file names from, so loading
    // fails.
    EXPECT_FALSE(none.LoadFromFile("sub.d/", -1));
}

}  // namespace

}  // namespace skeleton_loader_tests
