// A room's layer list and the element lists of its layers: insertion by
// depth and class, element linking by the ordering rules, lookups, layer
// creation and clearing.
#include <strings.h>

#include "runner/core/instance.h"
#include "runner/room/room_elements.h"

namespace {

// Instance flag: the instance sits in its room's deactivated list.
constexpr uint32_t kInDeactivatedList = 0x80000;

// Other element kinds, and an instance element whose instance pointer is still null, count as not
// deactivated.
bool InDeactivatedList(const LayerElement* element) {
    if (element->Kind() != LAYER_ELEMENT_INSTANCE) return false;
    const CInstance* instance = static_cast<const LayerInstanceElement*>(element)->instance;
    return instance != nullptr && (instance->instanceFlags & kInDeactivatedList) != 0;
}

}  // namespace

// A null `before` appends. The two else branches cover the ends of the list: with no previous
// element the new one becomes `first`, with no `before` it becomes `last`. Only the links and the
// count change; `element->layer` and the id maps are left to LinkElement.
void Layer_InsertElementBefore(RoomLayer* layer, LayerElement* element, LayerElement* before) {
    element->next = before;
    element->previous = before ? before->previous : layer->last;
    if (element->previous) {
        element->previous->next = element;
    } else {
        layer->first = element;
    }
    if (before) {
        before->previous = element;
    } else {
        layer->last = element;
    }
    ++layer->elementCount;
}

// A room-class layer passes every layer of another class, then the room-class layers of its own
// depth or less. Any other layer stops at the first room-class one, so it lands ahead of them.
// Equal depths keep insertion order: with depths 100 and 200 in the list, a second 100 of the same
// class goes between them. Class, depth and id must be set before the call.
void CRoom::InsertLayer(RoomLayer* layer) {
    RoomLayer* before = firstLayer;
    if (layer->layerClass == LAYER_CLASS_ROOM) {
        while (before && (before->layerClass != LAYER_CLASS_ROOM || before->depth <= layer->depth)) before = before->next;
    } else {
        while (before && before->layerClass != LAYER_CLASS_ROOM && before->depth <= layer->depth) before = before->next;
    }
    LinkLayerBefore(layer, before);
    layerMap.Insert(layer->id, layer);
}

// Skips the ordering rules, so the caller must bring layers in the order they should have.
// CopyLayersFrom does this by walking the source list from front to back.
void CRoom::AppendLayer(RoomLayer* layer) {
    LinkLayerBefore(layer, nullptr);
    layerMap.Insert(layer->id, layer);
}

// Changes the list only; InsertLayer and AppendLayer add the id map entry themselves. A null
// `before` links at the end.
void CRoom::LinkLayerBefore(RoomLayer* layer, RoomLayer* before) {
    layer->next = before;
    layer->previous = before ? before->previous : lastLayer;
    if (layer->previous) {
        layer->previous->next = layer;
    } else {
        firstLayer = layer;
    }
    if (before) {
        before->previous = layer;
    } else {
        lastLayer = layer;
    }
    ++layerCount;
}

// The layer is neither freed nor taken out of `layerMap`, so a caller that drops it must also deal
// with the map entry.
void CRoom::UnlinkLayer(RoomLayer* layer) {
    if (layer->previous) {
        layer->previous->next = layer->next;
    } else {
        firstLayer = layer->next;
    }
    if (layer->next) {
        layer->next->previous = layer->previous;
    } else {
        lastLayer = layer->previous;
    }
    layer->next = layer->previous = nullptr;
    --layerCount;
}

// InsertLayer comes last because it reads the depth and class to find the place and the id as the
// map key.
RoomLayer* CRoom::CreateLayer(int32_t depth, const char* layerName, int32_t layerClass) {
    RoomLayer* layer = LayerPool_Alloc();
    layer->id = Layer_NextLayerId();
    layer->depth = depth;
    layer->dynamic = false;
    layer->layerClass = layerClass;
    layer->SetNameCopy(layerName);
    InsertLayer(layer);
    return layer;
}

// The dynamic flag may be set after the layer is linked, as the insertion order does not depend on
// it.
RoomLayer* CRoom::CreateDynamicLayer(int32_t depth) {
    RoomLayer* layer = CreateLayer(depth, nullptr, LAYER_CLASS_ROOM);
    layer->dynamic = true;
    return layer;
}

