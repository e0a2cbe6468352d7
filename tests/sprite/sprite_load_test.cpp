// Sprites loaded while the game runs, without a graphics device: images
// told apart by their first bytes and cut into frames, "data:" texts, files
// of the save area and the program folder, slots given back on failure, and
// short or hostile raw-page and DDS blobs refused cleanly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image_test_util.h"
#include "runner/core/base64.h"
#include "runner/data/save_paths.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_load.h"
#include "tests/sprite/sprite_file_folders.h"

namespace sprite_load_tests {

namespace {

using namespace image_test;

// Copies of the fixture's folder paths, taken in SetUp once Make has filled them. Each ends in
// "/", so a test appends a bare file name. TearDown doesn't clear them; the next SetUp overwrites
// them.
std::string g_saveArea;
std::string g_gameFolder;

// An opaque red width x height PNG.
Bytes StripPNG(int width, int height) {
    std::vector<RGBA> pixels(size_t(width) * size_t(height), RGBA{255, 0, 0, 255});
    return MakeRGBAPNG(width, height, pixels);
}

// Wraps bytes as the text form that Sprite_AddFromFile accepts in place of a file name. EXPECT is
// used because ASSERT returns from a void function only, and this one returns the text.
std::string DataText(const Bytes& bytes) {
    std::string text(size_t(Base64_EncodedSize(int64_t(bytes.size()))), '\0');
    EXPECT_TRUE(Base64_Encode(bytes.data(), int64_t(bytes.size()), text.data(), int64_t(text.size())));
    // Cuts the text at its first zero byte, so that no unused tail of the buffer ends up as NUL
    // characters inside the string.
    text.resize(std::strlen(text.c_str()));
    return "data:image/png;base64," + text;
}

// A raw texture page header: the magic, then the 24-bit width at byte 7 and
// height at byte 10, then payload bytes.
Bytes RawPage(uint32_t width, uint32_t height, size_t payload) {
    // Everything not set below stays zero, payload included, so only the magic and the two sizes
    // tell one page from another.
    Bytes b(16 + payload, 0);
    const uint32_t magic = 0x5CA1AB13u;
    std::memcpy(b.data(), &magic, 4);
    for (int i = 0; i < 3; ++i) {
        // Low byte first: a 4 x 2 page gets 4, 0, 0 at bytes 7 to 9 and 2, 0, 0 at bytes 10 to 12.
        // 0xFFFFFF is the largest width three bytes can hold.
        b[size_t(7 + i)] = uint8_t(width >> (8 * i));
        b[size_t(10 + i)] = uint8_t(height >> (8 * i));
    }
    return b;
}

// A DXT5 DDS file of the given size with payload bytes after the header.
Bytes DDS(uint32_t width, uint32_t height, size_t payload) {
    Bytes out(128, 0);
    // The index counts 32-bit words from the start of the file, with the "DDS " magic as word 0,
    // so word(3) writes bytes 12 to 15. The height comes before the width in this header.
    auto word = [&out](int index, uint32_t value) { std::memcpy(out.data() + index * 4, &value, 4); };
    std::memcpy(out.data(), "DDS ", 4);
    word(1, 124);
    word(3, height);
    word(4, width);
    word(7, 1);
    word(19, 32);
    word(20, 4);
    // Byte 84 is word 21, the four-character code; the flag value 4 in word 20 is what declares it
    // present.
    std::memcpy(out.data() + 84, "DXT5", 4);
    // DXT5 stores each 4 x 4 block in 16 bytes, so a complete 8 x 8 image needs a payload of 64
    // and an 8 x 4 one needs 32.
    out.resize(128 + payload, 7);
    return out;
}

// Gives each test its own temporary folders and a freshly initialised sprite table, so indices and
// counts don't depend on the tests run before it.
class SpriteLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT inside Make returns from Make alone. This wrapper ends SetUp as well,
        // before empty paths are copied.
        ASSERT_NO_FATAL_FAILURE(folders_.Make("vandrel_sprite_load"));
        g_saveArea = SpriteFileFolders::SaveArea();
        g_gameFolder = SpriteFileFolders::GameFolder();
        Sprite_Init();
    }

