// The value byte format: writing a script value into a buffer field by field
// through the typed writes, and reading it back with every count, depth and
// field checked, since saved games and script buffers are outside bytes.
#include "runner/data/value_buffer.h"

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/data/buffer.h"

namespace {

// Every value in the stream starts with its 4-byte kind word.
constexpr uint64_t kMinValueBytes = 4;

bool WriteInteger(IBuffer* buffer, int32_t type, int64_t number) {
    RValue field;
    field.flags = 0;
    RValue_InitInt64(&field, number);
    return buffer->Write(type, &field) == BUFFER_OK;
}

bool WriteReal(IBuffer* buffer, double real) {
    RValue field;
    field.flags = 0;
    RValue_InitReal(&field, real);
    return buffer->Write(buffer_f64, &field) == BUFFER_OK;
}

struct WriteContext {
    IBuffer* buffer;
    // The arrays being written, outermost first: an array met again on this
    // chain is a cycle.
    const ValueArray* chain[VALUE_BUFFER_MAX_DEPTH];
    int32_t depth;
    bool refused;
};

bool OnChain(const WriteContext& context, const ValueArray* record) {
    for (int32_t i = 0; i < context.depth; ++i) {
        if (context.chain[i] == record) return true;
    }
    return false;
}

// Writes one value; false when the buffer refused a field (the stream is
// then incomplete and writing stops).
bool WriteValue(WriteContext& context, const RValue* value) {
    IBuffer* buffer = context.buffer;
    const uint32_t kindWord = value->kind;
    if (kindWord == VALUE_ARRAY && value->arr &&
        (context.depth >= VALUE_BUFFER_MAX_DEPTH || OnChain(context, value->arr))) {
        // Written as undefined so that the stream stays readable.
        context.refused = true;
        return WriteInteger(buffer, buffer_u32, VALUE_UNDEFINED);
    }
    if (!WriteInteger(buffer, buffer_u32, kindWord)) return false;
    // The payload follows only for the kind words that the reader knows, so
    // that both sides agree on where the next value starts.
    switch (kindWord) {
        case VALUE_REAL:
        case VALUE_BOOL:
            return WriteReal(buffer, value->real);
        case VALUE_STRING:
            return buffer->WriteString(value->str ? value->str->text : nullptr) == BUFFER_OK;
        case VALUE_ARRAY: {
            const ValueArray* record = value->arr;
            // A null array is written as an empty one: the count always
            // follows, so the next value's kind word is never taken for it.
            if (!record) return WriteInteger(buffer, buffer_s32, 0);
            const int32_t count = record->length > 0 ? record->length : 0;
            if (!WriteInteger(buffer, buffer_s32, count)) return false;
            context.chain[context.depth++] = record;
            bool written = true;
            for (int32_t i = 0; i < count && written; ++i) written = WriteValue(context, &record->items[i]);
            --context.depth;
            return written;
        }
        case VALUE_PTR:
        case VALUE_INT64:
        case VALUE_REF:
            return WriteInteger(buffer, buffer_u64, value->v64);
        case VALUE_INT32:
            return WriteInteger(buffer, buffer_s32, value->v32);
        default:
            return true;
    }
}

struct ReadContext {
    IBuffer* buffer;
    // Bytes the stream may occupy, and the least number of bytes that the
    // values and counts read so far and the elements announced by counts
    // take (4 each). Keeping promised <= limit bounds the elements allocated
    // by the size of the input.
    uint64_t limit;
    uint64_t promised;
    const char* failure;
};

bool Fail(ReadContext& context, RValue* value, const char* reason) {
    value->v64 = 0;
    value->kind = VALUE_UNDEFINED;
    if (!context.failure) context.failure = reason;
    return false;
}

// Frees an array made by a failed read, with the arrays nested in it: they
// are reachable from nowhere else.
void DiscardArray(ValueArray* record) {
    for (int32_t i = 0; i < record->length; ++i) {
        RValue* element = &record->items[i];
        if (RValue_Kind(element) != VALUE_ARRAY || !element->arr) continue;
        DiscardArray(element->arr);
        element->v64 = 0;
        element->kind = VALUE_UNDEFINED;
    }
    // The owner releases the remaining elements (strings) with the record.
    delete record->owner;
}

bool ReadValue(ReadContext& context, RValue* value, int32_t depth);

bool ReadArray(ReadContext& context, RValue* value, int32_t depth) {
    IBuffer* buffer = context.buffer;
    RValue field;
    field.flags = 0;
    RValue_InitUndefined(&field);
    if (buffer->Read(buffer_s32, &field) != BUFFER_OK) return Fail(context, value, "truncated array count");
    const int32_t count = field.v32;
    if (count < 0) return Fail(context, value, "negative array count");
    if (depth >= VALUE_BUFFER_MAX_DEPTH) return Fail(context, value, "arrays nested too deep");
    // The count word itself, then at least a kind word per element.
    context.promised += kMinValueBytes * (1 + static_cast<uint64_t>(count));
    if (context.promised > context.limit) return Fail(context, value, "array count larger than the data left");

    ValueArray* record = ValueArray_Create();
    if (count > 0) {
        record->items = static_cast<RValue*>(
            MemoryManager_Alloc(static_cast<size_t>(count) * sizeof(RValue), __FILE__, __LINE__, true));
        if (!record->items) {
            delete record->owner;
            return Fail(context, value, "out of memory");
        }
    }
    record->length = count;
    record->capacity = count;
    value->arr = record;
    value->kind = VALUE_ARRAY;
    for (int32_t i = 0; i < count; ++i) {
        if (!ReadValue(context, &record->items[i], depth + 1)) {
            DiscardArray(record);
            return Fail(context, value, "bad array element");
        }
    }
    return true;
}

bool ReadValue(ReadContext& context, RValue* value, int32_t depth) {
    IBuffer* buffer = context.buffer;
    value->v64 = 0;
    value->kind = VALUE_UNDEFINED;
    RValue field;
    field.flags = 0;
    RValue_InitUndefined(&field);
    if (buffer->Read(buffer_s32, &field) != BUFFER_OK) return Fail(context, value, "truncated kind");
    const auto kindWord = static_cast<uint32_t>(field.v32);
    if (kindWord > VALUE_REF) {
        // Nothing follows a kind word above 15; only unset is a real value.
        if (kindWord == VALUE_UNSET) {
            value->kind = VALUE_UNSET;
            return true;
        }
        return Fail(context, value, "unknown kind");
    }
    switch (kindWord) {
        case VALUE_REAL:
        case VALUE_BOOL:
            if (buffer->Read(buffer_f64, &field) != BUFFER_OK) return Fail(context, value, "truncated real");
            value->real = field.real;
            break;
        case VALUE_STRING:
            // A string that runs to the end of the data without its NUL was
            // cut short: the position then lies past the end.
            if (buffer->Read(buffer_string, &field) != BUFFER_OK || RValue_Kind(&field) != VALUE_STRING ||
                buffer->position > buffer->size) {
                RValue_Free(&field);
                return Fail(context, value, "truncated string");
            }
            value->str = field.str;
            break;
        case VALUE_ARRAY:
            return ReadArray(context, value, depth);
        case VALUE_PTR:
        case VALUE_INT64:
        case VALUE_REF:
            if (buffer->Read(buffer_u64, &field) != BUFFER_OK) return Fail(context, value, "truncated integer");
            value->v64 = field.v64;
            // An address read from outside bytes never owns anything.
            if (kindWord == VALUE_PTR) value->flags &= ~VALUE_FLAG_OWNED;
            break;
        case VALUE_INT32:
            if (buffer->Read(buffer_s32, &field) != BUFFER_OK) return Fail(context, value, "truncated integer");
            value->v32 = field.v32;
            break;
        default:
            // Struct, method, accessor and the payload-less kinds keep a
            // payload of 0: struct contents are not stored.
            break;
    }
    value->kind = kindWord;
    return true;
}

}  // namespace

bool RValue_WriteToBuffer(const RValue* value, IBuffer* buffer) {
    if (!value || !buffer) return false;
    WriteContext context{};
    context.buffer = buffer;
    const bool written = WriteValue(context, value);
    if (context.refused) {
        Log_Write(LogLevel::Warning, "buffer", "a cyclic or too deeply nested array was written as undefined");
    }
    return written && !context.refused;
}

bool RValue_ReadFromBuffer(RValue* value, IBuffer* buffer) {
    if (!value) return false;
    if (!buffer) {
        value->v64 = 0;
        value->kind = VALUE_UNDEFINED;
        return false;
    }
    ReadContext context{};
    context.buffer = buffer;
    // A wrap buffer can be read round and round; no genuine stream is longer
    // than the buffer itself.
    if (buffer->kind == buffer_wrap) {
        context.limit = buffer->size;
    } else {
        context.limit = buffer->position < buffer->size ? buffer->size - buffer->position : 0;
    }
    context.promised = kMinValueBytes;
    const uint32_t start = buffer->position;
    if (ReadValue(context, value, 0)) return true;
    Log_Write(LogLevel::Warning, "buffer", "cannot read a value at offset %u: %s", start, context.failure);
    return false;
}
