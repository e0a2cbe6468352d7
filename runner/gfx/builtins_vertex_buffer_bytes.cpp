// The buffer built-ins that take bytes out of vertex buffers: a new buffer
// made from all or a run of a vertex buffer's vertices, and a copy of a run
// into an existing buffer. Bytes are copied as they are; no format changes.
#include <algorithm>
#include <cstring>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/gfx/vertex_buffer.h"
#include "runner/gfx/vertex_format.h"

namespace {

constexpr uint32_t kVertexBufferRef = 0x8000002;

// The vertex buffer of argument 0, checked for existence, freezing and
// content with the built-in's texts; null (raised) when refused.
const VertexBuffer* SourceArg(RValue* args, int argc, const char* missing, const char* frozen, const char* empty) {
    const VertexBuffer* b =
        VertexBuffer_Get(int32_t(Arg_GetRef(args, argc, 0, int32_t(kVertexBufferRef), false)));
    const char* refusal = !b ? missing : b->frozen ? frozen : (b->vertexCount <= 0 || b->format < 0) ? empty : nullptr;
    if (refusal) {
        Core_RaiseError("%s", refusal);
        return nullptr;
    }
    return b;
}

// Checks a run of count vertices from first, raising the built-in's texts:
// the count, the first vertex, then the format. The count is clipped to the
// vertices there are; the format, or null (raised).
const VertexFormat* CheckedRun(const VertexBuffer* b, const char* name, int32_t first, int32_t* count) {
    if (*count <= 0) {
        Core_RaiseError("%s: Specified number of verts invalid.", name);
        return nullptr;
    }
    if (first < 0 || first >= b->vertexCount) {
        Core_RaiseError("%s: Specified start vertex out of range.", name);
        return nullptr;
    }
    *count = std::min(*count, b->vertexCount - first);
    const VertexFormat* format = VertexFormat_Find(b->format);
    if (!format || format->stride <= 0) {
        Core_RaiseError("%s: vertex format is invalid.", name);
        return nullptr;
    }
    return format;
}

// The vertex bytes a run may take: the whole vertices the buffer's data
// holds, times the stride.
int64_t VertexBytes(const VertexBuffer* b, int32_t stride) {
    return int64_t{VertexBuffer_HeldVertices(*b, stride)} * stride;
}

// A new buffer of the kind and alignment holding count vertices from first;
// the reference, or the reference -1 with the error raised.
void CreateFromVertices(RValue& result, const VertexBuffer* b, int32_t stride, int32_t kind, int32_t alignment,
                        int32_t first, int32_t count) {
    const int64_t start = int64_t{first} * stride;
    const int64_t bytes = std::min<int64_t>(int64_t{count} * stride, VertexBytes(b, stride) - start);
    const int32_t index = bytes >= 0 && bytes <= BUFFER_MAX_SIZE ? Buffer_Create(int32_t(bytes), kind, alignment) : -1;
    IBuffer* buffer = Buffer_FromIndex(index);
    if (buffer == nullptr) {
        Core_RaiseError("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return;
    }
    if (bytes > 0) std::memcpy(buffer->data, b->data.data() + start, size_t(bytes));
    buffer->usedSize = buffer->size;
    buffer->position = 0;
    Buffer_SetResultReference(result, index);
}

bool ValidAlignment(int32_t alignment) { return alignment >= 1 && alignment <= int32_t(BUFFER_MAX_ALIGNMENT); }

void CreateFromVertexBuffer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Buffer_SetResultReference(result, -1);
    const VertexBuffer* b = SourceArg(args, argc, "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.",
                                      "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.",
                                      "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer.");
    if (!b) return;
    const int32_t kind = Arg_GetInt32(args, argc, 1);
    const int32_t alignment = Arg_GetInt32(args, argc, 2);
    if (!ValidAlignment(alignment)) {
        Core_RaiseError("buffer_create_from_vertex_buffer: Illegal alignment size");
        return;
    }
    const VertexFormat* format = VertexFormat_Find(b->format);
    if (!format || format->stride <= 0) {
        // A format id that names no format is refused as the ranged form refuses it.
        Core_RaiseError("buffer_create_from_vertex_buffer_ext: vertex format is invalid.");
        return;
    }
    CreateFromVertices(result, b, format->stride, kind, alignment, 0, b->vertexCount);
}

void CreateFromVertexBufferExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Buffer_SetResultReference(result, -1);
    const VertexBuffer* b =
        SourceArg(args, argc, "buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist.",
                  "buffer_create_from_vertex_buffer_ext: Can't create buffer from frozen vertex buffer.",
                  "buffer_create_from_vertex_buffer_ext: Can't create buffer from empty vertex buffer.");
    if (!b) return;
    const int32_t kind = Arg_GetInt32(args, argc, 1);
    const int32_t alignment = Arg_GetInt32(args, argc, 2);
    const int32_t first = Arg_GetInt32(args, argc, 3);
    int32_t count = Arg_GetInt32(args, argc, 4);
    if (!ValidAlignment(alignment)) {
        Core_RaiseError("buffer_create_from_vertex_buffer_ext: Illegal alignment size");
        return;
    }
    const VertexFormat* format = CheckedRun(b, "buffer_create_from_vertex_buffer_ext", first, &count);
    if (!format) return;
    CreateFromVertices(result, b, format->stride, kind, alignment, first, count);
}

void CopyFromVertexBuffer(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const VertexBuffer* b = SourceArg(args, argc, "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index",
                                      "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer.",
                                      "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer.");
    if (!b) return;
    const int32_t first = Arg_GetInt32(args, argc, 1);
    int32_t count = Arg_GetInt32(args, argc, 2);
    const VertexFormat* format = CheckedRun(b, "buffer_copy_from_vertex_buffer", first, &count);
    if (!format) return;
    IBuffer* destination =
        Buffer_FromIndex(int32_t(Arg_GetRef(args, argc, 3, int32_t(REF_BUFFER), true)));
    if (!destination) {
        Core_RaiseError("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
        return;
    }
    const int64_t total = VertexBytes(b, format->stride);
    const int64_t start = int64_t{first} * format->stride;
    const int64_t bytes = int64_t{count} * format->stride;
    if (total > INT32_MAX || start >= total || bytes > INT32_MAX) return;
    Buffer_CopyFromMemory(destination, b->data.data(), int32_t(total), int32_t(start), int32_t(bytes),
                          Arg_GetInt32(args, argc, 4), true, destination->kind == buffer_wrap, false);
}

// In the buffer family's order; the family's name table places them.
const BuiltinRow kVertexBufferByteRows[] = {
    {"buffer_create_from_vertex_buffer", 3, CreateFromVertexBuffer},
    {"buffer_create_from_vertex_buffer_ext", 5, CreateFromVertexBufferExt},
    {"buffer_copy_from_vertex_buffer", 5, CopyFromVertexBuffer},
};

}  // namespace

std::span<const BuiltinRow> Builtins_VertexBufferByteRows() { return kVertexBufferByteRows; }
