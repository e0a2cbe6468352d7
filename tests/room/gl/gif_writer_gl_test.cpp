// The animated GIF writer on the OpenGL device through the harness: the
// game draws into surfaces, the gif_* built-ins take them as frames, and the
// files they write are decoded with giflib's reader to check the screen,
// each frame's blocks and colour table and, for the fixed palette, every
// pixel's index.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/save_paths.h"
#include "runner/room/gif_writer.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"
#include "tests/support/raised_message.h"

namespace gif_writer_gl_tests {

namespace {

constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint8_t kRedIndex = 224;    // 7 x 32
constexpr uint8_t kGreenIndex = 28;   // 7 x 4

double Call(const char* name, const std::vector<double>& numbers) { return CallRegisteredReal(name, numbers); }

int32_t MakeSurface(int32_t w, int32_t h, int32_t format = 6) {
    std::vector<RValue> args = RealArguments({double(w), double(h), double(format)});
    RValue made = CallRegistered("surface_create", args);
    const int32_t id = RValue_RefIndex(&made);
    RValue_Free(&made);
    return id;
}

// The surfaces the draw event fills: a 16 x 16 one red on its left half and
// green on its right, and a 32 x 32 one in eight flat bands.
int32_t g_halves = -1;
int32_t g_bands = -1;
// The game's own recording (the harness run): frames to take, and the
// result of each gif_* call it made.
bool g_record = false;
std::vector<double> g_recordResults;

void FillSurfaces() {
    if (g_halves < 0) g_halves = MakeSurface(16, 16);
    if (g_bands < 0) g_bands = MakeSurface(32, 32);
    Call("surface_set_target", {double(g_halves)});
    Call("draw_clear", {0x0000FF});
    Call("draw_rectangle_colour", {8, 0, 15, 15, 0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00, 0});
    Call("surface_reset_target", {});
    Call("surface_set_target", {double(g_bands)});
    Call("draw_clear", {0x000000});
    const double colours[4] = {0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000};
    for (int band = 0; band < 4; ++band) {
        const double c = colours[band];
        Call("draw_rectangle_colour", {0, double(band * 8), 31, double(band * 8 + 7), c, c, c, c, 0});
    }
    Call("surface_reset_target", {});
}

// The game's draw event: fills the surfaces and, when asked, records them
// itself: a two-frame GIF of the halves surface saved as "anim.gif".
void DrawEvent(CInstance*, CInstance*) {
    FillSurfaces();
    if (!g_record) return;
    g_record = false;
    const double gif = Call("gif_open", {16, 16});
    g_recordResults.push_back(gif);
    g_recordResults.push_back(Call("gif_add_surface", {gif, double(g_halves), 4, 0, 0, 0}));
    g_recordResults.push_back(Call("gif_add_surface", {gif, double(g_halves), 9, 8, 0, 0}));
    std::vector<RValue> save = RealArguments({gif, 0});
    Value_SetString(&save[1], "anim.gif");
    RValue saved = CallRegistered("gif_save", save);
    g_recordResults.push_back(RValue_AsReal(&saved));
    RValue_Free(&saved);
    RValue_Free(&save[1]);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_draw_gif", reinterpret_cast<CompiledFunction>(DrawEvent), nullptr},
};

void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

databuild::Description Game() {
    databuild::ObjectDescription drawer;
    drawer.name = "obj_gif";
    drawer.events = {{8, 0, 0}};
    return RoomGl_OneInstanceGame(drawer, "rm_gif", kBlue);
}

// A GIF file decoded by giflib.
class Decoded {
public:
    explicit Decoded(const std::vector<uint8_t>& bytes) : bytes_(bytes) {
        int error = 0;
        gif_ = DGifOpen(this, Read, &error);
        if (gif_ != nullptr && DGifSlurp(gif_) != GIF_OK) {
            DGifCloseFile(gif_, &error);
            gif_ = nullptr;
        }
    }
    ~Decoded() {
        int error = 0;
        if (gif_ != nullptr) DGifCloseFile(gif_, &error);
    }
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;

