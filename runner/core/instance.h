// The game-object instance as the script-object layer and the collector see
// it: a ZQObjectBase of object kind 1 with its flag word, id, object index and
// position, the owning sequence instance that the collector keeps alive and
// the physics body that leaving the object container deletes. The instances
// area completes the record; the three root instances that run code outside
// any instance are declared here.
#pragma once

#include <cstdint>

#include "runner/core/object.h"

// The physics body record of an instance; the physics area derives from it.
struct CPhysicsObject {
    virtual ~CPhysicsObject() = default;
};

// Bits of CInstance::instanceFlags used here.
constexpr uint32_t INSTANCE_FLAG_DESTROYED = 0x1;
constexpr uint32_t INSTANCE_FLAG_DEACTIVATED = 0x2;
constexpr uint32_t INSTANCE_FLAG_SEQUENCE_DRAWN = 0x1000000;

// A game-object instance (object kind 1).
struct CInstance : ZQObjectBase {
    // Registered in the current allocation generation; the flag word starts
    // at 0x1000000, position (x, y), the given id and object index (-1 is
    // stored as 0). The register flag asks the instances area to enter the
    // instance in its object type's lists.
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool registerFlag);
    ~CInstance() override;
    // Also greys the owning sequence instance.
    bool Mark(uint32_t* liveBits, int32_t bitCount) override;
    void Free(bool keepSmallMap) override;
    void FreeDeferred(bool keepSmallMap, DecrefQueue* queue) override;

    uint32_t instanceFlags = INSTANCE_FLAG_SEQUENCE_DRAWN;
    int32_t id;
    int32_t objectIndex;
    float x;
    float y;
    ZQObjectBase* owningSequence = nullptr;
    CPhysicsObject* physicsObject = nullptr;
};

// The root instances, made on first use by their areas: self of layer
// begin and end scripts, of camera scripts, and of debugger watch
// evaluation. The collector roots the ones that exist while a room is current.
extern CInstance* Layer_ScriptInstance;
extern CInstance* Camera_ScriptInstance;
extern CInstance* Debug_EvaluationInstance;
