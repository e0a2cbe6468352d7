// The buffer table and the run-time functions other areas create, find,
// write and free indexed buffers through.
#include "runner/data/buffer_table.h"

#include <atomic>
#include <cstring>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/platform.h"
#include "runner/core/reference.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_group.h"

namespace {

constexpr int32_t kFirstSlotCount = 32;

// Marks a reserved slot whose buffer is not stored yet; never dereferenced.
IBuffer* const kReserved = reinterpret_cast<IBuffer*>(alignof(IBuffer));

// "Buffer_Alloc": reservation and freeing. Made by whichever thread takes it
// first; lives for the whole run.
Mutex* AllocLock() {
    static Mutex* mutex = [] {
        auto* made = new Mutex();
        return Mutex_Create(made, "Buffer_Alloc");
    }();
    return mutex;
}

Mutex* MakeBufferMutex() {
    static Mutex mutex;
    return Mutex_Create(&mutex, "g_pBufferMutex");
}

// Scoped hold of the allocation lock. Buffer_DeleteUnlessInUse calls Buffer_Free while already
// holding it, so this code relies on the lock being re-entrant.
class AllocHold {
public:
    AllocHold() { Mutex_Lock(AllocLock()); }
    ~AllocHold() { Mutex_Unlock(AllocLock()); }
    AllocHold(const AllocHold&) = delete;
    AllocHold& operator=(const AllocHold&) = delete;
};
IBuffer** g_slots = nullptr;
// Atomic because look-ups read it without taking the allocation lock.
std::atomic<int32_t> g_slotCount{0};

IBuffer* NewBuffer(int32_t size, int32_t kind, int32_t alignment) {
    if (kind == buffer_fast) return new Buffer_Fast(size, static_cast<uint32_t>(kind), alignment);
    return new Buffer_Standard(size, static_cast<uint32_t>(kind), alignment);
}

// A plain range test: it relies on the kinds being numbered without gaps from 0 and on
// buffer_vbuffer being the highest.
bool KnownKind(int32_t kind) { return kind >= 0 && kind <= static_cast<int32_t>(buffer_vbuffer); }

}  // namespace

Mutex* g_pBufferMutex = nullptr;

Mutex* Buffer_Mutex() {
    // The global is assigned inside the static's initialiser, so it is set exactly once, even when
    // several threads make the first call together.
    static Mutex* const mutex = g_pBufferMutex = MakeBufferMutex();
    return mutex;
}

// Locks through Buffer_Mutex rather than the global pointer, which is still null if this guard is
// the first user.
BufferMutexGuard::BufferMutexGuard() { Mutex_Lock(Buffer_Mutex()); }
BufferMutexGuard::~BufferMutexGuard() { Mutex_Unlock(Buffer_Mutex()); }

// Takes the lowest free slot, so a freed index can soon name a different buffer. With all 32 slots
// taken, the table grows to 64 and index 32 is answered.
int32_t Buffer_AllocIndex() {
    AllocHold hold;
    const int32_t count = g_slotCount.load();
    for (int32_t i = 0; i < count; ++i) {
        if (g_slots[i] == nullptr) {
            g_slots[i] = kReserved;
            return i;
        }
    }
    const int32_t grown = count == 0 ? kFirstSlotCount : count * 2;
    auto* slots = static_cast<IBuffer**>(
        MemoryManager_Realloc(g_slots, sizeof(IBuffer*) * static_cast<size_t>(grown), __FILE__, __LINE__, true));
    // Null is what marks a slot free, so the added tail has to be cleared before a later search
    // reads it.
    for (int32_t i = count; i < grown; ++i) slots[i] = nullptr;
    g_slots = slots;
    // Stored after the array pointer, so a look-up that sees the larger count also sees the array
    // that has those slots.
    g_slotCount.store(grown);
    g_slots[count] = kReserved;
    return count;
}

// The index must come from Buffer_AllocIndex, as no range is checked. Storing null gives the
// reservation back. A buffer already in the slot would be overwritten, not deleted.
void Buffer_Store(int32_t index, IBuffer* buffer) {
    AllocHold hold;
    g_slots[index] = buffer;
}

// The slot is reserved first and the buffer is built outside the lock. Meanwhile the reserved mark
// keeps other threads from taking the slot, and Buffer_FromIndex answers null for it.
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
    const int32_t index = Buffer_AllocIndex();
    if (!KnownKind(kind)) {
        Buffer_Store(index, nullptr);
        Core_RaiseError(
            "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
        return index;
    }
    Buffer_Store(index, NewBuffer(size, kind, alignment));
    return index;
}

// Unlike Buffer_Create, this does not check the kind: anything but buffer_fast becomes a standard
// buffer over the given memory.
int32_t Buffer_CreateFromMemory(void* memory, int32_t size, bool owns, int32_t kind, int32_t alignment) {
    const int32_t index = Buffer_AllocIndex();
    IBuffer* buffer = nullptr;
    if (kind == buffer_fast) {
        buffer = new Buffer_Fast(size, static_cast<uint32_t>(kind), alignment);
        buffer->WriteArray(buffer_u8, static_cast<const uint8_t*>(memory), size);
        // The copy stands in for the block the table was given.
        if (owns) MemoryManager_Free(memory);
    } else {
        buffer = new Buffer_Standard(memory, size, static_cast<uint32_t>(kind), alignment, owns);
    }
    // Set here for both branches; a negative size counts as 0 used bytes.
    buffer->usedSize = static_cast<uint32_t>(size > 0 ? size : 0);
    Buffer_Store(index, buffer);
    return index;
}

