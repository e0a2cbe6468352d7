// The frame of every zqal source call: the current context, its source-list
// lock for the whole call, and the source looked up by id.
#pragma once

#include <cstdint>

#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_source.h"

// What a call does with an id that names no source: nothing, or
// AL_INVALID_NAME.
enum class UnknownSource { Ignore, Report };

// Runs body(context, source) under the context's lock. Without a context
// nothing happens.
template <class Body>
void ALsource_Call(int32_t id, UnknownSource unknown, Body body) {
    ALCcontext_struct* context = zqalcGetCurrentContext();
    if (context == nullptr) return;
    ALContextLock lock(context);
    ALsource* source = ALsource_Find(context, id);
    if (source == nullptr) {
        if (unknown == UnknownSource::Report) zqal_SetError(context, AL_INVALID_NAME);
        return;
    }
    body(context, source);
}

// Runs body(context, source, index) for each known id of the array under one
// lock; unknown ids are passed over.
template <class Body>
void ALsource_CallEach(int32_t count, const int32_t* ids, Body body) {
    ALCcontext_struct* context = zqalcGetCurrentContext();
    if (context == nullptr) return;
    ALContextLock lock(context);
    for (int32_t i = 0; i < count; ++i)
        if (ALsource* source = ALsource_Find(context, ids[i])) body(context, source, i);
}