    const GifFileType* operator->() const { return gif_; }
    bool ok() const { return gif_ != nullptr; }
    const SavedImage& Frame(int i) const { return gif_->SavedImages[i]; }
    uint8_t Pixel(int frame, int x, int y) const { return Frame(frame).RasterBits[y * gif_->SWidth + x]; }
    // The delay of a frame's graphics control block, or -1.
    int Delay(int frame) const {
        const SavedImage& image = Frame(frame);
        for (int i = 0; i < image.ExtensionBlockCount; ++i) {
            const ExtensionBlock& block = image.ExtensionBlocks[i];
            if (block.Function == GRAPHICS_EXT_FUNC_CODE && block.ByteCount == 4)
                return block.Bytes[1] | block.Bytes[2] << 8;
        }
        return -1;
    }
    // The frame's blocks: the loop block and its sub-block, then the
    // graphics control block with no transparency.
    void ExpectBlocks(int frame) const {
        const SavedImage& image = Frame(frame);
        ASSERT_EQ(image.ExtensionBlockCount, 3);
        const ExtensionBlock* b = image.ExtensionBlocks;
        EXPECT_EQ(b[0].Function, APPLICATION_EXT_FUNC_CODE);
        ASSERT_EQ(b[0].ByteCount, 11);
        EXPECT_EQ(std::memcmp(b[0].Bytes, "NETSCAPE2.0", 11), 0);
        EXPECT_EQ(b[1].Function, CONTINUE_EXT_FUNC_CODE);
        ASSERT_EQ(b[1].ByteCount, 3);
        EXPECT_EQ(b[1].Bytes[0], 1);
        EXPECT_EQ(b[1].Bytes[1], 0);
        EXPECT_EQ(b[1].Bytes[2], 0);
        EXPECT_EQ(b[2].Function, GRAPHICS_EXT_FUNC_CODE);
        ASSERT_EQ(b[2].ByteCount, 4);
        EXPECT_EQ(b[2].Bytes[0], 0);
        EXPECT_EQ(b[2].Bytes[3], 0xFF);
        ASSERT_NE(image.ImageDesc.ColorMap, nullptr);
        EXPECT_EQ(image.ImageDesc.ColorMap->ColorCount, 256);
        EXPECT_FALSE(image.ImageDesc.Interlace);
    }

private:
    static int Read(GifFileType* gif, GifByteType* out, int count) {
        auto* self = static_cast<Decoded*>(gif->UserData);
        const size_t left = self->bytes_.size() - self->at_;
        const size_t n = std::min(left, size_t(count));
        std::memcpy(out, self->bytes_.data() + self->at_, n);
        self->at_ += n;
        return int(n);
    }

    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
    GifFileType* gif_ = nullptr;
};

class GifWriterGl : public RoomGlFixture {
protected:
    GifWriterGl() : RoomGlFixture(FillDescriptor) {}

    void SetUp() override {
        g_halves = g_bands = -1;
        g_record = false;
        g_recordResults.clear();
        console_.clear();
        RoomGlFixture::SetUp();
        if (IsSkipped()) return;
        Console_SetStdoutSink([](const char* text) { Console().emplace_back(text); });
    }
    void TearDown() override {
        Console_SetStdoutSink(nullptr);
        RoomGlFixture::TearDown();
    }
    static std::vector<std::string>& Console() { return console_; }

    bool StartOnGl() {
        HarnessOptions options;
        options.gameData = databuild::Build(Game());
        if (!harness_.Start(options)) return false;
        if (g_pDevice == nullptr || std::strcmp(g_pDevice->Name(), "gl") != 0) {
            harness_.Stop();
            return false;
        }
        return harness_.StepFrames(1) == 1;
    }

    // gif_save_buffer's buffer as bytes (the buffer deleted afterwards).
    static std::vector<uint8_t> SaveToBytes(double gif) {
        const double index = Call("gif_save_buffer", {gif});
        IBuffer* buffer = Buffer_FromIndex(int32_t(index));
        if (buffer == nullptr) return {};
        std::vector<uint8_t> bytes(buffer->data, buffer->data + buffer->usedSize);
        Buffer_Free(int32_t(index));
        return bytes;
    }

