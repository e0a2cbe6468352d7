// Asynchronous buffer saves and loads: a request context per submission,
// processed by the next dispatch of the request list on the main thread
// (the file work, then delivered in the same pass), reported as
// asynchronous event 72 by the default completion or by the caller's own.
// Also the entry points the zip built-ins build their file work on.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "runner/core/builtin_row.h"
#include "runner/data/buffer_group.h"
#include "runner/net/http_req_context.h"

// The Other event number of save and load results.
constexpr int32_t ASYNC_SAVE_LOAD_EVENT = 72;

// One submitted save or load, listed with the other request contexts.
struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    // Takes the next id, listed at the head, AsyncSaveLoad_Process as its
    // per-frame callback. Main thread.
    ASYNC_SAVE_LOAD_REQ_CONTEXT(HttpCompleteFn complete, void* user);
    // Frees the entries.
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;

    AsyncFileEntry* entries = nullptr;
    std::string groupName;
    bool save = false;
    // 1, or 0 once any file failed.
    int32_t resultStatus = 1;
    int32_t error = 0;
    bool grouped = false;
    // Files are used by their plain names.
    bool noGroupName = false;
    int32_t option = 0;
};

// Saves size bytes of the buffer from the offset (clamped to the used
// bytes; a negative size or one past them takes the rest), copied now. The
// group name is the folder the file goes to: "default" for the built-ins,
// "" for none (the plain name; null counts as "default").
// Joining an open group queues it (-1); else a request is made with the
// completion (null: the default) and its id returned. Raises and answers -1
// for a bad index or a save joining a group of loads. Main thread.
int32_t Buffer_SaveAsync(int32_t buffer, const char* fileName, int32_t offset, int32_t size, HttpCompleteFn complete,
                         void* user, int32_t option, bool joinGroup, const char* groupName);
// Loads the file into the buffer at the offset (size bytes, -1 all); the
// buffer stays in use until the completion. As Buffer_SaveAsync otherwise.
int32_t Buffer_LoadAsync(int32_t buffer, const char* fileName, int32_t offset, int32_t size, HttpCompleteFn complete,
                         void* user, int32_t option, bool joinGroup, const char* groupName);
// Makes the request context of a list of entries (owned from here) and
// answers its id; -1 when a load group mixes the program folder and the
// save area (raised, the entries freed and their buffers released). Main
// thread.
int32_t AsyncSaveLoad_Submit(bool save, AsyncFileEntry* entries, const char* groupName, bool grouped,
                             HttpCompleteFn complete, void* user, int32_t option, bool clearPending);
// The file work of a request, then status finished. Dispatch only.
void AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* context);
// The default completion: releases a load's buffers and answers event 72
// with {"id", "status", "error"}. Dispatch only.
int32_t AsyncSaveLoad_Complete(HTTP_REQ_CONTEXT* context, void* user, int32_t* eventMap);
// A new fixed buffer holding a copy of the bytes, for a save of bytes that
// are in no buffer yet; -1 when it cannot be had. Main thread.
int32_t AsyncSaveLoad_BufferOfBytes(const std::vector<uint8_t>& bytes);
// True for the names the file work uses as they are.
bool AsyncSaveLoad_IsAbsolute(const char* name);

// The group options back at their start (the end of a run).
void AsyncSaveLoad_ResetOptions();
// The value kept for an integer option ("accountindex" and kin); 0 for an
// unknown name.
int32_t AsyncSaveLoad_IntOption(const char* name);

// buffer_save_async, buffer_load_async and the group built-ins, in the
// buffer family's order.
std::span<const BuiltinRow> Builtins_BufferAsyncRows();
