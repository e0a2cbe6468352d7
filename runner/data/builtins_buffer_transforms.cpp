// The buffer built-ins of compression, encodings, digests, fills, copies and
// surface transfers.
#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_surface.h"
#include "runner/data/buffer_table.h"

namespace {

// Backs script built-ins that pass byte ranges to IBuffer methods and turn what comes back into
// script results. Handlers find their buffer through Buffer_GetArgument, or through BufferOr when
// they have an error text of their own. Blocks made by Compress and Decompress go to
// ResultFromBlock, which makes new table buffers of them. The surface handlers call SurfaceArg
// once the buffer is found, and kTransformRows ties the handlers to script names and argument
// counts.
void SetReal(RValue& result, double value) { RValue_InitReal(&result, value); }

// The buffer of an argument checked against the table (argument errors
// raised); a free slot raises the text, followed by the index when asked.
IBuffer* BufferOr(RValue* args, int argc, int i, const char* freeSlotText, bool withIndex) {
    const int32_t index = Arg_GetRefIndexChecked(args, argc, i, static_cast<int32_t>(REF_BUFFER), Buffer_SlotCount(),
                                                 nullptr, false, false);
    // A negative index means the argument error has already been raised, so no second message
    // follows.
    if (index < 0) return nullptr;
    IBuffer* buffer = Buffer_FromIndex(index);
    if (buffer != nullptr) return buffer;
    if (withIndex) {
        // The text is passed as an argument and not as the format, so a percent sign in it would
        // print as it stands.
        Core_RaiseError("%s %d", freeSlotText, index);
    } else {
        Core_RaiseError("%s", freeSlotText);
    }
    return nullptr;
}

// The surface argument of the surface transfers, after the buffer check: a
// surface reference or number; a missing surface raises (false).
bool SurfaceArg(RValue* args, int argc, int32_t* surface) {
    *surface = static_cast<int32_t>(Arg_GetRef(args, argc, 1, static_cast<int32_t>(REF_SURFACE), false));
    // The number is stored before the test, so that the message can name the surface the script
    // asked for.
    if (Buffer_SurfaceExists(*surface)) return true;
    Core_RaiseError("surface does not exist %d", *surface);
    return false;
}

// A new buffer holding a block made from a source buffer (owned, the
// source's kind and alignment), or the reference -1 when there is none.
void ResultFromBlock(RValue& result, const IBuffer* source, uint8_t* block, int32_t count) {
    // Compress and Decompress free their working memory before they give null, so nothing is left
    // to release here.
    if (block == nullptr) {
        Buffer_SetResultReference(result, -1);
        return;
    }
    // The new buffer takes the block over, so callers must neither free nor use it after this.
    Buffer_SetResultReference(result, Buffer_CreateFromMemory(block, count, true, static_cast<int32_t>(source->kind),
                                                              static_cast<int32_t>(source->alignment)));
}

void BufferCompress(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Set before the lookup, so that a bad buffer argument also leaves the script with a
    // reference, the same kind of result as on success.
    Buffer_SetResultReference(result, -1);
    IBuffer* buffer = BufferOr(args, argc, 0, "Error in buffer_compress(): Illegal Buffer Index", false);
    if (buffer == nullptr) return;
    int32_t count = 0;
    // The range is taken from the used bytes. One that UsedRange refuses gives null, and so the
    // reference -1.
    uint8_t* block = buffer->Compress(Arg_GetInt32(args, argc, 1), Arg_GetInt32(args, argc, 2), &count);
    ResultFromBlock(result, buffer, block, count);
}

void BufferDecompress(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Buffer_SetResultReference(result, -1);
    IBuffer* buffer = BufferOr(args, argc, 0, "Error in buffer_decompress(): Illegal Buffer Index", false);
    if (buffer == nullptr) return;
    int32_t count = 0;
    // Takes no range: the zlib stream has to start at the buffer's first byte. Bytes after its end
    // are ignored, as inflation stops at Z_STREAM_END.
    uint8_t* block = buffer->Decompress(&count);
    ResultFromBlock(result, buffer, block, count);
}

void BufferBase64Encode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    IBuffer* buffer = Buffer_GetArgument(args, argc, 0);
    if (buffer == nullptr) return;
    buffer->Base64Encode(&result, Arg_GetInt32(args, argc, 1), Arg_GetInt32(args, argc, 2));
}

