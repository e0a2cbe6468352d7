// The instance record's collector-facing operations and the root instances.
#include "runner/core/instance.h"

#include "runner/core/gc.h"
#include "runner/core/room.h"

CRoom* Room_Current = nullptr;
CInstance* Layer_ScriptInstance = nullptr;
CInstance* Camera_ScriptInstance = nullptr;
CInstance* Debug_EvaluationInstance = nullptr;

CInstance::CInstance(float startX, float startY, int32_t instanceId, int32_t index, bool registerFlag)
    : ZQObjectBase(Object_DefaultCapacity(), static_cast<int32_t>(VALUE_UNSET)),
      id(instanceId),
      objectIndex(index == -1 ? 0 : index),
      x(startX),
      y(startY) {
    objectKind = OBJECT_KIND_INSTANCE;
    GC_RegisterObject(this);
}

CInstance::~CInstance() = default;

bool CInstance::Mark(uint32_t* liveBits, int32_t bitCount) {
    if (!ZQObjectBase::Mark(liveBits, bitCount)) return false;
    if (owningSequence != nullptr) GC_MarkObject(owningSequence, false, this);
    return true;
}

void CInstance::Free(bool keepSmallMap) {
    ZQObjectBase::Free(keepSmallMap);
    delete this;
}

void CInstance::FreeDeferred(bool keepSmallMap, DecrefQueue* queue) {
    ZQObjectBase::FreeDeferred(keepSmallMap, queue);
    delete this;
}
