// The game-object instance: a ZQObjectBase of object kind 1 with its flag
// word, id, object binding, position, image, motion and alarm state, the
// owning sequence instance that the collector keeps alive and the physics
// body that leaving the object container deletes. The record and its
// collector-facing operations live here; binding to object types, copying,
// activation and the setters with side effects are defined by the objects
// area (runner/object), which installs the binding hooks below. The three
// root instances that run code outside any instance are declared here.
#pragma once

#include <cstdint>

#include "runner/core/object.h"

struct ObjectType;
struct ObjectListNode;
struct CCode;
struct RotatedBox;
struct CRoom;
class IBuffer;
class SaveStreamReader;
struct SkeletonInstance;
class PathAsset;
struct PlannerFreeTest;

// The slot of an instance's physics body: the physics area's body record
// (CPhysicsObject) derives from it; deleting it destroys the body.
struct CPhysicsObjectBase {
    virtual ~CPhysicsObjectBase() = default;
};

// Bits of CInstance::instanceFlags.
constexpr uint32_t INSTANCE_FLAG_DESTROYED = 0x1;
constexpr uint32_t INSTANCE_FLAG_DEACTIVATED = 0x2;
constexpr uint32_t INSTANCE_FLAG_CREATED = 0x4;
constexpr uint32_t INSTANCE_FLAG_BBOX_DIRTY = 0x8;
constexpr uint32_t INSTANCE_FLAG_VISIBLE = 0x10;
constexpr uint32_t INSTANCE_FLAG_SOLID = 0x20;
constexpr uint32_t INSTANCE_FLAG_PERSISTENT = 0x40;
constexpr uint32_t INSTANCE_FLAG_DESTROY_STARTED = 0x80;
constexpr uint32_t INSTANCE_FLAG_CARRIED = 0x100;
constexpr uint32_t INSTANCE_FLAG_PRECISE_MASK = 0x200;
constexpr uint32_t INSTANCE_FLAG_ON_LAYER = 0x400;
constexpr uint32_t INSTANCE_FLAG_TIMELINE_RUNNING = 0x800;
constexpr uint32_t INSTANCE_FLAG_TIMELINE_LOOP = 0x1000;
constexpr uint32_t INSTANCE_FLAG_OUTSIDE_ROOM = 0x2000;
constexpr uint32_t INSTANCE_FLAG_SIMPLE_DRAW = 0x4000;
constexpr uint32_t INSTANCE_FLAG_IN_SPATIAL_TREE = 0x8000;
constexpr uint32_t INSTANCE_FLAG_CREATED_BY_SEQUENCE = 0x10000;
constexpr uint32_t INSTANCE_FLAG_IN_SEQUENCE = 0x20000;
constexpr uint32_t INSTANCE_FLAG_CHANGE_PENDING = 0x40000;
constexpr uint32_t INSTANCE_FLAG_IN_DEACTIVATED_LIST = 0x80000;
constexpr uint32_t INSTANCE_FLAG_DELAYED_DESTROY = 0x100000;
constexpr uint32_t INSTANCE_FLAG_MANAGED = 0x200000;
constexpr uint32_t INSTANCE_FLAG_DELAYED_DESTROY_EVENT = 0x400000;
constexpr uint32_t INSTANCE_FLAG_SEQUENCE_DRIVEN = 0x800000;
constexpr uint32_t INSTANCE_FLAG_SEQUENCE_DRAWN = 0x1000000;
constexpr uint32_t INSTANCE_FLAG_ON_UI_LAYER = 0x2000000;
constexpr uint32_t INSTANCE_FLAG_GUI_SPACE_UI_LAYER = 0x4000000;
// Instances that every event pass and most queries skip.
constexpr uint32_t INSTANCE_FLAGS_SKIPPED =
    INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_DELAYED_DESTROY;

// Number of alarm counters of an instance.
constexpr int32_t INSTANCE_ALARM_COUNT = 12;

