// The start-up splash image: read with the PNG decoder of the image area,
// made a texture once and kept until start-up lets it go; shown for five
// presented frames, letterboxed over opaque black.
#include "runner/app/splash.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runner/app/process_services.h"
#include "runner/core/memory_manager.h"
#include "runner/core/run_clock.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/present.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_draw.h"
#include "runner/gfx/viewport.h"
#include "runner/sprite/read_png.h"
#include "runner/vm/console.h"

namespace {

struct SplashState {
    void* pixels = nullptr;  // tracked block from the decoder
    int32_t width = 0;
    int32_t height = 0;
    GPUTexture* texture = nullptr;  // made from the pixels on the first draw
    int32_t calls = 0;
};

// The back buffer's size as the frame draws to it.
void TargetSize(int* width, int* height) {
    *width = GR_GetBackBufferWidth();
    *height = GR_GetBackBufferHeight();
}

// One opaque white quad of the image, letterboxed into the width x height
// target under a projection of one unit per pixel from the top-left corner.
void DrawLetterboxed(GPUTexture* texture, int width, int height) {
    float marginX = 0.0f, marginY = 0.0f;
    if (height != 0 && texture->height != 0) {
        const float r = float(width) / float(height);
        const float o = float(texture->width) / float(texture->height);
        if (r > o) marginX = (1.0f - o / r) / 2.0f;
        if (r < o) marginY = (1.0f - r / o) / 2.0f;
    }
    Matrix4 projection, view = Matrix_Identity();
    Matrix_BuildOrtho(&projection, float(width), -float(height), 1.0f, 32000.0f);
    view.m[3][0] = -float(width) * 0.5f;
    view.m[3][1] = -float(height) * 0.5f;
    const Matrix4 world = Matrix_Identity();
    GR_SetMatrices(&world, &view, &projection);
    const float left = float(width) * marginX, right = float(width) * (1.0f - marginX);
    const float top = float(height) * marginY, bottom = float(height) * (1.0f - marginY);
    const float corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    GR_SetDepth(1.0f);
    GR_Texture_EmitQuad(texture, corners, 0.0f, 0.0f, 1.0f, 1.0f, white);
    GR_SetDepth(0.0f);
}

SplashState g_splash;

std::string SplashPath() { return std::string(Platform_GetGameFolder()) + "splash.png"; }

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    struct stat info {};
    bool ok = ::fstat(fileno(in), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
    if (ok) {
        bytes->resize(size_t(info.st_size));
        ok = std::fread(bytes->data(), 1, bytes->size(), in) == bytes->size();
    }
    std::fclose(in);
    return ok;
}

bool Load() {
    if (g_splash.pixels) return true;
    const std::string path = SplashPath();
    std::vector<uint8_t> bytes;
    int32_t width = -1;
    int32_t height = -1;
    void* pixels = nullptr;
    if (ReadWholeFile(path, &bytes)) {
        pixels = ReadPNG_DecodeToBlock(bytes.data(), bytes.size(), &width, &height, false);
    }
    if (!pixels) {
        g_pDebugConsole->Output("Splash image %s could not be read as a PNG image\n", path.c_str());
        return false;
    }
    g_splash = SplashState{pixels, width, height};
    g_pDebugConsole->Output("Splash image %s: %d x %d\n", path.c_str(), width, height);
    return true;
}

}  // namespace

bool Splash_IsAvailable() {
    struct stat info {};
    return ::stat(SplashPath().c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool Splash_Draw(int32_t step) {
    if (step < 0) {
        MemoryManager_Free(g_splash.pixels);
        if (g_splash.texture != nullptr) GR_Texture_Release(g_splash.texture);
        g_splash = SplashState{};
        return true;
    }
    if (!Load()) return false;
    if (g_splash.texture == nullptr && g_pDevice != nullptr) {
        g_splash.texture = GPUTexture_CreateFromPixels(g_splash.pixels, size_t(g_splash.width) * g_splash.height * 4,
                                                       g_splash.width, g_splash.height, nullptr, TEXFMT_RGBA8,
                                                       TEXCREATE_COPY_WHOLE);
    }
    if (g_splash.texture != nullptr) {
        int width = 0, height = 0;
        TargetSize(&width, &height);
        DrawLetterboxed(g_splash.texture, width, height);
    }
    // Each call after the first keeps the picture up for half a second, on
    // the runner's clock.
    if (g_splash.calls++ > 0) Run_Sleep(500000, false);
    return true;
}

void Splash_Show() {
    if (!Splash_IsAvailable()) return;
    if (g_pDevice == nullptr) {
        // Nothing to present on: the image is read (and reported) only.
        Splash_Draw(0);
        Splash_Draw(-1);
        return;
    }
    const bool sync = g_Sync;
    const int syncInterval = g_SyncInterval;
    g_SyncInterval = sync ? 1 : 0;
    g_Sync = true;
    for (int32_t step = 0; step < 5; ++step) {
        GR_BeginFrame();
        GR_Clear(0xFF000000u, 1.0f, 0, 7);
        Splash_Draw(step);
        GR_EndFrame(true);
        Platform_ProcessMessages();
        GR_FlushVerts();
    }
    g_Sync = sync;
    g_SyncInterval = syncInterval;
    Splash_Draw(-1);
}