void BufferBase64Decode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Buffer_SetResultReference(result, -1);
    const char* text = Arg_GetString(args, argc, 0);
    auto* buffer = new Buffer_Standard();
    // Decodes before a slot is taken, so a failure needs only a delete; BufferLoad stores its
    // buffer first and has to give the slot back.
    if (!buffer->Base64Decode(text, 0, -1)) {
        delete buffer;
        return;
    }
    const int32_t index = Buffer_AllocIndex();
    Buffer_Store(index, buffer);
    Buffer_SetResultReference(result, index);
}

void BufferBase64DecodeExt(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    IBuffer* buffer = Buffer_GetArgument(args, argc, 0);
    if (buffer == nullptr) return;
    // The script's offset replaces the fixed 0 of BufferBase64Decode. Whether the decoding worked
    // is not reported to the script.
    buffer->Base64Decode(Arg_GetString(args, argc, 1), Arg_GetInt32(args, argc, 2), -1);
}

void BufferMd5(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The digest method writes result itself, so without a buffer result keeps what it held on
    // entry. The SHA1 and CRC32 handlers follow the same pattern.
    if (IBuffer* buffer = Buffer_GetArgument(args, argc, 0)) {
        buffer->MD5(&result, Arg_GetInt32(args, argc, 1), Arg_GetInt32(args, argc, 2));
    }
}

void BufferSha1(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (IBuffer* buffer = Buffer_GetArgument(args, argc, 0)) {
        buffer->SHA1(&result, Arg_GetInt32(args, argc, 1), Arg_GetInt32(args, argc, 2));
    }
}

void BufferCrc32(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (IBuffer* buffer = Buffer_GetArgument(args, argc, 0)) {
        buffer->CRC32(&result, Arg_GetInt32(args, argc, 1), Arg_GetInt32(args, argc, 2));
    }
}

void BufferFill(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    IBuffer* buffer = Buffer_GetArgument(args, argc, 0);
    if (buffer == nullptr) return;
    // Fill's parameter order is not the script's: argument 4 goes in ahead of arguments 2 and 3,
    // so a change to either list must keep this mapping.
    buffer->Fill(Arg_GetInt32(args, argc, 1), Arg_GetInt32(args, argc, 4), Arg_GetInt32(args, argc, 2),
                 Arg_GetValue(args, argc, 3), -1, true);
}

void BufferCopy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Nothing below writes result again, so the script gets 0 whether or not bytes were copied.
    SetReal(result, 0);
    IBuffer* source = BufferOr(args, argc, 0, "Illegal Source Buffer Index", true);
    if (source == nullptr) return;
    // Looked up only once the source is found, so a call with two bad buffers raises a single
    // error.
    IBuffer* destination = BufferOr(args, argc, 3, "Illegal Destination Buffer Index", true);
    if (destination == nullptr) return;
    // Comparing the pointers catches the same buffer even when one argument is a reference and the
    // other a plain number.
    if (source == destination) {
        Core_RaiseError("Source and Destination buffers can't be the same");
        return;
    }
    source->CopyTo(Arg_GetInt32(args, argc, 1), Arg_GetInt32(args, argc, 2), destination,
                   Arg_GetInt32(args, argc, 4), true);
}

