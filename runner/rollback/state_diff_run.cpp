// The saved-state diff as a whole: the byte position, the frames and
// lengths, the states read into detached instances, and the instance
// fields in record order.
#include <algorithm>
#include <vector>

#include "runner/core/instance.h"
#include "runner/object/instance_binding.h"
#include "runner/object/instance_save.h"
#include "runner/object/object_type.h"
#include "runner/rollback/state_diff.h"
#include "runner/rollback/state_reader.h"
#include "runner/rollback/state_save.h"
#include "runner/vm/console.h"

namespace rollback_state_diff_run {
namespace {

// The printed names of the record's float fields, in the order of
// ROLLBACK_RECORD_IMAGE_FIELDS and INSTANCE_RECORD_PLACE_FIELDS.
const char* const kImageNames[] = {"i_sequencePos", "i_lastSequencePos", "i_sequenceDir",
                                   "i_imageindex",  "i_imagespeed",      "i_imagescalex",
                                   "i_imagescaley", "i_imageangle",      "i_imagealpha"};
const char* const kPlaceNames[] = {"i_depth",     "i_x",         "i_y",           "i_xstart",     "i_ystart",
                                   "i_xprevious", "i_yprevious", "i_direction",   "i_speed",      "i_friction",
                                   "i_gravitydir", "i_gravity",  "i_hspeed",      "i_vspeed",     "i_bbox.left",
                                   "i_bbox.right", "i_bbox.top", "i_bbox.bottom"};
// These catch a name missing or added when a field list changes, but not two names swapped; the
// order has to be kept by hand.
static_assert(std::size(kImageNames) == std::size(ROLLBACK_RECORD_IMAGE_FIELDS));
static_assert(std::size(kPlaceNames) == std::size(INSTANCE_RECORD_PLACE_FIELDS));

// Unsigned printing is for bit patterns such as flags and colours: 0x80000000 appears as
// 2147483648 rather than as a negative number.
void CompareU32(int32_t index, const char* name, const char* field, uint32_t orig, uint32_t rollback) {
    if (orig != rollback)
        g_pDebugConsole->Output("Instance %d (%s) diff in %s: %u %u\n", index, name, field, orig, rollback);
}

// One state read apart: its buffer, its header and its detached instances.
struct ReadState {
    // A copy of the caller's bytes. The readers in Run point into it, so it must not be resized or
    // freed while they are in use.
    std::vector<uint8_t> bytes;
    uint64_t frame = 0;
    int32_t room = 0;
    // Holds two results in turn: first whether the header could be read, then whether the
    // instances could be read as well.
    bool whole = false;
    // Owned by this object; Free detaches and deletes them.
    std::vector<CInstance*> instances;

    // A null pointer or a length of 0 or less gives an empty buffer, whose header then cannot be
    // read, so the state is reported as malformed.
    ReadState(const uint8_t* data, int32_t length)
        : bytes(data != nullptr && length > 0 ? data : nullptr,
                data != nullptr && length > 0 ? data + length : nullptr) {}
    // A copy would hold the same instance pointers and delete them a second time.
    ReadState(const ReadState&) = delete;
    ReadState& operator=(const ReadState&) = delete;
    ~ReadState() { Free(); }

    // The order is the layout of the state: the frame, then the room. The room is not compared,
    // but it has to be read to bring the reader to the instances.
    bool Header(RollbackStateReader& reader) { return reader.U64(&frame) && reader.S32(&room); }
    // May run twice, as Run calls it before the destructor does: the emptied list leaves the
    // second call nothing to delete.
    void Free() {
        for (CInstance* instance : instances) {
            Instance_Detach(instance);
            delete instance;
        }
        instances.clear();
        bytes.clear();
        // clear keeps the storage; this asks for it to be given back.
        bytes.shrink_to_fit();
    }
};

}  // namespace
}  // namespace rollback_state_diff_run

using namespace rollback_state_diff_run;

