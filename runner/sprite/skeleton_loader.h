// The loading of skeleton sprites: the sprite chunk's skeleton part (with
// the error block of a part that does not read), ".json" files named to
// sprite_add and sprite_add_ext, and the runner's count of skeleton errors
// that start-up reports. The loaders themselves are SkeletonSpriteData's
// (skeleton_sprite.h). Main thread.
#pragma once

#include <cstdint>

class CSprite;

// After a sprite's skeleton part was read: a record whose data did not read
// is reported as "Spine Error Detected: <sprite> - <reason>" between two
// lines of 77 "!" above and two below; the message replaces the skeleton
// error buffer and counts as one error. The sprite keeps the record.
void Skeleton_ReportChunkError(const CSprite& sprite);
// The skeleton errors of the game data read (start-up's dialog): their count
// and the last message.
int32_t Spine_ErrorCount();
const char* Spine_LastError();
// Forgets the errors (a new game data load).
void Spine_ResetErrors();

// The steps of an asynchronous skeleton load (skeleton_async.cpp), each
// finding its image load by id under the texture load manager's lock and
// freeing what it cannot give to one. The two texts' reads (any thread;
// no data or none of it counts as a missing file):
void SkeletonAsync_OnAtlasFileLoaded(uint8_t* data, uint32_t size, int32_t id);
void SkeletonAsync_OnJsonFileLoaded(uint8_t* data, uint32_t size, int32_t id);
// The parse job (argument: the load id): queues itself again while a read
// is pending, then state 2 when the skeleton read, 12 without a record, 13
// for a missing text or a failed read ("Error: %s\n").
void SkeletonAsync_ParseJob(void* loadId);
