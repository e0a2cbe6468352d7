// The vertex built-ins: creating, writing (checked forms that find each
// element of the format, and the unchecked forms of release mode),
// submitting, freezing and copying vertex buffers.
#include <algorithm>
#include <cstring>
#include <span>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_hooks.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/vertex_buffer.h"
#include "runner/gfx/vertex_format.h"
#include "runner/vm/function_registry.h"

namespace {

// The vertex buffer type is used both to make references and to read them, so a buffer returned by
// a create call is accepted by the other functions. The two types differ, which keeps a format
// from being passed as a buffer.
constexpr uint32_t kVertexBufferRef = 0x8000002;
constexpr uint32_t kVertexFormatRef = 0x8000003;

// This deals with the reference alone. Whether the buffer exists is settled later, by a null test
// on what VertexBuffer_Get returns.
int32_t BufferArg(RValue* args, int argc, int i) {
    return int32_t(Arg_GetRef(args, argc, i, int32_t(kVertexBufferRef), false));
}
int32_t FormatArg(RValue* args, int argc, int i) {
    return int32_t(Arg_GetRef(args, argc, i, int32_t(kVertexFormatRef), false));
}
float F(RValue* args, int argc, int i) { return Arg_GetFloat(args, argc, i); }

// A failed create answers a reference too, made from index -1, and not a plain number.
void BufferResult(RValue& result, int32_t index) {
    result.v64 = RValue_MakeRef(kVertexBufferRef, uint32_t(index));
    result.kind = VALUE_REF;
}

// The element a checked writer fills: its usage (0 for any) and type. The
// named writers warn about earlier elements not yet written.
struct WriterKind {
    // With 0 the type alone decides, so vertex_float2 can fill a two-float position as well as a
    // two-float texture coordinate.
    int32_t usage;
    int32_t type;
    // Set for position, colour, texture coordinate and normal; the plain float and byte writers
    // give no order warnings.
    bool named;
};

// Finds and claims the next element of a kind in the buffer's current
// vertex; null (raised) when the call is refused. Completes the vertex when
// its last element is claimed; the bytes go to the returned address.
uint8_t* ClaimElement(int argc, RValue* args, int expectedArgc, const WriterKind& kind) {
    // The refusals all come before the written mask, vertex count or write position change, so a
    // refused call leaves the vertex as far along as it was. The caller has to write its bytes
    // right after a successful claim, because the element already counts as written.
    if (argc != expectedArgc) {
        Core_RaiseError("VERTEX BUILDER: Illegal argument count");
        return nullptr;
    }
    VertexBuffer* b = VertexBuffer_Get(BufferArg(args, argc, 0));
    if (!b || b->frozen) {
        Core_RaiseError("VERTEX BUILDER: Illegal vertex buffer specified.");
        return nullptr;
    }
    // -1 means that no vertex_begin is in force, so there is no format to look elements up in.
    if (b->writingFormat == -1) {
        Core_RaiseError("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        return nullptr;
    }
    const VertexFormat* f = VertexFormat_Find(b->writingFormat);
    if (!f) {
        Core_RaiseError("VERTEX BUILDER: vertex format invalid\n\n");
        return nullptr;
    }
    // Room for the whole vertex is made once, when its first element is claimed; later elements
    // can then be written at any offset within it. The address is taken only after this, since
    // growing the data may move it.
    if (b->writtenMask == 0) b->Reserve(uint32_t(f->stride), uint32_t(f->stride));
    const VertexFormatElement* chosen = nullptr;
    // Kept apart from chosen to tell two refusals apart: the format has such an element but it is
    // already written, or it has none at all.
    bool matched = false;
    size_t chosenAt = 0;
    for (size_t i = 0; i < f->elements.size(); ++i) {
        const VertexFormatElement& e = f->elements[i];
        if (e.type != kind.type || (kind.usage != 0 && e.usage != kind.usage)) continue;
        matched = true;
        // Skipping written elements lets repeated calls fill repeated elements. With two texture
        // coordinates in the format, the first vertex_texcoord takes the first and the second
        // takes the next; a third is refused while another element of the vertex is still open.
        if ((uint32_t(b->writtenMask) & e.bit) != 0) continue;
        chosen = &e;
        chosenAt = i;
        break;
    }
    if (!chosen) {
        Core_RaiseError(matched ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                                : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
        return nullptr;
    }
    // Only a warning: the write still goes to its proper offset. It is printed once for each
    // earlier element still open, so writing the texture coordinate first in a position, colour,
    // texture coordinate format prints it twice.
    if (kind.named) {
        for (size_t i = 0; i < chosenAt; ++i) {
            if ((uint32_t(b->writtenMask) & f->elements[i].bit) == 0) {
                Core_OutputPrintf(
                    "warning - %s - vertex buffer is being filled out of order, should be filled in same order as "
                    "format declaration\n",
                    Value_CurrentFunctionName());
            }
        }
    }
    b->writtenMask = int32_t(uint32_t(b->writtenMask) | chosen->bit);
    // Taken before the completion step below, which moves the write position on to the next
    // vertex; computed afterwards, the last element would land one stride too far.
    uint8_t* at = b->data.data() + b->writePosition + uint32_t(chosen->offset);
    // If position has bit 1 and colour bit 2, the complete mask is 3, whichever of them came
    // first. Clearing the mask makes the next claim start a new vertex and reserve room again.
    if (uint32_t(b->writtenMask) == f->completeMask) {
        b->writtenMask = 0;
        ++b->vertexCount;
        b->writePosition += uint32_t(f->stride);
    }
    return at;
}

template <size_t N>
void WriteFloats(uint8_t* at, const float (&values)[N]) {
    // A null address, from a refused claim, is passed over. The bytes are copied because the
    // address is not known to be aligned for a float.
    if (at) std::memcpy(at, values, sizeof values);
}

// Spells out the signature the row tables need. The result has no name, so the writers leave it as
// the caller set it.
#define WRITER(name) void name(RValue&, CInstance*, CInstance*, int argc, RValue* args)

// The argument count of 3 includes the buffer. Values are read only after a successful claim, and
// a braced list is evaluated from left to right.
WRITER(F_Position) {
    uint8_t* at = ClaimElement(argc, args, 3, {VERTEX_USAGE_POSITION, VERTEX_TYPE_FLOAT2, true});
    if (at) WriteFloats(at, {F(args, argc, 1), F(args, argc, 2)});
}
// The type has to match as well as the usage, so a format whose position has two floats refuses
// this call.
WRITER(F_Position3D) {
    uint8_t* at = ClaimElement(argc, args, 4, {VERTEX_USAGE_POSITION, VERTEX_TYPE_FLOAT3, true});
    if (at) WriteFloats(at, {F(args, argc, 1), F(args, argc, 2), F(args, argc, 3)});
}
WRITER(F_Colour) {
    uint8_t* at = ClaimElement(argc, args, 3, {VERTEX_USAGE_COLOUR, VERTEX_TYPE_COLOUR, true});
    if (!at) return;
    // Colour and alpha become a single 32-bit word, since the element holds both in 4 bytes.
    const uint32_t word = VertexBuffer_PackColour(Arg_GetInt32(args, argc, 1), F(args, argc, 2));
    std::memcpy(at, &word, 4);
}
WRITER(F_Argb) {
    uint8_t* at = ClaimElement(argc, args, 2, {VERTEX_USAGE_COLOUR, VERTEX_TYPE_COLOUR, true});
    if (!at) return;
    // The word is stored as given, without the packing that vertex_colour does. Both fill the same
    // kind of element, so a vertex with one colour takes one of the two calls.
    const uint32_t word = Arg_GetUInt32(args, argc, 1);
    std::memcpy(at, &word, 4);
}
WRITER(F_Texcoord) {
    uint8_t* at = ClaimElement(argc, args, 3, {VERTEX_USAGE_TEXCOORD, VERTEX_TYPE_FLOAT2, true});
    if (at) WriteFloats(at, {F(args, argc, 1), F(args, argc, 2)});
}
WRITER(F_Normal) {
    uint8_t* at = ClaimElement(argc, args, 4, {VERTEX_USAGE_NORMAL, VERTEX_TYPE_FLOAT3, true});
    if (at) WriteFloats(at, {F(args, argc, 1), F(args, argc, 2), F(args, argc, 3)});
}
WRITER(F_Float1) {
    uint8_t* at = ClaimElement(argc, args, 2, {0, VERTEX_TYPE_FLOAT1, false});
    if (at) WriteFloats(at, {F(args, argc, 1)});
}
WRITER(F_Float2) {
    uint8_t* at = ClaimElement(argc, args, 3, {0, VERTEX_TYPE_FLOAT2, false});
    if (at) WriteFloats(at, {F(args, argc, 1), F(args, argc, 2)});
}
WRITER(F_Float3) {
    uint8_t* at = ClaimElement(argc, args, 4, {0, VERTEX_TYPE_FLOAT3, false});
    if (at) WriteFloats(at, {F(args, argc, 1), F(args, argc, 2), F(args, argc, 3)});
}
WRITER(F_Float4) {
    uint8_t* at = ClaimElement(argc, args, 5, {0, VERTEX_TYPE_FLOAT4, false});
    if (at) WriteFloats(at, {F(args, argc, 1), F(args, argc, 2), F(args, argc, 3), F(args, argc, 4)});
}
WRITER(F_Ubyte4) {
    uint8_t* at = ClaimElement(argc, args, 5, {0, VERTEX_TYPE_UBYTE4, false});
    if (!at) return;
    // Each value keeps only its low 8 bits and is not clamped: 255 stays 255, while 300 is stored
    // as 44.
    const uint8_t bytes[4] = {uint8_t(Arg_GetUInt32(args, argc, 1)), uint8_t(Arg_GetUInt32(args, argc, 2)),
                              uint8_t(Arg_GetUInt32(args, argc, 3)), uint8_t(Arg_GetUInt32(args, argc, 4))};
    std::memcpy(at, bytes, 4);
}

// The unchecked forms of release mode: append in the order given.
WRITER(U_Position) { VertexBuffer_Position(BufferArg(args, argc, 0), F(args, argc, 1), F(args, argc, 2)); }
WRITER(U_Position3D) {
    VertexBuffer_Position3D(BufferArg(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3));
}
// No element is looked up, so the calls have to follow the format's order: a colour given before
// the position would take the position's bytes.
WRITER(U_Colour) { VertexBuffer_Colour(BufferArg(args, argc, 0), Arg_GetInt32(args, argc, 1), F(args, argc, 2)); }
WRITER(U_Argb) { VertexBuffer_Argb(BufferArg(args, argc, 0), Arg_GetUInt32(args, argc, 1)); }
WRITER(U_Texcoord) { VertexBuffer_Texcoord(BufferArg(args, argc, 0), F(args, argc, 1), F(args, argc, 2)); }
WRITER(U_Normal) {
    VertexBuffer_Normal(BufferArg(args, argc, 0), F(args, argc, 1), F(args, argc, 2), F(args, argc, 3));
}
// Unchecked float and byte writers: the values as given, in order.
template <int N>
void AppendFloats(int argc, RValue* args) {
    float v[N];
    // Argument 0 is the buffer, so value i comes from argument i + 1. The bytes appended are 4 *
    // N, which is 16 for vertex_float4.
    for (int i = 0; i < N; ++i) v[i] = F(args, argc, i + 1);
    VertexBuffer_AppendUnchecked(BufferArg(args, argc, 0), v, sizeof v);
}
WRITER(U_Float1) { AppendFloats<1>(argc, args); }
WRITER(U_Float2) { AppendFloats<2>(argc, args); }
WRITER(U_Float3) { AppendFloats<3>(argc, args); }
WRITER(U_Float4) { AppendFloats<4>(argc, args); }
WRITER(U_Ubyte4) {
    const uint8_t bytes[4] = {uint8_t(Arg_GetUInt32(args, argc, 1)), uint8_t(Arg_GetUInt32(args, argc, 2)),
                              uint8_t(Arg_GetUInt32(args, argc, 3)), uint8_t(Arg_GetUInt32(args, argc, 4))};
    VertexBuffer_AppendUnchecked(BufferArg(args, argc, 0), bytes, 4);
}

// The texture argument: a pointer value's handle or a number.
int64_t TextureArg(RValue* args, int argc, int i) {
    // The position is tested before the argument is touched. A pointer skips the conversion to a
    // double, which could not hold every 64-bit handle exactly.
    if (i < argc && RValue_Kind(&args[i]) == VALUE_PTR) return args[i].v64;
    return Real_TruncateToInt64(Arg_GetReal(args, argc, i));
}

// The checks of the checked submit forms; false when refused.
bool SubmitChecks(const char* name, int argc, int expected, RValue* args, int32_t* buffer, int32_t* primitive) {
    // The buffer index and the primitive are passed back through the pointers and are meant for
    // use only after true; a refusal may come with one or both already set.
    if (argc != expected) {
        Core_RaiseError("%s: Illegal argument count", name);
        return false;
    }
    *buffer = BufferArg(args, argc, 0);
    const VertexBuffer* b = VertexBuffer_Get(*buffer);
    if (!b) {
        Core_RaiseError("%s: Illegal vertex buffer specified.", name);
        return false;
    }
    // A buffer made from a byte buffer is given its format at creation, so it passes this test
    // without vertex_begin and vertex_end.
    if (b->format == -1) {
        Core_RaiseError("%s: Must finish with vertex_end() before submitting.", name);
        return false;
    }
    *primitive = Arg_GetInt32(args, argc, 1);
    // Kinds 1 to 6 are accepted, but a triangle fan is refused once the buffer is frozen.
    if (*primitive < 1 || *primitive > 6 || (b->frozen && *primitive == PRIM_TRIANGLEFAN)) {
        Core_RaiseError("%s: Primitive type error.", name);
        return false;
    }
    return true;
}

void F_Submit(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The answer is -1 whether or not the submit goes through, so it does not tell a script about
    // success.
    RValue_InitReal(&result, -1.0);
    int32_t buffer = -1, primitive = 0;
    if (!SubmitChecks("vertex_submit", argc, 3, args, &buffer, &primitive)) return;
    // Submits from vertex 0 with a count of -1, where vertex_submit_ext passes the script's own
    // start and count.
    VertexBuffer_Submit(buffer, primitive, TextureArg(args, argc, 2), 0, -1);
}

void F_SubmitExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, -1.0);
    int32_t buffer = -1, primitive = 0;
    if (!SubmitChecks("vertex_submit_ext", argc, 5, args, &buffer, &primitive)) return;
    const int32_t first = Arg_GetInt32(args, argc, 3);
    // Only the start is checked here; the count goes on as given.
    if (first < 0) {
        Core_RaiseError("vertex_submit_ext: offset cannot be a negative number!");
        return;
    }
    VertexBuffer_Submit(buffer, primitive, TextureArg(args, argc, 2), first, Arg_GetInt32(args, argc, 4));
}

void U_Submit(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, -1.0);
    VertexBuffer_Submit(BufferArg(args, argc, 0), Arg_GetInt32(args, argc, 1), TextureArg(args, argc, 2), 0, -1);
}

