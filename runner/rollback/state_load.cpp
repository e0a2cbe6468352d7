// Restoring a saved state: into the live room (matched by id, the unlisted
// destroyed, the missing made again), into detached instances, the whole
// state the listener loads, and a single value.
#include <unordered_set>

#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/lib/random.h"
#include "runner/object/instance_binding.h"
#include "runner/object/instance_iterator.h"
#include "runner/object/object_type.h"
#include "runner/rollback/state_reader.h"
#include "runner/room/room_elements.h"
#include "runner/vm/rollback_state.h"

namespace rollback_state_load {
namespace {

// The fewest bytes an instance record takes (no path record, no variables).
constexpr size_t kLeastRecord = 190;

// A live instance a record may be read into: still there, managed, not
// destroyed (clean-up events run before the reading may have destroyed it).
CInstance* LiveManaged(int32_t id) {
    CInstance* instance = Instance_FindById(id);
    if (instance == nullptr || (instance->instanceFlags & INSTANCE_FLAG_MANAGED) == 0 ||
        (instance->instanceFlags & INSTANCE_FLAG_DESTROYED) != 0)
        return nullptr;
    return instance;
}

CInstance* NewRoomInstance() {
    if (Room_Current == nullptr) return nullptr;
    return Room_Current->CreateInstanceAtDepth(0, 0, 0, Object_InternalIndex());
}

// A matched instance whose layer id no longer names the layer its element
// is held on goes to the layer its id names, so that the two agree again;
// when that layer is not in the room, the id becomes the element's layer
// (-1 when none) and it is added nowhere.
void ResyncLayer(CInstance* instance) {
    CRoom* room = Room_Current;
    if (room == nullptr || instance->layer == -1) return;
    const int32_t held = room->GetInstanceLayerId(instance->id);
    RoomLayer* named = room->FindLayerById(instance->layer);
    if (named == nullptr) {
        instance->layer = held;
        return;
    }
    if (named->id == held) return;
    instance->layer = held;
    Room_MoveInstanceToLayer(instance, named->id);
}

}  // namespace
}  // namespace rollback_state_load

using namespace rollback_state_load;

bool Rollback_LoadState(RollbackStateReader& reader, const int32_t* ids, int32_t count, int64_t frame) {
    std::unordered_set<int32_t> listed;
    std::vector<int32_t> order;
    if (ids != nullptr && count > 0) {
        order.assign(ids, ids + count);
        listed.insert(order.begin(), order.end());
    }
    // Walk first, destroy after: clean-up events run game code that may
    // change the room's lists.
    std::vector<int32_t> unlisted;
    InstanceIterator it;
    for (it.Init(TARGET_ALL, nullptr, nullptr, false); it.Current() != nullptr; it.Advance()) {
        auto* instance = static_cast<CInstance*>(it.Current());
        const uint32_t flags = instance->instanceFlags;
        if ((flags & INSTANCE_FLAG_MANAGED) == 0 || (flags & INSTANCE_FLAG_DESTROYED) != 0) continue;
        if (listed.count(instance->id) != 0) continue;
        const bool pending = (flags & INSTANCE_FLAG_DELAYED_DESTROY) != 0;
        if (!pending || instance->delayedDestroyFrame > frame) unlisted.push_back(instance->id);
    }
    const RollbackLoadServices& services = Rollback_LoadServices();
    for (int32_t id : unlisted) {
        CInstance* instance = LiveManaged(id);
        if (instance != nullptr && services.destroyWithoutEvent != nullptr) services.destroyWithoutEvent(instance);
    }

    reader.mapping = order;
    int32_t records = 0;
    if (!reader.Count(&records, kLeastRecord)) return false;
    if (ids != nullptr || records == 0) {
        const size_t n = std::min(order.size(), size_t(records));
        for (size_t i = 0; i < n && !reader.damaged; ++i) {
            CInstance* instance = LiveManaged(order[i]);
            const bool made = instance == nullptr;
            if (made) instance = NewRoomInstance();
            if (instance == nullptr) {
                reader.Damage();
                break;
            }
            Rollback_ReadInstance(reader, instance, made);
            if (!made) ResyncLayer(instance);
        }
    } else {
        for (int32_t i = 0; i < records && !reader.damaged; ++i) {
            CInstance* instance = NewRoomInstance();
            if (instance == nullptr) {
                reader.Damage();
                break;
            }
            Rollback_ReadInstance(reader, instance, true);
        }
    }
    Rollback_ResolveInstanceFixups(reader);
    return !reader.damaged;
}

bool Rollback_ReadDetachedInstances(RollbackStateReader& reader, std::vector<CInstance*>* out) {
    int32_t records = 0;
    reader.mapping.clear();
    if (!reader.Count(&records, kLeastRecord)) return false;
    for (int32_t i = 0; i < records && !reader.damaged; ++i) {
        auto* instance = new CInstance(0, 0, 0, Object_InternalIndex(), false);
        out->push_back(instance);
        Rollback_ReadDetachedRecord(reader, instance);
    }
    reader.fixups.clear();
    return !reader.damaged;
}

bool Rollback_DecodeValue(const uint8_t* bytes, size_t size, RValue* out) {
    RollbackStateReader reader(bytes, size);
    return Rollback_ReadValue(reader, nullptr, nullptr, {}, out);
}

bool Rollback_LoadGameState(const uint8_t* bytes, int32_t size, const int32_t* ids, int32_t count,
                            uint8_t* inputs, int32_t inputSize, int64_t* frame) {
    RollbackStateReader reader(bytes, size > 0 ? size_t(size) : 0);
    uint64_t savedFrame = 0;
    int32_t room = 0;
    if (!reader.U64(&savedFrame) || !reader.S32(&room)) return false;
    *frame = static_cast<int64_t>(savedFrame);
    Run_SetCurrentFrame(*frame);
    if (!Rollback_LoadState(reader, ids, count, *frame)) return false;
    RandomSnapshot random;
    if (inputSize < 0 || reader.Left() != size_t(inputSize) + sizeof random) return false;
    for (int32_t i = 0; i < inputSize; ++i) reader.U8(&inputs[i]);
    for (uint8_t& byte : reinterpret_cast<uint8_t(&)[sizeof random]>(random)) reader.U8(&byte);
    Random_RestoreState(&random);
    return true;
}
