// The sequence and instance tables, the teardown of a sequence instance and
// a room's sequence list.
#include "runner/sequence/sequence_manager.h"

#include <cstring>
#include <vector>

#include "runner/asset/asset_lookup.h"
#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/particle/particle_system.h"
#include "runner/room/layer.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_services.h"
#include "runner/sound/audio_wrappers.h"

namespace {

// A table of slots; count is the number of slots taken as used (the game
// data's empty slots count too).
template <typename T>
struct SlotTable {
    // A null entry is an empty slot, and the vector's size is the table's capacity.
    std::vector<T*> slots;
    int32_t count = 0;

    T* At(int32_t index) const {
        return index >= 0 && size_t(index) < slots.size() ? slots[size_t(index)] : nullptr;
    }
    // The lowest empty slot, after doubling when every slot counts as used.
    int32_t Take(T* object) {
        // Growth goes by count, not by what the slots hold. After ResetSequenceTable(4) with two
        // sequences placed, count is 4, so the next Take grows the table to 8 and still fills one
        // of the first four slots, leaving count at 5.
        if (size_t(count) >= slots.size()) slots.resize(slots.empty() ? 1 : slots.size() * 2, nullptr);
        size_t slot = 0;
        while (slot < slots.size() && slots[slot] != nullptr) ++slot;
        // Every slot can be taken while count says some are free: the table
        // grows once more.
        if (slot == slots.size()) slots.resize(slots.size() * 2, nullptr);
        slots[slot] = object;
        ++count;
        ObjectContainer_Add(object);
        return int32_t(slot);
    }
    // Empties the first slot holding the object; false when none does.
    bool Release(const T* object) {
        // Without this test a null object would match the first empty slot and lower the count for
        // nothing.
        if (object == nullptr) return false;
        for (T*& slot : slots) {
            if (slot != object) continue;
            slot = nullptr;
            --count;
            ObjectContainer_Remove(const_cast<T*>(object));
            return true;
        }
        return false;
    }
    void Clear() {
        for (T* object : slots) {
            if (object != nullptr) ObjectContainer_Remove(object);
        }
        // Swapping with a temporary gives the memory back, which clear() would not have to do.
        std::vector<T*>().swap(slots);
        count = 0;
    }
};

SlotTable<CSequence> g_sequences;
SlotTable<CSequenceInstance> g_instances;
// Slots are reused, so an id alone can come to mean a later instance; id and serial together tell
// the two apart.
uint32_t g_nextInstanceSerial = 1;
SequenceServices g_services{};

// Lets go of every object instance the sequence instance drives and answers
// the ids of those it made, which the caller destroys once the walk is over:
// their destroy and clean-up events are game code, which may change or free
// the map walked here.
std::vector<int32_t> ReleaseObjectInstances(CSequenceInstance* sequenceInstance) {
    std::vector<int32_t> owned;
    sequenceInstance->trackInstances.ForEach([&owned](TrackPathCell<SequenceTrackInstance>& cell) {
        SequenceTrackInstance& entry = cell.value;
        // A negative id marks an entry that holds no object instance.
        if (entry.instanceId < 0) return;
        if (CInstance* instance = Instance_FindById(entry.instanceId)) {
            instance->instanceFlags &= ~(INSTANCE_FLAG_IN_SEQUENCE | INSTANCE_FLAG_CREATED_BY_SEQUENCE);
            instance->owningSequence = nullptr;
            // Only an object that still exists is handed to the caller, and only when the sequence
            // made it; the others merely lose their flags and their link.
            if (entry.owns) owned.push_back(entry.instanceId);
        }
        // Cleared even when the object was already gone, so a later walk of this map passes over
        // the entry.
        entry.instanceId = -1;
    });
    return owned;
}

void StopVoices(CSequenceInstance* sequenceInstance) {
    sequenceInstance->audioVoices.ForEach([](TrackPathCell<SequenceAudioVoice>& cell) {
        SequenceAudioVoice& entry = cell.value;
        if (!Audio_EmitterExists(entry.emitter)) return;
        Audio_SoundStop(entry.voice);
        Audio_EmitterFree(entry.emitter);
        entry.voice = -1;
        entry.emitter = -1;
    });
}

void DestroyParticleSystems(CSequenceInstance* sequenceInstance) {
    sequenceInstance->particleSystems.ForEach([](TrackPathCell<SequenceParticleSystem>& cell) {
        if (cell.value.system != -1) ParticleSystem_Destroy(cell.value.system);
    });
    // Freed after the walk, since the walk reads these cells; the destroyed systems' ids go with
    // it.
    sequenceInstance->particleSystems.Free();
}

void ListIds(std::vector<int32_t>& ids) { SequenceManager::ListSequenceIds(ids); }

}  // namespace

