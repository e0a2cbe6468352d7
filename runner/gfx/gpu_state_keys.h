// The script-visible names of the render and sampler states, and the
// snapshot of the whole state into a ds_map and its restoration from one
// (gpu_get_state, gpu_set_state). Main thread.
#pragma once

#include <cstdint>

// One render state with its key.
struct GpuStateKey {
    const char* key;
    int state;
    bool isFloat;
};
// The 26 render states that have keys, in snapshot order.
constexpr int GPU_STATE_KEY_COUNT = 26;
extern const GpuStateKey kGpuStateKeys[GPU_STATE_KEY_COUNT];
// The 10 sampler-state stems, in snapshot order (index = sampler state).
constexpr int GPU_SAMPLER_STEM_COUNT = 10;
extern const GpuStateKey kGpuSamplerStems[GPU_SAMPLER_STEM_COUNT];

// A new ds_map holding the 26 render-state keys, then every sampler stem
// followed by the stages 0 to 7 (106 keys); answers its index. Under "DsMutex".
int32_t GpuState_Snapshot();
// Sets every state the map's string keys name, in the map's order; other
// keys are ignored. False, changing nothing, when the index names no map.
// Under "DsMutex".
bool GpuState_Restore(int32_t mapIndex);
