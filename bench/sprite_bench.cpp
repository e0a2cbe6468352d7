// Sprites drawn per real second, as a player sees them: N sprites of one
// 16 x 16 frame spread over an offscreen window each frame, through the
// sprite drawing and the texture table into the batch, and every frame ended
// and presented the way the runner ends one. Three figures:
//   BM_Sprites      the sprite path on the OpenGL device (the display started
//                   the runner's way); rate per real second, and the main
//                   thread's CPU nanoseconds per sprite.
//   BM_SpritesCopied  the same with every frame copied onto the back
//                   buffer before the present (the display chain's copy
//                   the window now skips when it would change nothing).
//   BM_SpriteFloor  the device's floor: the same quads written once into a
//                   static vertex buffer and drawn the way the batch draws
//                   quads (through the quad index buffer, one call per
//                   16,384 quads, the most its 16-bit indices reach), same
//                   window, texture and blend. The sprite path can only
//                   approach this.
//   BM_SpritesNull  the sprite path on the recording null device: the main
//                   thread's cost per sprite without any GPU work.
//   BM_NineSlicePanels  nine-slice panels (a 16 x 16 frame with 4-pixel
//                   borders drawn at 48 x 48) per real second on the OpenGL
//                   device: path 0 all slices stretched (the direct path, 54
//                   vertices a panel), path 1 edges and centre repeated (the
//                   cached path, 294 vertices a panel replayed from the cache);
//                   gl 0 runs it on the null device, the main thread's cost
//                   without GPU work.
//
// Every figure also gives the frames per real second ("frames"): with 0 or
// 1,000 sprites that is the frame's fixed cost.
//
// Arguments: form (0 draw_sprite_ext's full form with scale, angle, tint and
// alpha; 1 draw_sprite's simple form), sprites per frame, window width and
// height. The full form's scales (1.25 x 0.8) keep each sprite's area, so
// the two forms fill the same number of pixels.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/display_rig.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/present.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/vertex_format.h"
#include "runner/gfx/viewport.h"
#include "runner/sprite/sprite.h"
#include "tools/databuild/databuild.h"

namespace {

int64_t ThreadCpuNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The runner's display on an offscreen window (the OpenGL device, or the
// null device with gl false), with one sprite of four 16 x 16 frames read
// from written game data.
class SpriteRig {
public:
    bool Open(bool gl, int width, int height) {
        width_ = width;
        height_ = height;
        if (!display_.Open(gl, width, height, "sprite bench")) return false;
        if (!LoadSprite()) return false;
        GR_SetViewport(0, 0, width, height);
        GR_SetView2D(0, 0, float(width), float(height), 0);
        return true;
    }

    void Close() {
        floor_.Release();
        Sprite_FreeAll();
        display_.Close();
    }

    // Where sprite i of a frame goes: spread over the whole window.
    float X(int i) const { return float((i * 7919) % width_); }
    float Y(int i) const { return float((i * 104729 / width_ + i * 13) % height_); }

    // One frame of count sprites in a form, ended and presented. The
    // positions are worked out once, as a game's instances hold theirs: the
    // CPU figure is the drawing's, not the benchmark's arithmetic.
    void Frame(bool simple, int count) {
        Place(count);
        GR_BeginFrame();
        for (int i = 0; i < count; ++i) {
            const float x = positions_[size_t(i) * 2], y = positions_[size_t(i) * 2 + 1];
            if (simple) {
                sprite->DrawSimple(float(i & 3), x, y);
            } else {
                sprite->Draw(float(i & 3), x, y, 1.25f, 0.8f, float(i % 360), 0xFFC080, 0.75f);
            }
        }
        display_.EndFrame();
    }

    // Fills the positions of the first count sprites.
    void Place(int count) {
        const size_t placed = positions_.size() / 2;
        if (placed >= size_t(count)) return;
        positions_.resize(size_t(count) * 2);
        for (size_t i = placed; i < size_t(count); ++i) {
            positions_[i * 2] = X(int(i));
            positions_[i * 2 + 1] = Y(int(i));
        }
    }

