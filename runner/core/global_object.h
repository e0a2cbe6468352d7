// The global object and its object container, made the one way that start-up
// and the tests that run the script runtime without a runner share.
#pragma once

#include <cstdint>

struct ZQObjectBase;

// Makes the global object with slots member slots: a struct in the oldest
// generation, remembered there for good, that holds the object container as
// its member "@@ObjectContainer@@"; both become current (GC_GlobalObject,
// GC_ObjectContainer). GC_Shutdown lets both go again.
ZQObjectBase* GC_CreateGlobalObject(int32_t slots);
