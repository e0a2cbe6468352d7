// The vertex-buffer table, writing, freezing and submitting.
#include "runner/gfx/vertex_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runner/core/log.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/texture_value.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/vertex_format.h"

namespace {

// A buffer's index is its slot here. A null slot is free and is given out again by
// VertexBuffer_Create.
std::vector<std::unique_ptr<VertexBuffer>> g_buffers;

}  // namespace

void VertexBuffer_AppendUnchecked(int32_t index, const void* bytes, uint32_t size) {
    VertexBuffer* b = VertexBuffer_Get(index);
    // A free slot, a frozen buffer or one not being written takes nothing.
    if (!b || b->frozen || !b->writingRecord) return;
    // Has to run before the copy, as growing may move the data.
    b->Reserve(uint32_t(b->writingRecord->stride), size);
    std::memcpy(b->data.data() + b->writePosition, bytes, size);
    b->writePosition += size;
    // Counts calls, not bytes: each append is one element of the format. With position and colour,
    // every second append completes a vertex.
    if (++b->elementCounter >= b->elementCount) {
        b->elementCounter = 0;
        ++b->vertexCount;
    }
}

namespace {

// The texture a texture value names for a submit; false (raised) for a value
// that names none. Null for -1.
bool SubmitTexture(int64_t value, GPUTexture** out) {
    *out = nullptr;
    // No texture is a valid choice and raises nothing.
    if (value == -1) return true;
    if (value >= 0 && value < GR_Texture_SlotCount()) {
        const int32_t id = int32_t(value);
        // A failed load falls through to the error below, just like an unknown handle.
        if (GR_Texture_EnsureLoaded(id, false, false, false, true)) {
            *out = GR_Texture_GetD3D(id);
            return true;
        }
    } else if (const TexturePageEntry* entry = TextureValue_PageEntry(value)) {
        if (TextureEntry* e = GR_Texture_Get(entry->textureId, false, false, false, true)) {
            *out = e->texture;
            return true;
        }
    }
    Core_RaiseError("vertex_submit: trying to use a texture that does not exist");
    return false;
}

// The vertices a submit unit cuts large lists into: 1, 2 or 3; 0 for the
// strips and fans, which are not cut.
int32_t CutUnit(int32_t primitive) {
    switch (primitive) {
        case PRIM_POINTLIST: return 1;
        case PRIM_LINELIST: return 2;
        case PRIM_TRIANGLELIST: return 3;
        // Strips and fans share vertices between neighbouring primitives, so separate pieces would
        // lose the ones across each cut.
        default: return 0;
    }
}

}  // namespace

VertexBuffer::VertexBuffer() = default;
VertexBuffer::~VertexBuffer() {
    if (gpuBuffer) gpuBuffer->Release();
}

void VertexBuffer::Reserve(uint32_t stride, uint32_t bytes) {
    // Room for at least a whole vertex is asked for, so the elements that follow in it seldom need
    // another growth. The sum is 64-bit so that it cannot wrap.
    const uint64_t need = uint64_t(writePosition) + std::max(stride, bytes);
    if (need <= capacity) return;
    // Half again plus the request: capacity 100, position 90, stride 24 and 12 bytes need 114 and
    // grow to 174.
    const uint64_t grown = uint64_t(capacity) + capacity / 2 + std::max(stride, bytes);
    capacity = uint32_t(std::min<uint64_t>(std::max(grown, need), UINT32_MAX));
    data.resize(capacity);
}

int32_t VertexBuffer_SlotCount() {
    int32_t slots = 0;
    VertexBuffer_Count(nullptr, nullptr, &slots);
    return slots;
}

// Free slots count in slots but not in live. highest is -1 when no buffer exists, and each output
// may be null.
void VertexBuffer_Count(int32_t* live, int32_t* highest, int32_t* slots) {
    int32_t liveCount = 0;
    int32_t highestLive = -1;
    for (size_t i = 0; i < g_buffers.size(); ++i) {
        if (!g_buffers[i]) continue;
        ++liveCount;
        highestLive = int32_t(i);
    }
    if (live) *live = liveCount;
    if (highest) *highest = highestLive;
    if (slots) *slots = int32_t(g_buffers.size());
}

int32_t VertexBuffer_HeldVertices(const VertexBuffer& b, int32_t stride) {
    if (stride <= 0) return 0;
    // Whole vertices the data really covers: a vertexCount of 10 with 100 bytes written at stride
    // 24 gives 4.
    const uint64_t bytes = std::min<uint64_t>(b.writePosition, b.data.size());
    return int32_t(std::min<uint64_t>(uint64_t(std::max(b.vertexCount, 0)), bytes / uint64_t(stride)));
}