    // Runs even when SetUp failed; Remove copes with that because it deletes nothing while its
    // root is empty.
    void TearDown() override {
        Sprite_FreeAll();
        GR_Texture_FreeAll();
        folders_.Remove();
    }

    static void Write(const std::string& path, const Bytes& bytes) {
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before a test loads it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     std::streamsize(bytes.size()));
    }

    SpriteFileFolders folders_;
};

TEST_F(SpriteLoadTest, ImagesAreCutIntoEqualFramesByTheirFirstBytes) {
    struct Case {
        const char* what;
        Bytes bytes;
        // The count asked for; the three fields after it are the results expected, with width and
        // height those of one frame.
        int32_t imageCount;
        int32_t frames, width, height;
    };
    GIFSpec gif;
    gif.screenWidth = gif.width = 6;
    gif.screenHeight = gif.height = 3;
    gif.globalMap = {{0, 0, 0, 255}, {255, 255, 255, 255}};
    // One index per pixel, 6 x 3 = 18. Cut in two, the image gives frames 3 wide.
    gif.indices.assign(18, 1);
    const Case cases[] = {
        // 130 / 4: frames 32 wide, the last two columns unused.
        {"png strip of 4", StripPNG(130, 2), 4, 4, 32, 2},
        {"png, count 0 is one frame", StripPNG(5, 3), 0, 1, 5, 3},
        {"gif", MakeGIF(gif), 2, 2, 3, 3},
        {"jpeg", MakeJPEG(4, 4, 3, Bytes(48, 128)), 1, 1, 4, 4},
    };
    for (const Case& c : cases) {
        CSprite s;
        SpriteLoadParams p;
        p.imageCount = c.imageCount;
        p.originX = 1;
        ASSERT_TRUE(s.LoadFromImageData(c.bytes.data(), c.bytes.size(), p)) << c.what;
        EXPECT_EQ(s.frameCount, c.frames) << c.what;
        EXPECT_EQ(s.width, c.width) << c.what;
        EXPECT_EQ(s.height, c.height) << c.what;
        EXPECT_EQ(s.originX, 1) << c.what;
        // ASSERT, since the next check reads the first bitmap.
        ASSERT_EQ(s.bitmaps.size(), size_t(c.frames)) << c.what;
        EXPECT_EQ(s.bitmaps[0]->width, c.width) << c.what;
        EXPECT_EQ(s.frames.size(), size_t(c.frames)) << c.what << ": one owned entry per frame";
        EXPECT_EQ(s.collisionKind, 0) << c.what;
    }
    // Bytes of no known image fail and leave the sprite as it was.
    CSprite s;
    // A value no load here would produce, so a failed load that reset or changed the sprite would
    // show.
    s.frameCount = 3;
    const Bytes text = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_FALSE(s.LoadFromImageData(text.data(), text.size(), SpriteLoadParams{}));
    EXPECT_EQ(s.frameCount, 3);
}

TEST_F(SpriteLoadTest, AlphaIsKeptUnlessTheBackgroundIsRemoved) {
    // Left pixel clear, right pixel opaque blue; the bottom-left pixel is the
    // background key when removing it.
    const Bytes png = MakeRGBAPNG(2, 1, {{0, 0, 0, 0}, {0, 0, 255, 255}});
    CSprite kept;
    ASSERT_TRUE(kept.LoadFromImageData(png.data(), png.size(), SpriteLoadParams{}));
    EXPECT_EQ(PixelAt(kept.bitmaps[0]->pixels.pixels, 2, 0, 0).a, 0);
    EXPECT_EQ(kept.bboxLeft, 0) << "not transparent: the whole frame is the box";
    SpriteLoadParams remove;
    remove.removeBackground = true;
    remove.precise = true;
    CSprite removed;
    ASSERT_TRUE(removed.LoadFromImageData(png.data(), png.size(), remove));
    EXPECT_EQ(removed.transparent, 1);
    EXPECT_EQ(removed.collisionKind, 1);
    // Pixel 0 has been keyed out and only the blue pixel at x = 1 remains, so the box starts
    // there; the sprite above kept its box at 0 for the same image.
    EXPECT_EQ(removed.bboxLeft, 1);
    EXPECT_EQ(removed.MaskCount(), 1) << "precise sprites get their automatic mask";
}

