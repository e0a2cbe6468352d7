// The vertex batch: every primitive the runner draws from the CPU is written
// into one batch and drawn with one call for as long as the primitive type,
// texture, vertex format and render states stay the same. The vertices go
// straight into the current member of a ring of dynamic vertex buffers while
// the batch fits its rest, else into a CPU array copied into the ring when
// the batch is drawn. Sprite and texture quads are drawn through a static
// index buffer, four vertices a quad. Also the built-in shader
// pairs that draw when no user shader is set, the clear, and the report of
// failed device calls. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gfx/gfx_device.h"
#include "runner/gfx/vertex_format.h"

struct GPUTexture;

// Primitive type codes (1 to 5 equal the device topologies).
constexpr int PRIM_POINTLIST = 1;
constexpr int PRIM_LINELIST = 2;
constexpr int PRIM_LINESTRIP = 3;
constexpr int PRIM_TRIANGLELIST = 4;
constexpr int PRIM_TRIANGLESTRIP = 5;
constexpr int PRIM_TRIANGLEFAN = 6;
// Quads of four vertices (top-left, top-right, bottom-right, bottom-left),
// each drawn as the triangles (0, 1, 2) and (2, 3, 0) through the static
// index buffer. Only the texture and sprite drawing asks for it; scripts
// never see the code.
constexpr int PRIM_QUADLIST = 0x100;
// Most vertices one quad batch holds (what 16-bit indices can name).
constexpr int GR_MaxQuadBatchVerts = 0x10000;

// Largest allocation callers make at once, and the least size of a ring buffer.
constexpr int GR_MaxBatchVerts = 0x4000;
constexpr uint32_t GR_MinRingBufferBytes = 0x90000;

// GPUVertexBuffer flag: dynamic (CPU-written through Map).
constexpr uint32_t GPU_VERTEX_BUFFER_DYNAMIC = 2;

// One device vertex buffer: a member of the batch's ring, or the GPU copy of
// a frozen vertex buffer.
class GPUVertexBuffer {
public:
    // Records the format and its stride (1 for an unknown built format) and
    // creates a buffer of vertexCount vertices: dynamic with CPU writes when
    // flags holds GPU_VERTEX_BUFFER_DYNAMIC, else default. A refused creation
    // is reported and leaves the buffer absent; answers true.
    bool Create(int32_t format, int32_t vertexCount, uint32_t flags);
    // Replaces bytes [0, min(bytes, size)) of a default buffer.
    void Upload(const void* data, uint32_t bytes);
    // Releases the device buffer.
    void Release();

    uint32_t flags = 0;
    std::unique_ptr<GfxBuffer> buffer;
    int32_t format = 0;
    int32_t stride = 0;
    uint32_t offset = 0;  // where the next batch goes
    uint32_t size = 0;
    uint64_t lastUsedFrame = 0;
};

// Room for count vertices of a primitive, texture and format at the end of
// the pending batch; the previous batch is drawn first when the request
// cannot join it. The pointer is valid until the next batch call. Callers
// that take primitive codes from scripts pass PRIM_POINTLIST for codes
// outside 1 to 6 (PRIM_QUADLIST is the batch's own).
void* GR_AllocVerts(int primitive, GPUTexture* texture, int32_t format, int count);
// Gives back the last count vertices of the pending batch (at most what the
// last allocation reserved).
void GR_UnallocVerts(int count);
// Draws the pending batch, if any, then sends the dirty render states.
void GR_FlushVerts();
// Ends the frame's batch bookkeeping (the caller has flushed): frame counter
// + 1, per-frame figures folded, the batch closed without drawing.
void GR_EndFrameBatch();
// Forgets a texture that is being flushed or freed, drawing first the
// vertices pending with it.
void GR_Batch_ForgetTexture(const GPUTexture* texture);

// Draws count vertices of a frozen vertex buffer from byteOffset (nothing
// without gpuBuffer); counts one batch.
void GR_DrawVertexBuffer(int primitive, int count, uint32_t byteOffset, int32_t format,
                         GPUTexture* texture, GPUVertexBuffer* gpuBuffer);
// One draw of count vertices from buffer at byteOffset, with the user shader
// when one is applied, else with the built-in pair that fits the format.
void GR_DrawPrimitive(int primitive, int count, uint32_t byteOffset, int32_t format,
                      GPUVertexBuffer* buffer);
// True when a usage mask holds position and colour (what the built-in pairs need).
inline bool GR_FormatHasPositionColour(uint32_t usageMask) { return (usageMask & 6) == 6; }
// False for fans, which only exist inside the batch.
inline bool GR_CanDrawPrimitiveDirect(int primitive) { return primitive != PRIM_TRIANGLEFAN; }
// Frozen buffers' GPU copies are never lost on this device layer.
inline bool GR_GPUBufferValid() { return true; }

// Clears the current targets: flags 1 colour (0xAABBGGRR), 2 depth, 4
// stencil. A full viewport clears the views; a smaller one draws a quad over
// the viewport. Nothing without a device or with flags 0.
void GR_Clear(uint32_t colour, float depth, int stencil, uint32_t flags);
// The colour of the last full-target colour clear.
uint32_t GR_LastClearColour();

// Makes the built-in shader pairs and the fixed-format layouts (after device
// creation and after a reset), releasing what was made before.
void GR_VertexBuilder_Init();
// Releases the ring, the built-in pairs, the fixed layouts and their caches.
void GR_VertexBuilder_Release();

// Logs a failed device call (nothing for success, nothing after a device
// removal has been reported); a removal sets the latch and adds the reason.
void GR_ReportHResult(GfxResult result, const char* callText, const char* sourcePath, int line);
// Reports a failed call with the caller's file and line.
#define GR_REPORT(result, callText) GR_ReportHResult((result), (callText), __FILE__, __LINE__)

// Figures of the batch.
struct GRBatchStats {
    uint64_t allocCalls = 0;      // GR_AllocVerts calls, whole run
    uint64_t batchesDrawn = 0;    // whole run
    uint64_t frameVertices = 0;   // vertices drawn in the current frame
    int largestFlush = 0;         // largest vertex count flushed
    uint64_t largestFrameVertices = 0;
    int mostRingBuffersTried = 0;  // by one flush
    int ringBufferCount = 0;
    uint64_t frame = 1;           // the frame counter
};
GRBatchStats GR_GetBatchStats();