// Path and time-line state, made on the first write of any of its fields.
struct PathTimelineState {
    int32_t pathIndex = -1;
    float pathPosition = 0.0f;
    float pathPositionPrevious = 0.0f;
    float pathSpeed = 0.0f;
    float pathScale = 0.0f;
    float pathOrientation = 0.0f;
    int32_t pathEndAction = 0;
    float pathStartX = 0.0f;
    float pathStartY = 0.0f;
    int32_t timelineIndex = -1;
    float timelinePositionPrevious = 0.0f;
    float timelinePosition = 0.0f;
    float timelineSpeed = 1.0f;
};

// The process-wide event-pass counter: every pass takes its value as its
// stamp and increases it; an instance records it when constructed, so a pass
// skips the instances made while it runs. Never reset. Main thread.
extern int64_t g_EventPassCounter;

struct CInstance;
struct InstanceChain;
// One link of an intrusive instance list (the spatial index's bounding-box
// refresh list and collision-check list); owner is null when unlinked.
struct InstanceChainLink {
    CInstance* next = nullptr;
    CInstance* previous = nullptr;
    InstanceChain* owner = nullptr;
};

// A game-object instance (object kind 1).
struct CInstance : ZQObjectBase {
    // Registered in the current allocation generation; the flag word starts
    // at 0x1000000; the object binding is made by the installed binding hook
    // (without one only the object index is stored, -1 as 0); position,
    // start and previous positions from (x, y).
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool registerFlag);
    // Runs the installed teardown hook (object lists, pending changes).
    ~CInstance() override;
    // Also greys the owning sequence instance.
    bool Mark(uint32_t* liveBits, int32_t bitCount) override;
    void Free(bool keepSmallMap) override;
    void FreeDeferred(bool keepSmallMap, DecrefQueue* queue) override;
    // The instance teardown, then the weak references.
    void ClearWeakRefs() override;

    // Object binding (objects area). The full binding used at creation and
    // when loading; register joins the type's instance lists.
    void SetObjectIndex(int32_t index, bool registerFlag);
    // instance_change: binds to the new object now and queues the list move
    // for the end of the phase.
    void ChangeObject(int32_t index);
    // End of phase: leaves the previous type's lists, joins the current one's.
    void ApplyObjectChange();

    // Activation: queue a list move and set or clear the deactivated flag.
    void Deactivate();
    void Activate();
    // Sets or clears the deactivated flag without queueing a move.
    void SetDeactivated(bool deactivated);

    // Copies everything that makes the instance look and behave like source,
    // keeping its own stamp, body, owning sequence and list links.
    void CopyFrom(const CInstance* source, bool registerFlag);

    // Setters whose side effects keep the bounding box and drawing shortcut
    // consistent, and the getters with rules of their own.
    void SetPosition(float newX, float newY);
    void SetImageXScale(float scale);
    void SetImageYScale(float scale);
    void SetImageAngle(float angle);
    void UpdateSimpleDrawFlag();
    void SetSpriteIndex(int32_t sprite);
    void SetMaskIndex(int32_t mask);
    // Motion: direction and speed follow hspeed and vspeed and the other way
    // round, each result snapped to a whole number within 0.0001.
    void SetDirection(float value);
    void SetSpeed(float value);
    void SetHSpeed(float value);
    void SetVSpeed(float value);
    void UpdateDirectionSpeed();
    void UpdateHVSpeed();
    void SetAlarm(int32_t index, int32_t value);
    int32_t GetAlarm(int32_t index) const;
    float GetImageIndex();
    // A skeleton sprite's count is its track 0's frames (not whole).
    float GetImageNumber() const;

    // event_user and event_inherited as compiled code calls them (objects
    // area): other-event 10 + n, and the current event of the parent of the
    // object that defined the running event.
    static bool PerformUserEvent(CInstance* instance, CInstance* other, int32_t n);
    static bool PerformInheritedEvent(CInstance* instance, CInstance* other);

    // Path and time-line record setters: each makes the record when missing.
    PathTimelineState& PathTimeline();
    void SetPathIndex(int32_t value);
    void SetPathPosition(float value);
    void SetPathPositionPrevious(float value);
    void SetPathSpeed(float value);
    void SetPathScale(float value);
    void SetPathOrientation(float value);
    void SetPathEndAction(int32_t value);
    void SetPathStartX(float value);
    void SetPathStartY(float value);
    void SetTimelineIndex(int32_t value);
    void SetTimelinePosition(float value);
    void SetTimelinePositionPrevious(float value);
    void SetTimelineSpeed(float value);

    // Bounding box and collision geometry (collision area). Recomputes the
    // box from the mask sprite, scales and angle, clears the out-of-date
    // mark and sets the precise-mask flag; when asked and the box is
    // finite, the spatial index takes the old box.
    void ComputeBoundingBox(bool updateTree);
    // Makes the box current before a test (recomputed when out of date).
    void UpdateCollisionSkeleton(bool updateTree);
    // The draw skeleton (sprite area): made on first request for a sprite
    // with valid skeleton data; null, the old one freed, when the sprite is
    // no skeleton sprite or its data changed.
    SkeletonInstance* GetSkeletonInstance();
    // The collision skeleton of a skeleton mask, the one collisions use (the
    // mask's, else the draw skeleton of a skeleton-kind sprite), and whether
    // the mask is a skeleton.
    void* GetMaskSkeleton();
    void* GetCollisionSkeleton();
    bool HasSkeletonMask();
    // Whether the instance's mask meets a point, a rectangle, an ellipse
    // (given by its bounding rectangle) or a segment; precise asks for the
    // mask's pixels where the mask has them.
    bool CollisionPoint(float px, float py, bool precise);
    bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
    // Whether the two instances' masks meet; refresh recomputes out-of-date
    // boxes first.
    bool CollisionInstance(CInstance* other, bool refresh);
    bool CollisionSkeletonPair(CInstance* other, bool precise);
    // The mask rectangle turned about the position.
    RotatedBox GetRotatedBox();
    // The reference of the first thing this instance would meet at (x, y)
    // through a handle (an array of handles, a tile-map reference, an object
    // or instance reference, or a number read as a target), or the real -1.
    void InstancePlaceHandle(float x, float y, const RValue* handle, RValue* result);
    // Makes the body of an instance whose object type uses physics in the
    // room's physics world, from the type's shape scaled by the image scale.
    void CreatePhysicsBody(CRoom* room);
    // Motion (objects area): motion_add's core, and the per-step friction
    // and gravity.
    void AddMotion(float dir, float spd);
    void ApplyFrictionGravity();
    // Paths (collision area): starts following a path, and one step along
    // it; true when an end was reached while the path speed is not 0.
    void StartPath(int32_t path, float pathSpeed, float scale, float orientation, bool relative, int32_t endAction);
    bool AdvancePath();
    // Motion planning (collision area), for the calling instance; free says
    // where it may stand. The step forms move it once toward (x, y) and
    // answer whether the goal was within one step; the path forms walk from
    // where it stands, record the walk into path (straight, open) and put
    // x, y and direction back, answering whether the goal was reached.
    bool LinearStep(float x, float y, float stepsize, const PlannerFreeTest& free);
    bool LinearPath(PathAsset* path, float xgoal, float ygoal, float stepsize, const PlannerFreeTest& free);
    bool PotentialStep(float x, float y, float stepsize, const PlannerFreeTest& free);
    bool PotentialPath(PathAsset* path, float xgoal, float ygoal, float stepsize, float factor,
                       const PlannerFreeTest& free);

    // Saved games (objects area). Writes the instance record at the
    // buffer's position, the bounding box made current first when it is out
    // of date.
    void Serialise(IBuffer* buffer);
    // Reads a record into an instance made for it, binding it to its object
    // (joining the object's lists when registerFlag is set and the record
    // is not deactivated). False when a field does not lie whole in the
    // stream, the object index names no object or a value is malformed; the
    // instance is then half read, for the caller to let go.
    bool Deserialise(SaveStreamReader& reader, bool registerFlag);

    int64_t creationStamp;
    ObjectType* objectType = nullptr;
    CPhysicsObjectBase* physicsObject = nullptr;
    // The draw and collision skeletons (SkeletonInstance records of the
    // sprite area, owned; reached through its checked getters).
    void* spriteSkeleton = nullptr;
    void* maskSkeleton = nullptr;
    ZQObjectBase* owningSequence = nullptr;
    uint32_t instanceFlags = INSTANCE_FLAG_SEQUENCE_DRAWN;
    int32_t id;
    int32_t objectIndex;
    int32_t spriteIndex = -1;
    float sequenceHead = 0.0f;
    float sequenceHeadPrevious = 0.0f;
    float sequenceHeadSpeed = 1.0f;
    float imageIndex = 0.0f;
    float imageWrapCarry = 0.0f;
    float imageSpeed = 1.0f;
    float imageXScale = 1.0f;
    float imageYScale = 1.0f;
    float imageAngle = 0.0f;
    float imageAlpha = 1.0f;
    uint32_t imageBlend = 0xFFFFFF;
    float x;
    float y;
    float xstart;
    float ystart;
    float xprevious;
    float yprevious;
    float direction = 0.0f;
    float speed = 0.0f;
    float friction = 0.0f;
    float gravityDirection = 270.0f;
    float gravity = 0.0f;
    float hspeed = 0.0f;
    float vspeed = 0.0f;
    float bboxLeft = 0.0f;
    float bboxTop = 0.0f;
    float bboxRight = 0.0f;
    float bboxBottom = 0.0f;
    int32_t alarm[INSTANCE_ALARM_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int64_t delayedDestroyFrame = -1;
    PathTimelineState* pathTimeline = nullptr;  // owned
    CCode* creationCode = nullptr;
    CCode* preCreationCode = nullptr;
    ObjectType* previousObjectType = nullptr;
    // The first of the instance's nodes in the instance lists of an object
    // type and its ancestors; null while it is in none (the objects area's).
    ObjectListNode* objectListNodes = nullptr;
    int32_t layer = -1;
    int32_t maskIndex = -1;
    CInstance* roomNext = nullptr;
    CInstance* roomPrevious = nullptr;
    float depth = 0.0f;
    float previousFrameCount = -1.0f;
    int32_t collisionPassStamp = -1;
    // Spatial index lists (collision area): pending bounding-box refresh and
    // pending collision check.
    InstanceChainLink bboxRefreshLink;
    InstanceChainLink collisionCheckLink;
    // Mouse enter and leave (input area): bits 0..1 the last point test (1
    // inside, 2 outside, 0 never tested), bits 2..3 how that result changed.
    uint16_t mouseOverState = 0;
    // Set once the teardown ran (on the main thread, before the collector
    // releases the instance).
    bool tornDown = false;
};

// What the objects area supplies to the record: the binding at construction
// and the teardown that takes a dying instance out of the object lists and
// the pending changes. Either may be null (nothing is done).
struct InstanceBindingHooks {
    void (*bind)(CInstance* instance, int32_t objectIndex, bool registerFlag);
    void (*teardown)(CInstance* instance);
};
// Installs the hooks (copied); null removes them. Main thread.
void Instance_SetBindingHooks(const InstanceBindingHooks* hooks);
// The installed hooks (members null where none is installed).
const InstanceBindingHooks& Instance_BindingHooks();

// The root instances, made on first use by their areas: self of layer
// begin and end scripts, of camera scripts, and of debugger watch
// evaluation. The collector roots the ones that exist while a room is current.
extern CInstance* Layer_ScriptInstance;
extern CInstance* Camera_ScriptInstance;
extern CInstance* Debug_EvaluationInstance;