    // One frame of count nine-slice panels at three times their size, with
    // every edge and the centre in one mode.
    void NineSliceFrame(int32_t mode, int count) {
        CNineSliceData* data = panel->nineSlice;
        for (int32_t& m : data->tileMode) {
            if (m != mode) {
                m = mode;
                data->changed = 1;
            }
        }
        GR_BeginFrame();
        for (int i = 0; i < count; ++i) panel->Draw(0, X(i), Y(i), 3, 3, 0, 0xFFFFFF, 1);
        display_.EndFrame();
    }

    // Writes the quads the simple form draws for count sprites into one
    // static vertex buffer (four vertices of format 24 each).
    bool MakeFloor(int count) {
        TexturePageEntry* e = sprite->frames[0];
        TextureEntry* t = GR_Texture_Get(e->textureId, false, false, true, true);
        if (t == nullptr || t->texture == nullptr) return false;
        floorTexture_ = t->texture;
        floorCount_ = 0;
        if (count == 0) return true;  // frames of nothing but their fixed cost
        const float u0 = float(e->sourceX) * t->texelWidth, v0 = float(e->sourceY) * t->texelHeight;
        const float u1 = float(e->sourceX + e->sourceWidth) * t->texelWidth;
        const float v1 = float(e->sourceY + e->sourceHeight) * t->texelHeight;
        std::vector<VertexTexColourPos> v(size_t(count) * 4);
        for (int i = 0; i < count; ++i) {
            const float x0 = X(i) - float(sprite->originX) + float(e->targetX);
            const float y0 = Y(i) - float(sprite->originY) + float(e->targetY);
            const float x1 = x0 + float(e->targetWidth), y1 = y0 + float(e->targetHeight);
            const uint32_t c = 0xFFFFFFFFu;
            VertexTexColourPos* q = &v[size_t(i) * 4];
            q[0] = {u0, v0, c, x0, y0, 0};
            q[1] = {u1, v0, c, x1, y0, 0};
            q[2] = {u1, v1, c, x1, y1, 0};
            q[3] = {u0, v1, c, x0, y1, 0};
        }
        floorCount_ = count * 4;
        floor_.Create(VERTEX_FORMAT_TEX_COLOUR_POS, floorCount_, 0);
        if (floor_.buffer == nullptr) return false;
        floor_.Upload(v.data(), uint32_t(v.size() * sizeof(VertexTexColourPos)));
        return true;
    }

    // One frame of the floor: the static buffer drawn in as few calls as
    // the quad indices allow, presented.
    void FloorFrame() {
        GR_BeginFrame();
        GR_FlushVerts();
        GR_SetTexture(g_BaseTextureStage, floorTexture_);
        for (int first = 0; first < floorCount_; first += GR_MaxQuadBatchVerts) {
            const int n = std::min(GR_MaxQuadBatchVerts, floorCount_ - first);
            GR_DrawPrimitive(PRIM_QUADLIST, n, uint32_t(first) * VERTEX_FORMAT_TEX_COLOUR_POS,
                             VERTEX_FORMAT_TEX_COLOUR_POS, &floor_);
        }
        display_.EndFrame();
    }

    CSprite* sprite = nullptr;
    CSprite* panel = nullptr;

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
        databuild::Sprite p;
        p.name = "spr_panel";
        p.version = 3;
        p.frames = {databuild::Image{16, 16, std::vector<uint8_t>(16 * 16 * 4, 255)}};
        p.nineSlice = databuild::NineSlice{4, 4, 4, 4, true, {}};
        databuild::Description d;
        d.sprites = std::vector<databuild::Sprite>{s, p};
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
        panel = Sprite_Get(1);
        return sprite != nullptr && !sprite->frames.empty() && sprite->frames[0] != nullptr && panel != nullptr &&
               panel->nineSlice != nullptr;
    }

    DisplayRig display_;
    std::vector<uint8_t> file_;
    int width_ = 0, height_ = 0;
    std::vector<float> positions_;  // x, y of each sprite
    GPUVertexBuffer floor_;
    GPUTexture* floorTexture_ = nullptr;
    int floorCount_ = 0;
};

