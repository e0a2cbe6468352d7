// Element management: adding elements by layer or depth, following instance
// depth changes (moving and merging dynamic layers), removing elements at
// once or after the event phase, destroying layers, and the instance side
// of `depth` and `layer`.
#include "runner/room/room_elements.h"

#include <cmath>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/value_convert.h"
#include "runner/room/room_instances.h"
#include "runner/vm/vm_error.h"

namespace {

// An instance element carrying this instance id never destroys an instance
// when it is removed.
constexpr int32_t kNoDestroyInstanceId = -14;

RoomElementServices g_services{};

// Instances whose depth changed, in the order queued; the set keeps each
// once until the next drain.
std::vector<int32_t> g_depthQueue;
IntHashMap<CInstance> g_depthQueued(8);

// Elements waiting for removal at the end of the event phase, in the order
// queued. An element is here exactly when its kind word has the mark.
std::vector<LayerElement*> g_pendingRemovals;

int32_t g_targetRoom = -1;

bool IsActiveInstanceElement(const LayerElement* element) {
    if (element->kind != LAYER_ELEMENT_INSTANCE) return false;
    const CInstance* instance = static_cast<const LayerInstanceElement*>(element)->instance;
    return instance == nullptr || (instance->instanceFlags & INSTANCE_FLAG_IN_DEACTIVATED_LIST) == 0;
}

bool IsDeactivatedInstanceElement(const LayerElement* element) {
    return element->kind == LAYER_ELEMENT_INSTANCE && !IsActiveInstanceElement(element);
}

bool PooledKind(int32_t kind) {
    return kind >= LAYER_ELEMENT_BACKGROUND && kind <= LAYER_ELEMENT_TEXT && kind != LAYER_ELEMENT_LEGACY_TILES;
}

}  // namespace

void Room_SetElementServices(const RoomElementServices* services) {
    g_services = services ? *services : RoomElementServices{};
}

const RoomElementServices& Room_ElementServices() { return g_services; }

int32_t CRoom::AddElement(RoomLayer* layer, LayerElement* element, bool instantiate) {
    if (layer == nullptr || element == nullptr) return -1;
    element->id = Layer_NextElementId();
    LinkElement(layer, element, false);
    if (instantiate) InstantiateElement(layer, element);
    return element->id;
}

int32_t CRoom::AddElementAtDepth(int32_t depth, LayerElement* element, bool instantiate, bool dynamic) {
    if (element == nullptr) return -1;
    RoomLayer* layer = nullptr;
    for (RoomLayer* at = firstLayer; at; at = at->next) {
        if (at->depth > depth) break;
        if (at->depth == depth && (!dynamic || at->dynamic)) {
            layer = at;
            break;
        }
    }
    if (layer == nullptr) {
        if (!dynamic) return -1;
        layer = CreateDynamicLayer(depth);
    }
    return AddElement(layer, element, instantiate);
}

void CRoom::UpdateInstanceDepth(CInstance* instance) {
    if (instance == nullptr || (instance->instanceFlags & INSTANCE_FLAG_ON_LAYER) == 0) return;
    RoomLayer* layer = FindLayerById(instance->layer);
    if (layer == nullptr) return;
    const int32_t d = Real_ClampToInt32(instance->depth);
    if (layer->depth == d) return;
    if (std::fabs(instance->depth - float(layer->depth)) < 20.0f && layer->dynamic && layer->elementCount == 1) {
        const LayerElement* only = layer->first;
        if (only->kind == LAYER_ELEMENT_INSTANCE && static_cast<const LayerInstanceElement*>(only)->instance == instance) {
            SetLayerDepth(layer, d, true);
        }
        return;
    }
    RemoveInstanceFromLayer(instance);
    instance->layer = -1;
    if ((instance->instanceFlags & INSTANCE_FLAG_ON_LAYER) == 0) AddInstanceAtDepth(instance);
}

void CRoom::SetLayerDepth(RoomLayer* layer, int32_t depth, bool merge) {
    if (layer == nullptr || layer->depth == depth) return;
    const int32_t old = layer->depth;
    layer->depth = depth;
    const bool merging = merge && layer->dynamic;
    auto mergesInto = [&](const RoomLayer* s) { return merging && s->dynamic && s->depth == depth; };
    if (depth < old) {
        RoomLayer* s = layer->previous;
        for (; s; s = s->previous) {
            if (s->depth < depth || s->layerClass != layer->layerClass) break;
            if (mergesInto(s)) return MergeLayer(layer, s);
        }
        RoomLayer* before = s ? s->next : firstLayer;
        if (before == layer) return;
        UnlinkLayer(layer);
        LinkLayerBefore(layer, before);
    } else {
        RoomLayer* s = layer->next;
        for (; s; s = s->next) {
            if (s->depth > depth || s->layerClass != layer->layerClass) break;
            if (mergesInto(s)) return MergeLayer(layer, s);
        }
        if (s != nullptr && s->previous == layer) return;
        if (s == nullptr && lastLayer == layer) return;
        UnlinkLayer(layer);
        LinkLayerBefore(layer, s);
    }
}

