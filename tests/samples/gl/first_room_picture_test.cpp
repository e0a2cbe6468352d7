// The first-room sample on the OpenGL device through SDL's offscreen driver
// (Mesa): after 60 frames the frame read back from the engine render target
// is the room's background colour with the player's sprite and its marker
// where 60 steps of walking put them.
#include "first_room_gl_support.h"
#include "runner/app/graphics_startup.h"
#include "runner/core/memory_manager.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/readback.h"

namespace first_room_test {
namespace first_room_picture_tests {
namespace {

// A colour difference per channel that a software rasteriser's rounding may
// leave; anything that moved or went missing differs far more.
constexpr int kTolerance = 3;

struct Rgba {
    uint8_t r, g, b, a;
};

// The expected picture: the background colour, then each sprite's frame 0
// drawn with its origin at a position, blended by its alpha.
class Picture {
public:
    Picture(int32_t width, int32_t height, Rgba background)
        : width_(width), height_(height), pixels_(size_t(width * height), background) {}

    void Draw(const databuild::Sprite& sprite, int32_t x, int32_t y) {
        const databuild::Image& image = sprite.frames.at(0);
        for (int32_t row = 0; row < image.height; ++row) {
            for (int32_t column = 0; column < image.width; ++column) {
                const int32_t px = x - sprite.originX + column;
                const int32_t py = y - sprite.originY + row;
                if (px < 0 || py < 0 || px >= width_ || py >= height_) continue;
                const uint8_t* s = &image.rgba[size_t(row * image.width + column) * 4];
                Rgba& d = pixels_[size_t(py * width_ + px)];
                const int a = s[3];
                d.r = uint8_t((s[0] * a + d.r * (255 - a) + 127) / 255);
                d.g = uint8_t((s[1] * a + d.g * (255 - a) + 127) / 255);
                d.b = uint8_t((s[2] * a + d.b * (255 - a) + 127) / 255);
            }
        }
    }

    Rgba At(int32_t x, int32_t y) const { return pixels_[size_t(y * width_ + x)]; }

private:
    int32_t width_;
    int32_t height_;
    std::vector<Rgba> pixels_;
};

using FirstRoomPicture = FirstRoomGlRun;

TEST_F(FirstRoomPicture, SixtyFramesDrawTheRoomWithThePlayerWhereItWalked) {
    const databuild::Description description = Description();
    ASSERT_TRUE(harness_.Start(Game(description))) << Text();
    if (!OnGlDevice()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    EXPECT_NE(Text().find("gfx: graphics device: gl"), std::string::npos) << Text();
    EXPECT_NE(Text().find("Entering main loop."), std::string::npos) << Text();
    EXPECT_EQ(harness_.StepFrames(60), 60);
    const double x = InstanceVariable(kPlayer, vnl_var_x);
    const double y = InstanceVariable(kPlayer, vnl_var_y);
    ASSERT_EQ(x, kStartX + 60 * first_room::kWalkSpeed);
    ASSERT_EQ(y, kStartY);

    int format = 0;
    auto* pixels =
        static_cast<uint8_t*>(GR_ReadEngineTarget(0, 0, kRoomWidth, kRoomHeight, &format));
    ASSERT_NE(pixels, nullptr);
    std::vector<uint8_t> frame(pixels, pixels + size_t(kRoomWidth * kRoomHeight) * 4);
    MemoryManager_Free(pixels);

    // The background layer's colour word is 0xAABBGGRR.
    const uint32_t colour = (*description.rooms)[0].layers[1].background.colour;
    Picture expected(kRoomWidth, kRoomHeight,
                     {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), 255});
    const auto& sprites = *description.sprites;
    expected.Draw(sprites[size_t(first_room::kSprPlayer)], int32_t(x), int32_t(y));
    expected.Draw(sprites[size_t(first_room::kSprMarker)], int32_t(x),
                  int32_t(y + first_room::kMarkerOffsetY));

    int32_t wrong = 0;
    std::string firstWrong;
    for (int32_t py = 0; py < kRoomHeight; ++py) {
        for (int32_t px = 0; px < kRoomWidth; ++px) {
            const uint8_t* got = &frame[size_t(py * kRoomWidth + px) * 4];
            const Rgba want = expected.At(px, py);
            if (std::abs(got[0] - want.r) > kTolerance || std::abs(got[1] - want.g) > kTolerance ||
                std::abs(got[2] - want.b) > kTolerance) {
                if (wrong++ == 0) {
                    firstWrong = "(" + std::to_string(px) + ", " + std::to_string(py) + ") is " +
                                 std::to_string(got[0]) + "," + std::to_string(got[1]) + "," +
                                 std::to_string(got[2]) + " instead of " + std::to_string(want.r) +
                                 "," + std::to_string(want.g) + "," + std::to_string(want.b);
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "first: " << firstWrong;
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace
}  // namespace first_room_picture_tests
}  // namespace first_room_test