void U_SubmitExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, -1.0);
    const int32_t first = Arg_GetInt32(args, argc, 3);
    // This check is made in the unchecked form as well; the buffer, format and primitive checks
    // are not.
    if (first < 0) {
        Core_RaiseError("vertex_submit_ext: offset cannot be a negative number!");
        return;
    }
    VertexBuffer_Submit(BufferArg(args, argc, 0), Arg_GetInt32(args, argc, 1), TextureArg(args, argc, 2), first,
                        Arg_GetInt32(args, argc, 4));
}

void F_Freeze(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, -1.0);
    if (argc != 1) {
        Core_RaiseError("vertex_freeze: Illegal argument count");
        return;
    }
    const int32_t index = BufferArg(args, argc, 0);
    const VertexBuffer* b = VertexBuffer_Get(index);
    // Freezing is done once: a second call on the same buffer is refused.
    if (!b || b->frozen) {
        Core_RaiseError("vertex_freeze: Illegal vertex buffer specified.");
        return;
    }
    // A buffer still open for writing cannot be frozen; vertex_end has to come first.
    if (b->writingFormat != -1) {
        Core_RaiseError("vertex_freeze: must end the vertex builder first");
        return;
    }
    RValue_InitReal(&result, double(VertexBuffer_Freeze(index)));
}