TEST_F(SpriteLoadTest, ShortAndHostileEncodedBlobsFailCleanly) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Bytes raw = RawPage(4, 4, 0);
    const Bytes dds = DDS(8, 8, 64);
    Bytes cut = dds;
    // Leaves the full 128-byte header but 12 payload bytes, less than a single block of the four
    // that 8 x 8 needs.
    cut.resize(140);
    const Case cases[] = {
        {"raw page magic only", Bytes(raw.begin(), raw.begin() + 4)},
        {"raw page of 0 x 4", RawPage(0, 4, 0)},
        {"raw page wider than any texture", RawPage(0xFFFFFF, 2, 0)},
        {"dds header cut short", Bytes(dds.begin(), dds.begin() + 100)},
        {"dds blocks cut short", cut},
        {"dds with no payload", DDS(8, 8, 0)},
        {"dds of absurd size", DDS(0x7FFFFFFF, 0x7FFFFFFF, 16)},
    };
    for (const Case& c : cases) {
        CSprite s;
        s.frameCount = 2;
        EXPECT_FALSE(s.LoadFromImageData(c.bytes.data(), c.bytes.size(), SpriteLoadParams{})) << c.what;
        EXPECT_EQ(s.frameCount, 2) << c.what << ": a refused blob leaves the sprite alone";
    }
}

TEST_F(SpriteLoadTest, EncodedFramesHaveTheirSizeAndAnEmptyBox) {
    struct Case {
        const char* what;
        Bytes bytes;
        int32_t format;
    };
    const Case cases[] = {{"raw page", RawPage(4, 2, 32), 17}, {"dds", DDS(8, 4, 32), 5}};
    for (const Case& c : cases) {
        CSprite s;
        SpriteLoadParams p;
        p.precise = true;
        p.originX = 3;
        ASSERT_TRUE(s.LoadFromImageData(c.bytes.data(), c.bytes.size(), p)) << c.what;
        EXPECT_EQ(s.frameCount, 1) << c.what;
        EXPECT_EQ(s.textureFormat, c.format) << c.what;
        EXPECT_EQ(s.collisionKind, 1) << c.what;
        EXPECT_EQ(s.originX, 3) << c.what;
        ASSERT_EQ(s.bitmaps.size(), 1u) << c.what;
        // With no decoded pixels to scan there is nothing to fit a box to, which is why it stays
        // at zeros even though precise is set.
        EXPECT_EQ(s.bitmaps[0]->pixels.pixels, nullptr) << c.what << ": the record keeps no pixels";
        EXPECT_EQ(s.frames.size(), 1u) << c.what;
        EXPECT_EQ((std::vector<float>{s.bboxLeft, s.bboxTop, s.bboxRight, s.bboxBottom}),
                  (std::vector<float>{0, 0, 0, 0}))
            << c.what;
    }
}

