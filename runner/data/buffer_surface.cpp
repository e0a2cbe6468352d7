// Surface pixels and depth moved between surfaces and buffers: reads append
// rows at the position, writes upload from an offset, and a successful write
// keeps the uploaded picture from being cleared on the surface's first use.
#include "runner/data/buffer_surface.h"

#include <algorithm>
#include <cstring>

#include "runner/core/memory_manager.h"
#include "runner/data/buffer.h"

namespace {

BufferSurfaceHooks g_hooks;

constexpr int32_t kDepthBytes = 4;

bool Find(int32_t surfaceId, BufferSurface* out) { return g_hooks.find && g_hooks.find(surfaceId, out); }

// Appends height rows of rowBytes each with WriteArray, so a grow buffer
// grows through its own code; the first row that does not fit ends it.
void AppendRows(IBuffer* buffer, const uint8_t* pixels, int32_t height, int64_t rowBytes) {
    if (rowBytes <= 0 || rowBytes > BUFFER_MAX_SIZE) return;
    for (int32_t row = 0; row < height; ++row) {
        if (buffer->WriteArray(buffer_u8, pixels + row * rowBytes, static_cast<int32_t>(rowBytes)) != BUFFER_OK) {
            return;
        }
    }
}

// The bytes a transfer of the surface needs from an offset, or -1 for a
// negative offset.
int64_t NeededEnd(int32_t offset, int32_t width, int32_t height, int32_t bytesPerPixel) {
    if (offset < 0) return -1;
    return int64_t{offset} + int64_t{height} * bytesPerPixel * width;
}

}  // namespace

void Buffer_SetSurfaceHooks(const BufferSurfaceHooks& hooks) { g_hooks = hooks; }

const BufferSurfaceHooks& Buffer_SurfaceHooks() { return g_hooks; }

bool Buffer_SurfaceExists(int32_t surfaceId) {
    BufferSurface surface;
    return Find(surfaceId, &surface);
}

void IBuffer::GetSurface(int32_t surfaceId) {
    BufferSurface s;
    if (!Find(surfaceId, &s) || s.colourTexture < 0 || !g_hooks.readPixels) return;
    auto* pixels = static_cast<uint8_t*>(g_hooks.readPixels(s.colourTexture, s.width, s.height));
    if (!pixels) return;
    AppendRows(this, pixels, s.height, int64_t{s.width} * s.bytesPerPixel);
    MemoryManager_Free(pixels);
}

bool IBuffer::GetSurfaceDepth(int32_t surfaceId) {
    BufferSurface s;
    if (!Find(surfaceId, &s) || s.depthTexture < 0 || !g_hooks.readDepth) return false;
    int32_t width = 0;
    int32_t height = 0;
    float* depths = g_hooks.readDepth(s.depthTexture, &width, &height);
    if (!depths) return false;
    AppendRows(this, reinterpret_cast<const uint8_t*>(depths), height, int64_t{width} * kDepthBytes);
    MemoryManager_Free(depths);
    return true;
}

int32_t IBuffer::SetSurface(int32_t surfaceId, int32_t offset) {
    BufferSurface s;
    if (!Find(surfaceId, &s) || s.colourTexture < 0 || !g_hooks.writePixels) return -1;
    const int64_t needed = NeededEnd(offset, s.width, s.height, s.bytesPerPixel);
    if (needed < 0) return -1;
    if (size < needed || !data) return static_cast<int32_t>(std::min<int64_t>(needed, INT32_MAX));
    if (!g_hooks.writePixels(s.colourTexture, data + offset, s.width, s.height)) return -1;
    if (g_hooks.keepContents) g_hooks.keepContents(s.colourTexture);
    return 0;
}

bool IBuffer::SetSurfaceDepth(int32_t surfaceId, int32_t offset) {
    BufferSurface s;
    if (!Find(surfaceId, &s) || s.depthTexture < 0 || !g_hooks.writeDepth) return false;
    const int64_t needed = NeededEnd(offset, s.width, s.height, kDepthBytes);
    if (needed < 0 || size < needed || !data) return false;
    // The floats may lie at any offset of the buffer; the device reads them aligned.
    const size_t bytes = static_cast<size_t>(needed - offset);
    auto* depths = static_cast<float*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, false));
    if (!depths) return false;
    std::memcpy(depths, data + offset, bytes);
    const bool written = g_hooks.writeDepth(s.depthTexture, depths, s.width, s.height);
    MemoryManager_Free(depths);
    if (written && g_hooks.keepContents) g_hooks.keepContents(s.depthTexture);
    return written;
}