void U_Freeze(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, double(VertexBuffer_Freeze(BufferArg(args, argc, 0))));
}

void F_Create(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
    // Set at the start so that a refused call already has its answer, the reference with index -1.
    BufferResult(result, -1);
    if (argc != 0) {
        Core_RaiseError("vertex_create_buffer: Illegal argument count");
        return;
    }
    BufferResult(result, VertexBuffer_Create(32768));
}

// The largest starting size a script may ask for: the buffer is made at
// once at that size, and writes grow it past it as they need.
constexpr uint32_t kMostStartingBytes = 1u << 28;

void F_CreateExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const uint32_t size = Arg_GetUInt32(args, argc, 0);
    // The limit of 2^28 bytes is itself allowed. A refusal here answers the plain number -1,
    // unlike the other create calls.
    if (size > kMostStartingBytes) {
        RValue_InitReal(&result, -1.0);
        Core_RaiseError("vertex_create_buffer_ext: size %u is more than the %u bytes a buffer can start with", size,
                        kMostStartingBytes);
        return;
    }
    // Small requests are raised to 256 bytes: 100 becomes 256, while 1000 stays 1000.
    BufferResult(result, VertexBuffer_Create(std::max<uint32_t>(size, 256)));
}

// Copies size bytes of a byte buffer from offset into dest: a wrap buffer
// wraps, others clamp the offset and stop at their end.
void CopyFromBuffer(const IBuffer* source, int64_t offset, uint8_t* dest, uint32_t size) {
    const int64_t n = int64_t(source->size);
    // With an empty source nothing is copied and the destination keeps what it held. This also
    // keeps the remainder below from dividing by zero.
    if (n <= 0 || !source->data) return;
    if (source->kind == buffer_wrap) {
        // The remainder of a negative number is negative in C++, so n is added and the remainder
        // taken again. With 10 bytes, offset -3 gives -3, then 7, and stays 7.
        int64_t at = ((offset % n) + n) % n;
        for (uint32_t done = 0; done < size;) {
            // Each piece runs to the end of the source at most, and the next starts at byte 0. For
            // 15 bytes from position 7 of a 10-byte source the pieces are 3, 10 and 2.
            const uint32_t take = uint32_t(std::min<int64_t>(size - done, n - at));
            std::memcpy(dest + done, source->data + at, take);
            done += take;
            at = 0;
        }
        return;
    }
    // With 10 bytes, offset 12 becomes 9 and a single byte is copied. The rest of the destination
    // is not written.
    const int64_t at = std::clamp<int64_t>(offset, 0, n - 1);
    std::memcpy(dest, source->data + at, size_t(std::min<int64_t>(size, n - at)));
}

