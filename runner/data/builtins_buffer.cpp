// The buffer built-ins of the table: creation and deletion, typed reads and
// writes, seeking, whole-file saves and loads, and the queries.
#include <climits>
#include <cstdlib>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_hooks.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"

namespace {

// Exposes buffers to scripts: kBufferRows pairs script names with argument counts and handlers,
// and Builtins_BufferRows hands the rows out. A handler typically resolves its buffer argument
// through the table, reads the other arguments by position and leaves the work to the IBuffer.
// Where a failure value is put into result first, an early return already carries the answer.
// Buffer_GetArgument serves handlers that need a live buffer, while QueryBuffer and BufferExists
// treat a missing one as an ordinary answer.
void SetReal(RValue& result, double value) { RValue_InitReal(&result, value); }

// The index of a buffer argument, checked against the table: a wrong kind or
// an index outside the table raises and gives -1.
int32_t ArgIndex(RValue* args, int argc, int i) {
    return Arg_GetRefIndexChecked(args, argc, i, static_cast<int32_t>(REF_BUFFER), Buffer_SlotCount(), nullptr, false,
                                  false);
}

// True for the kinds a buffer query reads an index from.
bool IsIndexKind(const RValue* value) {
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
        case VALUE_REF: return true;
        default: return false;
    }
}

// The live buffer of a query argument, or null (the argument error raised
// only for a wrong reference type or an index outside the table).
IBuffer* QueryBuffer(RValue* args, int argc) {
    // The kind is tested first because ArgIndex raises for a wrong one; here such a value just
    // gives null, which the callers report as -1.
    if (!IsIndexKind(Arg_GetValue(args, argc, 0))) return nullptr;
    const int32_t index = ArgIndex(args, argc, 0);
    return index >= 0 ? Buffer_FromIndex(index) : nullptr;
}

void BufferCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The error returns below leave this -1 as the script's answer.
    SetReal(result, -1);
    const int32_t size = Arg_GetInt32(args, argc, 0);
    const int32_t kind = Arg_GetInt32(args, argc, 1);
    const int32_t alignment = Arg_GetInt32(args, argc, 2);
    if (size < 0) {
        Core_RaiseError("buffer_create: Illegal size %d", size);
        return;
    }
    // Both ends of the range are allowed: 1 and BUFFER_MAX_ALIGNMENT pass, 0 is refused.
    if (alignment < 1 || alignment > static_cast<int32_t>(BUFFER_MAX_ALIGNMENT)) {
        Core_RaiseError("buffer_create: Illegal alignment size %d", alignment);
        return;
    }
    const int32_t index = Buffer_Create(size, kind, alignment);
    // The index is looked up again before it becomes a reference, so a creation that left no
    // buffer in the slot keeps the -1.
    if (Buffer_FromIndex(index) != nullptr) Buffer_SetResultReference(result, index);
}

void BufferDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t index = ArgIndex(args, argc, 0);
    if (index < 0) return;
    int32_t inUse = 0;
    // The use check and the deletion are a single table call; when it refuses, inUse carries the
    // count for the message.
    if (!Buffer_DeleteUnlessInUse(index, &inUse)) Core_RaiseError("Cannot delete buffer, it's in use by %d others", inUse);
}

void BufferWrite(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    IBuffer* buffer = Buffer_GetArgument(args, argc, 0);
    if (buffer == nullptr) return;
    const int32_t type = Arg_GetInt32(args, argc, 1);
    const RValue* value = Arg_GetValue(args, argc, 2);
    if (RValue_Kind(value) == VALUE_UNDEFINED) {
        Core_RaiseError("%s: argument 3 incorrect type (%s) expecting a Number (ZQGR)", Value_CurrentFunctionName(),
                        RValue_KindName(value));
    }
    // The script gets the status of Write, not a byte count: BUFFER_NO_ROOM, for example, when a
    // buffer that neither grows nor wraps is full.
    SetReal(result, buffer->Write(type, value));
}

void BufferRead(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, 0);
    IBuffer* buffer = Buffer_GetArgument(args, argc, 0);
    if (buffer == nullptr) return;
    // Read goes into a local value because a failure can leave the BUFFER_READ_OUTSIDE marker
    // there, which must not reach the script; result then keeps its 0.
    RValue out{};
    RValue_InitUndefined(&out);
    if (buffer->Read(Arg_GetInt32(args, argc, 1), &out) == BUFFER_OK) {
        // The assignment has to come before the release, while out still holds any text that was
        // read.
        RValue_Assign(&result, &out);
        RValue_Free(&out);
        return;
    }
    // Worked out before RValue_Free releases out. An unknown type also fails but leaves 0.0
    // instead of the marker, so it raises nothing here.
    const bool outside = RValue_Kind(&out) == VALUE_REAL && out.real == BUFFER_READ_OUTSIDE;
    RValue_Free(&out);
    // Reading past the end of a buffer_fast buffer stays silent and gives 0.
    if (outside && buffer->kind != buffer_fast) Core_RaiseError("Attempting to read from outside the buffer, returning 0");
}

