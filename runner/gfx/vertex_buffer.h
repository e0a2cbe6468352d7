// Vertex buffers scripts build: the table of buffers, writing a buffer
// vertex by vertex against a vertex format (checked writers that find each
// element, unchecked ones that append), freezing into a GPU buffer, copies
// from byte buffers and other vertex buffers, and submitting through the
// batch or straight from the GPU. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "runner/core/builtin_row.h"

class GPUVertexBuffer;
class VertexFormat;

struct VertexBuffer {
    std::vector<uint8_t> data;  // the CPU copy; emptied (and capacity kept) once frozen
    uint32_t capacity = 0;      // bytes the CPU copy holds
    uint32_t writePosition = 0;
    uint32_t elementCounter = 0;
    uint32_t elementCount = 0;
    int32_t writtenMask = 0;
    int32_t vertexCount = 0;
    bool frozen = false;
    int32_t writingFormat = -1;
    int32_t format = -1;
    const VertexFormat* writingRecord = nullptr;
    std::unique_ptr<GPUVertexBuffer> gpuBuffer;

    VertexBuffer();
    ~VertexBuffer();
    // Makes room for bytes more at the write position: the data grows to
    // capacity + capacity / 2 + the larger of stride and bytes.
    void Reserve(uint32_t stride, uint32_t bytes);
};

// A new buffer of capacity bytes in the first free slot (the table grows to
// 32 slots, then doubles); its index.
int32_t VertexBuffer_Create(uint32_t capacity);
// The buffer of a slot, null when out of range or free.
VertexBuffer* VertexBuffer_Get(int32_t index);
// The vertices of the CPU copy that are there in full at stride bytes each:
// the vertex count, less any that unchecked writes of other sizes or a copy
// left short of bytes. 0 for a stride of 0 or less.
int32_t VertexBuffer_HeldVertices(const VertexBuffer& buffer, int32_t stride);
// The number of slots of the vertex-buffer table (free ones included).
int32_t VertexBuffer_SlotCount();
// The table's figures: live buffers, the highest live index (-1 with none)
// and the slot count. Any output may be null.
void VertexBuffer_Count(int32_t* live, int32_t* highest, int32_t* slots);
// Frees a buffer and its GPU buffer and clears the slot; false for none.
bool VertexBuffer_Delete(int32_t index);
// Releases every buffer's GPU buffer (the device goes).
void VertexBuffer_ReleaseAllGPU();
// Frees every buffer (shutdown).
void VertexBuffer_FreeAll();

// Appends bytes as one element of the current vertex without checks (the
// unchecked writers); nothing for a free slot, a frozen buffer or one not
// being written.
void VertexBuffer_AppendUnchecked(int32_t buffer, const void* bytes, uint32_t size);

// The direct calls of compiled code: begin and end as the built-ins (same
// checks and messages); the writers append without checks and ignore a
// buffer index outside the table, a free slot or a frozen buffer.
void VertexBuffer_Begin(int32_t buffer, int32_t format);
void VertexBuffer_End(int32_t buffer);
void VertexBuffer_Position(int32_t buffer, float x, float y);
void VertexBuffer_Position3D(int32_t buffer, float x, float y, float z);
void VertexBuffer_Normal(int32_t buffer, float x, float y, float z);
void VertexBuffer_Texcoord(int32_t buffer, float u, float v);
void VertexBuffer_Float2(int32_t buffer, float a, float b);
void VertexBuffer_Colour(int32_t buffer, int32_t colour, float alpha);
void VertexBuffer_Argb(int32_t buffer, uint32_t value);
// Draws count vertices (-1: to the end) from the first vertex with a texture
// value (-1 none), at most the vertices the buffer holds; raises for a bad
// index or texture and for a buffer between vertex_begin and vertex_end.
void VertexBuffer_Submit(int32_t buffer, int32_t primitive, int64_t texture, int32_t first, int32_t count);
// Moves the data into a GPU buffer; 0, or -1 when none could be made.
int32_t VertexBuffer_Freeze(int32_t buffer);

// The colour word of a colour and alpha (alpha byte truncated in single
// precision, clamped to 0..255).
uint32_t VertexBuffer_PackColour(int32_t colour, float alpha);

// The buffer built-ins over vertex bytes (buffer_create_from_vertex_buffer,
// its _ext form and buffer_copy_from_vertex_buffer), in the buffer family's order.
std::span<const BuiltinRow> Builtins_VertexBufferByteRows();
// Registers the vertex built-ins (the buffers family).
void VertexBuffer_RegisterBuiltins();
// Points the writers, submit and freeze at the checked forms or, in release
// mode, the unchecked ones.
void VertexBuffer_SelectReleaseMode(bool checked);
