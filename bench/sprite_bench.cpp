// Sprites drawn per second: 10,000 sprites a frame, all frames of one sprite
// on one texture page, through the sprite drawing and the texture table into
// the batch, on the OpenGL device in an offscreen window (the display started
// the runner's way). One pixel is read back at the end of each frame so that
// the GPU has to finish the frame's work.
//
// Arguments: form (0 draw_sprite_ext's full draw with scale, turn and tint;
// 1 draw_sprite's simple draw), sprites per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/gfx/gfx_platform.h"
#include "platform/gfx/gl/gl_device.h"
#include "platform/window/sdl/sdl_window.h"
#include "platform/window/window_platform.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/present.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/viewport.h"
#include "runner/sprite/sprite.h"
#include "tools/databuild/databuild.h"

namespace {

constexpr int kSize = 256;

// The runner's display on an offscreen OpenGL window, with one sprite of
// four 16 x 16 frames read from written game data.
class SpriteRig {
public:
    bool Open() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::unique_ptr<WindowBackend> window = SdlWindow_CreateBackend();
        if (!window) return false;
        WindowCreateParams params;
        params.title = "sprite bench";
        params.width = kSize;
        params.height = kSize;
        if (!window->CreateWindow(params)) return false;
        PlatformWindow_Install(std::move(window));
        PlatformGfx_SetFactory(GlGfx_CreateDeviceForActiveWindow, "gl");
        GraphicsHost host;
        host.clientWidth = &clientWidth_;
        host.clientHeight = &clientHeight_;
        host.windowsShown = &windowsShown_;
        GR_SetHost(host);
        opened_ = true;
        if (!GR_D3D_Init(kSize, kSize, 0) || !g_pDevice || std::string(g_pDevice->Name()) != "gl") return false;
        if (!LoadSprite()) return false;
        GR_SetViewport(0, 0, kSize, kSize);
        GR_SetView2D(0, 0, kSize, kSize, 0);
        return true;
    }

    void Close() {
        Sprite_FreeAll();
        GR_Texture_FreeAll();
        TexturePage_FreeAll();
        if (opened_) {
            Shader_FreeAllObjects();
            GR_Shutdown();
            GR_Texture_FreeAllGPU();
            GR_ResetRenderTargetStack();
            GR_ForgetStageTextures();
            PlatformGfx_SetFactory(nullptr, nullptr);
            GR_SetHost(GraphicsHost{});
            PlatformWindow_Install(nullptr);
        }
    }

    CSprite* sprite = nullptr;

private:
    bool LoadSprite() {
        databuild::Sprite s;
        s.name = "spr_bench";
        s.originX = s.originY = 8;
        for (int f = 0; f < 4; ++f) {
            databuild::Image image{16, 16, std::vector<uint8_t>(16 * 16 * 4, 255)};
            for (size_t i = 0; i < 256; ++i) image.rgba[i * 4 + size_t(f % 3)] = uint8_t(64 * f);
            s.frames.push_back(image);
        }
        databuild::Description d;
        d.sprites = std::vector<databuild::Sprite>{s};
        file_ = databuild::Build(d);
        std::string error;
        const uint8_t* f = file_.data();
        for (size_t at = 8; at + 8 <= file_.size();) {
            uint32_t size = 0;
            std::memcpy(&size, f + at + 4, 4);
            const std::string tag(reinterpret_cast<const char*>(f + at), 4);
            bool ok = true;
            if (tag == "TPAG") ok = TexturePage_LoadChunk(f, file_.size(), f + at + 8, size, &error);
            if (tag == "TXTR") ok = Texture_LoadTXTR(f, file_.size(), f + at + 8, size, &error);
            if (tag == "SPRT") ok = Sprite_Load(f, file_.size(), f + at + 8, size, &error);
            if (!ok) return false;
            at += 8 + size;
        }
        sprite = Sprite_Get(0);
        return sprite != nullptr;
    }

    std::vector<uint8_t> file_;
    int32_t clientWidth_ = kSize, clientHeight_ = kSize, windowsShown_ = 1;
    bool opened_ = false;
};

void BM_SpritesPerFrame(benchmark::State& state) {
    const bool simple = state.range(0) == 1;
    const int count = static_cast<int>(state.range(1));
    SpriteRig rig;
    if (!rig.Open()) {
        rig.Close();
        state.SkipWithError("no OpenGL device (window or context missing)");
        return;
    }
    int64_t drawn = 0;
    for (auto _ : state) {
        if (!GR_BeginFrame()) {
            state.SkipWithError("the frame did not begin");
            break;
        }
        for (int i = 0; i < count; ++i) {
            const float x = float((i * 7) % kSize), y = float((i * 13) % kSize);
            if (simple) {
                rig.sprite->DrawSimple(float(i & 3), x, y);
            } else {
                rig.sprite->Draw(float(i & 3), x, y, 1.5f, 1.5f, float(i % 360), 0xFFC080, 0.75f);
            }
        }
        GR_FlushVerts();
        uint32_t pixel = 0;
        GR_GetPixel(0, 0, &pixel);
        benchmark::DoNotOptimize(pixel);
        GR_EndFrame(false);
        drawn += count;
    }
    state.counters["sprites"] = benchmark::Counter(static_cast<double>(drawn), benchmark::Counter::kIsRate);
    rig.Close();
}
BENCHMARK(BM_SpritesPerFrame)
    ->ArgNames({"simple", "sprites"})
    ->Args({0, 10000})
    ->Args({1, 10000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