void BufferPoke(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    IBuffer* buffer = Buffer_GetArgument(args, argc, 0);
    if (buffer == nullptr) return;
    // Nothing tells the script whether the value was stored: Poke drops one that does not fit
    // without a status.
    buffer->Poke(Arg_GetInt32(args, argc, 1), Arg_GetInt32(args, argc, 2), Arg_GetValue(args, argc, 3));
}

void BufferPeek(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    IBuffer* buffer = Buffer_GetArgument(args, argc, 0);
    if (buffer == nullptr) return;
    // Peek fills result directly, as it has no failure marker that would need filtering out the
    // way BufferRead does.
    buffer->Peek(Arg_GetInt32(args, argc, 1), Arg_GetInt32(args, argc, 2), &result);
}

void BufferSeek(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    IBuffer* buffer = Buffer_GetArgument(args, argc, 0);
    if (buffer == nullptr) return;
    SetReal(result, buffer->Seek(Arg_GetInt32(args, argc, 1), Arg_GetInt32(args, argc, 2)));
}

void BufferSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, 0);
    IBuffer* buffer = Buffer_GetArgument(args, argc, 0);
    // The script's result stays 0 whether or not the save succeeds. The fixed 0 and -1 stand where
    // buffer_save_ext passes the script's arguments 2 and 3.
    if (buffer != nullptr) buffer->Save(Arg_GetString(args, argc, 1), 0, -1);
}

void BufferSaveExt(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    IBuffer* buffer = Buffer_GetArgument(args, argc, 0);
    if (buffer == nullptr) return;
    buffer->Save(Arg_GetString(args, argc, 1), Arg_GetInt32(args, argc, 2), Arg_GetInt32(args, argc, 3));
}

void BufferLoad(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    const char* name = Arg_GetString(args, argc, 0);
    const int32_t index = Buffer_AllocIndex();
    auto* buffer = new Buffer_Standard();
    // From here on the table holds the buffer, so a failed load must go through Buffer_Free; a
    // plain delete would leave the slot pointing at freed memory.
    Buffer_Store(index, buffer);
    if (!buffer->Load(name, 0, -1, 0)) {
        Buffer_Free(index);
        Core_OutputPrintf("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name);
        return;
    }
    // Rewinds after the load, so the script's first read starts at the first byte.
    buffer->position = 0;
    Buffer_SetResultReference(result, index);
}

void BufferLoadExt(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    IBuffer* buffer = Buffer_GetArgument(args, argc, 0);
    if (buffer == nullptr) return;
    // The script's argument 2 is the last parameter of Load. The 0 and -1 before it are the two
    // values that buffer_load_partial lets the script choose.
    buffer->Load(Arg_GetString(args, argc, 1), 0, -1, Arg_GetInt32(args, argc, 2));
}

void BufferLoadPartial(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    IBuffer* buffer = Buffer_GetArgument(args, argc, 0);
    if (buffer == nullptr) return;
    buffer->Load(Arg_GetString(args, argc, 1), Arg_GetInt32(args, argc, 2), Arg_GetInt32(args, argc, 3),
                 Arg_GetInt32(args, argc, 4));
}

// Never raises: a reference of another type, or any value that names no
// live slot, is simply not a buffer.
void BufferExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue* value = Arg_GetValue(args, argc, 0);
    // Means that no index was found: kinds not handled below and text without a number keep it,
    // and the range test at the end turns it into false.
    int64_t index = -1;
    switch (RValue_Kind(value)) {
        case VALUE_REF:
            if (RValue_RefType(value) == REF_BUFFER) index = RValue_RefIndex(value);
            break;
        case VALUE_REAL:
        // A bool is read through the same real field as a number. Fractions are cut off, so 2.9
        // asks about slot 2.
        case VALUE_BOOL: index = Real_TruncateToInt64(value->real); break;
        case VALUE_INT32: index = value->v32; break;
        case VALUE_INT64: index = value->v64; break;
        case VALUE_STRING:
            if (value->str != nullptr && value->str->text != nullptr) {
                char* end = nullptr;
                const long long parsed = std::strtoll(value->str->text, &end, 10);
                // strtoll leaves end at the start of the text when it finds no number. Text after
                // the digits is ignored: "12abc" gives 12, while "abc" keeps -1.
                if (end != value->str->text) index = parsed;
            }
            break;
        default: break;
    }
    // The range is tested in 64 bits before the cast; 4294967296 would otherwise narrow to 0 and
    // ask about the first slot.
    const bool live = index >= 0 && index <= INT32_MAX && Buffer_FromIndex(static_cast<int32_t>(index)) != nullptr;
    RValue_InitBool(&result, live);
}

