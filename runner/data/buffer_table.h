// The buffer table: the indices that scripts and the rest of the runner hold
// buffers by. Slots are reused; the table only grows. Reservation and
// freeing take the "Buffer_Alloc" lock (the unzip job creates and deletes
// buffers on a worker); look-ups take none.
#pragma once

#include <cstdint>
#include <span>

#include "runner/core/builtin_row.h"

class IBuffer;
struct Mutex;

// The reference type of buffers.
constexpr uint32_t REF_BUFFER = 0x8000001;

// "g_pBufferMutex", the buffer table's lock for threads that use buffers:
// the frame holds it from the end of pacing to its end, so that they wait
// for a frame boundary. Made on first use, by any thread; null until then.
extern Mutex* g_pBufferMutex;
// The lock, made when it is not yet. Any thread.
Mutex* Buffer_Mutex();
// Holds "g_pBufferMutex" for the life of the scope (re-entrant), also when
// script code throws out of it.
class BufferMutexGuard {
public:
    BufferMutexGuard();
    ~BufferMutexGuard();
    BufferMutexGuard(const BufferMutexGuard&) = delete;
    BufferMutexGuard& operator=(const BufferMutexGuard&) = delete;
};

// Reserves a free slot (the table doubles when full, 32 slots when empty)
// and answers its index; the caller stores its buffer there.
int32_t Buffer_AllocIndex();
// Stores a buffer in a reserved slot.
void Buffer_Store(int32_t index, IBuffer* buffer);
// A new zero-filled buffer (kinds 0, 1, 2 and 4 standard, 3 fast). An
// unknown kind raises the unknown-type message, creates nothing and leaves
// the slot free; its index is still answered.
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
// A buffer holding size bytes of memory, its used size the size: a fast
// buffer gets a copy (position at the end); other kinds take the memory
// itself (owning it when told so), position 0.
int32_t Buffer_CreateFromMemory(void* memory, int32_t size, bool owns, int32_t kind, int32_t alignment);
// The buffer of a slot; null outside the table or for a free slot.
IBuffer* Buffer_FromIndex(int32_t index);
// WriteArray of buffer_u8 bytes; a bad index raises and answers -1.
int32_t Buffer_WriteBytes(int32_t index, const void* bytes, int32_t count);
// IBuffer::Write of a value; a bad index raises and answers -1.
int32_t Buffer_WriteValue(int32_t index, int32_t type, const RValue* value);
// Deletes the slot's buffer (if any) and frees the slot; the caller owns
// the index (no range or in-use check).
void Buffer_Free(int32_t index);
// Deletes the slot's buffer unless pending asynchronous work uses it:
// false with the in-use count then. A free slot does nothing (true).
bool Buffer_DeleteUnlessInUse(int32_t index, int32_t* inUseCount);
// Raises the in-use count of the slot's buffer under "Buffer_Alloc"; false
// for a free slot or an index outside the table.
bool Buffer_AcquireInUse(int32_t index);
// Lowers it again; an index outside the table, a free slot and a count that
// would go below 0 are logged (the count stays at 0). False when there is no
// buffer. Any thread.
bool Buffer_ReleaseInUse(int32_t index);
// Deletes every buffer and frees every slot, and ends the pending group of
// asynchronous saves and loads (shutdown).
void Buffer_FreeAll();
// The number of live buffers; the highest live index (-1 when none) and the
// slot count through the outputs.
int32_t Buffer_GetStats(int32_t* highestIndex, int32_t* slotCount);
// True between buffer_async_group_begin and the buffer_async_group_end that
// submits the group (buffer_group.h).
bool Buffer_GroupIsOpen();
// The slot count.
int32_t Buffer_SlotCount();
// The buffer a built-in's argument names: a wrong kind or an index outside
// the table raises the argument error, a free slot "Illegal Buffer Index %d";
// null then. Main thread.
IBuffer* Buffer_GetArgument(const RValue* args, int argc, int index);

// Makes result a buffer reference to the index; -1 gives the reference of a
// failed creation.
void Buffer_SetResultReference(RValue& result, int32_t index);

// The buffer built-ins of the table, in the family's order.
std::span<const BuiltinRow> Builtins_BufferRows();
// The built-ins of compression, encodings, digests, fills, copies and
// surface transfers, in the family's order.
std::span<const BuiltinRow> Builtins_BufferTransformRows();
