// The instance record's construction, its collector-facing operations, the
// binding hooks and the root instances.
#include "runner/core/instance.h"

#include "runner/core/gc.h"
#include "runner/core/room.h"
#include "runner/core/runtime_hooks.h"

// Builds instance records, follows their references for the collector and takes them down.
// Construction fills the fields, lets the bind hook attach the object, and only then registers
// with the collector. The teardown hook is reached from ClearWeakRefs or the destructor, and
// tornDown keeps the second from repeating the first. The hooks are one shared copy, so a newly
// installed set also applies to instances made earlier.
CRoom* Room_Current = nullptr;
CInstance* Layer_ScriptInstance = nullptr;
CInstance* Camera_ScriptInstance = nullptr;
CInstance* Debug_EvaluationInstance = nullptr;
int64_t g_EventPassCounter = 0;

namespace {

InstanceBindingHooks g_bindingHooks{};

}  // namespace

void Instance_SetBindingHooks(const InstanceBindingHooks* hooks) {
    g_bindingHooks = hooks != nullptr ? *hooks : InstanceBindingHooks{};
}

const InstanceBindingHooks& Instance_BindingHooks() { return g_bindingHooks; }

CInstance::CInstance(float startX, float startY, int32_t instanceId, int32_t index,
                     bool registerFlag)
    : ZQObjectBase(Object_DefaultCapacity(), static_cast<int32_t>(VALUE_UNSET)),
      id(instanceId),
      objectIndex(index == -1 ? 0 : index),
      x(startX),
      y(startY),
      xstart(startX),
      ystart(startY),
      xprevious(startX),
      yprevious(startY) {
    creationStamp = g_EventPassCounter;
    objectKind = OBJECT_KIND_INSTANCE;
    // The hook receives the raw index, so it can tell -1 from object 0 although objectIndex holds
    // 0 for both. Stamp and kind are already set here, the prototype is not.
    if (g_bindingHooks.bind != nullptr) g_bindingHooks.bind(this, index, registerFlag);
    GC_RegisterObject(this);
    if (Core_RuntimeHooks().instancePrototype != nullptr) {
        prototype = Core_RuntimeHooks().instancePrototype();
        // The instance is registered by now, so the collector has to be told of the reference just
        // stored.
        GC_WriteBarrier(this, prototype);
    }
}

CInstance::~CInstance() {
    // The collector's thread may delete an instance whose teardown already
    // ran on the main thread; it must not touch main-thread state again.
    if (!tornDown && g_bindingHooks.teardown != nullptr) g_bindingHooks.teardown(this);
    delete pathTimeline;
}

void CInstance::ClearWeakRefs() {
    if (!tornDown && g_bindingHooks.teardown != nullptr) g_bindingHooks.teardown(this);
    tornDown = true;
    ZQObjectBase::ClearWeakRefs();
}

bool CInstance::Mark(uint32_t* liveBits, int32_t bitCount) {
    // When the base answers false, the owning sequence is not marked from here either.
    if (!ZQObjectBase::Mark(liveBits, bitCount)) return false;
    if (owningSequence != nullptr) GC_MarkObject(owningSequence, false, this);
    return true;
}

void CInstance::Free(bool keepSmallMap) {
    ZQObjectBase::Free(keepSmallMap);
    // The destructor runs here, so nothing may touch the instance afterwards.
    delete this;
}

void CInstance::FreeDeferred(bool keepSmallMap, DecrefQueue* queue) {
    ZQObjectBase::FreeDeferred(keepSmallMap, queue);
    delete this;
}
