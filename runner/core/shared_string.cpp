// Shared string records, the per-frame scratch nursery and TextBuffer growth.
#include "runner/core/shared_string.h"

#include <cassert>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/platform.h"
#include "runner/core/rvalue.h"

namespace {

// Serialises every drop of a string reference (and the possible free).
Mutex* StringMutex() {
    // Function-local statics make the first caller create the mutex exactly once, even when
    // several threads arrive together.
    static Mutex mutex;
    static Mutex* created = Mutex_Create(&mutex, "MemoryManagerMutex");
    return created;
}

// Guards every field of g_nursery; each of the Nursery functions takes it.
Mutex* NurseryMutex() {
    static Mutex mutex;
    static Mutex* created = Mutex_Create(&mutex, "NurseryMutex");
    return created;
}

// Ties the lock to a scope, so the early returns in the functions below also unlock. Copying is
// disabled because a copy would unlock a second time.
class MutexHold {
public:
    explicit MutexHold(Mutex* mutex) : mutex_(mutex) { Mutex_Lock(mutex_); }
    ~MutexHold() { Mutex_Unlock(mutex_); }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

private:
    Mutex* mutex_;
};

// Stores the text pointer without copying it and starts with one reference, the caller's. On
// failure the text is not freed, so callers that allocated it must do so.
SharedString* NewRecord(const char* text, uint32_t length) {
    auto* record = static_cast<SharedString*>(MemoryManager_Alloc(sizeof(SharedString), __FILE__, __LINE__, false));
    if (record == nullptr) return nullptr;
    record->text = text;
    record->refcount = 1;
    record->length = length;
    return record;
}

// The length of text, or -1 (with "string too long" raised) when a string
// record cannot hold it.
int64_t CheckedTextLength(const char* text) {
    const size_t length = std::strlen(text);
    if (!SharedString_SizeFits(int64_t(length) + 1)) {
        Core_RaiseError("string too long");
        return -1;
    }
    return int64_t(length);
}

// Nursery blocks of the frame start with this link word; the usable bytes follow.
struct NurseryBlock {
    NurseryBlock* next;
};
// The link takes 8 bytes even where pointers are smaller, so the bytes after it keep the block's
// 8-byte alignment.
constexpr size_t kNurseryLinkBytes = 8;
static_assert(sizeof(NurseryBlock) <= kNurseryLinkBytes);
// Nursery results are aligned so that values and doubles may live there.
constexpr size_t kNurseryAlign = 8;

// A bump allocator: position moves through either the base block or the newest extra block, and
// remaining counts what is left there. Extra blocks last until the next reset. lastBlockSize
// excludes the link bytes and survives the reset, which grows the base to that size.
struct Nursery {
    uint8_t* base = nullptr;
    size_t baseSize = 0;
    NurseryBlock* extra = nullptr;
    size_t lastBlockSize = 0;
    uint8_t* position = nullptr;
    size_t remaining = 0;
    void* lastAllocation = nullptr;
};
Nursery g_nursery;

// The shared growth rule of both TextBuffer kinds: the new capacity, -1 when
// the buffer already has room, -2 when the room asked for passes the largest
// buffer.
int64_t TextBufferNewCapacity(const TextBuffer* buffer, int32_t n) {
    assert(n >= 0 && buffer->length >= 0);
    int64_t capacity = buffer->capacity;
    int64_t length = buffer->length;
    // One byte is held back for the NUL. An empty buffer gives -1 here, so even a request for 0
    // bytes allocates.
    if (capacity - length - 1 >= n) return -1;
    const int64_t needed = n + length + 1;
    if (!SharedString_SizeFits(needed)) return -2;
    // Grows by half: capacity 100, length 90 and n 20 give 150. With n 100 that is below 190, so
    // the next line gives 285. An empty buffer starts from n, so 10 gives 15.
    int64_t grown = (capacity != 0 ? capacity : n) * 3 / 2;
    if (grown < n + length) grown = (n + length) * 3 / 2;
    // Tiny requests would otherwise leave no room for the NUL.
    if (grown < needed) grown = needed;
    // Growth is cut at the largest buffer, which still holds what was asked.
    if (!SharedString_SizeFits(grown)) grown = INT32_MAX;
    return grown;
}

}  // namespace

// The text is not copied and must outlive the record. Null or overlong text gives a string value
// whose record has null text. The value's old payload is not released.
void SharedString_InitLiteral(RValue* value, const char* text) {
    const int64_t checked = text != nullptr ? CheckedTextLength(text) : -1;
    if (checked < 0) text = nullptr;
    // The flag shares the word with the length and tells SharedString_Release to leave the text
    // alone.
    uint32_t length = text != nullptr ? static_cast<uint32_t>(checked) | SHARED_STRING_NOT_OWNED : 0;
    value->str = NewRecord(text, length);
    value->kind = VALUE_STRING;
}

