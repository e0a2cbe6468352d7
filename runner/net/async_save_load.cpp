// Asynchronous buffer saves and loads: queuing into the pending group,
// submission as request contexts, the file work at the dispatch and the
// default completion.
#include "runner/net/async_save_load.h"

#include <algorithm>
#include <cstring>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_map.h"
#include "runner/data/file_exists.h"
#include "runner/data/save_paths.h"
#include "runner/vm/vm_error.h"

namespace {

// Turns buffer save and load calls into request contexts that the dispatch later processes on the
// main thread. A save copies its bytes into an entry at once, while a load marks its target buffer
// as in use and reads the file later. Entries either gather in the pending group or go straight to
// AsyncSaveLoad_Submit, which hands them to a request. The dispatch then calls
// AsyncSaveLoad_Process for the file work, and the completion reports the result. The request owns
// its entries until its destructor, so the completion can still walk them.
constexpr size_t kPathSize = 1024;
constexpr const char* kMixing = "mixing async save and loads in the same group";

// Undoes one Buffer_AcquireInUse per entry. A buffer loaded into twice by one group was acquired
// twice and is released twice.
void ReleaseLoadBuffers(const AsyncFileEntry* entries) {
    for (const AsyncFileEntry* entry = entries; entry != nullptr; entry = entry->next) {
        Buffer_ReleaseInUse(entry->bufferIndex);
    }
}

// A null file name becomes an empty one, because std::string can't be built from null.
AsyncFileEntry* NewEntry(int32_t buffer, const char* fileName, int32_t offset, int32_t size, void* user) {
    auto* entry = new AsyncFileEntry();
    entry->bufferIndex = buffer;
    entry->fileName = fileName != nullptr ? fileName : "";
    entry->offset = offset;
    entry->size = size;
    entry->user = user;
    return entry;
}

// Only null is replaced: "" passes through and later means that no group folder is used.
const char* GroupOrDefault(const char* groupName) { return groupName != nullptr ? groupName : "default"; }

// Reads a name from the save area, else the program folder; null when in
// neither.
uint8_t* ReadFromEither(const char* name, uint32_t* size) {
    // A save file that exists but can't be read also falls through to the program folder.
    if (LoadSave_SaveFileExists(name)) {
        if (uint8_t* bytes = LoadSave_ReadSaveFile(name, size)) return bytes;
    }
    return LoadSave_ReadBundleFile(name, size);
}

void ProcessSave(ASYNC_SAVE_LOAD_REQ_CONTEXT* request) {
    char folder[kPathSize] = "";
    // Without a group name the folder stays empty, and each file is written under its plain name.
    if (!request->noGroupName) LoadSave_MapToSavePath(folder, sizeof folder, request->groupName.c_str());
    for (AsyncFileEntry* entry = request->entries; entry != nullptr; entry = entry->next) {
        const char* name = entry->fileName.c_str();
        std::string path = name;
        if (!AsyncSaveLoad_IsAbsolute(name) && folder[0] != '\0' && !request->noGroupName) {
            path = std::string(folder) + "/" + name;
        }
        // One failed write makes the status of the whole request 0, but the remaining files are
        // still written.
        if (!LoadSave_WriteFile(path.c_str(), entry->data.data(), uint32_t(entry->data.size()))) {
            request->resultStatus = 0;
        }
    }
}

void ProcessLoad(ASYNC_SAVE_LOAD_REQ_CONTEXT* request) {
    for (AsyncFileEntry* entry = request->entries; entry != nullptr; entry = entry->next) {
        const char* name = entry->fileName.c_str();
        std::string path = name;
        // For group "default" and file "a.sav" the first lookup is "default/a.sav" in the save
        // area, then in the program folder; "a.sav" itself is tried the same way after that.
        if (!AsyncSaveLoad_IsAbsolute(name) && !request->noGroupName) path = request->groupName + "/" + name;
        uint32_t size = 0;
        uint8_t* bytes = ReadFromEither(path.c_str(), &size);
        // When no folder was put in front, path equals name, and a second lookup would only repeat
        // the first.
        if (bytes == nullptr && path != name) bytes = ReadFromEither(name, &size);
        if (bytes == nullptr) {
            request->resultStatus = 0;
            continue;
        }
        // A buffer deleted meanwhile drops the bytes; the completion logs it.
        if (IBuffer* buffer = Buffer_FromIndex(entry->bufferIndex)) {
            Buffer_CopyFromMemory(buffer, bytes, int32_t(size), 0, entry->size, entry->offset, true, false, false);
        }
        MemoryManager_Free(bytes);
    }
}

// Raises the mixing message when joining a group that gathers the other
// kind of request.
bool MixesKinds(bool joinGroup, const AsyncFileEntry* otherKind) {
    // Both callers ask this before they copy or acquire anything, so a refusal leaves nothing to
    // undo.
    if (!joinGroup || otherKind == nullptr) return false;
    VM_RaiseError("%s", kMixing);
    return true;
}

// Queues the entry in the open group (-1), or submits it alone.
int32_t QueueOrSubmit(bool save, AsyncFileEntry* entry, bool joinGroup, const char* groupName,
                      HttpCompleteFn complete, void* user, int32_t option) {
    BufferPendingGroup& group = Buffer_PendingGroup();
    if (joinGroup && group.open) {
        AsyncFileEntry*& list = save ? group.saves : group.loads;
        // Entries go in at the front, so a group is processed newest first: queuing a, then b
        // gives the list b, a. The completion, user record and group name of this call aren't
        // passed on; the group's end supplies them for all its entries.
        entry->next = list;
        list = entry;
        return -1;
    }
    return AsyncSaveLoad_Submit(save, entry, groupName, false, complete, user, option, joinGroup);
}

}  // namespace

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(HttpCompleteFn complete, void* userRecord)
    : HTTP_REQ_CONTEXT(nullptr, 0, complete, nullptr, userRecord, false) {
    // The dispatch calls onFrame before it looks at the status, so a request finished here is
    // delivered in the same pass.
    onFrame = AsyncSaveLoad_Process;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT() { AsyncFileEntry_FreeList(entries); }

bool AsyncSaveLoad_IsAbsolute(const char* name) {
    const size_t length = std::strlen(name);
    // This also keeps the read of name[2] inside the string. "C:/a.sav" passes the colon test
    // below and "/ab" the slash test.
    if (length <= 2) return false;
    if (name[1] == ':' && (name[2] == '\\' || name[2] == '/')) return true;
    if (name[0] == '\\' || name[0] == '/') return true;
    return std::strncmp(name, "\\\\?\\", 4) == 0;
}

int32_t AsyncSaveLoad_Submit(bool save, AsyncFileEntry* entries, const char* groupName, bool grouped,
                             HttpCompleteFn complete, void* user, int32_t option, bool clearPending) {
    if (clearPending) Buffer_ClearPendingLists();
    if (!save) {
        const int32_t count = AsyncFileEntry_Count(entries);
        // Only a group of two or more is checked, by plain file names without the group folder.
        // The first name found refuses the whole group.
        if (count > 1) {
            for (const AsyncFileEntry* entry = entries; entry != nullptr; entry = entry->next) {
                Core_OutputPrintf("LOAD: checking file %s\n", entry->fileName.c_str());
                if (LoadSave_FileExists(entry->fileName.c_str())) {
                    Core_OutputPrintf("LOAD: numFiles %d, numBundleFiles %d\n", count, 1);
                    // The buffers are released while the entries naming them still exist, and both
                    // steps come before the raise, so they are done even if it doesn't return
                    // here.
                    ReleaseLoadBuffers(entries);
                    AsyncFileEntry_FreeList(entries);
                    VM_RaiseError("Do not mix buffer loads from bundle and savedata in one group.");
                    return -1;
                }
            }
        }
        Core_OutputPrintf("LOAD: numFiles %d, numBundleFiles %d\n", count, 0);
    }
    // The constructor lists the request before its fields are filled. The dispatch also runs on
    // the main thread, so it can't come in between.
    auto* request = new ASYNC_SAVE_LOAD_REQ_CONTEXT(complete != nullptr ? complete : AsyncSaveLoad_Complete, user);
    request->entries = entries;
    const char* name = GroupOrDefault(groupName);
    request->groupName = name;
    request->noGroupName = name[0] == '\0';
    request->save = save;
    request->grouped = grouped;
    request->option = option;
    return request->id;
}

int32_t Buffer_SaveAsync(int32_t buffer, const char* fileName, int32_t offset, int32_t size, HttpCompleteFn complete,
                         void* user, int32_t option, bool joinGroup, const char* groupName) {
    if (MixesKinds(joinGroup, Buffer_PendingGroup().loads)) return -1;
    IBuffer* source = Buffer_FromIndex(buffer);
    if (source == nullptr) {
        VM_RaiseError("Illegal Buffer Index %d", buffer);
        return -1;
    }
    const auto used = int32_t(source->usedSize);
    const int32_t start = std::clamp(offset, 0, used);
    // With 100 bytes used, offset 40 and size 80, only 60 bytes remain, so 60 are taken. Offset
    // 120 is clamped to 100 and leaves 0, which queues an entry without data. Comparing with used
    // - start avoids adding start and size, which could overflow.
    const int32_t count = size < 0 || size > used - start ? used - start : size;
    AsyncFileEntry* entry = NewEntry(buffer, fileName, start, count, user);
    if (count > 0) entry->data.assign(source->data + start, source->data + start + count);
    return QueueOrSubmit(true, entry, joinGroup, groupName, complete, user, option);
}

int32_t Buffer_LoadAsync(int32_t buffer, const char* fileName, int32_t offset, int32_t size, HttpCompleteFn complete,
                         void* user, int32_t option, bool joinGroup, const char* groupName) {
    if (MixesKinds(joinGroup, Buffer_PendingGroup().saves)) return -1;
    // The use taken here is given back by the default completion or by a refused submit; the file
    // work itself doesn't release it.
    if (!Buffer_AcquireInUse(buffer)) {
        VM_RaiseError("Illegal Buffer Index %d", buffer);
        return -1;
    }
    AsyncFileEntry* entry = NewEntry(buffer, fileName, offset, size, user);
    return QueueOrSubmit(false, entry, joinGroup, groupName, complete, user, option);
}

void AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* context) {
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(context);
    // Keeps the files from being read or written twice once the request is finished.
    if (request->status == HTTP_STATUS_FINISHED) return;
    if (request->save) {
        ProcessSave(request);
    } else {
        ProcessLoad(request);
    }
    request->status = HTTP_STATUS_FINISHED;
}

