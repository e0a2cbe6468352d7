// Value text: rendering of every kind with its recursion guard, the growable
// text buffers it writes into, and string repetition.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/reference.h"
#include "runner/core/scoped_value.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_hooks.h"
#include "runner/core/value_string.h"

// Renders a value as text by appending to a growable C buffer that callers pass as a write
// position, a block start and a capacity. RValue_AppendText chooses the form by kind; arrays come
// back to it for each element, and AppendBytes is the one place where that buffer grows. Two
// globals steer the recursion: this level, above 0 inside an array or struct, makes strings appear
// in quotes, and g_visited ends a cycle with a warning text instead of endless recursion. Neither
// global has a lock, so rendering must stay on one thread. String repetition works apart from this
// and fixes the size of its result before filling it.
int32_t ValueText_NestingLevel = 0;

namespace {

// Addresses of the arrays and structs on the current rendering path, in ascending order for binary
// search. An entry leaves when its container is finished, so one array that appears twice side by
// side is rendered twice; only an array inside itself is a cycle.
std::vector<const void*> g_visited;

// The value must be of string kind, since str is read without a check of the kind.
const char* TextOf(const RValue* value) {
    return value->str != nullptr ? value->str->text : nullptr;
}

// Keeps the rendering state balanced when a raised error unwinds through it.
class NestingScope {
public:
    NestingScope() { ++ValueText_NestingLevel; }
    ~NestingScope() { --ValueText_NestingLevel; }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;
};

// Holds an address in the visited set for as long as its container is being rendered, also when an
// error unwinds. Callers test VisitedSet_Contains first, because the insertion does not reject a
// duplicate.
class VisitScope {
public:
    explicit VisitScope(const void* address) : address_(address) { VisitedSet_Insert(address); }
    ~VisitScope() { VisitedSet_Remove(address_); }
    VisitScope(const VisitScope&) = delete;
    VisitScope& operator=(const VisitScope&) = delete;

private:
    const void* address_;
};

// Appends length bytes and a terminator, and updates position, start and capacity together. A null
// start means that no block exists yet, and the position is then ignored. The piece must lie
// outside the buffer, because growing may move the block before the copy.
void AppendBytes(char** position, char** start, int32_t* capacity, const char* piece,
                 size_t length) {
    int64_t used = *start != nullptr ? *position - *start : 0;
    // The extra byte is for the terminator. With capacity 256, 250 bytes used and a piece of 10,
    // needed is 261 and the block grows to 512; with capacity 0 the first block is exactly as
    // large as needed.
    int64_t needed = used + static_cast<int64_t>(length) + 1;
    if (*start == nullptr || needed > *capacity) {
        if (needed > INT32_MAX) {
            Core_RaiseError("string too long");
            return;
        }
        int64_t grown =
            std::min<int64_t>(std::max<int64_t>(int64_t{*capacity} * 2, needed), INT32_MAX);
        auto* block = static_cast<char*>(VN_REALLOC(*start, static_cast<size_t>(grown)));
        // On a failed allocation the old block, its text and all three variables stay as they
        // were, and the piece is dropped.
        if (block == nullptr) return;
        *start = block;
        *position = block + used;
        *capacity = static_cast<int32_t>(grown);
    }
    std::memcpy(*position, piece, length);
    *position += length;
    **position = '\0';
}

void AppendFormatted(char** position, char** start, int32_t* capacity, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Meant for short pieces: output beyond 511 characters is cut, so names of unknown length go
// through TextBuffer_AppendString instead.
void AppendFormatted(char** position, char** start, int32_t* capacity, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0) return;
    AppendBytes(position, start, capacity, text,
                std::min<size_t>(static_cast<size_t>(length), sizeof text - 1));
}

// The text of a real: "NaN", "inf"/"-inf", whole values as integers, others
// with two decimals. The largest double takes 309 digits and the decimals.
size_t FormatReal(char* text, size_t size, double real) {
    int length;
    if (std::isnan(real)) {
        length = std::snprintf(text, size, "NaN");
    } else if (std::isinf(real)) {
        // A real counts as whole when truncating it and converting back gives the same number: 3.0
        // becomes "3", while 2.5 fails the test and becomes "2.50".
        length = std::snprintf(text, size, "%s", real < 0 ? "-inf" : "inf");
    } else if (int64_t whole = Real_TruncateToInt64(real); static_cast<double>(whole) == real) {
        length = std::snprintf(text, size, "%" PRId64, whole);
    } else {
        length = std::snprintf(text, size, "%.2f", real);
    }
    // snprintf reports the length it would have needed, so the result is limited to what really
    // fits in text.
    return length < 0 ? 0 : std::min(static_cast<size_t>(length), size - 1);
}

void AppendReal(char** position, char** start, int32_t* capacity, double real) {
    char text[512];
    AppendBytes(position, start, capacity, text, FormatReal(text, sizeof text, real));
}

// Gives the elements between "[ " and " ]" with bare commas: 1 and the string a become [ 1,"a" ],
// and an empty array has two spaces between its brackets. A null record gets the same warning text
// as a cycle.
void AppendArray(char** position, char** start, int32_t* capacity, const RValue* value) {
    NestingScope nesting;
    ValueArray* record = value->arr;
    if (record == nullptr || VisitedSet_Contains(record)) {
        TextBuffer_AppendString(position, start, capacity, "\"Warning: recursive array found\"");
        return;
    }
    VisitScope visit(record);
    TextBuffer_AppendString(position, start, capacity, "[ ");
    // The length is read again each time: an accessor's getter may change it.
    for (int32_t i = 0; i < record->length; ++i) {
        if (i > 0) TextBuffer_AppendString(position, start, capacity, ",");
        ScopedValue element;
        // Reading through Array_ReadElement instead of the raw storage lets accessors supply the
        // element, so script code may run in the middle of the rendering.
        Array_ReadElement(&element.value, const_cast<RValue*>(value), nullptr, i, false, false);
        RValue_AppendText(position, start, capacity, &element.value);
    }
    TextBuffer_AppendString(position, start, capacity, " ]");
}

// The text comes from the callToString hook. Without a hook, or when the call fails or gives
// something other than a string, nothing is appended.
void AppendStruct(char** position, char** start, int32_t* capacity, const RValue* value) {
    ZQObjectBase* object = value->obj;
    if (object == nullptr) {
        TextBuffer_AppendString(position, start, capacity, "null");
        return;
    }
    NestingScope nesting;
    if (VisitedSet_Contains(object)) {
        TextBuffer_AppendString(position, start, capacity, "\"Warning: recursive struct found\"");
        return;
    }
    // The visited entry stays in place during the hook, although the nesting level is reset for
    // it, so a struct whose text renders the struct itself still meets the warning.
    VisitScope visit(object);
    const ValueHooks& hooks = Value_Hooks();
    if (hooks.callToString == nullptr) return;
    ScopedValue result;
    bool called;
    {
        // The struct's own text starts unquoted, whatever encloses it.
        int32_t saved = ValueText_NestingLevel;
        // Restoring in a destructor keeps the level right for the enclosing container even if the
        // hook raises an error.
        struct Restore {
            int32_t level;
            ~Restore() { ValueText_NestingLevel = level; }
        } restore{saved};
        ValueText_NestingLevel = 0;
        called = hooks.callToString(object, &result.value);
    }
    if (called && RValue_Kind(&result.value) == VALUE_STRING && TextOf(&result.value) != nullptr) {
        TextBuffer_AppendString(position, start, capacity, TextOf(&result.value));
    }
}

// Gives "ref <type> <name>" when the index resolves to a name, otherwise "ref <type> <index>".
void AppendRef(char** position, char** start, int32_t* capacity, const RValue* value) {
    uint32_t type = RValue_RefType(value);
    int32_t index = RValue_RefIndex(value);
    const char* typeName = RefType_Name(static_cast<int32_t>(type));
    const ValueHooks& hooks = Value_Hooks();
    // A top byte of 1 marks an asset type, and the low 24 bits are the kind passed to the hook:
    // type 0x01000005 asks for kind 5. A negative index is never looked up.
    if ((type >> 24) == 1 && index >= 0 && hooks.assetName != nullptr) {
        const char* name = hooks.assetName(index, static_cast<int32_t>(type & 0xFFFFFF));
        if (name != nullptr && std::strcmp(name, "<undefined>") != 0) {
            AppendFormatted(position, start, capacity, "ref %s ", typeName);
            TextBuffer_AppendString(position, start, capacity, name);
            return;
        }
    }
    AppendFormatted(position, start, capacity, "ref %s %d", typeName, index);
}

}  // namespace

