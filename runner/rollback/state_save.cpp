// The instance record of a rollback state in its field order, the choice of
// the instances saved, and the whole state around them.
#include "runner/rollback/state_save.h"

#include <cstring>

#include "runner/core/instance.h"
#include "runner/core/memory_manager.h"
#include "runner/data/buffer.h"
#include "runner/lib/random.h"
#include "runner/object/instance_iterator.h"
#include "runner/object/instance_save.h"
#include "runner/object/object_services.h"
#include "runner/rollback/state_writer.h"

namespace rollback_state_save {
namespace {

// Flags that say where the instance sits (a layer, the collision tree): the
// reader keeps the live instance's own.
constexpr uint32_t kPlacementFlags = INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_SPATIAL_TREE;

}  // namespace
}  // namespace rollback_state_save

using namespace rollback_state_save;

// The order found here is the order of everything built from it: the id list, the records, and the
// positions that stand for instance references.
std::vector<CInstance*> Rollback_SavedInstances() {
    std::vector<CInstance*> saved;
    InstanceIterator it;
    for (it.Init(TARGET_ALL, nullptr, nullptr, false); it.Current() != nullptr; it.Advance()) {
        auto* instance = static_cast<CInstance*>(it.Current());
        const uint32_t flags = instance->instanceFlags;
        // The managed bit must be set, and a single bit of the skipped mask is enough to leave the
        // instance out.
        if ((flags & INSTANCE_FLAG_MANAGED) == 0 || (flags & INSTANCE_FLAGS_SKIPPED) != 0) continue;
        saved.push_back(instance);
    }
    return saved;
}

// The fixed fields are written without looking at each result. A write that fails raises the
// global failure count, so comparing it with the count taken at entry covers them all.
bool Rollback_WriteInstance(RollbackStateWriter& writer, IBuffer* buffer, CInstance* instance) {
    const uint64_t failures = RollbackBytes_Failures();
    Object_FreshBoundingBox(instance);
    RollbackBytes_U32(buffer, instance->instanceFlags & ~kPlacementFlags);
    RollbackBytes_S32(buffer, instance->objectIndex);
    RollbackBytes_S32(buffer, instance->spriteIndex);
    for (float CInstance::*field : ROLLBACK_RECORD_IMAGE_FIELDS) RollbackBytes_F32(buffer, instance->*field);
    RollbackBytes_U32(buffer, instance->imageBlend);
    RollbackBytes_S32(buffer, instance->maskIndex);
    for (float CInstance::*field : INSTANCE_RECORD_PLACE_FIELDS) RollbackBytes_F32(buffer, instance->*field);
    RollbackBytes_S32(buffer, (instance->instanceFlags & INSTANCE_FLAG_PERSISTENT) != 0 ? 1 : 0);
    for (int32_t alarm : instance->alarm) RollbackBytes_S32(buffer, alarm);
    // The 1 or 0 says whether a path record follows, since that part of the record is optional.
    RollbackBytes_S32(buffer, instance->pathTimeline != nullptr ? 1 : 0);
    if (instance->pathTimeline != nullptr)
        PathTimeline_Write(buffer, *instance->pathTimeline, RollbackBytes_S32, RollbackBytes_F32);
    RollbackBytes_S16(buffer, static_cast<int16_t>(instance->mouseOverState));
    RollbackBytes_F32(buffer, instance->previousFrameCount);
    // Checked here so that a state already cut does not go on to walk the variables.
    if (!writer.Check(failures)) return false;
    // The instance goes along as the owner, so values that point back to it are written as the
    // owner and not by id.
    return Rollback_WriteVariables(writer, buffer, instance, instance->members, nullptr);
}

// Ids and records come from one vector, so list[i + 1] is the id of record i. Three instances give
// {3, a, b, c} and idBytes 16.
bool Rollback_SaveState(IBuffer* buffer, int32_t** ids, int32_t* idBytes, int32_t* count) {
    const std::vector<CInstance*> saved = Rollback_SavedInstances();
    const auto n = int32_t(saved.size());
    auto* list = static_cast<int32_t*>(VN_ALLOC((size_t(n) + 1) * sizeof(int32_t)));
    list[0] = n;
    for (int32_t i = 0; i < n; ++i) list[i + 1] = saved[size_t(i)]->id;
    *ids = list;
    *idBytes = 4 + 4 * n;
    *count = n;

    // One writer serves all the records, so an array or object reached from two instances is
    // written out once and is a back reference the second time.
    RollbackStateWriter writer;
    // The positions must be known before the first record, because a reference in it may name an
    // instance saved later.
    writer.MapInstances(saved);
    const uint64_t failures = RollbackBytes_Failures();
    RollbackBytes_S32(buffer, n);
    bool written = writer.Check(failures);
    for (size_t i = 0; written && i < saved.size(); ++i) written = Rollback_WriteInstance(writer, buffer, saved[i]);
    if (written) return true;
    MemoryManager_Free(list);
    *ids = nullptr;
    *idBytes = 0;
    *count = 0;
    return false;
}

bool Rollback_SaveGameState(int64_t frame, int32_t room, const uint8_t* inputs, int32_t inputSize, uint8_t** bytes,
                            int32_t* size, int32_t** ids, int32_t* count) {
    *bytes = nullptr;
    *size = 0;
    *ids = nullptr;
    *count = 0;
    // Counted from before the frame field, so the last check also covers the input bytes and the
    // random state.
    const uint64_t failures = RollbackBytes_Failures();
    Buffer_Standard buffer(128, buffer_grow, 1);
    RollbackBytes_U64(&buffer, static_cast<uint64_t>(frame));
    RollbackBytes_S32(&buffer, room);
    int32_t idBytes = 0;
    // The frame and room are checked before the id list is made, so a failure there leaves no list
    // to free.
    if (RollbackBytes_Failures() != failures || !Rollback_SaveState(&buffer, ids, &idBytes, count)) return false;
    // The length of the input bytes is not written; whoever loads the state has to know it.
    if (inputs != nullptr && inputSize > 0) RollbackBytes_Raw(&buffer, inputs, size_t(inputSize));
    RandomSnapshot random;
    Random_SaveState(&random);
    RollbackBytes_Raw(&buffer, &random, sizeof random);
    if (RollbackBytes_Failures() != failures) {
        // The id list already exists when the input or random bytes fail, so it is freed here.
        MemoryManager_Free(*ids);
        *ids = nullptr;
        *count = 0;
        return false;
    }
    *size = int32_t(buffer.position);
    *bytes = static_cast<uint8_t*>(VN_ALLOC_UNCLEARED(buffer.position > 0 ? buffer.position : 1));
    // Copies up to the write position only; the room the buffer grew beyond it stays behind.
    if (buffer.position > 0) std::memcpy(*bytes, buffer.data, buffer.position);
    return true;
}