void CRoom::MergeLayer(RoomLayer* moving, RoomLayer* into) {
    // The moving layer's list falls into three runs: its leading active
    // instance elements, the rest up to its first deactivated instance
    // element, and that element with all after it.
    LayerElement* second = moving->first;
    while (second && IsActiveInstanceElement(second)) second = second->next;
    LayerElement* third = second;
    while (third && !IsDeactivatedInstanceElement(third)) third = third->next;

    // Where the runs go, found on the target's list as it stands.
    LayerElement* firstDeactivated = into->first;
    LayerElement* lastActive = nullptr;
    for (; firstDeactivated && !IsDeactivatedInstanceElement(firstDeactivated); firstDeactivated = firstDeactivated->next) {
        if (IsActiveInstanceElement(firstDeactivated)) lastActive = firstDeactivated;
    }
    LayerElement* secondBefore = lastActive ? lastActive->next : into->first;

    auto move = [&](LayerElement* from, LayerElement* to, LayerElement* before) {
        for (LayerElement* e = from; e != to;) {
            LayerElement* next = e->next;
            UnlinkElement(moving, e);
            Layer_InsertElementBefore(into, e, before);
            e->layer = into;
            if (e->kind == LAYER_ELEMENT_INSTANCE) {
                if (CInstance* instance = static_cast<LayerInstanceElement*>(e)->instance) instance->layer = into->id;
            }
            e = next;
        }
    };
    move(moving->first, second, into->first);
    move(second, third, secondBefore);
    move(third, nullptr, firstDeactivated);

    UnlinkLayer(moving);
    layerMap.Remove(moving->id);
    RemoveFxLayerId(moving->id);
    LayerPool_Free(moving);
}

void CRoom::RemoveElement(RoomLayer* layer, LayerElement* element, bool destroyInstance, bool queued) {
    if (layer == nullptr || element == nullptr) return;
    if (queued && (element->kind & LAYER_ELEMENT_PENDING_REMOVAL) != 0) Room_ForgetElementRemoval(element);
    if (element->instantiated && FindElementById(element->id) == element) {
        // The teardown of a sequence runs game code, which may free layers
        // and elements, this one among them: it runs while the element is
        // still known by its id, and the removal goes on only with the
        // element found again.
        const int32_t id = element->id;
        UninstantiateElement(element);
        element = FindElementById(id);
        if (element == nullptr || element->layer == nullptr) return;
        layer = element->layer;
    }
    elementMap.Remove(element->id);
    if (elementCache == element) elementCache = nullptr;
    UninstantiateElement(element);
    CInstance* destroyed = nullptr;
    switch (element->kind) {
        case LAYER_ELEMENT_BACKGROUND:
            static_cast<LayerBackgroundElement*>(element)->background.reset();
            break;
        case LAYER_ELEMENT_INSTANCE: {
            auto* instanceElement = static_cast<LayerInstanceElement*>(element);
            if (instanceElementMap.Get(instanceElement->instanceId) == instanceElement) {
                instanceElementMap.Remove(instanceElement->instanceId);
            }
            if (destroyInstance && instanceElement->instanceId != kNoDestroyInstanceId) {
                destroyed = Instance_FindById(instanceElement->instanceId);
            }
            break;
        }
        case LAYER_ELEMENT_SPRITE:
        case LAYER_ELEMENT_TILEMAP:
        case LAYER_ELEMENT_PARTICLE_SYSTEM:
        case LAYER_ELEMENT_TILE:
        case LAYER_ELEMENT_SEQUENCE:
        case LAYER_ELEMENT_TEXT:
            // Owned cells and texts go back with the record's reset; those
            // in the game data were never owned.
            break;
        default: {
            // An unknown kind word (an element still marked for deferred
            // removal, say): it leaves its layer too, so that no layer keeps
            // an element that no map knows.
            const int32_t kindWord = element->kind;
            if (element->layer == layer) UnlinkElement(layer, element);
            if ((element->kind & LAYER_ELEMENT_PENDING_REMOVAL) != 0) Room_ForgetElementRemoval(element);
            if (PooledKind(element->kind)) ElementPool_Free(element);
            VM_RaiseError("Trying to remove layer element of unknown type: %d\n", kindWord);
            return;
        }
    }
    if (element->layer == layer) UnlinkElement(layer, element);
    ElementPool_Free(element);
    // The destroy event runs once the element is gone, so that what it does
    // to this layer meets a consistent list.
    if (destroyed != nullptr && g_services.destroyInstance != nullptr) g_services.destroyInstance(destroyed);
}

void CRoom::RemoveElementByPointer(LayerElement* element, bool removeEmptyLayer, bool destroyInstance, bool queued) {
    if (element == nullptr || element->layer == nullptr) return;
    RoomLayer* layer = element->layer;
    const int32_t layerId = layer->id;
    RemoveElement(layer, element, destroyInstance, queued);
    if (removeEmptyLayer && FindLayerById(layerId) == layer && layer->dynamic && layer->elementCount == 0) {
        DestroyLayer(layerId);
    }
}

