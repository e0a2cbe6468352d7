// The first-room sample with the player's sprite moved to a dynamic texture
// group, whose page the data writer puts in a file beside the game data, run
// on the OpenGL device: from the first frame the player is drawn with the
// fallback image while the page loads, then with its own image from the
// frame the harness's fixed-frame delivery of job results gives, the same
// frame on every run. Both pictures are read back from the engine target.
#include <filesystem>

#include "first_room_gl_support.h"
#include "runner/core/memory_manager.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/texture_group.h"

namespace first_room_test {
namespace dynamic_group_picture_tests {
namespace {

// A software rasteriser's rounding; a wrong image differs far more.
constexpr int kTolerance = 3;
// The fallback image, larger than a shared page so that it has a page of
// its own and reads the same wherever the player's texture coordinates fall.
constexpr uint8_t kFallback[3] = {255, 0, 255};

struct Pixel {
    int r, g, b;
};

bool Near(const Pixel& a, const uint8_t* rgb) {
    return std::abs(a.r - rgb[0]) <= kTolerance && std::abs(a.g - rgb[1]) <= kTolerance &&
           std::abs(a.b - rgb[2]) <= kTolerance;
}

class DynamicGroupPicture : public FirstRoomGlRun {
protected:
    // The sample with the player's sprite on a group loaded as a whole from
    // its page file, and the fallback image; written with its page file into
    // a folder of its own.
    std::string WriteGame() {
        description_ = Description();
        databuild::Image fallback{257, 257, {}};
        for (int i = 0; i < 257 * 257; ++i) fallback.rgba.insert(fallback.rgba.end(), {kFallback[0], kFallback[1], kFallback[2], 255});
        description_.embeddedImages.push_back({"__zq_fallbacktexture", fallback});
        std::vector<databuild::TextureGroupDescription> groups(2);
        groups[1].name = "Characters";
        groups[1].directory = "groups";
        groups[1].loadType = TEXGROUP_LOAD_WHOLE;
        description_.textureGroups = groups;
        (*description_.sprites)[size_t(first_room::kSprPlayer)].textureGroup = "Characters";
        char name[] = "/tmp/dyngroup_XXXXXX";
        folder_ = mkdtemp(name) ? name : "";
        const std::string path = folder_ + "/data.win";
        EXPECT_TRUE(databuild::BuildToFile(description_, path.c_str()));
        EXPECT_TRUE(std::filesystem::exists(folder_ + "/groups/Characters_0.png"));
        return path;
    }

    void TearDown() override {
        FirstRoomGlRun::TearDown();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

    // The colour at the middle of the player's sprite in the frame just drawn.
    Pixel PlayerPixel() {
        const databuild::Sprite& sprite = (*description_.sprites)[size_t(first_room::kSprPlayer)];
        const int32_t x = int32_t(InstanceVariable(kPlayer, vnl_var_x)) - sprite.originX + sprite.frames[0].width / 2;
        const int32_t y = int32_t(InstanceVariable(kPlayer, vnl_var_y)) - sprite.originY + sprite.frames[0].height / 2;
        int format = 0;
        auto* p = static_cast<uint8_t*>(GR_ReadEngineTarget(x, y, 1, 1, &format));
        if (!p) return {-1, -1, -1};
        const Pixel pixel{p[0], p[1], p[2]};
        MemoryManager_Free(p);
        return pixel;
    }

    // The sprite's own colour at its middle.
    const uint8_t* PlayerColour() const {
        const databuild::Image& image = (*description_.sprites)[size_t(first_room::kSprPlayer)].frames[0];
        return &image.rgba[size_t((image.height / 2) * image.width + image.width / 2) * 4];
    }

    // Runs the game until the player shows its own image; answers the frame
    // (1 = the first frame drawn), or 0 when it never does in 30 frames.
    int32_t FrameOfRealImage() {
        HarnessOptions options;
        options.gameDataPath = WriteGame();
        EXPECT_TRUE(harness_.Start(options)) << Text();
        if (!OnGlDevice()) return -1;
        int32_t seen = 0;
        for (int32_t frame = 1; frame <= 30 && seen == 0; ++frame) {
            EXPECT_EQ(harness_.StepFrames(1), 1);
            const Pixel p = PlayerPixel();
            if (Near(p, PlayerColour())) {
                seen = frame;
            } else {
                EXPECT_TRUE(Near(p, kFallback)) << "frame " << frame << ": " << p.r << "," << p.g << "," << p.b;
            }
        }
        harness_.Stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        folder_.clear();
        return seen;
    }

    databuild::Description description_;
    std::string folder_;
};

TEST_F(DynamicGroupPicture, PlaceholderFirstThenTheRealImageFromTheSameFrameOnEveryRun) {
    const int32_t first = FrameOfRealImage();
    if (first < 0) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    RecordProperty("real_image_frame", first);
    ASSERT_GT(first, 1) << "the first frame shows the fallback image";
    EXPECT_EQ(FrameOfRealImage(), first);
}

}  // namespace
}  // namespace dynamic_group_picture_tests
}  // namespace first_room_test