int32_t AsyncSaveLoad_BufferOfBytes(const std::vector<uint8_t>& bytes) {
    // Checked before the size is narrowed to int32_t below.
    if (bytes.size() > BUFFER_MAX_SIZE) return -1;
    const auto size = int32_t(bytes.size());
    const int32_t index = Buffer_Create(size, buffer_fixed, 1);
    IBuffer* made = Buffer_FromIndex(index);
    if (made == nullptr || made->size < uint32_t(size)) {
        if (made != nullptr) Buffer_Free(index);
        return -1;
    }
    if (size > 0) std::memcpy(made->data, bytes.data(), bytes.size());
    // The memcpy fills the storage directly, so the used size must be set by hand;
    // Buffer_SaveAsync clamps to it.
    made->usedSize = uint32_t(size);
    return index;
}

int32_t AsyncSaveLoad_Complete(HTTP_REQ_CONTEXT* context, void*, int32_t* eventMap) {
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(context);
    // Must happen here, while the entries still exist: the dispatch deletes the request after
    // delivery.
    if (!request->save) ReleaseLoadBuffers(request->entries);
    const char* none = nullptr;
    *eventMap = CreateDsMap(3, "id", double(request->id), none, "status", double(request->resultStatus), none, "error",
                            double(request->error), none);
    return ASYNC_SAVE_LOAD_EVENT;
}