// Runs frame once to make textures resident (and build caches), then once
// per iteration; reports the items per real second under rateName and the
// main thread's CPU nanoseconds per item under costName.
template <typename FrameFn>
void MeasureFrames(benchmark::State& state, int count, FrameFn frame, const char* rateName, const char* costName) {
    frame();
    int64_t drawn = 0, cpu = 0, frames = 0;
    for (auto _ : state) {
        const int64_t start = ThreadCpuNanoseconds();
        frame();
        cpu += ThreadCpuNanoseconds() - start;
        drawn += count;
        ++frames;
    }
    state.counters[rateName] = benchmark::Counter(double(drawn), benchmark::Counter::kIsRate);
    // With few items the frame's fixed cost is what the rate shows.
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters[costName] = drawn > 0 ? double(cpu) / double(drawn) : 0.0;
}

void RunSprites(benchmark::State& state, bool gl) {
    const bool simple = state.range(0) == 1;
    const int count = int(state.range(1));
    SpriteRig rig;
    if (!rig.Open(gl, int(state.range(2)), int(state.range(3)))) {
        rig.Close();
        state.SkipWithError(gl ? "no OpenGL device (window or context missing)" : "no null device");
        return;
    }
    MeasureFrames(state, count, [&] { rig.Frame(simple, count); }, "sprites", "cpu_ns_per_sprite");
    rig.Close();
}

void BM_Sprites(benchmark::State& state) { RunSprites(state, true); }
// The same with every frame copied onto the back buffer before it is
// presented, as before the window was shown the engine target itself.
void BM_SpritesCopied(benchmark::State& state) {
    GR_SetPresentInPlace(false);
    RunSprites(state, true);
    GR_SetPresentInPlace(true);
}
void BM_SpritesNull(benchmark::State& state) { RunSprites(state, false); }

void BM_SpriteFloor(benchmark::State& state) {
    const int count = int(state.range(1));
    SpriteRig rig;
    if (!rig.Open(true, int(state.range(2)), int(state.range(3))) || !rig.MakeFloor(count)) {
        rig.Close();
        state.SkipWithError("no OpenGL device (window or context missing)");
        return;
    }
    MeasureFrames(state, count, [&] { rig.FloorFrame(); }, "sprites", "cpu_ns_per_sprite");
    rig.Close();
}

void BM_NineSlicePanels(benchmark::State& state) {
    const int32_t mode = state.range(0) == 0 ? NINESLICE_TILE_STRETCH : NINESLICE_TILE_REPEAT;
    const int count = int(state.range(1));
    SpriteRig rig;
    if (!rig.Open(state.range(4) != 0, int(state.range(2)), int(state.range(3)))) {
        rig.Close();
        state.SkipWithError("no device (window or context missing)");
        return;
    }
    MeasureFrames(state, count, [&] { rig.NineSliceFrame(mode, count); }, "panels", "cpu_ns_per_panel");
    rig.Close();
}

void SpriteArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"simple", "sprites", "w", "h"});
    for (int simple : {1, 0}) {
        b->Args({simple, 0, 720, 405});
        b->Args({simple, 1000, 720, 405});
        b->Args({simple, 10000, 720, 405});
        b->Args({simple, 100000, 720, 405});
        b->Args({simple, 10000, 256, 256});
        b->Args({simple, 100000, 256, 256});
    }
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}

void FloorArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"simple", "sprites", "w", "h"});
    b->Args({1, 0, 720, 405});
    b->Args({1, 1000, 720, 405});
    b->Args({1, 10000, 720, 405});
    b->Args({1, 100000, 720, 405});
    b->Args({1, 10000, 256, 256});
    b->Args({1, 100000, 256, 256});
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Sprites)->Apply(SpriteArgs);
BENCHMARK(BM_SpritesCopied)->Apply(SpriteArgs);
BENCHMARK(BM_SpriteFloor)->Apply(FloorArgs);
BENCHMARK(BM_SpritesNull)->Apply(SpriteArgs);
BENCHMARK(BM_NineSlicePanels)
    ->ArgNames({"path", "panels", "w", "h", "gl"})
    ->Args({0, 10000, 720, 405, 1})
    ->Args({1, 10000, 720, 405, 1})
    ->Args({0, 10000, 720, 405, 0})
    ->Args({1, 10000, 720, 405, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