namespace SequenceManager {

CSequence* GetSequence(int32_t index) { return g_sequences.At(index); }
CSequenceInstance* GetInstance(int32_t id) { return g_instances.At(id); }

// If instance 3 with serial 7 is destroyed and slot 3 is filled again with serial 8, asking for
// (3, 7) gives null while GetInstance(3) gives the new one.
CSequenceInstance* GetInstance(int32_t id, uint32_t serial) {
    CSequenceInstance* instance = g_instances.At(id);
    return instance != nullptr && instance->serial == serial ? instance : nullptr;
}

CSequence* GetSequenceByName(const char* name) {
    if (name == nullptr) return nullptr;
    for (CSequence* sequence : g_sequences.slots) {
        if (sequence != nullptr && sequence->name && *sequence->name == name) return sequence;
    }
    return nullptr;
}

int32_t FindSequenceByName(const char* name) {
    const CSequence* sequence = GetSequenceByName(name);
    return sequence != nullptr ? sequence->index : -1;
}

bool SequenceExists(int32_t index) { return GetSequence(index) != nullptr; }

// The text belongs to the sequence, so the pointer must not be kept past a change of name or the
// end of the sequence.
const char* GetSequenceName(int32_t index) {
    const CSequence* sequence = GetSequence(index);
    return sequence != nullptr && sequence->name ? sequence->name->c_str() : nullptr;
}

// Appends to the vector without clearing it first; what the caller already had in it stays.
void ListSequenceIds(std::vector<int32_t>& ids) {
    for (size_t i = 0; i < g_sequences.slots.size(); ++i) {
        if (g_sequences.slots[i] != nullptr) ids.push_back(int32_t(i));
    }
}

// Compares addresses and never reads through the pointer. Null is refused first because it would
// match an empty slot.
bool ContainsSequence(const CSequence* sequence) {
    if (sequence == nullptr) return false;
    for (const CSequence* slot : g_sequences.slots) {
        if (slot == sequence) return true;
    }
    return false;
}

CSequence* CreateSequence() {
    auto* sequence = new CSequence();
    sequence->index = g_sequences.Take(sequence);
    return sequence;
}

CSequenceInstance* CreateInstance() {
    auto* instance = new CSequenceInstance();
    instance->id = g_instances.Take(instance);
    instance->serial = g_nextInstanceSerial++;
    return instance;
}

// Playing instances hold the sequence's index, not its address: once the slot is empty their
// Update finds no sequence and returns, until another sequence takes that slot.
void DestroySequence(CSequence* sequence) { g_sequences.Release(sequence); }

void DestroyInstance(CSequenceInstance* instance) {
    if (instance == nullptr) return;
    // The ids are copied out first because the track map belongs to the instance, which leaves its
    // table before they are used.
    const std::vector<int32_t> owned = ReleaseObjectInstances(instance);
    StopVoices(instance);
    DestroyParticleSystems(instance);
    // Done before the destroy events below, so game code run by them that looks this instance up
    // by id and serial gets null.
    g_instances.Release(instance);
    // Game code last, touching nothing of the sequence instance: an instance
    // an earlier event destroyed is no longer found.
    if (g_services.destroyInstance == nullptr) return;
    for (int32_t id : owned) {
        if (CInstance* made = Instance_FindById(id)) g_services.destroyInstance(made);
    }
}

void ResetSequenceTable(int32_t entries) {
    g_sequences.Clear();
    if (entries <= 0) return;
    g_sequences.slots.assign(size_t(entries), nullptr);
    // Counting the empty slots now is why PlaceSequence leaves count alone when it fills one.
    g_sequences.count = entries;
}

// On false the sequence has not entered the object container and its index is unchanged, so it
// remains the caller's to deal with.
bool PlaceSequence(int32_t index, CSequence* sequence) {
    if (sequence == nullptr || index < 0 || size_t(index) >= g_sequences.slots.size()) return false;
    if (g_sequences.slots[size_t(index)] != nullptr) return false;
    g_sequences.slots[size_t(index)] = sequence;
    sequence->index = index;
    ObjectContainer_Add(sequence);
    return true;
}

void AddRoomSequences(CRoom* room, const int32_t* indices, int32_t count) {
    if (room == nullptr || indices == nullptr || count <= 0) return;
    RoomLayer* layer = room->CreateLayer(0, "Sequence", LAYER_CLASS_ROOM);
    if (layer == nullptr) return;
    if (layer->id > Room_HighestDataLayerId()) Room_SetHighestDataLayerId(layer->id);
    for (int32_t i = 0; i < count; ++i) {
        // The check is made at once, so the sequences have to be in the table before the rooms
        // that list them are read; an index whose slot is still empty gets no element.
        if (GetSequence(indices[i]) == nullptr) continue;
        auto* element = static_cast<LayerSequenceElement*>(ElementPool_Alloc(LAYER_ELEMENT_SEQUENCE));
        element->sequence = indices[i];
        // No slot has the id -1, so Update returns at once for an element in this state.
        element->sequenceInstanceId = -1;
        element->x = 0;
        element->y = 0;
        // Not instantiated here: the room is an asset read from the game
        // data, which never runs; a running room built from it instantiates
        // the copies of its elements, as with any sequence element.
        room->AddElement(layer, element, false);
    }
}

// Drops the tables only: voices, emitters, particle systems and driven objects are not touched
// here, that being the work of DestroyInstance. The serial counter runs on, so instances made
// afterwards do not repeat the earlier serials.
void FreeAll() {
    g_sequences.Clear();
    g_instances.Clear();
}

int32_t SequenceCount() { return g_sequences.count; }
int32_t SequenceCapacity() { return int32_t(g_sequences.slots.size()); }
int32_t InstanceCount() { return g_instances.count; }
int32_t InstanceCapacity() { return int32_t(g_instances.slots.size()); }

}  // namespace SequenceManager

