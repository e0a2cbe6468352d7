// Bus structs: each mixer bus of the layer as a script struct of class
// "AudioBus" (object kind 26) with "bypass", "gain" and eight effect slots,
// "effects". The main bus struct (handle 0) is made by Audio_Init and kept
// alive as a collector root; the others come from Audio_BusCreate, are
// listed in the bus-struct map and are ordinary collectable objects whose
// layer bus goes with them. Main thread, except the collector's free.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "runner/core/object.h"
#include "runner/sound/audio_effect_struct.h"

struct AudioBusStruct final : public ZQObjectBase {
public:
    static constexpr int32_t kSlotCount = 8;
    // A registered struct for the handle: the class set-up, the table's
    // defaults as values, empty slots. Calls nothing in the layer.
    explicit AudioBusStruct(int32_t handle);
    // The handle leaves the bus-struct map at once; the layer's bus (never
    // the main bus, nor a bus of a layer run that ended) is handed to the
    // release queue.
    ~AudioBusStruct() override;

    // Also greys the effect structs in the slots.
    bool Mark(uint32_t* liveBits, int32_t bitCount) override;
    void Free(bool keepSmallMap) override;
    void FreeDeferred(bool keepSmallMap, DecrefQueue* queue) override;

    int32_t GetBusHandle() const { return handle_; }
    // The slot's struct; null for an empty slot or one outside 0..7.
    AudioEffectStruct* GetEffect(int32_t slot) const;
    // Clears the slot's old instance, stores the struct (or null) and makes
    // it a fresh instance there; a slot outside 0..7 changes nothing.
    void SetEffect(int32_t slot, AudioEffectStruct* effect);
    // Clamps to the bus table's range (NaN to the minimum), floors integer
    // parameters, stores and sends the value to the layer's bus.
    void SetParameter(int32_t parameter, double value);
    const std::vector<double>& GetParameterValues() const { return values_; }

private:
    friend void AudioBus_DetachAll();
    int32_t handle_;
    std::vector<double> values_;
    std::array<AudioEffectStruct*, kSlotCount> slots_{};
};

// The bus parameter table: bypass 0..1 integer, gain 0..largest.
AudioEffectParamTable AudioBus_GetParameterTable();
// A new layer bus with its struct, entered in the map; null (reported) when
// the layer makes none.
AudioBusStruct* AudioBus_Create();
// The main bus struct (handle 0), kept as the main bus and as a collector root.
AudioBusStruct* AudioBus_CreateMain();
// The main bus struct for its handle, else the map's struct, else null.
AudioBusStruct* AudioBus_FindByHandle(int32_t handle);
// Erases the handle from the map. Any thread.
void AudioBus_Forget(int32_t handle);
// The layer's shutdown: every listed struct loses its handle (-1, a bus of
// no run of the layer) and the map empties.
void AudioBus_DetachAll();
// Number of buses in the map (tests).
size_t AudioBus_MapSize();
// Lets the main bus struct go: no longer a root nor the main bus (shutdown).
void AudioBus_ReleaseMain();
