// The program's embedded image table: its 17 images of the stated kinds and
// sizes, the span EmbeddedImage_Contains answers for, and textures made from
// it, none for an index past the table.
#include <gtest/gtest.h>

#include <cstring>

#include "runner/gfx/program_images.h"
#include "runner/gfx/texture_table.h"
#include "tests/gfx/gfx_test_support.h"

namespace {

class ProgramImages : public NullDeviceTest {
protected:
    void SetUp() override {
        NullDeviceTest::SetUp();
        EmbeddedImage_SetTable(g_EmbeddedImageTable);
    }
    void TearDown() override {
        EmbeddedImage_SetTable(g_EmbeddedImageTable);
        GR_Texture_FreeAll();
        NullDeviceTest::TearDown();
    }
};

uint32_t U32(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

TEST_F(ProgramImages, SeventeenImagesOfTheirKindsAndSizes) {
    ASSERT_EQ(EmbeddedImage_TableCount(), 17);
    for (int32_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        uint32_t size = 0;
        const uint8_t* image = EmbeddedImage_TableData(i, &size);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(std::memcmp(image, "RAW ", 4), 0);
        const uint32_t side = i == 15 ? 256 : 64, height = i == 15 ? 128 : 64;
        EXPECT_EQ(U32(image + 4), side);
        EXPECT_EQ(U32(image + 8), height);
        EXPECT_EQ(U32(image + 12), 0u);
        EXPECT_EQ(size, 16 + side * height * 4);
    }
    uint32_t size = 0;
    const uint8_t* png = EmbeddedImage_TableData(16, &size);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(std::memcmp(png, "\x89PNG", 4), 0);
    EXPECT_GT(size, 8u);
    EXPECT_EQ(EmbeddedImage_TableData(17, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(EmbeddedImage_TableData(-1, &size), nullptr);
}

// The table spans its count, its pairs and its images: the last image's
// last byte is in it, the byte after is not.
TEST_F(ProgramImages, ContainsEndsAtTheLastImagesLastByte) {
    uint32_t size = 0;
    const uint8_t* last = EmbeddedImage_TableData(16, &size);
    ASSERT_NE(last, nullptr);
    const uint8_t* end = last + size;
    EXPECT_TRUE(EmbeddedImage_Contains(g_EmbeddedImageTable));
    EXPECT_TRUE(EmbeddedImage_Contains(end - 1));
    EXPECT_FALSE(EmbeddedImage_Contains(end));
    EXPECT_FALSE(EmbeddedImage_Contains(g_EmbeddedImageTable - 1));
    EXPECT_FALSE(EmbeddedImage_Contains(nullptr));
    const int local = 0;
    EXPECT_FALSE(EmbeddedImage_Contains(&local));
    EmbeddedImage_SetTable(nullptr);
    EXPECT_EQ(EmbeddedImage_TableCount(), 0);
    EXPECT_FALSE(EmbeddedImage_Contains(g_EmbeddedImageTable));
}

TEST_F(ProgramImages, TexturesOfTheImagesAndNoneFromNoData) {
    struct Case {
        int32_t index;
        int16_t width, height;  // 0: no texture
    };
    const Case cases[] = {{0, 64, 64}, {4, 64, 64}, {15, 256, 128}, {16, 64, 64}, {17, 0, 0}, {-3, 0, 0}};
    const int32_t slotsBefore = GR_Texture_SlotCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const int32_t id = EmbeddedImage_LoadTexture(c.index);
        if (c.width == 0) {
            EXPECT_EQ(id, -1);
            continue;
        }
        ASSERT_NE(id, -1);
        TextureEntry* e = GR_Texture_Get(id, false, false, true, false);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->width, c.width);
        EXPECT_EQ(e->height, c.height);
        EXPECT_NE(GR_Texture_GetD3D(id), nullptr) << "decoded and made resident";
        GR_Texture_Unload(id);
    }
    // The refused ones gave their slot back.
    EXPECT_LE(GR_Texture_SlotCount(), slotsBefore + 1);
}

}  // namespace