void StateDiff::CompareInstances(int32_t index, const CInstance* a, const CInstance* b) {
    // The name comes from the original's object index and labels the lines of both sides, even if
    // the rollback instance has another object.
    const char* found = Object_GetName(a->objectIndex);
    const char* name = found != nullptr ? found : "<undefined>";
    CompareU32(index, name, "m_Instflags", a->instanceFlags, b->instanceFlags);
    CompareInts(index, name, "i_objectindex", a->objectIndex, b->objectIndex);
    CompareInts(index, name, "i_spriteindex", a->spriteIndex, b->spriteIndex);
    for (size_t i = 0; i < std::size(kImageNames); ++i) {
        // A pointer to member picks the field, so entry i of the field list must be the field that
        // name i describes.
        float CInstance::*field = ROLLBACK_RECORD_IMAGE_FIELDS[i];
        CompareFloats(index, name, kImageNames[i], a->*field, b->*field);
    }
    CompareU32(index, name, "i_imageblend", a->imageBlend, b->imageBlend);
    CompareInts(index, name, "i_maskindex", a->maskIndex, b->maskIndex);
    for (size_t i = 0; i < std::size(kPlaceNames); ++i) {
        float CInstance::*field = INSTANCE_RECORD_PLACE_FIELDS[i];
        CompareFloats(index, name, kPlaceNames[i], a->*field, b->*field);
    }
    // This bit is also part of the flags compared above, so a change of persistence alone prints
    // two lines.
    CompareInts(index, name, "persistent", (a->instanceFlags & INSTANCE_FLAG_PERSISTENT) != 0 ? 1 : 0,
                (b->instanceFlags & INSTANCE_FLAG_PERSISTENT) != 0 ? 1 : 0);
    // The label carries no index: alarms 2 and 5 differing give two "timer[]" lines, alarm 2
    // first.
    for (size_t i = 0; i < std::size(a->alarm); ++i) CompareInts(index, name, "timer[]", a->alarm[i], b->alarm[i]);
    const PathTimelineState* pa = a->pathTimeline;
    const PathTimelineState* pb = b->pathTimeline;
    // The fields can be read only when both records exist. Two missing records are equal, and a
    // single one is reported below without its contents.
    if (pa != nullptr && pb != nullptr) {
        CompareInts(index, name, "pPath->i_pathindex", pa->pathIndex, pb->pathIndex);
        CompareFloats(index, name, "pPath->i_pathposition", pa->pathPosition, pb->pathPosition);
        CompareFloats(index, name, "pPath->i_pathpositionprevious", pa->pathPositionPrevious, pb->pathPositionPrevious);
        CompareFloats(index, name, "pPath->i_pathspeed", pa->pathSpeed, pb->pathSpeed);
        CompareFloats(index, name, "pPath->i_pathscale", pa->pathScale, pb->pathScale);
        CompareFloats(index, name, "pPath->i_pathorientation", pa->pathOrientation, pb->pathOrientation);
        CompareInts(index, name, "pPath->i_pathend", pa->pathEndAction, pb->pathEndAction);
        CompareFloats(index, name, "pPath->i_pathxstart", pa->pathStartX, pb->pathStartX);
        CompareFloats(index, name, "pPath->i_pathystart", pa->pathStartY, pb->pathStartY);
        CompareInts(index, name, "pPath->i_timelineindex", pa->timelineIndex, pb->timelineIndex);
        CompareFloats(index, name, "pPath->i_timelineprevposition", pa->timelinePositionPrevious,
                      pb->timelinePositionPrevious);
        CompareFloats(index, name, "pPath->i_timelineposition", pa->timelinePosition, pb->timelinePosition);
        CompareFloats(index, name, "pPath->i_timelinespeed", pa->timelineSpeed, pb->timelineSpeed);
    } else if (pa != nullptr || pb != nullptr) {
        g_pDebugConsole->Output("Diff in paths %d: orig path exists: %d rollback path exists: %d\n", index,
                                pa != nullptr ? 1 : 0, pb != nullptr ? 1 : 0);
    }
    // Narrowed to signed 16 bits on both sides, so a stored 0xFFFF is printed as -1.
    CompareInts(index, name, "m_nMouseOver", int16_t(a->mouseOverState), int16_t(b->mouseOverState));
    CompareFloats(index, name, "i_lastImageNumber", a->previousFrameCount, b->previousFrameCount);
    // The variables come after the built-in fields. One map missing is reported here, so
    // CompareVarMaps is called with two real maps.
    if (a->members != nullptr && b->members != nullptr) {
        CompareVarMaps(index, name, "varMap", a->members, b->members);
    } else if (a->members != nullptr || b->members != nullptr) {
        g_pDebugConsole->Output("Diff in varMaps [%d]: orig varMap exists: %u rollback varMap exists: %u\n", index,
                                a->members != nullptr ? 1u : 0u, b->members != nullptr ? 1u : 0u);
    }
}