void CreateFromBuffer(RValue& result, int argc, RValue* args, const char* name, bool ext) {
    BufferResult(result, -1);
    if (argc != (ext ? 4 : 2)) {
        Core_RaiseError("%s: Illegal argument count", name);
        return;
    }
    const IBuffer* source = Buffer_FromIndex(Arg_GetInt32(args, argc, 0));
    if (!source) {
        Core_RaiseError("%s: specified buffer doesn't exists", name);
        return;
    }
    const int32_t formatId = FormatArg(args, argc, 1);
    const VertexFormat* format = VertexFormat_Find(formatId);
    // The stride has to be positive because the byte size is divided by it below.
    if (!format || format->stride <= 0) {
        Core_RaiseError("%s: specified vertex format doesn't exist", name);
        return;
    }
    const int32_t offset = ext ? Arg_GetInt32(args, argc, 2) : 0;
    // The short form behaves as offset 0 with every vertex, which -1 asks for.
    const int32_t vertices = ext ? Arg_GetInt32(args, argc, 3) : -1;
    uint32_t size = 0;
    int32_t count = 0;
    if (!ext || (offset == 0 && vertices < 0)) {
        // The count rounds down: 100 used bytes at a stride of 24 make 4 vertices, though all 100
        // bytes are copied.
        size = source->usedSize;
        count = int32_t(size / uint32_t(format->stride));
    } else {
        const int64_t bytes = int64_t(format->stride) * std::max(vertices, 0);
        // The product is made in 64 bits so that too large a request is seen and not wrapped. At a
        // stride of 24, 100000000 vertices need 2400000000 bytes and are refused.
        if (bytes > INT32_MAX) {
            Core_RaiseError("%s: could not create vertex buffer", name);
            return;
        }
        size = uint32_t(bytes);
        count = std::max(vertices, 0);
    }
    const int32_t index = VertexBuffer_Create(ext ? size : std::max<uint32_t>(size, 256));
    VertexBuffer* b = VertexBuffer_Get(index);
    if (size > 0) {
        // The whole used part is copied in one piece. A chosen range goes through CopyFromBuffer,
        // because it may wrap or run past the source's end.
        if (!ext || (offset == 0 && vertices < 0)) {
            std::memcpy(b->data.data(), source->data, size);
        } else {
            CopyFromBuffer(source, offset, b->data.data(), size);
        }
    }
    // The copy's capacity is exactly the bytes it holds.
    b->capacity = size;
    // For a 40-byte source the short form creates the buffer at 256 bytes and cuts it back to 40
    // here, which keeps the bytes already copied.
    b->data.resize(size);
    b->writePosition = size;
    b->vertexCount = count;
    // With its format set, the buffer can be submitted or updated at once.
    b->format = formatId;
    // The answer changes from the failing reference only now, when the buffer is complete.
    BufferResult(result, index);
}

