// The batch itself: joining requests, writing in place into the current
// ring buffer or into the CPU vertex array, the flush into the ring of
// dynamic vertex buffers, and the frame bookkeeping.
#include "runner/gfx/batch.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "runner/debug/debug_overlay_state.h"
#include "runner/gfx/batch_internal.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/render_state.h"

namespace {

struct Batch {
    int primitive = -1;  // -1: no batch open
    GPUTexture* texture = nullptr;
    int32_t format = 0;
    int32_t stride = 0;
    int pending = 0;
    std::vector<uint8_t> vertices;  // grows to powers of two, never shrinks
    int capacity = 0;               // vertices of the current stride that fit
    bool mustFlush = true;
    // While the open batch fits the rest of the current ring buffer, its
    // vertices are written straight into that buffer, mapped at the batch's
    // start; `direct` is where they begin (null: they go to the CPU array).
    uint8_t* direct = nullptr;
    GPUVertexBuffer* directBuffer = nullptr;
    uint32_t directBytes = 0;  // room from `direct` to the buffer's end
    bool mapFailed = false;    // the open batch draws nothing
    GRBatchStats stats;
};

Batch g_Batch;

size_t NextPowerOfTwo(size_t n) {
    size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// Walks the ring for a member that can take `bytes` this frame; null when
// none can (a new member is then made).
GPUVertexBuffer* ChooseRingBuffer(uint32_t bytes, uint32_t stride) {
    BatchRing& ring = Batch_Ring();
    const int count = static_cast<int>(ring.members.size());
    int tried = 0;
    if (ring.current >= 0) {
        GPUVertexBuffer& current = *ring.members[ring.current];
        current.offset = (current.offset + stride - 1) / stride * stride;
        ++tried;
        if (current.offset + bytes <= current.size) {
            if (tried > g_Batch.stats.mostRingBuffersTried) g_Batch.stats.mostRingBuffersTried = tried;
            return &current;
        }
        // A member used this frame may still be read by the GPU: never discard it.
        const int start = ring.current;
        ring.current = -1;
        for (int i = (start + 1) % count; i != start; i = (i + 1) % count) {
            GPUVertexBuffer& member = *ring.members[i];
            ++tried;
            if (member.size >= bytes && member.lastUsedFrame < g_Batch.stats.frame) {
                member.offset = 0;
                ring.current = i;
                break;
            }
        }
    }
    if (tried > g_Batch.stats.mostRingBuffersTried) g_Batch.stats.mostRingBuffersTried = tried;
    return ring.current >= 0 ? ring.members[ring.current].get() : nullptr;
}

GPUVertexBuffer* AddRingBuffer(uint32_t bytes) {
    BatchRing& ring = Batch_Ring();
    auto member = std::make_unique<GPUVertexBuffer>();
    const uint32_t stride = static_cast<uint32_t>(g_Batch.stride);
    uint32_t size = bytes > GR_MinRingBufferBytes ? bytes : GR_MinRingBufferBytes;
    size -= size % stride;
    member->Create(g_Batch.format, static_cast<int32_t>(size / stride), GPU_VERTEX_BUFFER_DYNAMIC);
    if (member->buffer == nullptr) return nullptr;
    ring.members.push_back(std::move(member));
    ring.current = static_cast<int>(ring.members.size()) - 1;
    return ring.members.back().get();
}

// Starts the open batch in the current ring buffer when its first request
// fits there, as the flush would place it (at the stride-aligned offset, a
// discard at offset 0, else no-overwrite). Fans, and quads without the index
// buffer, are converted at the flush and always use the CPU array.
void OpenDirect(int count) {
    BatchRing& ring = Batch_Ring();
    if (g_pContext == nullptr || ring.current < 0 || g_Batch.primitive == PRIM_TRIANGLEFAN ||
        (g_Batch.primitive == PRIM_QUADLIST && Batch_QuadIndices() == nullptr)) {
        return;
    }
    const uint32_t stride = static_cast<uint32_t>(g_Batch.stride);
    if (g_Batch.primitive == PRIM_QUADLIST) {
        // A quad batch often runs to its full size (sprites): it starts where
        // all of it fits, so that it is never copied to the CPU array and
        // back halfway.
        const uint32_t full = static_cast<uint32_t>(GR_MaxQuadBatchVerts) * stride;
        if (ChooseRingBuffer(full, stride) == nullptr && AddRingBuffer(full) == nullptr) return;
    }
    GPUVertexBuffer& current = *ring.members[ring.current];
    const uint32_t offset = (current.offset + stride - 1) / stride * stride;
    if (current.buffer == nullptr || offset > current.size ||
        static_cast<uint64_t>(count) * stride > current.size - offset) {
        return;
    }
    current.offset = offset;
    const GfxMap mode = offset != 0 ? GfxMap::WriteNoOverwrite : GfxMap::WriteDiscard;
    GfxMappedSubresource mapped;
    const GfxResult result = g_pContext->Map(current.buffer.get(), 0, mode, 0, &mapped);
    if (GfxFailed(result)) {
        GR_REPORT(result, "GR_D3D_Context->Map");
        g_Batch.mapFailed = true;
        return;
    }
    current.lastUsedFrame = g_Batch.stats.frame;
    g_Batch.direct = static_cast<uint8_t*>(mapped.data) + offset;
    g_Batch.directBuffer = &current;
    g_Batch.directBytes = current.size - offset;
}

// Ends direct writing: the vertices written so far move to the CPU array
// when keep is set, and the ring buffer is unmapped.
void LeaveDirect(bool keep) {
    if (g_Batch.direct == nullptr) return;
    if (keep && g_Batch.pending > 0) {
        std::memcpy(g_Batch.vertices.data(), g_Batch.direct,
                    static_cast<size_t>(g_Batch.pending) * static_cast<size_t>(g_Batch.stride));
    }
    g_pContext->Unmap(g_Batch.directBuffer->buffer.get(), 0);
    g_Batch.direct = nullptr;
    g_Batch.directBuffer = nullptr;
    g_Batch.directBytes = 0;
}

// Copies the pending vertices into the mapped buffer unchanged, or turns a
// fan (PRIM_TRIANGLEFAN) or quads (PRIM_QUADLIST) into a triangle list.
void CopyVertices(uint8_t* out, int convertFrom, int drawn) {
    const size_t stride = static_cast<size_t>(g_Batch.stride);
    const uint8_t* in = g_Batch.vertices.data();
    if (convertFrom == PRIM_QUADLIST) {
        static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
        for (int q = 0; q + 4 <= g_Batch.pending; q += 4) {
            for (int k : kOrder) {
                std::memcpy(out, in + static_cast<size_t>(q + k) * stride, stride);
                out += stride;
            }
        }
        return;
    }
    if (convertFrom != PRIM_TRIANGLEFAN) {
        std::memcpy(out, in, static_cast<size_t>(drawn) * stride);
        return;
    }
    for (int i = 1; i + 1 < g_Batch.pending; ++i) {
        std::memcpy(out, in, stride);
        std::memcpy(out + stride, in + i * stride, 2 * stride);
        out += 3 * stride;
    }
}

// Draws the open batch through the ring; nothing is drawn when no vertex
// results or the buffer cannot be written (the failure is reported).
void DrawPending() {
    const bool fan = g_Batch.primitive == PRIM_TRIANGLEFAN;
    // Quads without the index buffer are written out as triangles.
    const bool expandQuads = g_Batch.primitive == PRIM_QUADLIST && Batch_QuadIndices() == nullptr;
    int drawn = g_Batch.pending;
    int primitive = g_Batch.primitive;
    if (fan) {
        drawn = g_Batch.pending >= 2 ? (g_Batch.pending - 2) * 3 : 0;
        primitive = PRIM_TRIANGLELIST;
    } else if (expandQuads) {
        drawn = g_Batch.pending / 4 * 6;
        primitive = PRIM_TRIANGLELIST;
    }
    if (g_Batch.pending > g_Batch.stats.largestFlush) g_Batch.stats.largestFlush = g_Batch.pending;
    if (g_Batch.direct != nullptr) {
        GPUVertexBuffer* target = g_Batch.directBuffer;
        LeaveDirect(false);
        if (drawn <= 0 || g_pDevice == nullptr) return;
        if (g_Batch.stats.mostRingBuffersTried < 1) g_Batch.stats.mostRingBuffersTried = 1;
        GR_SetTexture(g_BaseTextureStage, g_Batch.texture);
        GR_DrawPrimitive(primitive, drawn, target->offset, g_Batch.format, target);
        target->offset += static_cast<uint32_t>(drawn) * static_cast<uint32_t>(g_Batch.stride);
        g_Batch.stats.frameVertices += static_cast<uint64_t>(drawn);
        ++g_Batch.stats.batchesDrawn;
        return;
    }
    if (drawn <= 0 || g_pDevice == nullptr || g_Batch.mapFailed) return;

    const uint32_t stride = static_cast<uint32_t>(g_Batch.stride);
    const uint32_t bytes = static_cast<uint32_t>(drawn) * stride;
    GPUVertexBuffer* target = ChooseRingBuffer(bytes, stride);
    if (target == nullptr) target = AddRingBuffer(bytes);
    if (target == nullptr) return;

    const GfxMap mode = target->offset != 0 ? GfxMap::WriteNoOverwrite : GfxMap::WriteDiscard;
    GfxMappedSubresource mapped;
    const GfxResult result = g_pContext->Map(target->buffer.get(), 0, mode, 0, &mapped);
    if (GfxFailed(result)) {
        GR_REPORT(result, "GR_D3D_Context->Map");
        return;
    }
    target->lastUsedFrame = g_Batch.stats.frame;
    const int convertFrom = fan || expandQuads ? g_Batch.primitive : PRIM_TRIANGLELIST;
    CopyVertices(static_cast<uint8_t*>(mapped.data) + target->offset, convertFrom, drawn);
    g_pContext->Unmap(target->buffer.get(), 0);

    GR_SetTexture(g_BaseTextureStage, g_Batch.texture);
    GR_DrawPrimitive(primitive, drawn, target->offset, g_Batch.format, target);
    target->offset += bytes;
    g_Batch.stats.frameVertices += static_cast<uint64_t>(drawn);
    ++g_Batch.stats.batchesDrawn;
}

void CloseBatch() {
    LeaveDirect(false);
    g_Batch.mapFailed = false;
    g_Batch.pending = 0;
    g_Batch.primitive = -1;
    g_Batch.mustFlush = true;
}

}  // namespace

BatchRing& Batch_Ring() {
    static BatchRing ring;
    return ring;
}

size_t Batch_ArrayBytes() { return g_Batch.vertices.size(); }

void Batch_LeaveRing() { LeaveDirect(true); }

void Batch_CountBatch() { ++g_Batch.stats.batchesDrawn; }

void* GR_AllocVerts(int primitive, GPUTexture* texture, int32_t format, int count) {
    assert(count >= 0);
    ++g_Batch.stats.allocCalls;
    g_DebugOverlayCounters.allocatedVertices += count;
    int growthHint = 0;
    const bool joins = g_Batch.primitive != -1 && texture == g_Batch.texture &&
                       primitive == g_Batch.primitive && format == g_Batch.format &&
                       !RenderStateManager::AnyDirty() && !g_Batch.mustFlush &&
                       g_Batch.pending + count <= g_Batch.capacity &&
                       (primitive != PRIM_QUADLIST || g_Batch.pending + count <= GR_MaxQuadBatchVerts);
    if (!joins) {
        const int previous = g_Batch.pending;
        const int oldCapacity = g_Batch.capacity;
        GR_FlushVerts();
        g_Batch.primitive = primitive;
        g_Batch.texture = texture;
        g_Batch.format = format;
        // A built format without elements has stride 0; one byte per vertex
        // keeps the array arithmetic sound (such a format draws nothing).
        g_Batch.stride = std::max(VertexFormat_Stride(format), 1);
        // The capacity follows the stride, or a batch of a wider format could
        // run past the array.
        g_Batch.capacity = static_cast<int>(g_Batch.vertices.size() / static_cast<size_t>(g_Batch.stride));
        g_Batch.mustFlush = primitive == PRIM_LINESTRIP || primitive == PRIM_TRIANGLESTRIP ||
                            primitive == PRIM_TRIANGLEFAN;
        // Room for the previous batch's size as well, so that the next
        // requests like it can join.
        if (previous + count > oldCapacity && previous + count <= GR_MaxBatchVerts) growthHint = previous;
    }
    const size_t needed = static_cast<size_t>(growthHint + count) * static_cast<size_t>(g_Batch.stride);
    if (needed > g_Batch.vertices.size()) {
        g_Batch.vertices.resize(NextPowerOfTwo(needed));
        g_Batch.capacity = static_cast<int>(g_Batch.vertices.size() / static_cast<size_t>(g_Batch.stride));
    }
    if (!joins) OpenDirect(count);
    const size_t at = static_cast<size_t>(g_Batch.pending) * static_cast<size_t>(g_Batch.stride);
    if (g_Batch.direct != nullptr) {
        if (at + static_cast<size_t>(count) * static_cast<size_t>(g_Batch.stride) <= g_Batch.directBytes) {
            g_Batch.pending += count;
            return g_Batch.direct + at;
        }
        // The batch outgrew the ring buffer's rest: it goes on in the CPU
        // array and the flush places it as any other.
        LeaveDirect(true);
    }
    g_Batch.pending += count;
    return g_Batch.vertices.data() + at;
}

void GR_UnallocVerts(int count) {
    assert(count >= 0 && count <= g_Batch.pending);
    g_Batch.pending -= count;
}

void GR_FlushVerts() {
    if (g_Batch.primitive != -1) {
        if (g_Batch.pending > 0) ++g_DebugOverlayCounters.vertexBatches;
        DrawPending();
        CloseBatch();
    }
    RenderStateManager::Flush();
}

void GR_EndFrameBatch() {
    GRBatchStats& stats = g_Batch.stats;
    ++stats.frame;
    if (stats.frameVertices > stats.largestFrameVertices) stats.largestFrameVertices = stats.frameVertices;
    stats.frameVertices = 0;
    CloseBatch();
}

void GR_Batch_ForgetTexture(const GPUTexture* texture) {
    if (texture == nullptr || g_Batch.texture != texture) return;
    if (g_Batch.primitive != -1 && g_Batch.pending > 0) GR_FlushVerts();
    g_Batch.texture = nullptr;
    if (g_Batch.primitive != -1) CloseBatch();
}

GRBatchStats GR_GetBatchStats() {
    GRBatchStats stats = g_Batch.stats;
    stats.ringBufferCount = static_cast<int>(Batch_Ring().members.size());
    return stats;
}
