// The bus structs: their properties and slot rules, the bus-struct map and
// the main bus struct.
#include "runner/sound/audio_bus_struct.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>

#include "runner/audio/audio_bus.h"
#include "runner/core/gc.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/sound/audio_interface.h"
#include "runner/sound/audio_release_queue.h"
#include "runner/sound/audio_state.h"
#include "runner/sound/audio_wrappers.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_error.h"

namespace {

// Gives each mixer bus a script struct and keeps that struct in step with the layer's bus. Script
// access enters through the getters and setters of kProperties, which check the index and the
// value before SetParameter or SetEffect stores them and passes them on. The row order here is the
// parameter number: 0 is bypass, 1 is gain. The handle map is shared with the collector's thread
// under its lock, while the main bus stays out of it and hangs on the audio state. A struct being
// freed only queues its handle for release.
constexpr AudioEffectParamDesc kBusParameters[] = {
    {"bypass", 0, 1, 0, true},
    {"gain", 0, std::numeric_limits<double>::max(), 1, false},
};

constexpr const char* kIndexText = "Invalid index %d for array of size %d.";

// Handle -> struct of every bus made by AudioBus_Create. The collector's
// thread erases entries when it frees a struct, hence the lock.
struct BusMap {
    // The mutex is not recursive and the struct's destructor takes it, so nothing that could free
    // a bus struct may run while it is held.
    std::mutex lock;
    std::map<int32_t, AudioBusStruct*> buses;
};

BusMap& Map() {
    static BusMap map;
    return map;
}

ZQObjectBase* g_prototype = nullptr;

AudioBusStruct* Self(CInstance* self) { return static_cast<AudioBusStruct*>(reinterpret_cast<ZQObjectBase*>(self)); }

bool HasIndex(const RValue* index) { return RValue_AsInt64(index) != int64_t(ARRAY_NO_INDEX); }

// True means the error was raised and the caller must return with the result untouched. Getters
// pass args[0] here, setters args[1], since a setter has the new value first.
bool RefuseIndex(const RValue* index) {
    if (!HasIndex(index)) return false;
    VM_RaiseError("trying to index a property which is not an array");
    return true;
}

void InitEffectValue(RValue* value, AudioEffectStruct* effect) {
    if (effect != nullptr) {
        RValue_InitObject(value, effect);
    } else {
        RValue_InitUndefined(value);
    }
}

RValue* GetBypass(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (RefuseIndex(args[0])) return result;
    const double value = Audio_BusGetParameter(Self(self), 0);
    RValue_Free(result);
    RValue_InitBool(result, value != 0.0);
    return result;
}

RValue* SetBypass(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (RefuseIndex(args[1])) return result;
    Self(self)->SetParameter(0, RValue_ToBool(args[0]) ? 1.0 : 0.0);
    return result;
}

RValue* GetGain(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (RefuseIndex(args[0])) return result;
    const double value = Audio_BusGetParameter(Self(self), 1);
    RValue_Free(result);
    RValue_InitReal(result, value);
    return result;
}

RValue* SetGain(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    if (RefuseIndex(args[1])) return result;
    const RValue* value = args[0];
    Self(self)->SetParameter(1, RValue_Kind(value) == VALUE_REAL ? value->real : RValue_ToReal(value));
    return result;
}

// The whole array is a copy of the slots; one element is the slot's struct.
RValue* GetEffects(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    AudioBusStruct* bus = Self(self);
    if (HasIndex(args[0])) {
        const int64_t index = RValue_AsInt64(args[0]);
        // Only the upper bound raises: index 8 is an error, while -3 goes on and reads as
        // undefined below.
        if (index >= AudioBusStruct::kSlotCount) {
            VM_RaiseError(kIndexText, int32_t(index), AudioBusStruct::kSlotCount);
            return result;
        }
        RValue_Free(result);
        InitEffectValue(result, index < 0 ? nullptr : bus->GetEffect(int32_t(index)));
        return result;
    }
    ValueArray* record = ValueArray_Create();
    for (int32_t i = 0; i < AudioBusStruct::kSlotCount; ++i) {
        RValue item{};
        InitEffectValue(&item, bus->GetEffect(i));
        Array_PushValueTo(record, &item);
    }
    RValue_Free(result);
    result->arr = record;
    result->flags = 0;
    result->kind = VALUE_ARRAY;
    return result;
}

RValue* SetEffects(CInstance* self, CInstance*, RValue* result, int32_t, RValue** args) {
    // Slots change one at a time, because each change must also swap the layer's instance through
    // SetEffect.
    if (!HasIndex(args[1])) {
        VM_RaiseError("Cannot overwrite Struct.AudioBus.effects - access elements by index.");
        return result;
    }
    const int64_t index = RValue_AsInt64(args[1]);
    if (index >= AudioBusStruct::kSlotCount) {
        VM_RaiseError(kIndexText, int32_t(index), AudioBusStruct::kSlotCount);
        return result;
    }
    const RValue* value = args[0];
    AudioEffectStruct* effect = nullptr;
    // The object kind is tested before the cast. An object value holding null fails here and
    // raises below; only undefined empties a slot.
    if (RValue_Kind(value) == VALUE_OBJECT && value->obj != nullptr &&
        value->obj->objectKind == OBJECT_KIND_AUDIO_EFFECT) {
        effect = static_cast<AudioEffectStruct*>(value->obj);
    } else if (RValue_Kind(value) != VALUE_UNDEFINED) {
        VM_RaiseError("Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined.");
        return result;
    }
    // A negative index passes the checks; SetEffect ignores it.
    Self(self)->SetEffect(index < 0 ? -1 : int32_t(index), effect);
    return result;
}

const NativeClassProperty kProperties[] = {
    {"bypass", GetBypass, SetBypass},
    {"gain", GetGain, SetGain},
    {"effects", GetEffects, SetEffects},
};

}  // namespace