void F_CreateFromBuffer(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    CreateFromBuffer(r, argc, args, "vertex_create_buffer_from_buffer", false);
}
void F_CreateFromBufferExt(RValue& r, CInstance*, CInstance*, int argc, RValue* args) {
    CreateFromBuffer(r, argc, args, "vertex_create_buffer_from_buffer_ext", true);
}

void F_Delete(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Stays -1 after a successful delete as well; a failure shows only in the raised error.
    RValue_InitReal(&result, -1.0);
    if (argc != 1) {
        Core_RaiseError("vertex_delete_buffer: Illegal argument count");
        return;
    }
    if (!VertexBuffer_Delete(BufferArg(args, argc, 0))) Core_RaiseError("vertex_delete_buffer: Invalid vertex buffer specified");
}

// Has to come before the checked writers, which refuse a buffer whose writing format is -1.
void F_Begin(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    VertexBuffer_Begin(BufferArg(args, argc, 0), FormatArg(args, argc, 1));
}
void F_End(RValue&, CInstance*, CInstance*, int argc, RValue* args) { VertexBuffer_End(BufferArg(args, argc, 0)); }

void F_GetNumber(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // A refused call answers 0 here, not -1 as most of the others do.
    RValue_InitReal(&result, 0.0);
    if (argc != 1) {
        Core_RaiseError("vertex_get_number: Illegal argument count");
        return;
    }
    const VertexBuffer* b = VertexBuffer_Get(BufferArg(args, argc, 0));
    if (!b) {
        Core_RaiseError("vertex_get_number: specified vertex buffer doesn't exists");
        return;
    }
    RValue_InitReal(&result, double(b->vertexCount));
}