int32_t VertexBuffer_Create(uint32_t capacity) {
    // The lowest free slot is taken, so a deleted buffer's index can come to name a new buffer.
    auto free = std::find(g_buffers.begin(), g_buffers.end(), nullptr);
    size_t slot = size_t(free - g_buffers.begin());
    if (free == g_buffers.end()) {
        // The table starts at 32 slots and doubles. The index is taken before the resize, which
        // invalidates the iterator; with 32 in use the new buffer gets slot 32.
        slot = g_buffers.size();
        g_buffers.resize(g_buffers.empty() ? 32 : g_buffers.size() * 2);
    }
    auto b = std::make_unique<VertexBuffer>();
    b->capacity = capacity;
    // data is sized to capacity, the figure Reserve compares against; the two have to change
    // together.
    b->data.assign(capacity, 0);
    g_buffers[slot] = std::move(b);
    return int32_t(slot);
}

VertexBuffer* VertexBuffer_Get(int32_t index) {
    // Null stands both for an index outside the table and for a free slot.
    return index >= 0 && size_t(index) < g_buffers.size() ? g_buffers[size_t(index)].get() : nullptr;
}

bool VertexBuffer_Delete(int32_t index) {
    if (!VertexBuffer_Get(index)) return false;
    g_buffers[size_t(index)].reset();
    return true;
}

void VertexBuffer_ReleaseAllGPU() {
    for (auto& b : g_buffers) {
        // Only the GPU side goes; the slots and their frozen flags stay as they are.
        if (b && b->gpuBuffer) b->gpuBuffer->Release();
    }
}

void VertexBuffer_FreeAll() { g_buffers.clear(); }

void VertexBuffer_Begin(int32_t index, int32_t format) {
    VertexBuffer* b = VertexBuffer_Get(index);
    if (!b || b->frozen) {
        Core_RaiseError("Illegal vertex buffer specified");
        return;
    }
    const VertexFormat* f = VertexFormat_Find(format);
    if (!f) {
        Core_RaiseError("Illegal vertex format specified");
        return;
    }
    // The submit format changes only in VertexBuffer_End. Until then writingRecord marks the
    // buffer as being written, which lets appends in and makes VertexBuffer_Submit refuse it.
    b->writingFormat = format;
    b->writingRecord = f;
    b->elementCount = uint32_t(f->elements.size());
    // Writing starts over from the beginning; the storage already grown is kept for reuse.
    b->writePosition = 0;
    b->vertexCount = 0;
    b->elementCounter = 0;
    b->writtenMask = 0;
}

void VertexBuffer_End(int32_t index) {
    VertexBuffer* b = VertexBuffer_Get(index);
    if (!b || b->frozen) {
        Core_RaiseError("Illegal vertex buffer specified.");
        return;
    }
    if (b->writtenMask != 0) {
        Core_RaiseError("Must finish writing vertex before end.");
        return;
    }
    b->format = b->writingFormat;
    b->writingFormat = -1;
    b->writtenMask = 0;
    // Ends the writing state: appends are ignored from here on and the buffer can be submitted.
    b->writingRecord = nullptr;
}

uint32_t VertexBuffer_PackColour(int32_t colour, float alpha) {
    const float scaled = alpha * 255.0f;
    // Truncates rather than rounds: alpha 0.5 gives 127. The negated test also sends NaN to 0
    // before the integer cast.
    const int32_t a = !(scaled > 0.0f) ? 0 : scaled >= 255.0f ? 255 : int32_t(scaled);
    // The colour's own top byte is masked off, so only alpha decides that byte.
    return (uint32_t(a) << 24) | (uint32_t(colour) & 0xFFFFFF);
}

// These writers append raw values without checking them against the format's element, so the calls
// must follow the format's order and sizes.
void VertexBuffer_Position(int32_t b, float x, float y) {
    const float v[2] = {x, y};
    VertexBuffer_AppendUnchecked(b, v, sizeof v);
}
void VertexBuffer_Position3D(int32_t b, float x, float y, float z) {
    const float v[3] = {x, y, z};
    VertexBuffer_AppendUnchecked(b, v, sizeof v);
}
void VertexBuffer_Normal(int32_t b, float x, float y, float z) {
    const float v[3] = {x, y, z};
    VertexBuffer_AppendUnchecked(b, v, sizeof v);
}
void VertexBuffer_Texcoord(int32_t b, float u, float v) {
    const float t[2] = {u, v};
    VertexBuffer_AppendUnchecked(b, t, sizeof t);
}
void VertexBuffer_Float2(int32_t b, float x, float y) {
    const float v[2] = {x, y};
    VertexBuffer_AppendUnchecked(b, v, sizeof v);
}
void VertexBuffer_Colour(int32_t b, int32_t colour, float alpha) {
    const uint32_t word = VertexBuffer_PackColour(colour, alpha);
    VertexBuffer_AppendUnchecked(b, &word, 4);
}
// The word goes in unchanged, its top byte included, unlike VertexBuffer_Colour, which packs alpha
// itself.
void VertexBuffer_Argb(int32_t b, uint32_t value) { VertexBuffer_AppendUnchecked(b, &value, 4); }