// The struct is copied, so the caller's need not outlive the call; null brings back the empty set,
// with which the speeds below use their default.
void Sequence_SetServices(const SequenceServices* services) {
    g_services = services != nullptr ? *services : SequenceServices{};
}
const SequenceServices& Sequence_Services() { return g_services; }

double Sequence_GameSpeed() {
    return g_services.gameSpeed != nullptr ? g_services.gameSpeed() : SEQUENCE_DEFAULT_GAME_SPEED;
}

double Sequence_MeasuredFrameRate() {
    return g_services.measuredFrameRate != nullptr ? g_services.measuredFrameRate() : SEQUENCE_DEFAULT_GAME_SPEED;
}

void SequenceManager_Init() {
    SequenceManager::FreeAll();
    // Static because the asset lookup is given its address. It holds functions rather than data,
    // so lookups see the sequence table as it is at that moment.
    static const AssetTable kSequences{SequenceManager::SequenceCapacity, SequenceManager::GetSequenceName,
                                       SequenceManager::FindSequenceByName, ListIds};
    Asset_SetTable(ASSET_SEQUENCE, &kSequences);
}

CSequence* Sequence_FromValue(const RValue* args, int32_t argc, int32_t index) {
    const RValue* value = Arg_GetValue(args, argc, index);
    if (value != nullptr && RValue_Kind(value) == VALUE_OBJECT) {
        ZQObjectBase* object = value->obj;
        // The kind is tested before the cast, which itself checks nothing.
        return object != nullptr && object->objectKind == OBJECT_KIND_SEQUENCE ? static_cast<CSequence*>(object)
                                                                                : nullptr;
    }
    if (value != nullptr && RValue_Kind(value) == VALUE_STRING) {
        return SequenceManager::GetSequenceByName(Arg_GetString(args, argc, index));
    }
    const int32_t slot = Arg_GetRefIndexChecked(args, argc, index, int32_t(Asset_RefType(ASSET_SEQUENCE)),
                                                SequenceManager::SequenceCount(), nullptr, false, false);
    // An index within the count can still name an empty slot, which gives null here.
    return SequenceManager::GetSequence(slot);
}