void F_GetBufferSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, -1.0);
    const VertexBuffer* b = VertexBuffer_Get(BufferArg(args, argc, 0));
    if (!b) {
        Core_RaiseError("Vertex Buffer index is out of range");
        return;
    }
    // The room held in bytes, not the bytes written: a buffer with space to spare answers more
    // than its vertices take.
    RValue_InitReal(&result, double(b->capacity));
}

void F_Exists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitBool(&result, VertexBuffer_Get(BufferArg(args, argc, 0)) != nullptr);
}

// After a copy into a vertex buffer that ended at byte end: the write
// position, vertex count and writing state follow.
void AfterCopy(VertexBuffer* b, const VertexFormat* format, uint32_t end) {
    // The larger value is kept, so a copy into the middle does not shorten the buffer: with 96
    // bytes written, a copy that ends at 48 leaves the position at 96.
    b->writePosition = std::max(b->writePosition, end);
    // An incomplete vertex at the end is not counted: byte 100 at a stride of 24 gives 4. Callers
    // have to make sure that the stride is positive.
    b->vertexCount = std::max(b->vertexCount, int32_t(end / uint32_t(format->stride)));
    // A copy ends any writing under way and drops the record of a half-written vertex, so
    // vertex_begin is needed before the checked writers can go on.
    b->writingFormat = -1;
    b->writtenMask = 0;
    b->elementCounter = 0;
    b->writingRecord = nullptr;
    b->elementCount = uint32_t(format->elements.size());
}

// True when byte offset (within a vertex) lies inside an element at a
// multiple of 4 bytes from its start.
bool AlignedInElement(const VertexFormat* f, uint32_t offset) {
    // Take a stride of 24 with a three-float position at 0. Offset 52 falls on byte 4 of its
    // vertex and is aligned; offset 50 falls on byte 2 and is not.
    const uint32_t at = offset % uint32_t(f->stride);
    for (const VertexFormatElement& e : f->elements) {
        const uint32_t start = uint32_t(e.offset), size = uint32_t(VertexType_Size(e.type));
        if (at >= start && at < start + size) return (at - start) % 4 == 0;
    }
    // Where no element covers the offset, only the start of a vertex counts as aligned.
    return at == 0;
}