void BufferCopyStride(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, 0);
    const int32_t sourceIndex = Arg_GetInt32(args, argc, 0);
    // The index is read as a plain int32 and looked up directly, without the reference check that
    // BufferCopy gets from BufferOr.
    IBuffer* source = Buffer_FromIndex(sourceIndex);
    if (source == nullptr) {
        Core_RaiseError("Illegal Source Buffer Index %d", sourceIndex);
        return;
    }
    const int32_t size = Arg_GetInt32(args, argc, 2);
    const int32_t count = Arg_GetInt32(args, argc, 4);
    // Size and count are refused only when negative; 0 passes both tests. Both are checked before
    // the destination is looked up, so a bad size is reported ahead of a bad destination.
    if (size < 0) {
        Core_RaiseError("Size cannot be a negative number");
        return;
    }
    if (count < 0) {
        Core_RaiseError("Count cannot be a negative number");
        return;
    }
    const int32_t destinationIndex = Arg_GetInt32(args, argc, 5);
    IBuffer* destination = Buffer_FromIndex(destinationIndex);
    if (destination == nullptr) {
        Core_RaiseError("Illegal Destination Buffer Index %d", destinationIndex);
        return;
    }
    // Both indexes name live buffers by now, so equal indexes mean the same buffer.
    if (sourceIndex == destinationIndex) {
        Core_RaiseError("Source and Destination buffers can't be the same");
        return;
    }
    Buffer_CopyStride(source, Arg_GetInt32(args, argc, 1), size, Arg_GetInt32(args, argc, 3), count, destination,
                      Arg_GetInt32(args, argc, 6), Arg_GetInt32(args, argc, 7));
}

void BufferGetSurface(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    IBuffer* buffer = Buffer_GetArgument(args, argc, 0);
    int32_t surface = -1;
    // The short circuit skips the surface check when there is no buffer, which keeps a bad call to
    // one error.
    if (buffer == nullptr || !SurfaceArg(args, argc, &surface)) return;
    // GetSurface takes no offset, so Seek has to set the position first. SetSurface gets the
    // offset as a parameter instead.
    buffer->Seek(0, Arg_GetInt32(args, argc, 2));
    buffer->GetSurface(surface);
}

void BufferGetSurfaceDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Both depth handlers answer with a bool that starts as false, so a missing buffer or surface
    // reads as a failed transfer. BufferGetSurface and BufferSetSurface give no result.
    RValue_InitBool(&result, false);
    IBuffer* buffer = Buffer_GetArgument(args, argc, 0);
    int32_t surface = -1;
    if (buffer == nullptr || !SurfaceArg(args, argc, &surface)) return;
    buffer->Seek(0, Arg_GetInt32(args, argc, 2));
    RValue_InitBool(&result, buffer->GetSurfaceDepth(surface));
}

void BufferSetSurface(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    IBuffer* buffer = Buffer_GetArgument(args, argc, 0);
    int32_t surface = -1;
    if (buffer == nullptr || !SurfaceArg(args, argc, &surface)) return;
    // The offset is passed on directly, so this handler does not seek the buffer first.
    buffer->SetSurface(surface, Arg_GetInt32(args, argc, 2));
}

void BufferSetSurfaceDepth(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitBool(&result, false);
    IBuffer* buffer = Buffer_GetArgument(args, argc, 0);
    int32_t surface = -1;
    if (buffer == nullptr || !SurfaceArg(args, argc, &surface)) return;
    RValue_InitBool(&result, buffer->SetSurfaceDepth(surface, Arg_GetInt32(args, argc, 2)));
}

// In the buffer family's order; the family's name table places them.
const BuiltinRow kTransformRows[] = {
    {"buffer_copy", 5, BufferCopy},
    {"buffer_copy_stride", 8, BufferCopyStride},
    {"buffer_fill", 5, BufferFill},
    {"buffer_md5", 3, BufferMd5},
    {"buffer_sha1", 3, BufferSha1},
    {"buffer_crc32", 3, BufferCrc32},
    {"buffer_base64_encode", 3, BufferBase64Encode},
    {"buffer_base64_decode", 1, BufferBase64Decode},
    {"buffer_base64_decode_ext", 3, BufferBase64DecodeExt},
    {"buffer_get_surface", 3, BufferGetSurface},
    {"buffer_get_surface_depth", 3, BufferGetSurfaceDepth},
    {"buffer_set_surface", 3, BufferSetSurface},
    {"buffer_set_surface_depth", 3, BufferSetSurfaceDepth},
    {"buffer_compress", 3, BufferCompress},
    {"buffer_decompress", 1, BufferDecompress},
};

}  // namespace

// The span views a static array and stays valid while the program runs. Counts must cover the
// highest index a handler reads: BufferCopyStride reads up to index 7 and is listed with 8.
std::span<const BuiltinRow> Builtins_BufferTransformRows() { return kTransformRows; }