// Null text still yields a record, one without text; a null result means overlong text or a failed
// allocation. The caller owns the single reference.
SharedString* SharedString_CreateCopy(const char* text) {
    if (text == nullptr) return NewRecord(nullptr, 0);
    const int64_t checked = CheckedTextLength(text);
    if (checked < 0) return nullptr;
    auto* copy = static_cast<char*>(MemoryManager_Alloc(size_t(checked) + 1, __FILE__, __LINE__, false));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, size_t(checked) + 1);
    SharedString* record = NewRecord(copy, uint32_t(checked));
    if (record == nullptr) MemoryManager_Free(copy);
    return record;
}

void Value_SetString(RValue* value, const char* text) {
    // The copy is made before the old payload goes, since text may be the
    // value's own string.
    char* copy = nullptr;
    uint32_t length = 0;
    const int64_t checked = text != nullptr ? CheckedTextLength(text) : -1;
    if (checked >= 0) {
        const auto bytes = static_cast<size_t>(checked);
        copy = static_cast<char*>(MemoryManager_Alloc(bytes + 1, __FILE__, __LINE__, false));
        if (copy != nullptr) {
            std::memcpy(copy, text, bytes + 1);
            length = static_cast<uint32_t>(bytes);
        }
    }
    // With the copy made, the old payload can go. The value is set to undefined at once, so that a
    // failed record allocation leaves a valid value and not a released one.
    RValue_Free(value);
    value->v64 = 0;
    value->flags = 0;
    value->kind = VALUE_UNDEFINED;

    // If only the text allocation failed, copy is null and length 0, and the value becomes a
    // string without text.
    SharedString* record = NewRecord(copy, length);
    if (record == nullptr) {
        MemoryManager_Free(copy);
        return;
    }
    value->str = record;
    value->kind = VALUE_STRING;
}

// Returns writable space for length characters, which the caller must fill; the closing NUL is
// already set. The value's old payload is overwritten, not released, and on failure the value is
// left untouched.
char* Value_NewStringText(RValue* value, int64_t length) {
    if (length < 0 || !SharedString_SizeFits(length + 1)) {
        Core_RaiseError("string too long");
        return nullptr;
    }
    auto* text = static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(length) + 1, __FILE__, __LINE__, false));
    SharedString* record = text ? NewRecord(text, static_cast<uint32_t>(length)) : nullptr;
    if (record == nullptr) {
        MemoryManager_Free(text);
        return nullptr;
    }
    text[length] = '\0';
    value->str = record;
    value->kind = VALUE_STRING;
    return text;
}

void SharedString_Release(SharedString* record) {
    if (record == nullptr) return;
    MutexHold hold(StringMutex());
    // The comparison sees the count before the decrement: 2 becomes 1 and returns, 1 becomes 0 and
    // goes on to free.
    if (record->refcount-- != 1) return;
    if ((record->length & SHARED_STRING_NOT_OWNED) == 0) MemoryManager_Free(const_cast<char*>(record->text));
    record->text = nullptr;
    record->length = 0;
    MemoryManager_Free(record);
}

// The memory is valid until Nursery_Reset and needs no release of its own. Zero size gives null.
void* Nursery_Alloc(size_t size) {
    // The upper limit keeps the rounding and the size + size / 2 below from wrapping.
    if (size == 0 || size > SIZE_MAX / 2 - kNurseryAlign) return nullptr;
    // Rounds up to a multiple of 8: 13 becomes 16, 16 stays. This keeps position aligned for the
    // next request.
    size = (size + kNurseryAlign - 1) & ~(kNurseryAlign - 1);

    MutexHold hold(NurseryMutex());
    Nursery& n = g_nursery;
    uint8_t* allocation;
    if (n.remaining < size) {
        // x + x / 2 is x * 3 / 2 without overflow.
        size_t blockSize = n.lastBlockSize + n.lastBlockSize / 2;
        // A first request of 100 is rounded to 104 and gets a block of 156, leaving 52. When that
        // runs short, the next block has at least 234 bytes, and what was left in the old one goes
        // unused until the reset.
        if (blockSize < size) blockSize = size + size / 2;
        auto* block = static_cast<NurseryBlock*>(
            MemoryManager_Alloc(blockSize + kNurseryLinkBytes, __FILE__, __LINE__, true));
        if (block == nullptr) return nullptr;
        block->next = n.extra;
        n.extra = block;
        n.lastBlockSize = blockSize;
        allocation = reinterpret_cast<uint8_t*>(block) + kNurseryLinkBytes;
        n.remaining = blockSize - size;
    } else {
        allocation = n.position;
        n.remaining -= size;
    }
    n.position = allocation + size;
    n.lastAllocation = allocation;
    return allocation;
}