AudioEffectParamTable AudioBus_GetParameterTable() { return {kBusParameters, int32_t(std::size(kBusParameters))}; }

AudioBusStruct::AudioBusStruct(int32_t handle) : ZQObjectBase(0, int32_t(VALUE_UNSET)), handle_(handle) {
    objectKind = OBJECT_KIND_AUDIO_BUS;
    GC_RegisterObject(this);
    ZQObjectBase_SetupNativeClass(this, &g_prototype, "AudioBus", "AudioBusPrototype", kProperties,
                                  int32_t(std::size(kProperties)));
    // One value per table row, so a parameter number that passes the table's bounds check also
    // indexes values_.
    for (const AudioEffectParamDesc& row : kBusParameters) values_.push_back(row.defaultValue);
}

AudioBusStruct::~AudioBusStruct() {
    // The map entry goes now, the layer's bus on the main thread. Under the
    // map's lock: the layer's shutdown may be detaching the structs.
    int32_t handle;
    {
        BusMap& map = Map();
        std::lock_guard<std::mutex> guard(map.lock);
        auto found = map.buses.find(handle_);
        // The pointer is compared as well as the handle: the entry may by now belong to another
        // struct with the same handle, and that one must stay.
        if (found != map.buses.end() && found->second == this) map.buses.erase(found);
        // Read under the lock, because AudioBus_DetachAll may be writing -1 to it; the copy is
        // then queued after the lock is released.
        handle = handle_;
    }
    AudioRelease_QueueBus(handle);
}

bool AudioBusStruct::Mark(uint32_t* liveBits, int32_t bitCount) {
    if (!ZQObjectBase::Mark(liveBits, bitCount)) return false;
    // The slots hold plain pointers, so an effect that only this bus refers to would be collected
    // without this walk.
    for (AudioEffectStruct* effect : slots_) {
        if (effect != nullptr) GC_MarkObject(effect, false, this);
    }
    return true;
}

void AudioBusStruct::Free(bool keepSmallMap) {
    ZQObjectBase::Free(keepSmallMap);
    // Runs the destructor, which takes the struct out of the map and queues its bus.
    delete this;
}

void AudioBusStruct::FreeDeferred(bool keepSmallMap, DecrefQueue* queue) {
    ZQObjectBase::FreeDeferred(keepSmallMap, queue);
    delete this;
}

AudioEffectStruct* AudioBusStruct::GetEffect(int32_t slot) const {
    // The unsigned cast lets one comparison cover both ends: -1 becomes 4294967295 and fails like
    // 8 does.
    if (uint32_t(slot) >= uint32_t(kSlotCount)) return nullptr;
    return slots_[size_t(slot)];
}