// Writes into a fixed buffer without allocating. Kinds not handled here, such as strings, arrays
// and references, give false and leave text untouched, so the caller must test the result before
// using it.
bool RValue_ScalarText(const RValue* value, char* text, size_t size) {
    int length = -1;
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
            FormatReal(text, size, value->real);
            return true;
        case VALUE_UNDEFINED:
            length = std::snprintf(text, size, "undefined");
            break;
        case VALUE_INT32:
            length = std::snprintf(text, size, "%d", value->v32);
            break;
        case VALUE_INT64:
            length = std::snprintf(text, size, "%" PRId64, value->v64);
            break;
        case VALUE_BOOL:
            length = std::snprintf(text, size, "%s", value->real != 0 ? "1" : "0");
            break;
        default:
            return false;
    }
    return length >= 0;
}

void TextBuffer_AppendString(char** position, char** start, int32_t* capacity, const char* text) {
    AppendBytes(position, start, capacity, text, std::strlen(text));
}

void RValue_AppendText(char** position, char** start, int32_t* capacity, const RValue* value) {
    switch (RValue_Kind(value)) {
        case VALUE_REAL:
            AppendReal(position, start, capacity, value->real);
            break;
        case VALUE_STRING: {
            const char* text = TextOf(value);
            // A string without text adds nothing, not even quotes in a nested position.
            if (text == nullptr) break;
            bool quoted = ValueText_NestingLevel > 0;
            if (quoted) TextBuffer_AppendString(position, start, capacity, "\"");
            AppendBytes(position, start, capacity, text,
                        static_cast<size_t>(SharedString_Length(value->str)));
            if (quoted) TextBuffer_AppendString(position, start, capacity, "\"");
            break;
        }
        case VALUE_ARRAY:
            AppendArray(position, start, capacity, value);
            break;
        case VALUE_PTR:
            if (value->ptr != nullptr) {
                AppendFormatted(position, start, capacity, "%p", value->ptr);
            } else {
                TextBuffer_AppendString(position, start, capacity, "null");
            }
            break;
        case VALUE_UNDEFINED:
            TextBuffer_AppendString(position, start, capacity, "undefined");
            break;
        case VALUE_OBJECT:
            AppendStruct(position, start, capacity, value);
            break;
        case VALUE_INT32:
            AppendFormatted(position, start, capacity, "%d", value->v32);
            break;
        case VALUE_INT64:
            AppendFormatted(position, start, capacity, "%" PRId64, value->v64);
            break;
        case VALUE_BOOL:
            TextBuffer_AppendString(position, start, capacity, value->real != 0 ? "1" : "0");
            break;
        case VALUE_REF:
            AppendRef(position, start, capacity, value);
            break;
        case VALUE_UNSET:
            // An unset value is the one kind that raises an error here; kinds unknown to the
            // switch add nothing.
            Core_RaiseError("STRING argument is unset");
            break;
        default:
            break;
    }
}