    static std::vector<std::string> console_;
};
std::vector<std::string> GifWriterGl::console_;

TEST_F(GifWriterGl, OpensSavesAndRefusesAsScriptsExpect) {
    if (!StartOnGl()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    // Sizes a GIF cannot hold, then the table: ids 0 and 1, growing 1, 2.
    for (const std::vector<double>& size : {std::vector<double>{0, 8}, {-5, 8}, {70000, 8}, {8, 0}, {8, 70000}})
        EXPECT_EQ(Call("gif_open", size), -1) << size[0] << " x " << size[1];
    EXPECT_EQ(Call("gif_open", {16, 16}), 0);
    EXPECT_EQ(Gif_SlotCount(), 1);
    EXPECT_EQ(Call("gif_open", {16, 16, 0x0000FF}), 1);
    EXPECT_EQ(Gif_SlotCount(), 2);
    EXPECT_EQ(RaisedMessage([] { Call("gif_open", {16}); }), "gif_open: must specify dimensions for gif");

    // Refused frames: an id out of the table, an unknown surface, and a
    // surface of another format with its line.
    EXPECT_EQ(Call("gif_add_surface", {5, double(g_halves), 1}), -1);
    EXPECT_EQ(Call("gif_add_surface", {-1, double(g_halves), 1}), -1);
    EXPECT_EQ(Call("gif_add_surface", {0, 999, 1}), -1);
    const int32_t floats = MakeSurface(16, 16, 14);
    ASSERT_GE(floats, 0);
    console_.clear();
    EXPECT_EQ(Call("gif_add_surface", {0, double(floats), 1, 0, 0, 0}), -1);
    ASSERT_EQ(console_.size(), 1u);
    EXPECT_EQ(console_[0], "gif_add_surface - can't add surface with format surface_rgba16float, must be surface_rgba8unorm\n");

    // Fixed-palette frames: at the origin, then offset so that the right
    // half and the bottom quarter lie outside the surface.
    EXPECT_EQ(Call("gif_add_surface", {1, double(g_halves), 5, 0, 0, 0}), 0);
    EXPECT_EQ(Call("gif_add_surface", {1, double(g_halves), 7, 8, 4, 0}), 0);
    const std::vector<uint8_t> bytes = SaveToBytes(1);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
    Decoded gif(bytes);
    ASSERT_TRUE(gif.ok());
    EXPECT_EQ(gif->SWidth, 16);
    EXPECT_EQ(gif->SHeight, 16);
    EXPECT_EQ(gif->SBackGroundColor, kRedIndex);
    ASSERT_NE(gif->SColorMap, nullptr);
    ASSERT_EQ(gif->SColorMap->ColorCount, 256);
    const GifColorType red = gif->SColorMap->Colors[kRedIndex];
    EXPECT_EQ(red.Red, 239);
    EXPECT_EQ(red.Green, 15);
    EXPECT_EQ(red.Blue, 31);
    ASSERT_EQ(gif->ImageCount, 2);
    for (int frame = 0; frame < 2; ++frame) gif.ExpectBlocks(frame);
    EXPECT_EQ(gif.Delay(0), 5);
    EXPECT_EQ(gif.Delay(1), 7);
    EXPECT_EQ(gif.Frame(0).ImageDesc.ColorMap->Colors[kRedIndex].Red, 239);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
            EXPECT_EQ(gif.Pixel(0, x, y), x < 8 ? kRedIndex : kGreenIndex);
            // The background index (red's) where the source lies outside.
            EXPECT_EQ(gif.Pixel(1, x, y), x < 8 && y < 12 ? kGreenIndex : kRedIndex);
        }
    }

    // Saved, the slot is free again and the next GIF takes id 1; a third
    // grows the table to 4. A size-only GIF's background index is 0.
    EXPECT_EQ(Call("gif_save_buffer", {1}), -1) << "already saved";
    EXPECT_EQ(Call("gif_open", {16, 16}), 1);
    EXPECT_EQ(Call("gif_open", {16, 16}), 2);
    EXPECT_EQ(Gif_SlotCount(), 4);
    // giflib's reader refuses a file without frames: its bytes are read
    // here (signature, screen, the fixed palette, the trailer).
    const std::vector<uint8_t> plain = SaveToBytes(0);
    ASSERT_EQ(plain.size(), 6u + 7u + 768u + 1u);
    EXPECT_EQ(plain[10], 0xF7) << "a global table of 256 entries, 8-bit colour";
    EXPECT_EQ(plain[11], 0) << "the background index";
    EXPECT_EQ(plain[13 + 3 * kRedIndex], 239);
    EXPECT_EQ(plain.back(), ';');

