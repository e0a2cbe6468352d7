// Tests of the PNG writer: what it writes decodes back to the pixels with
// only IHDR, IDAT and IEND, into a file or at a buffer's position; a name
// that cannot be opened; a failing output in the row stage, which logs its
// message and leaves an earlier file as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/data/buffer.h"
#include "runner/sprite/image_decode.h"
#include "runner/sprite/write_png.h"
#include "tests/support/temp_path.h"

namespace {

// 3 x 2 pixels with different alphas.
const uint8_t kPixels[3 * 2 * 4] = {
    255, 0,  0,  255, 0,  255, 0,   128, 0,   0,   255, 0,
    10,  20, 30, 40,  50, 60,  70,  80,  200, 210, 220, 255,
};

class PNGWrite : public ::testing::Test {
protected:
    static inline std::vector<std::string> lines;
    std::filesystem::path folder;

    void SetUp() override {
        lines.clear();
        Core_SetPrintHooks([](const char* text) { lines.emplace_back(text); },
                           [](const char* text) { lines.emplace_back(text); });
        folder = Test_TempPath(std::string("vandrel_png_") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
    }
    void TearDown() override {
        PNGWrite_SetFileByteLimit(SIZE_MAX);
        Core_SetPrintHooks(nullptr, nullptr);
        std::filesystem::remove_all(folder);
    }

    static std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // The chunk types of a PNG stream.
    static std::vector<std::string> Chunks(const uint8_t* bytes, size_t size) {
        std::vector<std::string> types;
        for (size_t at = 8; at + 12 <= size;) {
            const uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                                    uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
            const std::string type(reinterpret_cast<const char*>(bytes + at + 4), 4);
            if (types.empty() || types.back() != type) types.push_back(type);
            at += 12 + length;
        }
        return types;
    }
    static void ExpectDecodesToPixels(const uint8_t* bytes, size_t size) {
        EXPECT_EQ(Chunks(bytes, size), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        int32_t width = 0, height = 0;
        void* decoded = Image_Decode(bytes, size, &width, &height, false, false);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(width, 3);
        EXPECT_EQ(height, 2);
        EXPECT_EQ(std::memcmp(decoded, kPixels, sizeof kPixels), 0);
        MemoryManager_Free(decoded);
    }
};

TEST_F(PNGWrite, FileDecodesBackWithOnlyTheThreeChunks) {
    const std::filesystem::path path = folder / "deeper" / "shot.png";
    ASSERT_TRUE(write_png_file(path.c_str(), kPixels, 3, 2, nullptr));
    const std::vector<uint8_t> bytes = ReadFile(path);
    ExpectDecodesToPixels(bytes.data(), bytes.size());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
    EXPECT_TRUE(lines.empty());
}

// A name the save area refuses opens nothing: a file that the old fixed
// temporary name (".part" beside the mapped name, the current folder for a
// refused "") would have clobbered stays, and so does "<name>.part".
TEST_F(PNGWrite, ARefusedNameOpensNothingAndTheTemporaryNameIsUnique) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / ".part") << "mine";
    std::ofstream(folder / "shot.png.part") << "mine too";
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const PNGPathMapper mapper = PNGWrite_PathMapper();
    PNGWrite_SetPathMapper([](const char*) { return std::string(); });
    const bool refused = write_png_file("shot.png", kPixels, 3, 2, nullptr);
    PNGWrite_SetPathMapper(mapper);
    std::filesystem::current_path(previous);
    EXPECT_FALSE(refused);
    EXPECT_EQ(ReadFile(folder / ".part").size(), 4u);

    ASSERT_TRUE(write_png_file((folder / "shot.png").c_str(), kPixels, 3, 2, nullptr));
    const std::vector<uint8_t> other = ReadFile(folder / "shot.png.part");
    EXPECT_EQ(std::string(other.begin(), other.end()), "mine too");
    int32_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) entries += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 3) << "no temporary file is left beside them";
}

TEST_F(PNGWrite, BufferTakesTheBytesAtItsPosition) {
    IBuffer buffer(4, buffer_grow, 1);
    std::memset(buffer.data, 0xAB, 4);
    buffer.Seek(0, 4);
    ASSERT_TRUE(write_png_file(nullptr, kPixels, 3, 2, &buffer));
    EXPECT_EQ(buffer.data[3], 0xAB);
    ASSERT_GT(buffer.position, 4u);
    ExpectDecodesToPixels(buffer.data + 4, buffer.position - 4);
}

TEST_F(PNGWrite, UnopenableNameGivesFalseQuietly) {
    std::filesystem::create_directories(folder);
    // A folder stands where the file's folder should be made.
    std::ofstream(folder / "file") << "x";
    EXPECT_FALSE(write_png_file((folder / "file" / "shot.png").c_str(), kPixels, 3, 2, nullptr));
    EXPECT_TRUE(lines.empty());
}

TEST_F(PNGWrite, FailingOutputInTheRowStage) {
    const std::filesystem::path path = folder / "shot.png";
    std::filesystem::create_directories(folder);
    std::ofstream(path, std::ios::binary) << "earlier";
    // The signature and IHDR (33 bytes) fit; the image data does not.
    PNGWrite_SetFileByteLimit(40);
    EXPECT_FALSE(write_png_file(path.c_str(), kPixels, 3, 2, nullptr));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[write_png_file] Error during writing bytes");
    const std::vector<uint8_t> kept = ReadFile(path);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no temporary file is left";

    // A fixed buffer fails the same way.
    lines.clear();
    IBuffer small(40, buffer_fixed, 1);
    EXPECT_FALSE(write_png_file(nullptr, kPixels, 3, 2, &small));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[write_png_file] Error during writing bytes");

    // Too short for the header.
    lines.clear();
    PNGWrite_SetFileByteLimit(10);
    EXPECT_FALSE(write_png_file(path.c_str(), kPixels, 3, 2, nullptr));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[write_png_file] Error during writing header\n");
}

}  // namespace