void CRoom::RemoveElementById(int32_t id, bool removeEmptyLayer, bool destroyInstance, bool queued) {
    RemoveElementByPointer(FindElementById(id), removeEmptyLayer, destroyInstance, queued);
}

void CRoom::RepositionInstanceElement(CInstance* instance) {
    if (instance == nullptr) return;
    LayerInstanceElement* element = instanceElementMap.Get(instance->id);
    if (element == nullptr || element->layer == nullptr || element->layer->layerClass != LAYER_CLASS_ROOM) return;
    RoomLayer* layer = element->layer;
    UnlinkElement(layer, element);
    const bool deactivated = (instance->instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0;
    Layer_InsertElementBefore(layer, element, deactivated ? nullptr : layer->first);
}

void CRoom::DestroyLayer(int32_t layerId) {
    RoomLayer* layer = FindLayerById(layerId);
    if (layer == nullptr || layer->destroying) return;
    layer->destroying = true;
    // Re-read the front each time: a destroy event may take elements away.
    while (LayerElement* element = layer->first) RemoveElement(layer, element, true, true);
    UnlinkLayer(layer);
    layerMap.Remove(layer->id);
    RemoveFxLayerId(layer->id);
    LayerPool_Free(layer);
}

void Room_QueueDepthChange(CInstance* instance) {
    if (instance == nullptr || g_depthQueued.Get(instance->id) != nullptr) return;
    g_depthQueued.Insert(instance->id, instance);
    g_depthQueue.push_back(instance->id);
}

void Room_ApplyLayerMoves() {
    if (g_depthQueue.empty()) return;
    std::vector<int32_t> queue;
    queue.swap(g_depthQueue);
    g_depthQueued.Clear();
    if (Room_Current != nullptr) {
        // Looked up again by id: an instance freed since it was queued is
        // simply gone.
        for (int32_t id : queue) Room_Current->UpdateInstanceDepth(Instance_FindById(id));
    }
    // Keep the storage for the next frame.
    queue.clear();
    if (g_depthQueue.empty()) g_depthQueue.swap(queue);
}

int32_t Room_PendingDepthChanges() { return int32_t(g_depthQueue.size()); }

void Room_DestroyElementLater(CRoom* room, LayerElement* element) {
    if (room == nullptr || element == nullptr) return;
    if (room != Room_Current) {
        room->RemoveElementByPointer(element, true, false, false);
        return;
    }
    if ((element->kind & LAYER_ELEMENT_PENDING_REMOVAL) != 0) return;
    element->kind |= LAYER_ELEMENT_PENDING_REMOVAL;
    g_pendingRemovals.push_back(element);
}

void Room_ApplyLayerElementRemovals() {
    while (!g_pendingRemovals.empty()) {
        LayerElement* element = g_pendingRemovals.front();
        g_pendingRemovals.erase(g_pendingRemovals.begin());
        element->kind &= ~LAYER_ELEMENT_PENDING_REMOVAL;
        if (Room_Current != nullptr) Room_Current->RemoveElementByPointer(element, true, false, false);
    }
}

int32_t Room_PendingElementRemovals() { return int32_t(g_pendingRemovals.size()); }

void Room_ForgetElementRemoval(LayerElement* element) {
    for (auto it = g_pendingRemovals.begin(); it != g_pendingRemovals.end(); ++it) {
        if (*it == element) {
            g_pendingRemovals.erase(it);
            break;
        }
    }
    element->kind &= ~LAYER_ELEMENT_PENDING_REMOVAL;
}

int32_t Room_ReportedLayer(CInstance* instance) {
    if (instance == nullptr || Room_Current == nullptr) return -1;
    const RoomLayer* layer = Room_Current->FindLayerById(instance->layer);
    return layer == nullptr || layer->dynamic ? -1 : layer->id;
}

void Room_MoveInstanceToLayer(CInstance* instance, int32_t layerId) {
    if (instance == nullptr) return;
    CRoom* room = Room_Current;
    if (room != nullptr) room->RemoveInstanceFromLayer(instance);
    instance->layer = layerId;
    if (RoomLayer* layer = room ? room->FindLayerById(layerId) : nullptr) room->AddInstanceToLayer(layer, instance, 0);
}

bool Room_InstanceOnUILayer(CInstance* instance) {
    if (instance == nullptr || Room_Current == nullptr) return false;
    const RoomLayer* layer = Room_Current->FindLayerById(instance->layer);
    return layer != nullptr && layer->layerClass != LAYER_CLASS_ROOM;
}

void Room_SetTargetRoomIndex(int32_t index) { g_targetRoom = index; }

int32_t Room_TargetRoomIndex() { return g_targetRoom; }

CRoom* Room_GetTargetRoom() {
    if (g_targetRoom == -1) return Room_Current;
    CRoom* stored = Room_GetStored(g_targetRoom);
    if (stored != nullptr && stored->persistent) return stored;
    if (CRoom* asset = Room_GetAsset(g_targetRoom)) return asset;
    return Room_Current;
}