// Renders into a temporary block first, so an error raised during rendering leaves the buffer's
// content and length as they were.
void TextBuffer_AppendValue(TextBuffer* buffer, const RValue* value) {
    struct Temporary {
        char* start = static_cast<char*>(VN_ALLOC_UNCLEARED(256));
        // Rendering receives the address of start, so after growth this frees the current block
        // and not the first one.
        ~Temporary() { VN_FREE(start); }
    } text;
    if (text.start == nullptr) return;
    text.start[0] = '\0';
    char* position = text.start;
    int32_t capacity = 256;
    RValue_AppendText(&position, &text.start, &capacity, value);
    auto length = static_cast<int32_t>(position - text.start);
    char* destination = TextBuffer_Reserve(buffer, length);
    if (destination == nullptr) return;
    // The terminator is copied too but not counted in the buffer's length.
    std::memcpy(destination, text.start, static_cast<size_t>(length) + 1);
    buffer->length += length;
}

// Takes pointers to 64-bit addresses, in the style of a qsort callback. It compares instead of
// subtracting, because a 64-bit difference does not fit the int32 result.
int32_t VisitedSet_Compare(const void* first, const void* second) {
    const uint64_t a = *static_cast<const uint64_t*>(first);
    const uint64_t b = *static_cast<const uint64_t*>(second);
    return a > b ? 1 : (a < b ? -1 : 0);
}