void VertexBuffer_Submit(int32_t index, int32_t primitive, int64_t textureValue, int32_t first, int32_t count) {
    VertexBuffer* b = VertexBuffer_Get(index);
    // An index outside the table raises an error, while a free slot inside it is quietly skipped
    // below.
    if (index < 0 || size_t(index) >= g_buffers.size()) {
        Core_RaiseError("Vertex Submit being passed an invalid buffer index");
        return;
    }
    if (!b) return;
    if (b->writingRecord != nullptr) {
        Core_RaiseError("vertex_submit: vertex buffer is still being written (vertex_end not called)");
        return;
    }
    const VertexFormat* format = VertexFormat_Find(b->format);
    const int32_t stride = format ? format->stride : 0;
    // A frozen buffer's vertices are on the GPU; the CPU copy is checked
    // against the data it holds.
    const int32_t n = b->frozen ? b->vertexCount : VertexBuffer_HeldVertices(*b, stride);
    // A negative count means all vertices; the next line trims that to those from first on.
    if (count < 0) count = n;
    // With n 100, first 10 and count 100, k becomes 90. The 64-bit sum cannot overflow for large
    // arguments.
    const int64_t k = int64_t(first) + count <= n ? int64_t(count) : int64_t(n) - first;
    if (k <= 0 || first < 0) return;
    GPUTexture* texture = nullptr;
    if (!SubmitTexture(textureValue, &texture)) return;
    if (b->frozen && primitive != PRIM_TRIANGLEFAN) {
        if (!format) {
            Core_RaiseError("vertex_submit: vertex format invalid");
            return;
        }
        // Vertices batched earlier have to be drawn first, or this direct draw would overtake
        // them.
        GR_FlushVerts();
        GR_DrawVertexBuffer(primitive, int(k), uint32_t(first) * uint32_t(stride), b->format, texture,
                            b->gpuBuffer.get());
        return;
    }
    if (b->frozen) return;  // a fan of a frozen buffer: the checked form refuses it
    // Without a shader, the fixed function emulation needs both position and colour in the format.
    if (!Shader_Applied() && !GR_FormatHasPositionColour(VertexFormat_UsageMask(b->format))) {
        Core_RaiseError(
            "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need "
            "position and colour)");
        return;
    }
    if (!format || stride <= 0) {
        Core_RaiseError("vertex_submit: vertex format invalid");
        return;
    }
    const uint8_t* source = b->data.data() + size_t(first) * size_t(stride);
    // Small enough for one allocation, so the primitive type does not matter and strips and fans
    // pass here too.
    if (k * stride < int64_t(GR_MinRingBufferBytes) && k < GR_MaxBatchVerts) {
        if (void* out = GR_AllocVerts(primitive, texture, b->format, int(k))) {
            std::memcpy(out, source, size_t(k) * size_t(stride));
        }
        return;
    }
    const int32_t unit = CutUnit(primitive);
    if (unit == 0) {
        Core_OutputPrintf("vertex_submit()::size exceeds maximum allowable size\n");
        return;
    }
    int32_t piece = std::min<int32_t>(GR_MaxBatchVerts, int32_t(GR_MinRingBufferBytes / uint32_t(stride)));
    // Rounded down to whole primitives: a piece of 1000 vertices becomes 999 for triangles, so
    // none is split between two allocations.
    piece -= piece % unit;
    if (piece <= 0) return;
    for (int64_t done = 0; done < k;) {
        const int32_t take = int32_t(std::min<int64_t>(piece, k - done));
        if (void* out = GR_AllocVerts(primitive, texture, b->format, take)) {
            std::memcpy(out, source + size_t(done) * size_t(stride), size_t(take) * size_t(stride));
        }
        // Advances even when the allocation gave nothing, so that the loop ends; that piece is
        // then not drawn.
        done += take;
    }
}

int32_t VertexBuffer_Freeze(int32_t index) {
    VertexBuffer* b = VertexBuffer_Get(index);
    if (!b) return -1;
    const int32_t stride = VertexFormat_Stride(b->format);
    auto gpu = std::make_unique<GPUVertexBuffer>();
    gpu->Create(b->format, b->vertexCount, 0);
    if (!gpu->buffer) {
        gpu->Release();
        // Returning here leaves the buffer unfrozen with its CPU data intact, so it can still be
        // written and submitted.
        return -1;
    }
    const uint64_t size = uint64_t(b->vertexCount) * uint64_t(std::max(stride, 0));
    // The smallest of three bounds: 3 vertices at stride 24 with 80 bytes written upload 72,
    // leaving out the unfinished vertex.
    gpu->Upload(b->data.data(), uint32_t(std::min<uint64_t>({b->writePosition, size, b->data.size()})));
    b->gpuBuffer = std::move(gpu);
    b->frozen = true;
    // The CPU copy is dropped once uploaded, which is why VertexBuffer_Submit relies on
    // vertexCount for frozen buffers.
    b->data.clear();
    b->data.shrink_to_fit();
    return 0;
}
