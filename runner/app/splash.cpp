// The start-up splash image: read with the PNG decoder of the image area and
// kept until start-up lets it go. Presenting it needs the graphics device and
// is handed to Splash_PresentPending.
#include "runner/app/splash.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runner/app/pending_services.h"
#include "runner/app/process_services.h"
#include "runner/core/memory_manager.h"
#include "runner/sprite/read_png.h"
#include "runner/vm/console.h"

namespace {

struct SplashState {
    void* pixels = nullptr;  // tracked block from the decoder
    int32_t width = 0;
    int32_t height = 0;
};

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
        g_splash = SplashState{};
        return true;
    }
    if (!Load()) return false;
    Splash_PresentPending(g_splash.pixels, g_splash.width, g_splash.height);
    return true;
}

void Splash_Show() {
    if (!Splash_IsAvailable()) return;
    Splash_Draw(0);
    Splash_Draw(-1);
}
