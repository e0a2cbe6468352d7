// The effects manager's pool of temporary surfaces: filter passes take a
// surface of the size they need and give it back when drawn; a surface
// nobody takes again for two frames is freed by the step.
#include <vector>

#include "runner/core/log.h"
#include "runner/room/layer_effects.h"
#include "runner/room/surface.h"

namespace {

constexpr int32_t kSurfaceRgba8 = 6;

std::vector<TempSurface> g_pool;

// Frees the entry's surface and drops the entry (the last one moves into
// its place).
void Drop(size_t i) {
    GR_Surface_Free(g_pool[i].surface, false);
    g_pool[i] = g_pool.back();
    g_pool.pop_back();
}

}  // namespace

int32_t EffectsManager_AcquireTempSurface(int32_t width, int32_t height) {
    for (TempSurface& entry : g_pool) {
        if (entry.inUse || entry.width != width || entry.height != height) continue;
        // Freed or resized by script code since it was pooled: not this one.
        if (GR_Surface_GetWidth(entry.surface) != width || GR_Surface_GetHeight(entry.surface) != height)
            continue;
        entry.inUse = true;
        return entry.surface;
    }
    const int32_t surface = GR_Surface_Create(width, height, -1, kSurfaceRgba8);
    if (surface < 0) return -1;
    g_pool.push_back(TempSurface{width, height, surface, -1, true});
    return surface;
}

void EffectsManager_ReleaseTempSurface(int32_t surface) {
    for (TempSurface& entry : g_pool) {
        if (entry.surface != surface) continue;
        if (!entry.inUse) {
            Log_Write(LogLevel::Warning, "fx",
                      "Trying to release temp surface %d which isn't in use", surface);
            continue;
        }
        entry.inUse = false;
        entry.lastRelease = EffectsManager_FrameCount();
    }
}

void EffectsManager_TrimTempSurfaces() {
    const int32_t frame = EffectsManager_FrameCount();
    for (size_t i = 0; i < g_pool.size();) {
        const TempSurface& entry = g_pool[i];
        const bool stale = !entry.inUse && frame - entry.lastRelease > 1;
        if (stale || !GR_Surface_Exists(entry.surface)) {
            Drop(i);
        } else {
            ++i;
        }
    }
}

void EffectsManager_FreeTempSurfaces() {
    while (!g_pool.empty()) Drop(g_pool.size() - 1);
}

const std::vector<TempSurface>& EffectsManager_TempSurfaces() {
    return g_pool;
}
