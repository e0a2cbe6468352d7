// The hand-over of layer objects whose script structs are gone: the
// collector may free a bus or effect struct on its own thread, but the
// layer's bus table and effect map belong to the main thread, so the struct
// only queues its bus handle and effect instances here, and the main thread
// destroys them in the layer (each frame's audio tick and the shutdown).
#pragma once

#include <cstddef>
#include <cstdint>

// Any thread: an effect instance, or a bus (never the main bus), to destroy.
void AudioRelease_QueueEffect(int32_t id);
void AudioRelease_QueueBus(int32_t handle);
// Main thread, layer running: destroys everything queued (buses first, so
// that their slots let go of the effects too). Without a running layer the
// queued entries are dropped silently.
void AudioRelease_Drain();
// Drops everything queued (a new run of the layer starts empty).
void AudioRelease_Clear();
// Entries waiting (tests).
size_t AudioRelease_Pending();
