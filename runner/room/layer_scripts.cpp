// Layer begin and end scripts, and the proxy that keeps the object values
// of a layer reachable for the collector.
#include "runner/room/layer_scripts.h"

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/owner_scope.h"
#include "runner/core/reference.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_hooks.h"
#include "runner/object/event.h"
#include "runner/object/instance_binding.h"
#include "runner/object/object_type.h"
#include "runner/vm/script.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_error.h"

namespace {

// Type code of script references.
constexpr uint32_t kRefScript = 0x1000005;

bool IsMethod(const RValue& value) {
    return RValue_Kind(&value) == VALUE_OBJECT && value.obj != nullptr && value.obj->objectKind == OBJECT_KIND_METHOD;
}

// Any number passes, even a negative one, so storing -1 is the way to clear a script. References
// must be of the script type and objects must be methods.
bool IsScriptValue(const RValue& value) {
    switch (RValue_Kind(&value)) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
            return true;
        case VALUE_REF:
            return RValue_RefType(&value) == kRefScript;
        default:
            return IsMethod(value);
    }
}

// Stores a script value into one of the layer's script slots.
void SetScript(RoomLayer* layer, RValue& slot, const RValue* value, const char* name) {
    // A rejected value leaves the slot as it was.
    if (value == nullptr || !IsScriptValue(*value)) {
        VM_RaiseError("%s :: invalid script reference", name);
        return;
    }
    // Storing a method makes the proxy if needed. A number does not, but it still goes through a
    // proxy that exists already.
    Layer_GCProxy* proxy = RValue_Kind(value) == VALUE_OBJECT ? Layer_EnsureProxy(layer) : layer->proxy;
    if (proxy == nullptr) {
        RValue_Assign(&slot, value);
        return;
    }
    // Must be in place during the assignment, so that the value is stored with the proxy as owner.
    OwnerScope owner(proxy);
    RValue_Assign(&slot, value);
}

// For anything but an object the sign decides: 0 is a script, -1 is none.
bool HasScript(const RValue& value) {
    if (RValue_Kind(&value) == VALUE_OBJECT) return IsMethod(value);
    return RValue_ToInt32(&value) >= 0;
}

}  // namespace

Layer_GCProxy::Layer_GCProxy(RoomLayer* owner)
    : ZQObjectBase(Object_DefaultCapacity(), static_cast<int32_t>(VALUE_UNSET)), layer(owner) {
    objectKind = OBJECT_KIND_CONTAINER;
    GC_RegisterObject(this);
    // Being in the container keeps the proxy alive until Layer_ReleaseProxy takes it out.
    ObjectContainer_Add(this);
}

bool Layer_GCProxy::Mark(uint32_t* liveBits, int32_t bitCount) {
    if (!ZQObjectBase::Mark(liveBits, bitCount)) return false;
    // Null after release, when the layer record may already serve another layer whose values are
    // not this proxy's to mark.
    if (layer != nullptr) {
        GC_MarkValue(&layer->beginScript, this);
        GC_MarkValue(&layer->endScript, this);
        GC_MarkValue(&layer->effect, this);
    }
    return true;
}

void Layer_GCProxy::Free(bool keepSmallMap) {
    ZQObjectBase::Free(keepSmallMap);
    // The object is gone after this, so nothing may touch a member later.
    delete this;
}

void Layer_GCProxy::FreeDeferred(bool keepSmallMap, DecrefQueue* queue) {
    ZQObjectBase::FreeDeferred(keepSmallMap, queue);
    delete this;
}

Layer_GCProxy* Layer_EnsureProxy(RoomLayer* layer) {
    if (layer->proxy == nullptr) layer->proxy = new Layer_GCProxy(layer);
    return layer->proxy;
}

void Layer_ReleaseProxy(RoomLayer* layer) {
    Layer_GCProxy* proxy = layer->proxy;
    if (proxy == nullptr) return;
    // Both links are cut before the proxy leaves the container. It is not deleted here; the
    // collector does that through Free or FreeDeferred, and by then neither side can reach the
    // other.
    layer->proxy = nullptr;
    proxy->layer = nullptr;
    ObjectContainer_Remove(proxy);
}

void RoomLayer::SetBeginScript(const RValue* value) { SetScript(this, beginScript, value, "layer_script_begin"); }

void RoomLayer::SetEndScript(const RValue* value) { SetScript(this, endScript, value, "layer_script_end"); }

bool RoomLayer::HasBeginScript() const { return HasScript(beginScript); }

bool RoomLayer::HasEndScript() const { return HasScript(endScript); }

CInstance* Layer_EnsureScriptInstance() {
    // Hidden: of the internal object but in no object list or id map, so
    // nothing refers back to it when the collector frees it.
    if (Layer_ScriptInstance == nullptr) {
        Layer_ScriptInstance = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
        Instance_Detach(Layer_ScriptInstance);
    }
    return Layer_ScriptInstance;
}

// Drops the pointer without deleting the instance. A script may still be running on it, which
// Layer_RunScript checks for after its call.
void Layer_ReleaseScriptInstance() { Layer_ScriptInstance = nullptr; }

// Decides between method and index first, and returns before touching the event globals when the
// index is negative. The script's return value is discarded.
void Layer_RunScript(RoomLayer* layer, const RValue& script, int32_t type, int32_t number) {
    const bool method = Method_Of(&script) != nullptr;
    int32_t index = method ? -1 : RValue_AsInt32(&script);
    if (!method && index < 0) return;
    LayerEventScope scope(layer->id, type, number);
    RValue result;
    RValue_InitUndefined(&result);
    if (method) {
        Method_CallValue(Camera_ScriptInstance, &result, &script, 0, nullptr);
    } else {
        CInstance* self = Layer_EnsureScriptInstance();
        self->instanceFlags |= INSTANCE_FLAG_ON_LAYER;
        self->layer = layer->id;
        // Indexes below 100000 are moved up by that amount: 5 becomes 100005, while 100005 is
        // passed as it is.
        if (index < 100000) index += 100000;
        Script_Call(index, self, self, 0, &result, nullptr);
        // The instance may have been released by the script (a room change).
        if (Layer_ScriptInstance == self) {
            self->instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
            self->layer = -1;
        }
    }
    RValue_Free(&result);
}

LayerEventScope::LayerEventScope(int32_t layerId, int32_t type, int32_t number)
    : object_(g_CurrentEventObject), type_(g_CurrentEventType), number_(g_CurrentEventNumber) {
    g_CurrentEventObject = layerId;
    g_CurrentEventType = type;
    g_CurrentEventNumber = number;
}

LayerEventScope::~LayerEventScope() {
    g_CurrentEventObject = object_;
    g_CurrentEventType = type_;
    g_CurrentEventNumber = number_;
}
