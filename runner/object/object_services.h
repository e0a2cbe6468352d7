// What the objects area uses of areas that sit beside or above it (sprites,
// the collision index, physics, cameras, time lines). Each entry may be null;
// a null entry answers "nothing there" (no sprite, no camera, no time line)
// or does nothing. The area that provides a service installs it. Main thread.
#pragma once

#include <cstdint>

struct CInstance;
struct CRoom;
struct RValue;

struct ObjectServices {
    // Skeleton sprites: the draw skeleton dropped and made again for the
    // current sprite; both skeletons freed; both copied from a source; the
    // frame count of a skeleton sprite's instance (false for other sprites);
    // the draw skeleton's current frame scaled.
    void (*rebuildSkeleton)(CInstance* instance);
    void (*freeSkeletons)(CInstance* instance);
    void (*copySkeletons)(CInstance* instance, const CInstance* source);
    bool (*skeletonFrameCount)(CInstance* instance, float* frames);
    void (*scaleSkeletonFrame)(CInstance* instance, float factor);
    // Sprites: true when the index names a sprite; its frame count.
    bool (*spriteIsValid)(int32_t sprite);
    int32_t (*spriteFrameCount)(int32_t sprite);
    // The start of the first keyframe of the sprite's frame sequence's
    // frames track; false when the sprite has no frame sequence with keys.
    bool (*spriteFirstFrameHead)(int32_t sprite, float* head);
    // Collision index: queue the bounding box for recomputation (only for
    // solid or collision-relevant instances), recompute it now, leave the
    // spatial tree; whether every instance is tracked.
    void (*markBBoxDirty)(CInstance* instance);
    void (*computeBoundingBox)(CInstance* instance);
    void (*removeFromSpatialTree)(CInstance* instance);
    bool (*allInstancesTracked)();
    // Physics: destroy the instance's body in its world, and make one in the
    // room's world for an object type that uses physics.
    void (*destroyPhysicsBody)(CInstance* instance);
    void (*createPhysicsBody)(CInstance* instance, CRoom* room);
    // Cameras: the inverse view-projection matrix of a camera (row-major
    // 4x4); false when the camera does not exist.
    bool (*cameraInverseViewProjection)(int32_t camera, float out[16]);
    // Time lines: number of moments, the time of a moment, and running one.
    int32_t (*timelineMomentCount)(int32_t timeline);
    double (*timelineMomentTime)(int32_t timeline, int32_t moment);
    void (*performTimelineMoment)(CInstance* self, CInstance* other, int32_t timeline,
                                  int32_t moment);

    // What the instance variables read of other areas.
    // Sprites: width, height and origin of a valid sprite; false otherwise.
    bool (*spriteSize)(int32_t sprite, float* width, float* height, float* xorigin, float* yorigin);
    // Rooms: the layer id that `layer` reports for the instance (-1 when its
    // layer is missing or made for a depth); moving it to another layer; true
    // when it sits on a UI-class layer of the current room; queueing it once
    // for the move to the layer of its new depth.
    int32_t (*reportedLayer)(CInstance* instance);
    void (*moveToLayer)(CInstance* instance, int32_t layerId);
    bool (*onUILayer)(CInstance* instance);
    void (*depthChanged)(CInstance* instance);
    // The data-structure maps of the asynchronous and the sprite or sequence
    // event being performed (-1 when none).
    int32_t (*asyncLoadMap)();
    int32_t (*eventDataMap)();
    // The asynchronous event queue: posts the map with the event number.
    void (*postAsyncEvent)(int32_t map, int32_t number);
    // Graphics and timing: the supported anti-aliasing counts as a bit set,
    // the last frame's duration in microseconds.
    int32_t (*displayAA)();
    int64_t (*deltaTime)();
    // Physics: whether the current room has a physics world, and the reads
    // and writes of a physics variable (its position in the phy_* list) on
    // an instance that has a body. Without them the variables read undefined
    // and writes change nothing.
    bool (*roomHasPhysicsWorld)();
    bool (*physicsGet)(CInstance* instance, int32_t variable, int32_t index, RValue* result);
    bool (*physicsSet)(CInstance* instance, int32_t variable, const RValue* value);
};

// Installs the services (copied); null removes them all.
void Object_SetServices(const ObjectServices* services);
// The installed services (members are null where none is installed).
const ObjectServices& Object_Services();

// True when the instance's sprite or mask names a sprite (it has a shape).
bool Object_HasSpriteOrMask(const CInstance* instance);
// Recomputes the instance's bounding box when it is marked stale.
void Object_FreshBoundingBox(CInstance* instance);
// Marks the instance's bounding box stale and queues it for recomputation.
void Object_MarkBBoxDirty(CInstance* instance);