void Buffer_SetResultReference(RValue& result, int32_t index) {
    result.v64 = RValue_MakeRef(REF_BUFFER, static_cast<uint32_t>(index));
    result.kind = VALUE_REF;
}

// A reserved slot reads as empty, so callers never receive the marker pointer.
IBuffer* Buffer_FromIndex(int32_t index) {
    if (index < 0 || index >= g_slotCount.load()) return nullptr;
    IBuffer* buffer = g_slots[index];
    return buffer == kReserved ? nullptr : buffer;
}

int32_t Buffer_WriteBytes(int32_t index, const void* bytes, int32_t count) {
    IBuffer* buffer = Buffer_FromIndex(index);
    if (buffer == nullptr) {
        Core_RaiseError("Illegal Buffer Index %d", index);
        return -1;
    }
    return buffer->WriteArray(buffer_u8, static_cast<const uint8_t*>(bytes), count);
}

int32_t Buffer_WriteValue(int32_t index, int32_t type, const RValue* value) {
    IBuffer* buffer = Buffer_FromIndex(index);
    if (buffer == nullptr) {
        Core_RaiseError("Illegal Buffer Index %d", index);
        return -1;
    }
    return buffer->Write(type, value);
}

// The index must lie inside the table. A slot that is only reserved is released without a delete,
// since its marker points at no object.
void Buffer_Free(int32_t index) {
    AllocHold hold;
    IBuffer* buffer = g_slots[index];
    g_slots[index] = nullptr;
    if (buffer != kReserved) delete buffer;
}

// The in-use test and the delete share one hold of the lock, so Buffer_AcquireInUse cannot raise
// the count between them. The output is written only when the answer is false.
bool Buffer_DeleteUnlessInUse(int32_t index, int32_t* inUseCount) {
    AllocHold hold;
    IBuffer* buffer = Buffer_FromIndex(index);
    if (buffer == nullptr) return true;
    if (buffer->inUseCount > 0) {
        *inUseCount = buffer->inUseCount;
        return false;
    }
    Buffer_Free(index);
    return true;
}

// In-use counts are not consulted: buffers still held by pending work are deleted too.
void Buffer_FreeAll() {
    // Pending loads hold buffers of the table; the run's group ends with it.
    Buffer_ResetPendingGroup();
    AllocHold hold;
    const int32_t count = g_slotCount.load();
    for (int32_t i = 0; i < count; ++i) {
        if (g_slots[i] != kReserved) delete g_slots[i];
        g_slots[i] = nullptr;
    }
    // The table goes back to its start, so that a further run in the process
    // (a game change, the next harness run) grows its slots as the first did.
    g_slotCount.store(0);
    // The count is already 0 here, so a look-up starting now stops at its range check. The null
    // pointer below lets the next Buffer_AllocIndex allocate afresh.
    MemoryManager_Free(g_slots);
    g_slots = nullptr;
}

// Each success needs one matching Buffer_ReleaseInUse; until then Buffer_DeleteUnlessInUse refuses
// to delete the buffer.
bool Buffer_AcquireInUse(int32_t index) {
    AllocHold hold;
    IBuffer* buffer = Buffer_FromIndex(index);
    if (buffer == nullptr) return false;
    ++buffer->inUseCount;
    return true;
}

bool Buffer_ReleaseInUse(int32_t index) {
    AllocHold hold;
    if (index < 0 || index >= g_slotCount.load()) {
        Core_OutputPrintf("Attempting to dec buffer ref count on buffer with invalid index %d\n", index);
        return false;
    }
    IBuffer* buffer = Buffer_FromIndex(index);
    if (buffer == nullptr) {
        Core_OutputPrintf("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", index);
        return false;
    }
    // A release at count 0 gives -1, which is logged and put back to 0; the answer is still true
    // because the buffer exists.
    if (--buffer->inUseCount < 0) {
        Core_OutputPrintf("Decrementing buffer ref count to less than zero\n");
        buffer->inUseCount = 0;
    }
    return true;
}

// Reserved slots do not count as live. With buffers at 0 and 5 in a table of 32, it returns 2,
// with highest index 5 and slot count 32. Either output may be null.
int32_t Buffer_GetStats(int32_t* highestIndex, int32_t* slotCount) {
    const int32_t count = g_slotCount.load();
    int32_t live = 0;
    int32_t highest = -1;
    for (int32_t i = 0; i < count; ++i) {
        if (Buffer_FromIndex(i) != nullptr) {
            ++live;
            highest = i;
        }
    }
    if (highestIndex != nullptr) *highestIndex = highest;
    if (slotCount != nullptr) *slotCount = count;
    return live;
}

int32_t Buffer_SlotCount() { return g_slotCount.load(); }

IBuffer* Buffer_GetArgument(const RValue* args, int argc, int index) {
    const int32_t slot = Arg_GetRefIndexChecked(args, argc, index, static_cast<int32_t>(REF_BUFFER), Buffer_SlotCount(),
                                                nullptr, false, false);
    // A negative slot means the argument itself was refused, so no second error is raised here.
    if (slot < 0) return nullptr;
    IBuffer* buffer = Buffer_FromIndex(slot);
    if (buffer == nullptr) Core_RaiseError("Illegal Buffer Index %d", slot);
    return buffer;
}