void AudioBusStruct::SetEffect(int32_t slot, AudioEffectStruct* effect) {
    if (uint32_t(slot) >= uint32_t(kSlotCount)) return;
    // The layer is asked which instance sits in the slot; -1 stands for none, also when the query
    // fails without writing a value.
    int32_t held = -1;
    Audio_CheckResult(ZQAL_BusGetEffect(handle_, slot, &held));
    if (held != -1) {
        // The bus lets go of the instance before the effect struct drops it, so the bus is not
        // left pointing at a removed one.
        Audio_CheckResult(ZQAL_BusClearEffect(handle_, slot));
        if (slots_[size_t(slot)] != nullptr) slots_[size_t(slot)]->RemoveInstance(held);
    }
    // Storing the same effect again still gives it a new instance, as the old one was removed
    // above.
    slots_[size_t(slot)] = effect;
    if (effect == nullptr) return;
    GC_WriteBarrier(this, effect);
    // A failure leaves the struct in the slot with no working instance.
    ZQAL_BusSetEffect(handle_, slot, effect->CreateInstance());
}

void AudioBusStruct::SetParameter(int32_t parameter, double value) {
    if (parameter < 0 || size_t(parameter) >= std::size(kBusParameters)) return;
    const AudioEffectParamDesc& row = kBusParameters[parameter];
    // A NaN ends at the minimum, as the DSP effects clamp it.
    double v = std::isnan(value) ? row.minimum : value <= row.maximum ? value : row.maximum;
    // Gain -2 passes the upper test and is raised to 0 here; bypass 0.5 stays in range and is then
    // floored to 0.
    v = v > row.minimum ? v : row.minimum;
    if (row.integer) v = std::floor(v);
    values_[size_t(parameter)] = v;
    Audio_BusSetParameter(this, parameter, v);
}

AudioBusStruct* AudioBus_Create() {
    int32_t handle = -1;
    if (Audio_CheckResult(ZQAL_BusCreate(&handle)) != ZQAL_OK) return nullptr;
    auto* bus = new AudioBusStruct(handle);
    BusMap& map = Map();
    std::lock_guard<std::mutex> guard(map.lock);
    // Overwrites an entry left under a reused handle; the older struct's destructor then leaves
    // this one alone.
    map.buses[handle] = bus;
    return bus;
}

AudioBusStruct* AudioBus_CreateMain() {
    // Handle 0 is used without asking the layer for a bus, and the struct is not entered in the
    // map, so AudioBus_MapSize does not count it.
    auto* bus = new AudioBusStruct(0);
    Audio_State().mainBus = bus;
    ObjectContainer_Add(bus);
    return bus;
}

void AudioBus_ReleaseMain() {
    AudioBusStruct* bus = Audio_State().mainBus;
    if (bus == nullptr) return;
    // Cleared before the root is dropped, so AudioBus_FindByHandle cannot return a struct that may
    // already be collected.
    Audio_State().mainBus = nullptr;
    ObjectContainer_Remove(bus);
}

AudioBusStruct* AudioBus_FindByHandle(int32_t handle) {
    AudioBusStruct* main = Audio_State().mainBus;
    if (main != nullptr && main->GetBusHandle() == handle) return main;
    BusMap& map = Map();
    std::lock_guard<std::mutex> guard(map.lock);
    auto found = map.buses.find(handle);
    return found != map.buses.end() ? found->second : nullptr;
}

// Only the entry goes; the struct keeps its handle. A handle that is not listed changes nothing.
void AudioBus_Forget(int32_t handle) {
    BusMap& map = Map();
    std::lock_guard<std::mutex> guard(map.lock);
    map.buses.erase(handle);
}

void AudioBus_DetachAll() {
    BusMap& map = Map();
    std::lock_guard<std::mutex> guard(map.lock);
    // Without the -1, a struct that outlives this run of the layer would later queue a handle that
    // may name a bus of the next run.
    for (auto& [handle, bus] : map.buses) bus->handle_ = -1;
    map.buses.clear();
}

size_t AudioBus_MapSize() {
    BusMap& map = Map();
    std::lock_guard<std::mutex> guard(map.lock);
    return map.buses.size();
}
