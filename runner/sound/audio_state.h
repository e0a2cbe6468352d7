// The interface's own state, shared by its files. Main thread.
#pragma once

#include <cstdint>
#include <set>

struct AudioBusStruct;
struct PendingGroupLoad;

struct AudioInterfaceState {
    int32_t layerState = 0;
    bool throwOnError = true;
    std::set<int32_t> foundStreams;
    PendingGroupLoad* pendingGroups = nullptr;  // newest first
    AudioBusStruct* mainBus = nullptr;
};

AudioInterfaceState& Audio_State();
