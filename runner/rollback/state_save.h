// Rollback saved states: the instance records of the room's managed
// instances with the instance-id list beside them, and the whole state the
// session listener saves after a frame (frame, room, instances, the
// players' input bytes, the random generator). Writing changes nothing but
// a stale bounding box, which is brought up to date first. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/core/instance.h"

class IBuffer;
class RollbackStateWriter;

// Fields 4 to 12 of a record: the sequence head, its previous value and
// speed, then image index, speed, x and y scale, angle and alpha. After the
// blend and the mask come fields 15 to 32, the place fields of the saved-game
// record (INSTANCE_RECORD_PLACE_FIELDS).
inline constexpr float CInstance::*ROLLBACK_RECORD_IMAGE_FIELDS[] = {
    &CInstance::sequenceHead, &CInstance::sequenceHeadPrevious, &CInstance::sequenceHeadSpeed,
    &CInstance::imageIndex,   &CInstance::imageSpeed,           &CInstance::imageXScale,
    &CInstance::imageYScale,  &CInstance::imageAngle,           &CInstance::imageAlpha};

// The instances a state holds: the room's active instances in iterator
// order that are managed and neither destroyed nor pending destroy.
std::vector<CInstance*> Rollback_SavedInstances();

// Writes one instance record (its fixed fields, alarms, path record, mouse
// state and variables). False once a write of the writer has failed (the
// buffer could not hold the bytes): the state is cut.
bool Rollback_WriteInstance(RollbackStateWriter& writer, IBuffer* buffer, CInstance* instance);

// Writes the instance count and the records of the saved instances. The id
// list {N, ids...} is a new memory-manager block (the caller frees it with
// MemoryManager_Free); idBytes gets 4 + 4N and count N. True; false when a
// write failed (the state is cut), and then no list is kept: ids gets null,
// idBytes and count 0.
bool Rollback_SaveState(IBuffer* buffer, int32_t** ids, int32_t* idBytes, int32_t* count);

// The whole state: frame (u64), room (s32), the instance part, the input
// bytes as given, the 72-byte random state; copied into a new memory-manager
// block (bytes, size). ids and count as Rollback_SaveState gives them. True;
// false when a write failed, and then nothing is kept: bytes and ids get
// null, size and count 0.
bool Rollback_SaveGameState(int64_t frame, int32_t room, const uint8_t* inputs, int32_t inputSize, uint8_t** bytes,
                            int32_t* size, int32_t** ids, int32_t* count);