namespace {
// Ascending by VisitedSet_Compare.
bool VisitedBefore(const void* const& a, const void* const& b) {
    const uint64_t first = reinterpret_cast<uintptr_t>(a);
    const uint64_t second = reinterpret_cast<uintptr_t>(b);
    return VisitedSet_Compare(&first, &second) < 0;
}
}  // namespace

// Gives the index at which the address was entered. An address already present is entered again in
// front of its equal.
int32_t VisitedSet_Insert(const void* address) {
    if (g_visited.capacity() == 0) g_visited.reserve(10);
    // Storage grows before the search, because reserve would invalidate the iterator that
    // lower_bound returns. Each step adds half: 10, 15, 22.
    if (g_visited.size() == g_visited.capacity()) g_visited.reserve(g_visited.capacity() * 3 / 2);
    auto at = std::lower_bound(g_visited.begin(), g_visited.end(), address, VisitedBefore);
    auto position = static_cast<int32_t>(at - g_visited.begin());
    g_visited.insert(at, address);
    return position;
}

bool VisitedSet_Contains(const void* address) {
    return std::binary_search(g_visited.begin(), g_visited.end(), address, VisitedBefore);
}

// Takes out one entry for the address, which balances one insertion. An absent address is logged
// and the set stays unchanged.
void VisitedSet_Remove(const void* address) {
    auto at = std::lower_bound(g_visited.begin(), g_visited.end(), address, VisitedBefore);
    if (at == g_visited.end() || *at != address) {
        Core_DebugPrintf("This should not happen\n");
        return;
    }
    g_visited.erase(at);
}

// Puts count copies of the piece into a new string in out. A false result means that no string was
// made, and callers must not read out.
bool String_NewRepeated(RValue* out, const char* name, const char* piece, int64_t pieceLength, int64_t count) {
    // Copies of nothing cost nothing: no loop over a count of billions.
    if (count < 0 || pieceLength <= 0) count = 0;
    // Dividing the limit avoids overflow in pieceLength * count. With a limit of 10 and a piece of
    // 3 bytes, 10 / 3 is 3: three copies pass and four are refused.
    if (pieceLength > 0 && count > STRING_REPEAT_MAX_BYTES / pieceLength) {
        Core_RaiseError("%s :: %lld copies of a text of %lld bytes are more than the %lld bytes a repeated text "
                        "can hold",
                        name, static_cast<long long>(count), static_cast<long long>(pieceLength),
                        static_cast<long long>(STRING_REPEAT_MAX_BYTES));
        return false;
    }
    char* text = Value_NewStringText(out, pieceLength * count);
    if (text == nullptr) return false;
    for (int64_t i = 0; i < count; ++i) std::memcpy(text + i * pieceLength, piece, static_cast<size_t>(pieceLength));
    return true;
}

// Turns value from a repeat count into the repeated string. A stringValue that is not a string
// gives an empty result, and a failed repetition leaves value unchanged.
void RValue_RepeatString(RValue* value, const RValue* stringValue) {
    int32_t count = RValue_ToInt32(value);
    const char* piece = "";
    int64_t pieceLength = 0;
    if (RValue_Kind(stringValue) == VALUE_STRING && TextOf(stringValue) != nullptr) {
        piece = TextOf(stringValue);
        pieceLength = SharedString_Length(stringValue->str);
    }
    // Built aside first: stringValue may be the value itself.
    RValue repeated;
    repeated.flags = 0;
    if (!String_NewRepeated(&repeated, "string repeat", piece, pieceLength, count)) return;
    RValue_Free(value);
    // The new string passes from repeated to value, so repeated is not released.
    value->str = repeated.str;
    value->kind = VALUE_STRING;
}

std::string RValue_TextString(const RValue* value) {
    char* start = nullptr;
    char* position = nullptr;
    // Null pointers and capacity 0 make the first append create the block. A value that renders to
    // nothing leaves start null, which becomes an empty string.
    int32_t capacity = 0;
    RValue_AppendText(&position, &start, &capacity, value);
    std::string text = start != nullptr ? start : "";
    MemoryManager_Free(start);
    return text;
}