void F_UpdateFromBuffer(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    static const char* const kName = "vertex_update_buffer_from_buffer";
    if (argc < 3 || argc > 5) {
        Core_RaiseError("%s: Illegal argument count", kName);
        return;
    }
    VertexBuffer* b = VertexBuffer_Get(BufferArg(args, argc, 0));
    if (!b) {
        Core_RaiseError("%s: Vertex Buffer index is out of range", kName);
        return;
    }
    const int32_t destination = Arg_GetInt32(args, argc, 1);
    if (destination < 0) {
        Core_RaiseError("%s: destination offset must be a positive number", kName);
        return;
    }
    const IBuffer* source = Buffer_FromIndex(Arg_GetInt32(args, argc, 2));
    if (!source) {
        Core_RaiseError("%s: specified buffer doesn't exists", kName);
        return;
    }
    const int32_t sourceOffset = argc > 3 ? Arg_GetInt32(args, argc, 3) : 0;
    if (sourceOffset < 0) {
        Core_RaiseError("%s: source offset must be a positive number", kName);
        return;
    }
    if (b->frozen) {
        Core_RaiseError("%s: cannot update a frozen vertex buffer", kName);
        return;
    }
    // The destination must already have a format, since both alignment tests depend on it; a byte
    // buffer has none to pass on.
    const VertexFormat* f = VertexFormat_Find(b->format);
    if (!f || f->stride <= 0) {
        Core_RaiseError("%s: unknown vertex buffer format", kName);
        return;
    }
    const int32_t sizeArg = argc > 4 ? Arg_GetInt32(args, argc, 4) : -1;
    // A missing or negative size stands for all used bytes. The size is then cut to what lies
    // after the source offset: with 100 used bytes, offset 40 and size 80 copy 60.
    int64_t s = sizeArg >= 0 ? sizeArg : int64_t(source->usedSize);
    // A source offset past the used bytes copies nothing.
    s = std::min<int64_t>(s, int64_t(source->usedSize) - sourceOffset);
    // Returns before the alignment tests, so an empty copy raises nothing even at an unaligned
    // destination.
    if (s <= 0) return;
    if (!AlignedInElement(f, uint32_t(destination))) {
        Core_RaiseError("%s: destination offset must be aligned to a vertex element", kName);
        return;
    }
    // The end is tested as well, so that no 4-byte part of an element is left half replaced. From
    // 24, a 10-byte copy ends at 34, byte 10 of a 24-byte vertex, and is refused.
    if (!AlignedInElement(f, uint32_t(destination + s))) {
        Core_RaiseError("%s: destination size must be aligned to a vertex element", kName);
        return;
    }
    const uint64_t end = uint64_t(destination) + uint64_t(s);
    if (end > UINT32_MAX) return;
    // The buffer grows to just the end of the copy. Capacity and data size are changed together,
    // and the copy's address is taken only after the data may have moved.
    if (b->capacity < end) {
        b->capacity = uint32_t(end);
        b->data.resize(b->capacity);
    }
    std::memcpy(b->data.data() + destination, source->data + sourceOffset, size_t(s));
    AfterCopy(b, f, uint32_t(end));
}

void F_UpdateFromVertex(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    static const char* const kName = "vertex_update_buffer_from_vertex";
    if (argc < 3 || argc > 5) {
        Core_RaiseError("%s: Illegal argument count", kName);
        return;
    }
    const int32_t destIndex = BufferArg(args, argc, 0);
    VertexBuffer* dest = VertexBuffer_Get(destIndex);
    if (!dest) {
        Core_RaiseError("%s: destination vertex buffer index is out of range", kName);
        return;
    }
    // Positions and counts are in vertices here, where the copy from a byte buffer takes bytes.
    const int32_t destVertex = Arg_GetInt32(args, argc, 1);
    if (destVertex < 0) {
        Core_RaiseError("%s: destination vertex must be a positive number", kName);
        return;
    }
    const int32_t sourceIndex = BufferArg(args, argc, 2);
    const VertexBuffer* source = VertexBuffer_Get(sourceIndex);
    if (!source) {
        Core_RaiseError("%s: source vertex buffer index is out of range", kName);
        return;
    }
    // A buffer copied onto itself could have overlapping ranges, which memcpy does not allow.
    if (source == dest) {
        Core_RaiseError("%s: source and destination cannot be the same vertex buffer", kName);
        return;
    }
    if (dest->frozen) {
        Core_RaiseError("%s: destination vertex buffer cannot be frozen", kName);
        return;
    }
    if (source->frozen) {
        Core_RaiseError("%s: source vertex buffer cannot be frozen", kName);
        return;
    }
    const VertexFormat* f = VertexFormat_Find(source->format);
    if (!f || f->stride <= 0) {
        Core_RaiseError("%s: unknown source vertex buffer format", kName);
        return;
    }
    // A destination that has a format must match the source's; one without takes it over, and
    // keeps it even if nothing is copied below.
    if (dest->format != -1) {
        if (!VertexFormat_Equal(VertexFormat_Find(dest->format), f)) {
            Core_RaiseError("%s: source and destination vertex buffers must use the same vertex format", kName);
            return;
        }
    } else {
        dest->format = source->format;
    }
    const int32_t sourceVertex = argc > 3 ? Arg_GetInt32(args, argc, 3) : 0;
    if (sourceVertex < 0) {
        Core_RaiseError("%s: source vertex must be a positive number", kName);
        return;
    }
    const int64_t stride = f->stride;
    const int32_t countArg = argc > 4 ? Arg_GetInt32(args, argc, 4) : -1;
    const int64_t held = VertexBuffer_HeldVertices(*source, f->stride);
    const int64_t count = countArg >= 0 ? countArg : held;
    // Take a stride of 24, 10 vertices held, a start at vertex 8 and a count of 5. The request is
    // 120 bytes, but only 240 - 192 = 48 remain, so 2 vertices are copied.
    const int64_t start = int64_t(sourceVertex) * stride;
    // A start past the source's vertices copies nothing.
    const int64_t s = std::min(count * stride, held * stride - start);
    if (s <= 0) return;
    // Worked out in 64 bits, as the vertex position times the stride can pass 32 bits. An end that
    // does not fit in 32 bits copies nothing and raises nothing.
    const uint64_t end = uint64_t(s) + uint64_t(destVertex) * uint64_t(stride);
    if (end > UINT32_MAX) return;
    if (dest->capacity < end) {
        dest->capacity = uint32_t(end);
        dest->data.resize(dest->capacity);
    }
    // Both limits on the size are multiples of the stride, so the copy holds whole vertices and
    // ends on a vertex boundary.
    std::memcpy(dest->data.data() + size_t(destVertex) * size_t(stride), source->data.data() + start, size_t(s));
    AfterCopy(dest, f, uint32_t(end));
}