// Undoes only the most recent allocation; any other pointer is ignored and its memory waits for
// the reset.
void Nursery_Release(void* pointer) {
    MutexHold hold(NurseryMutex());
    Nursery& n = g_nursery;
    if (pointer == nullptr || pointer != n.lastAllocation) return;
    auto* start = static_cast<uint8_t*>(pointer);
    // The distance to position is the rounded size of that allocation, so no size has to be
    // stored.
    n.remaining += static_cast<size_t>(n.position - start);
    n.position = start;
    // Clearing this allows one step back only; an earlier allocation cannot be released next.
    n.lastAllocation = nullptr;
}

// Ends the life of every nursery pointer handed out so far, since extra blocks are freed and the
// base may move.
void Nursery_Reset() {
    MutexHold hold(NurseryMutex());
    Nursery& n = g_nursery;
    while (n.extra != nullptr) {
        NurseryBlock* next = n.extra->next;
        MemoryManager_Free(n.extra);
        n.extra = next;
    }
    // A frame that needed extra blocks leaves lastBlockSize above baseSize, so the base grows to
    // match the newest one. After a failed growth the sizes still differ, and the next reset tries
    // again.
    if (n.baseSize != n.lastBlockSize) {
        void* grown = MemoryManager_Realloc(n.base, n.lastBlockSize, __FILE__, __LINE__, true);
        // On failure the old base block stays in use.
        if (grown != nullptr) {
            n.base = static_cast<uint8_t*>(grown);
            n.baseSize = n.lastBlockSize;
        }
    }
    n.position = n.base;
    n.remaining = n.baseSize;
    n.lastAllocation = nullptr;
}

void Nursery_Shutdown() {
    // Called before the lock is taken because it locks the same mutex itself.
    Nursery_Reset();
    MutexHold hold(NurseryMutex());
    MemoryManager_Free(g_nursery.base);
    g_nursery = Nursery{};
}

// Makes room for n more characters and a NUL and returns where they go. length is not advanced;
// the caller does that after writing. A later growth moves the block, so the returned pointer must
// not be kept. On failure the buffer is unchanged.
char* TextBuffer_Reserve(TextBuffer* buffer, int32_t n) {
    int64_t capacity = TextBufferNewCapacity(buffer, n);
    if (capacity == -2) return nullptr;
    if (capacity >= 0) {
        auto* block = static_cast<char*>(MemoryManager_Alloc(static_cast<size_t>(capacity), __FILE__, __LINE__, false));
        if (block == nullptr) return nullptr;
        if (buffer->data != nullptr) {
            // The old capacity is copied, not just length, so a NUL after the text moves along.
            std::memcpy(block, buffer->data, static_cast<size_t>(buffer->capacity));
            MemoryManager_Free(buffer->data);
        }
        buffer->data = block;
        buffer->capacity = static_cast<int32_t>(capacity);
    }
    return buffer->data + buffer->length;
}

// The same contract as TextBuffer_Reserve, but on malloc. A buffer must stay with one family,
// because growing or freeing it hands the old block to that family's allocator.
char* TextBuffer_ReserveUntracked(TextBuffer* buffer, int32_t n) {
    int64_t capacity = TextBufferNewCapacity(buffer, n);
    if (capacity == -2) return nullptr;
    if (capacity >= 0) {
        auto* block = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
        if (block == nullptr) return nullptr;
        if (buffer->data != nullptr) {
            std::memcpy(block, buffer->data, static_cast<size_t>(buffer->capacity));
            std::free(buffer->data);
        }
        buffer->data = block;
        buffer->capacity = static_cast<int32_t>(capacity);
    }
    return buffer->data + buffer->length;
}

void TextBuffer_Free(TextBuffer* buffer) {
    if (buffer->data == nullptr) return;
    MemoryManager_Free(buffer->data);
    buffer->data = nullptr;
    buffer->capacity = 0;
    buffer->length = 0;
}

int32_t TextBuffer_AppendFormat(TextBuffer* buffer, const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (written <= 0) return 0;
    // vsnprintf reports the full length even when it cut the text. For 5000 characters only the
    // 4095 that fit beside the NUL are appended, and that number is returned.
    const int32_t n = written < int(sizeof text) ? int32_t(written) : int32_t(sizeof text - 1);
    char* at = TextBuffer_ReserveUntracked(buffer, n);
    if (at == nullptr) return 0;
    std::memcpy(at, text, size_t(n));
    buffer->length += n;
    // This position is within the block because the reservation always includes a byte for the
    // NUL.
    buffer->data[buffer->length] = '\0';
    return n;
}

void TextBuffer_FreeUntracked(TextBuffer* buffer) {
    std::free(buffer->data);
    buffer->data = nullptr;
    buffer->capacity = 0;
    buffer->length = 0;
}