void BufferGetType(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Goes through QueryBuffer, so an index inside the table whose slot is free answers -1 without
    // an argument error.
    IBuffer* buffer = QueryBuffer(args, argc);
    SetReal(result, buffer != nullptr ? static_cast<double>(buffer->kind) : -1.0);
}

void BufferGetAlignment(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    IBuffer* buffer = QueryBuffer(args, argc);
    SetReal(result, buffer != nullptr ? static_cast<double>(buffer->alignment) : -1.0);
}

void BufferGetSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (IBuffer* buffer = Buffer_GetArgument(args, argc, 0)) SetReal(result, buffer->size);
}

void BufferTell(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (IBuffer* buffer = Buffer_GetArgument(args, argc, 0)) SetReal(result, buffer->position);
}

// A buffer in use (a buffer sound plays from its bytes on the audio thread,
// an asynchronous operation holds it) keeps its block: a resize would free
// it under the reader.
void BufferResize(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    IBuffer* buffer = Buffer_GetArgument(args, argc, 0);
    if (buffer == nullptr) return;
    if (buffer->inUseCount > 0) {
        Core_RaiseError("Cannot resize buffer, it's in use by %d others", buffer->inUseCount);
        return;
    }
    buffer->Resize(Arg_GetInt32(args, argc, 1));
}

void BufferSizeof(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Takes a type number rather than a buffer, so it works before any buffer exists.
    SetReal(result, Buffer_DataTypeSize(Arg_GetInt32(args, argc, 0)));
}

void BufferGetAddress(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    IBuffer* buffer = Buffer_GetArgument(args, argc, 0);
    if (buffer == nullptr) return;
    // This is the buffer's own block, not a copy. The pointer goes stale once the block is
    // replaced, as by a resize, and nothing here marks the buffer as in use to prevent that.
    result.ptr = buffer->data;
    result.kind = VALUE_PTR;
}

void BufferGetUsedSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    SetReal(result, -1);
    if (IBuffer* buffer = Buffer_GetArgument(args, argc, 0)) SetReal(result, buffer->usedSize);
}

// The used size can be raised (up to the size), never lowered.
void BufferSetUsedSize(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    IBuffer* buffer = Buffer_GetArgument(args, argc, 0);
    if (buffer == nullptr) return;
    const int32_t size = Arg_GetInt32(args, argc, 1);
    if (size < 0) {
        Core_RaiseError("Illegal size passed to buffer_set_used_size %d", size);
        return;
    }
    // With 10 bytes used and a size of 64, a request for 4 keeps 10, one for 40 gives 40 and one
    // for 100 is cut to 64. The casts rely on negative sizes having been turned away above.
    uint32_t used = buffer->usedSize > static_cast<uint32_t>(size) ? buffer->usedSize : static_cast<uint32_t>(size);
    if (used > buffer->size) used = buffer->size;
    buffer->usedSize = used;
}

// The table's order; the rows of the transforms and of the asynchronous
// saves and loads are registered by their own areas.
const BuiltinRow kBufferRows[] = {
    {"buffer_create", 3, BufferCreate},
    {"buffer_delete", 1, BufferDelete},
    {"buffer_write", 3, BufferWrite},
    {"buffer_read", 2, BufferRead},
    {"buffer_poke", 4, BufferPoke},
    {"buffer_peek", 3, BufferPeek},
    {"buffer_seek", 3, BufferSeek},
    {"buffer_save", 2, BufferSave},
    {"buffer_save_ext", 4, BufferSaveExt},
    {"buffer_load", 1, BufferLoad},
    {"buffer_load_ext", 3, BufferLoadExt},
    {"buffer_load_partial", 5, BufferLoadPartial},
    {"buffer_exists", 1, BufferExists},
    {"buffer_get_type", 1, BufferGetType},
    {"buffer_get_alignment", 1, BufferGetAlignment},
    {"buffer_get_size", 1, BufferGetSize},
    {"buffer_tell", 1, BufferTell},
    {"buffer_resize", 2, BufferResize},
    {"buffer_sizeof", 1, BufferSizeof},
    {"buffer_get_address", 1, BufferGetAddress},
    {"buffer_get_used_size", 1, BufferGetUsedSize},
    {"buffer_set_used_size", 2, BufferSetUsedSize},
};

}  // namespace

// The span views a static array, so it stays valid while the program runs. A row's count has to
// cover the highest argument its handler reads: BufferLoadPartial reads up to index 4 and is
// listed with 5.
std::span<const BuiltinRow> Builtins_BufferRows() { return kBufferRows; }