TEST_F(SpriteLoadTest, SpriteAddFindsFilesAndGivesBackTheSlotOnFailure) {
    // One file in each folder, so both of the installed path sources have to be searched.
    Write(g_gameFolder + "beside.png", StripPNG(8, 2));
    Write(g_saveArea + "saved.png", StripPNG(6, 2));
    // A ".json" file that is an image: the skeleton is never valid here, so
    // the file is read as an image.
    Write(g_saveArea + "picture.json", StripPNG(4, 4));
    Write(g_saveArea + "broken.png", Bytes{1, 2, 3});
    Write(g_saveArea + "shape.zqs", Bytes{1, 2, 3});
    // Kept in a named string because the case table holds only a pointer into it.
    const std::string data = DataText(StripPNG(10, 1));

    struct Case {
        const char* name;
        // The width of one frame out of two: the 8-wide "beside.png" gives 4, the 10-wide data
        // text gives 5.
        int32_t width;  // -1: the load fails
    };
    const Case cases[] = {
        {"beside.png", 4},   {"saved.png", 3},     {"picture.json", 2}, {data.c_str(), 5},
        {"missing.png", -1}, {"broken.png", -1},   {"shape.zqs", -1},   {"data:image/png;base64", -1},
    };
    for (const Case& c : cases) {
        const int32_t before = Sprite_Count();
        SpriteLoadParams p;
        p.imageCount = 2;
        const int32_t index = Sprite_AddFromFile(c.name, p);
        if (c.width < 0) {
            EXPECT_EQ(index, -1) << c.name;
            EXPECT_EQ(Sprite_Count(), before) << c.name << ": the slot is given back";
            continue;
        }
        // No slot is free at this point, so a new sprite lands at the end of the table, at the
        // index equal to the old count.
        ASSERT_EQ(index, before) << c.name;
        const CSprite* s = Sprite_Get(index);
        EXPECT_EQ(s->width, c.width) << c.name;
        EXPECT_EQ(s->frameCount, 2) << c.name;
        const std::string name = "__newsprite" + std::to_string(index);
        EXPECT_STREQ(s->name, name.c_str()) << c.name;
        EXPECT_EQ(Sprite_Find(name.c_str()), index) << c.name << ": the name is in the map";
    }
    EXPECT_EQ(Sprite_AddFromFile(nullptr, SpriteLoadParams{}), -1);
}

TEST_F(SpriteLoadTest, ReplaceLoadsIntoTheSlotAndKeepsItsName) {
    Write(g_saveArea + "one.png", StripPNG(3, 3));
    Write(g_saveArea + "two.png", StripPNG(12, 2));
    const int32_t index = Sprite_AddFromFile("one.png", SpriteLoadParams{});
    ASSERT_GE(index, 0);
    int32_t refreshed = -1;
    // A lambda can use a static local without capturing it, so the hook stays capture-free and
    // still writes to this test's variable.
    static int32_t* s_refreshed = nullptr;
    s_refreshed = &refreshed;
    Sprite_SetMaskChangedHook([](int32_t sprite) { *s_refreshed = sprite; });

    SpriteLoadParams p;
    p.imageCount = 3;
    EXPECT_TRUE(Sprite_Replace(index, "two.png", p));
    // 12 pixels cut into 3 frames.
    EXPECT_EQ(Sprite_Get(index)->width, 4);
    EXPECT_EQ(Sprite_Get(index)->frameCount, 3);
    EXPECT_EQ(Sprite_Get(index)->index, index);
    EXPECT_EQ(Sprite_Find(Sprite_GetName(index)), index);
    EXPECT_EQ(refreshed, index) << "the room's instances refresh their boxes";

    // A missing file leaves the sprite as it was; an index past the table
    // is refused; a deleted slot gets a new sprite.
    EXPECT_FALSE(Sprite_Replace(index, "none.png", p));
    EXPECT_EQ(Sprite_Get(index)->width, 4);
    // The count is the first index past the end. "one.png" exists, so the refusal comes from the
    // index and not from the file.
    EXPECT_FALSE(Sprite_Replace(Sprite_Count(), "one.png", p));
    ASSERT_TRUE(Sprite_Delete(index));
    EXPECT_TRUE(Sprite_Replace(index, "one.png", SpriteLoadParams{}));
    ASSERT_TRUE(Sprite_IsValid(index));
    EXPECT_EQ(Sprite_Get(index)->width, 3);
    // Taken out before refreshed goes out of scope, as the hook writes through a pointer to it.
    Sprite_SetMaskChangedHook(nullptr);
}

}  // namespace

}  // namespace sprite_load_tests
