// The asynchronous event queue: every thread hands results to the game
// through it. A poster wraps a ds_map and an event number (60 to 80) in a
// finished request context; once per update the dispatch delivers each
// finished context as asynchronous event (7, number) to the room's sequences
// and to the instances whose object has that event, with the map readable
// through async_load, and destroys the map (and a posted buffer) afterwards.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

struct HTTP_REQ_CONTEXT;

// Posts the map with the event number: a finished context appended at the
// tail, so events arrive in posting order. Any thread, holding no "DsMutex".
HTTP_REQ_CONTEXT* Async_PostEvent(int32_t map, int32_t number);
// The same with a buffer that is freed once the event has been delivered.
HTTP_REQ_CONTEXT* Async_PostEventWithBuffer(int32_t map, int32_t buffer, int32_t number);

// The ds_map index of the event being delivered; -1 at all other times.
// Main thread.
int32_t Async_EventMapIndex();
// Sets the value async_load reads (-1: none). Main thread.
void Async_SetEventMapIndex(int32_t map);

// The event map of one delivery, readable through async_load while the
// event runs. When the scope ends, also by a handler raising, the map is
// destroyed, but only while its slot still holds it (a game that destroyed
// async_load and made a new map, which takes the freed slot, keeps that
// map), and async_load reads -1 again. Main thread.
class AsyncEventMapScope {
public:
    explicit AsyncEventMapScope(int32_t map);
    ~AsyncEventMapScope();
    AsyncEventMapScope(const AsyncEventMapScope&) = delete;
    AsyncEventMapScope& operator=(const AsyncEventMapScope&) = delete;

private:
    uint64_t serial_;
};

// Queues a call of method with the argument, made with the global object as
// self and other at the start of the next dispatch. The queue keeps counted
// copies; a method object must stay reachable by its owner until then.
// Main thread.
void DeferredCall_Queue(const RValue* method, const RValue* argument);
// Number of queued deferred calls. Main thread.
int32_t DeferredCall_Count();

// The per-update pass: reaps the request threads, then under "HttpMutex"
// runs the deferred calls, reports the progress of receiving requests and
// delivers, cleans up and deletes every finished context made before the
// pass began (one posted during it waits for the next). Main thread.
void Async_DispatchEvents();
// Delivers asynchronous event (7, number) to the current room's sequences
// and to every listed instance that existed before the call; numbers other
// than 60 to 64, 67 to 75 and 80 reach nothing. Main thread.
void Async_PerformEvent(int32_t number);

// Stops the HTTP request threads, ends the run's zip jobs, frees every
// listed context through its clean-up callback and destructor, and drops the
// deferred calls and the buffer group options. Shutdown; main thread.
void Async_Shutdown();

// What the queue uses of areas built above or beside it; null entries do
// nothing.
struct AsyncHooks {
    // Frees a buffer posted with an event (the buffer table).
    void (*bufferFree)(int32_t buffer);
    // Runs the asynchronous event's calls of the current room's sequences.
    void (*roomSequenceEvents)(int32_t eventType, int32_t subEvent);
};
// Installs the hooks (copied); null removes them. Main thread, outside a pass.
void Async_SetHooks(const AsyncHooks* hooks);
const AsyncHooks& Async_Hooks();