// The element's id and, for an instance element, its instanceId must be set beforehand, because
// they become map keys here. Without `append` the place follows from the layer's class, and in
// layers of other classes from elementDepth too.
void CRoom::LinkElement(RoomLayer* layer, LayerElement* element, bool append) {
    if (append) {
        Layer_InsertElementBefore(layer, element, nullptr);
    } else if (layer->layerClass == LAYER_CLASS_ROOM) {
        // Each instance goes to the very front, so linking 1, 2, 3 gives the list 3, 2, 1.
        if (element->Kind() == LAYER_ELEMENT_INSTANCE) {
            Layer_InsertElementBefore(layer, element, layer->first);
        } else {
            LayerElement* before = layer->first;
            // Passes the leading run of active instances and stops at the first deactivated
            // instance or other element. A new non-instance element therefore stands ahead of the
            // ones linked before it.
            while (before && before->Kind() == LAYER_ELEMENT_INSTANCE && !InDeactivatedList(before)) {
                before = before->next;
            }
            Layer_InsertElementBefore(layer, element, before);
        }
    } else {
        // Keeps elementDepth descending, with ties in link order: a new 5 put into 10, 5, 1 goes
        // after the existing 5.
        LayerElement* before = layer->first;
        while (before && before->elementDepth >= element->elementDepth) before = before->next;
        Layer_InsertElementBefore(layer, element, before);
    }
    element->layer = layer;
    elementMap.Insert(element->id, element);
    // Instance elements get a second entry keyed by instance id, which GetInstanceLayerId looks
    // up.
    if (element->Kind() == LAYER_ELEMENT_INSTANCE) {
        auto* instanceElement = static_cast<LayerInstanceElement*>(element);
        instanceElementMap.Insert(instanceElement->instanceId, instanceElement);
    }
}

namespace {

// The innermost running element walk.
LayerElementWalk* g_innermostWalk = nullptr;

}  // namespace

// The walk already holds the element it will return next and puts itself on top of the chain of
// running walks. Walks must end in the reverse order of their start, since the destructor simply
// restores the outer one.
LayerElementWalk::LayerElementWalk(const RoomLayer* layer)
    : next_(layer != nullptr ? layer->first : nullptr), outer_(g_innermostWalk) {
    g_innermostWalk = this;
}

LayerElementWalk::~LayerElementWalk() { g_innermostWalk = outer_; }

// Moves on before returning, so the caller may unlink the returned element without breaking the
// walk.
LayerElement* LayerElementWalk::Next() {
    LayerElement* element = next_;
    if (element != nullptr) next_ = element->next;
    return element;
}

// Must run while `element->next` is still intact. Every nested walk is checked: if one would
// return B next and B is being unlinked from A, B, C, it is moved on to C.
void LayerElementWalk::BeforeUnlink(const LayerElement* element) {
    for (LayerElementWalk* walk = g_innermostWalk; walk != nullptr; walk = walk->outer_) {
        if (walk->next_ == element) walk->next_ = element->next;
    }
}

// Running walks are told first, because the element's own links are cleared below. The id maps,
// `elementCache` and `element->layer` keep their values, so a caller that frees the element has to
// drop those references itself.
void CRoom::UnlinkElement(RoomLayer* layer, LayerElement* element) {
    LayerElementWalk::BeforeUnlink(element);
    if (element->previous) {
        element->previous->next = element->next;
    } else {
        layer->first = element->next;
    }
    if (element->next) {
        element->next->previous = element->previous;
    } else {
        layer->last = element->previous;
    }
    element->next = element->previous = nullptr;
    --layer->elementCount;
}

RoomLayer* CRoom::FindLayerById(int32_t id) { return layerMap.Get(id); }

// Ignores case, skips layers without a name, and returns the first match in list order when names
// repeat.
RoomLayer* CRoom::FindLayerByName(const char* text) {
    if (text == nullptr) return nullptr;
    for (RoomLayer* layer = firstLayer; layer; layer = layer->next) {
        if (layer->name != nullptr && strcasecmp(layer->name, text) == 0) return layer;
    }
    return nullptr;
}

RoomLayer* CRoom::FindLayerAtDepth(int32_t depth, bool dynamicOnly) {
    for (RoomLayer* layer = firstLayer; layer; layer = layer->next) {
        if (layer->depth > depth) return nullptr;
        // Several layers can share a depth, so with `dynamicOnly` a static layer at the right
        // depth is passed over and the search goes on to the next one.
        if (layer->depth == depth && (!dynamicOnly || layer->dynamic)) return layer;
    }
    return nullptr;
}

// The last element found is tried before the map, so `elementCache` must not outlive the element
// it points to. A miss leaves the cache as it was and sets `*outLayer` to null.
LayerElement* CRoom::FindElementById(int32_t id, RoomLayer** outLayer) {
    LayerElement* element = nullptr;
    if (elementCache != nullptr && elementCache->id == id) {
        element = elementCache;
    } else {
        element = elementMap.Get(id);
        if (element) elementCache = element;
    }
    if (outLayer) *outLayer = element ? element->layer : nullptr;
    return element;
}

// Gives -1 both for an instance id without an element and for an element on no layer.
int32_t CRoom::GetInstanceLayerId(int32_t instanceId) {
    LayerInstanceElement* element = instanceElementMap.Get(instanceId);
    return element && element->layer ? element->layer->id : -1;
}