    // The buffer handed over is a plain index the buffer built-ins take.
    const double index = Call("gif_save_buffer", {1});
    ASSERT_GE(index, 0);
    const double size = Call("buffer_get_size", {index});
    EXPECT_GT(size, 6);
    std::vector<RValue> save = RealArguments({index, 0});
    Value_SetString(&save[1], "handed.gif");
    RValue saved = CallRegistered("buffer_save", save);
    RValue_Free(&saved);
    RValue_Free(&save[1]);
    char path[4096];
    ASSERT_EQ(LoadSave_MapToSavePath(path, sizeof path, "handed.gif"), 0);
    EXPECT_EQ(double(std::filesystem::file_size(path)), Call("buffer_get_used_size", {index}));
    std::filesystem::remove(path);
    Call("buffer_delete", {index});
    EXPECT_EQ(Buffer_FromIndex(int32_t(index)), nullptr);
    // A GIF left open goes with its buffer at game end (AddressSanitizer
    // holds the leak check).
    EXPECT_EQ(harness_.Stop(), 0);
    EXPECT_EQ(Gif_SlotCount(), 0);
}

TEST_F(GifWriterGl, QuantisedFramesKeepTheirColours) {
    if (!StartOnGl()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    EXPECT_EQ(Call("gif_open", {32, 32}), 0);
    EXPECT_EQ(Call("gif_add_surface", {0, double(g_bands), 3}), 0);
    EXPECT_EQ(Call("gif_add_surface", {0, double(g_bands), 3, 0, 0, 1}), 0);
    Decoded gif(SaveToBytes(0));
    ASSERT_TRUE(gif.ok());
    ASSERT_EQ(gif->ImageCount, 2);
    // White, red, green and blue bands over the black of nothing.
    const uint8_t expected[4][3] = {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int frame = 0; frame < 2; ++frame) {
        gif.ExpectBlocks(frame);
        const ColorMapObject* map = gif.Frame(frame).ImageDesc.ColorMap;
        for (int band = 0; band < 4; ++band) {
            const GifColorType c = map->Colors[gif.Pixel(frame, 5, band * 8 + 3)];
            const int tolerance = band == 0 ? 0 : 6;
            EXPECT_NEAR(c.Red, expected[band][0], tolerance) << "band " << band;
            EXPECT_NEAR(c.Green, expected[band][1], tolerance) << "band " << band;
            EXPECT_NEAR(c.Blue, expected[band][2], tolerance) << "band " << band;
        }
    }
    // 25 x 20 is under the quantiser's least; 40 x 40 finishes.
    EXPECT_EQ(Call("gif_open", {25, 20}), 0);
    EXPECT_EQ(RaisedMessage([] { Call("gif_add_surface", {0, double(g_bands), 3}); }), "Gif too small");
    EXPECT_EQ(Call("gif_add_surface", {0, double(g_bands), 3, 0, 0, 0}), 0) << "the fixed palette has no least";
    EXPECT_EQ(Call("gif_open", {40, 40}), 1);
    EXPECT_EQ(Call("gif_add_surface", {1, double(g_bands), 3, -4, -4}), 0);
    Decoded small(SaveToBytes(1));
    ASSERT_TRUE(small.ok());
    ASSERT_EQ(small->ImageCount, 1);
    // The pixels outside the surface are black; inside, the white band.
    const ColorMapObject* map = small.Frame(0).ImageDesc.ColorMap;
    const GifColorType outside = map->Colors[small.Pixel(0, 1, 1)];
    const GifColorType white = map->Colors[small.Pixel(0, 10, 6)];
    EXPECT_EQ(outside.Red + outside.Green + outside.Blue, 0);
    EXPECT_EQ(white.Red + white.Green + white.Blue, 3 * 255);
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(GifWriterGl, TheGameRecordsAFileIntoTheSaveArea) {
    if (!StartOnGl()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    g_record = true;
    ASSERT_EQ(harness_.StepFrames(1), 1);
    ASSERT_EQ(g_recordResults, (std::vector<double>{0, 0, 0, 0}));
    char path[4096];
    ASSERT_EQ(LoadSave_MapToSavePath(path, sizeof path, "anim.gif"), 0);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(path);
    Decoded gif(bytes);
    ASSERT_TRUE(gif.ok()) << path;
    ASSERT_EQ(gif->ImageCount, 2);
    EXPECT_EQ(gif.Delay(0), 4);
    EXPECT_EQ(gif.Delay(1), 9);
    // The second frame starts at the surface's green half; past it, the
    // background index 0.
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(gif.Pixel(0, x, 3), x < 8 ? kRedIndex : kGreenIndex) << x;
        EXPECT_EQ(gif.Pixel(1, x, 3), x < 8 ? kGreenIndex : 0) << x;
    }
    EXPECT_EQ(gif.Pixel(0, 3, 15), kRedIndex);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace gif_writer_gl_tests