void StateDiff::Run(const uint8_t* orig, int32_t origLength, const uint8_t* rollback, int32_t rollbackLength) {
    tagIConsole* console = g_pDebugConsole;
    // Records of an earlier run are freed: their addresses mean nothing now.
    visited_.Clear();
    // Root nodes index roots_, so both are emptied together. The task stack needs no clearing, as
    // each comparison drains what it pushed.
    paths_.clear();
    roots_.clear();
    console->Output("============= Diff =============\n");
    // A missing state or a negative length makes the common length 0, so the byte loop reads
    // nothing.
    const int32_t shorter =
        orig != nullptr && rollback != nullptr ? std::max(0, std::min(origLength, rollbackLength)) : 0;
    // Ends at the common length when no byte differs there: two equal states of 100 bytes print
    // 100, and so do states of 100 and 120 bytes that agree in the first 100.
    int32_t at = 0;
    while (at < shorter && orig[at] == rollback[at]) ++at;
    console->Output("Diff at byte position %d\n", at);

    ReadState base(orig, origLength), replay(rollback, rollbackLength);
    RollbackStateReader baseReader(base.bytes.data(), base.bytes.size());
    RollbackStateReader replayReader(replay.bytes.data(), replay.bytes.size());
    base.whole = base.Header(baseReader);
    replay.whole = replay.Header(replayReader);
    // The frames mean something only if both headers were read; otherwise they may still hold
    // their initial 0.
    if (base.whole && replay.whole && base.frame != replay.frame) {
        console->Output("Diff in current frame: base: %llu rollback: %llu\n",
                        static_cast<unsigned long long>(base.frame), static_cast<unsigned long long>(replay.frame));
    }
    if (origLength != rollbackLength)
        console->Output("Diff in state len: base: %d rollback: %d\n", origLength, rollbackLength);
    // Reading goes on from where the header left the reader, so this must follow Header. If it
    // fails, instances already in the list are still released by Free.
    if (base.whole) base.whole = Rollback_ReadDetachedInstances(baseReader, &base.instances);
    if (replay.whole) replay.whole = Rollback_ReadDetachedInstances(replayReader, &replay.instances);

    if (!base.whole || !replay.whole) {
        // A damaged state says nothing reliable about its instances.
        if (!base.whole) console->Output("The base state is malformed: its instances are not compared.\n");
        if (!replay.whole) console->Output("The rollback state is malformed: its instances are not compared.\n");
    } else if (base.instances.size() != replay.instances.size()) {
        console->Output("Diff in number of instances: %d != %d\n", int32_t(base.instances.size()),
                        int32_t(replay.instances.size()));
    } else {
        // Instances are paired by their position in the state, not by an id. Two states holding
        // the same instances in a different order therefore show differences in their fields.
        for (size_t i = 0; i < base.instances.size(); ++i)
            CompareInstances(int32_t(i), base.instances[i], replay.instances[i]);
    }
    // Released after the last comparison, because the walk reads values in place inside these
    // instances and keeps no copies.
    base.Free();
    replay.Free();
    console->Output("=========== End Diff ===========\n");
}
