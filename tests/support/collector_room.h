// Room in the collector's slot table for the objects a measured piece of work
// registers. Objects a test makes are never collected when no runner runs, so
// the table would grow, by half, in the middle of a later heap measure, and
// its new block would be counted as the measured work's. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/object.h"

namespace collector_room {

// Registers count objects and forgets them again, leaving the table room for
// at least count more registrations.
inline void Reserve(int32_t count) {
    std::vector<ZQObjectBase*> made;
    made.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        auto* object = new ZQObjectBase(1, int32_t(VALUE_UNSET));
        GC_RegisterObject(object);
        made.push_back(object);
    }
    for (ZQObjectBase* object : made) {
        GC_ForgetObject(object);
        delete object;
    }
}

}  // namespace collector_room
