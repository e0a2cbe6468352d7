// The files of asynchronous buffer saves and loads, and the pending group:
// the entries queued between buffer_async_group_begin and
// buffer_async_group_end, waiting to be submitted as one request. Plain
// data kept beside the buffer table, so that the buffer built-ins and the
// zip built-ins can ask whether a group is open. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One file of an asynchronous request.
struct AsyncFileEntry {
    AsyncFileEntry* next = nullptr;
    int32_t bufferIndex = -1;
    std::string fileName;
    // Saves only: the bytes to write, copied at the call.
    std::vector<uint8_t> data;
    // Bytes to write for a save; bytes to copy for a load, -1 for all.
    int32_t size = -1;
    // The source offset saved from, or the destination offset loaded to.
    int32_t offset = 0;
    // The caller's record, for completions of its own.
    void* user = nullptr;
};

// Deletes a list of entries.
void AsyncFileEntry_FreeList(AsyncFileEntry* head);
// The number of entries of a list.
int32_t AsyncFileEntry_Count(const AsyncFileEntry* head);

// The group being gathered: open from its begin to an end that submits
// something; entries go to the front of their list.
struct BufferPendingGroup {
    bool open = false;
    std::string name;
    AsyncFileEntry* saves = nullptr;
    AsyncFileEntry* loads = nullptr;
};
BufferPendingGroup& Buffer_PendingGroup();
// Frees both pending lists (the group stays as it is). The in-use counts of
// pending loads are the caller's to lower.
void Buffer_ClearPendingLists();
// Closes the group and frees its lists (the end of a run).
void Buffer_ResetPendingGroup();
