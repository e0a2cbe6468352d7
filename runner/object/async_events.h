// Asynchronous events: records posted with a data-structure map and a
// sub-event, delivered in a later update as other-event (7, sub-event) to the
// instances of the objects that have that event. This form is main-thread
// only and takes no locks.
#pragma once

#include <cstdint>

// Queues one record: the ds_map index that async_load answers while it is
// delivered, and the sub-event. Every sub-event is queued; only 60 to 80,
// other than 65 and 76 to 79, is ever delivered.
void Async_PostEvent(int32_t map, int32_t subEvent);
// Delivers every record queued before the call, in posting order. The
// update's asynchronous phase.
void Async_ProcessEvents();
// The map of the record being delivered, -1 outside delivery.
int32_t Async_LoadMap();
// Drops every queued record (shutdown, tests).
void Async_Clear();
// Number of queued records.
int32_t Async_PendingCount();