// This table and the next must list the same names, because switching modes replaces functions by
// name: a name left out of one would keep the other mode's function. The two spellings of colour
// share a function.
const BuiltinRow kCheckedWriters[] = {
    {"vertex_position", 3, F_Position},   {"vertex_position_3d", 4, F_Position3D}, {"vertex_colour", 3, F_Colour},
    {"vertex_color", 3, F_Colour},        {"vertex_argb", 2, F_Argb},              {"vertex_texcoord", 3, F_Texcoord},
    {"vertex_normal", 4, F_Normal},       {"vertex_float1", 2, F_Float1},          {"vertex_float2", 3, F_Float2},
    {"vertex_float3", 4, F_Float3},       {"vertex_float4", 5, F_Float4},          {"vertex_ubyte4", 5, F_Ubyte4},
    {"vertex_submit", 3, F_Submit},       {"vertex_submit_ext", 5, F_SubmitExt},   {"vertex_freeze", 1, F_Freeze},
};

const BuiltinRow kUncheckedWriters[] = {
    {"vertex_position", 3, U_Position},   {"vertex_position_3d", 4, U_Position3D}, {"vertex_colour", 3, U_Colour},
    {"vertex_color", 3, U_Colour},        {"vertex_argb", 2, U_Argb},              {"vertex_texcoord", 3, U_Texcoord},
    {"vertex_normal", 4, U_Normal},       {"vertex_float1", 2, U_Float1},          {"vertex_float2", 3, U_Float2},
    {"vertex_float3", 4, U_Float3},       {"vertex_float4", 5, U_Float4},          {"vertex_ubyte4", 5, U_Ubyte4},
    {"vertex_submit", 3, U_Submit},       {"vertex_submit_ext", 5, U_SubmitExt},   {"vertex_freeze", 1, U_Freeze},
};

// These functions are the same in both modes. The count of -1 marks the two updates with optional
// arguments, which check for 3 to 5 themselves.
const BuiltinRow kOtherRows[] = {
    {"vertex_create_buffer", 0, F_Create},
    {"vertex_create_buffer_ext", 1, F_CreateExt},
    {"vertex_create_buffer_from_buffer", 2, F_CreateFromBuffer},
    {"vertex_create_buffer_from_buffer_ext", 4, F_CreateFromBufferExt},
    {"vertex_delete_buffer", 1, F_Delete},
    {"vertex_begin", 2, F_Begin},
    {"vertex_end", 1, F_End},
    {"vertex_get_number", 1, F_GetNumber},
    {"vertex_get_buffer_size", 1, F_GetBufferSize},
    {"vertex_buffer_exists", 1, F_Exists},
    {"vertex_update_buffer_from_buffer", -1, F_UpdateFromBuffer},
    {"vertex_update_buffer_from_vertex", -1, F_UpdateFromVertex},
};

}  // namespace

void VertexBuffer_RegisterBuiltins() {
    for (const BuiltinRow& row : kOtherRows) Function_Add(row.name, row.function, row.argc);
    // The checked forms are the ones registered, so they are in force until release mode is
    // chosen.
    for (const BuiltinRow& row : kCheckedWriters) Function_Add(row.name, row.function, row.argc);
}

void VertexBuffer_SelectReleaseMode(bool checked) {
    // Swaps the functions of names already registered, so VertexBuffer_RegisterBuiltins has to run
    // first. True puts the checked forms back, false puts in the unchecked ones.
    for (const BuiltinRow& row : checked ? std::span<const BuiltinRow>(kCheckedWriters)
                                         : std::span<const BuiltinRow>(kUncheckedWriters)) {
        Function_Replace(row.name, row.function);
    }
}
