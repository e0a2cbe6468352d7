// What the queue's posting side needs of the dispatch side.
#pragma once

// Drops every queued deferred call. Main thread.
void DeferredCall_Clear();
// Sets the event map index back to -1. Main thread.
void Async_ResetEventMap();
