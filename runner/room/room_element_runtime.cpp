// The runtime objects of layer elements (bound instances, particle systems,
// sequence instances) and the layers that go from one room to the next: the
// room start and end steps, and the carry-over list of UI-class layers.
#include <algorithm>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/room/layer_scripts.h"
#include "runner/room/room_elements.h"
#include "runner/room/room_instances.h"
#include "runner/vm/vm_error.h"

namespace {

// Sequence event methods called for a sequence instance.
constexpr int32_t kSequenceCreate = 0, kSequenceCleanUp = 12;

// The carry-over list: UI-class layers between the end of one room and the
// start of the next, linked through their own links.
RoomLayer* g_carriedFirst = nullptr;
RoomLayer* g_carriedLast = nullptr;
int32_t g_carriedCount = 0;

RoomLayer* TakeLastCarried() {
    RoomLayer* layer = g_carriedLast;
    if (layer == nullptr) return nullptr;
    g_carriedLast = layer->previous;
    if (g_carriedLast) {
        g_carriedLast->next = nullptr;
    } else {
        g_carriedFirst = nullptr;
    }
    layer->next = layer->previous = nullptr;
    --g_carriedCount;
    return layer;
}

}  // namespace

void Room_CarryLayer(RoomLayer* layer) {
    layer->next = nullptr;
    layer->previous = g_carriedLast;
    if (g_carriedLast) {
        g_carriedLast->next = layer;
    } else {
        g_carriedFirst = layer;
    }
    g_carriedLast = layer;
    ++g_carriedCount;
}

int32_t Room_CarriedLayerCount() { return g_carriedCount; }

void Room_ReleaseCarriedLayers() {
    // A scratch room owns them for the teardown: its maps know the elements
    // so that the ordinary removal finds them.
    if (g_carriedCount == 0) return;
    CRoom scratch;
    scratch.FlushPendingLayers();
    scratch.ClearLayers(false);
}

void CRoom::InstantiateElement(RoomLayer* layer, LayerElement* element) {
    if (layer == nullptr || element == nullptr || element->instantiated) return;
    const RoomElementServices& services = Room_ElementServices();
    switch (element->kind) {
        case LAYER_ELEMENT_INSTANCE:
            BindInstanceElement(layer, element);
            return;
        case LAYER_ELEMENT_PARTICLE_SYSTEM: {
            auto* particle = static_cast<LayerParticleElement*>(element);
            const bool live = services.particleSystemFind != nullptr && services.particleSystemFind(particle->systemId, nullptr);
            const bool asset = services.particleAssetExists != nullptr && services.particleAssetExists(particle->asset);
            if (particle->asset != -1 && !live && asset && services.particleAssetInstantiate != nullptr) {
                services.particleAssetInstantiate(particle->asset, layer->id, particle, particle->systemId);
            }
            break;
        }
        case LAYER_ELEMENT_SEQUENCE: {
            auto* sequence = static_cast<LayerSequenceElement*>(element);
            const int32_t made = services.sequenceNewInstance != nullptr
                                     ? services.sequenceNewInstance(sequence->sequence, sequence->headPosition,
                                                                    sequence->speedScale)
                                     : -1;
            if (made < 0) {
                VM_Warning("Couldn't create new sequence instance for layer element\n");
                return;
            }
            AddSequenceElementId(sequence->id);
            sequence->sequenceInstanceId = made;
            element->instantiated = true;
            // The create event may free layers and elements, this one among
            // them: nothing of the element is touched after it.
            if (services.sequenceCallInstanceEvent != nullptr) services.sequenceCallInstanceEvent(made, kSequenceCreate);
            return;
        }
        case LAYER_ELEMENT_BACKGROUND:
        case LAYER_ELEMENT_LEGACY_TILES:
        case LAYER_ELEMENT_SPRITE:
        case LAYER_ELEMENT_TILEMAP:
        case LAYER_ELEMENT_TILE:
        case LAYER_ELEMENT_TEXT:
            break;
        default:
            return;
    }
    element->instantiated = true;
}

void CRoom::BindInstanceElement(RoomLayer* layer, LayerElement* element) {
    auto* instanceElement = static_cast<LayerInstanceElement*>(element);
    if (instanceElement->instanceId < 0) return;
    CInstance* instance = Instance_FindById(instanceElement->instanceId);
    if (instance == nullptr) return;
    if ((instance->instanceFlags & INSTANCE_FLAG_ON_LAYER) != 0) {
        // The element that holds it now gives it up.
        if (RoomLayer* held = FindLayerById(instance->layer)) {
            for (LayerElement* e = held->first; e; e = e->next) {
                if (e == element || e->kind != LAYER_ELEMENT_INSTANCE ||
                    static_cast<LayerInstanceElement*>(e)->instance != instance) {
                    continue;
                }
                UnlinkElement(held, e);
                elementMap.Remove(e->id);
                if (elementCache == e) elementCache = nullptr;
                ElementPool_Free(e);
                break;
            }
        }
        instanceElementMap.Insert(instanceElement->instanceId, instanceElement);
    }
    instanceElement->instance = instance;
    Room_SetInstanceLayer(instance, layer);
    element->instantiated = true;
}

void CRoom::UninstantiateElement(LayerElement* element) {
    if (element == nullptr || !element->instantiated) return;
    const RoomElementServices& services = Room_ElementServices();
    switch (element->kind) {
        case LAYER_ELEMENT_INSTANCE: {
            auto* instanceElement = static_cast<LayerInstanceElement*>(element);
            if (CInstance* instance = Instance_FindById(instanceElement->instanceId)) Room_SetInstanceLayer(instance, nullptr);
            instanceElement->instance = nullptr;
            break;
        }
        case LAYER_ELEMENT_SEQUENCE: {
            auto* sequence = static_cast<LayerSequenceElement*>(element);
            const int32_t instanceId = sequence->sequenceInstanceId;
            RemoveSequenceElementId(sequence->id);
            sequence->sequenceInstanceId = -1;
            element->instantiated = false;
            // The teardown runs the instance's clean-up and destroy events,
            // which may free layers and elements, this one among them:
            // nothing of the element is touched after it.
            // A clean-up method that raises (a script's try catches it) still
            // leaves no sequence instance behind.
            try {
                if (services.sequenceCallInstanceEvent != nullptr) {
                    services.sequenceCallInstanceEvent(instanceId, kSequenceCleanUp);
                }
            } catch (...) {
                if (services.sequenceDestroyInstance != nullptr) services.sequenceDestroyInstance(instanceId);
                throw;
            }
            if (services.sequenceDestroyInstance != nullptr) services.sequenceDestroyInstance(instanceId);
            return;
        }
        default:
            break;
    }
    element->instantiated = false;
}

std::vector<int32_t> CRoom::ElementIds(bool roomLayersOnly) const {
    std::vector<int32_t> ids;
    for (const RoomLayer* layer = firstLayer; layer; layer = layer->next) {
        if (roomLayersOnly && layer->layerClass != LAYER_CLASS_ROOM) continue;
        for (const LayerElement* element = layer->first; element; element = element->next) ids.push_back(element->id);
    }
    return ids;
}

void CRoom::InstantiateLayers() {
    // A sequence's create event may free layers and elements, and binding an
    // instance may take another element out of its list: the walk goes over
    // the ids taken first, each element found again before its turn.
    for (int32_t id : ElementIds(false)) {
        LayerElement* element = FindElementById(id);
        if (element == nullptr || element->layer == nullptr) continue;
        if (element->kind == LAYER_ELEMENT_INSTANCE) {
            // A carried element whose instance did not come along (one
            // freed with its old room) is bound afresh, or removed below.
            auto* instanceElement = static_cast<LayerInstanceElement*>(element);
            if (instanceElement->instance != nullptr &&
                Instance_FindById(instanceElement->instanceId) != instanceElement->instance) {
                instanceElement->instance = nullptr;
                element->instantiated = false;
            }
        }
        InstantiateElement(element->layer, element);
    }
    // Live instances on no layer, by ascending id so that replays agree.
    std::vector<CInstance*> unplaced;
    for (const RoomInstanceList* list : {&activeInstances, &deactivatedInstances}) {
        for (CInstance* instance = list->first; instance; instance = instance->roomNext) {
            if ((instance->instanceFlags & INSTANCE_FLAG_ON_LAYER) == 0 && Instance_FindById(instance->id) == instance) {
                unplaced.push_back(instance);
            }
        }
    }
    std::sort(unplaced.begin(), unplaced.end(), [](const CInstance* a, const CInstance* b) { return a->id < b->id; });
    for (CInstance* instance : unplaced) AddInstanceAtDepth(instance);

    for (RoomLayer* layer = firstLayer; layer;) {
        RoomLayer* nextLayer = layer->next;
        const int32_t layerId = layer->id;
        for (LayerElement* element = layer->first; element;) {
            LayerElement* next = element->next;
            if (element->kind == LAYER_ELEMENT_INSTANCE && static_cast<LayerInstanceElement*>(element)->instance == nullptr) {
                RemoveElementById(element->id, true, false, true);
            }
            element = next;
        }
        if (FindLayerById(layerId) == layer && layer->layerClass == LAYER_CLASS_ROOM) {
            // Deactivated instances' elements go to the end (their order
            // among themselves reverses).
            for (LayerElement* element = layer->last; element;) {
                LayerElement* previous = element->previous;
                if (element->kind == LAYER_ELEMENT_INSTANCE) {
                    const CInstance* instance = static_cast<LayerInstanceElement*>(element)->instance;
                    if (instance != nullptr && (instance->instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0) {
                        UnlinkElement(layer, element);
                        Layer_InsertElementBefore(layer, element, nullptr);
                    }
                }
                element = previous;
            }
        }
        layer = nextLayer;
    }
}

void CRoom::UninstantiateLayers() {
    // A sequence's teardown may free layers and elements: the walk goes over
    // the ids taken first, each element found again before its turn.
    for (int32_t id : ElementIds(true)) {
        LayerElement* element = FindElementById(id);
        if (element != nullptr && element->layer != nullptr && element->layer->layerClass == LAYER_CLASS_ROOM) {
            UninstantiateElement(element);
        }
    }
    Layer_ReleaseScriptInstance();
}

void CRoom::ForgetLayerElements(RoomLayer* layer) {
    // A layer leaving the room leaves its maps with all its elements, so
    // that the room keeps no pointer into a layer it no longer has.
    for (LayerElement* element = layer->first; element; element = element->next) {
        elementMap.Remove(element->id);
        if (elementCache == element) elementCache = nullptr;
        if (element->kind == LAYER_ELEMENT_INSTANCE) {
            auto* instanceElement = static_cast<LayerInstanceElement*>(element);
            if (instanceElementMap.Get(instanceElement->instanceId) == instanceElement) {
                instanceElementMap.Remove(instanceElement->instanceId);
            }
        }
        if (element->kind == LAYER_ELEMENT_SEQUENCE) RemoveSequenceElementId(element->id);
    }
    layerMap.Remove(layer->id);
}

void CRoom::DetachUILayers() {
    for (RoomLayer* layer = firstLayer; layer;) {
        RoomLayer* next = layer->next;
        if (layer->layerClass != LAYER_CLASS_ROOM) {
            UnlinkLayer(layer);
            ForgetLayerElements(layer);
            Room_CarryLayer(layer);
        }
        layer = next;
    }
}

void CRoom::ClearLayers(bool carryUILayers) {
    while (RoomLayer* layer = firstLayer) {
        if (carryUILayers && layer->layerClass != LAYER_CLASS_ROOM) {
            UnlinkLayer(layer);
            ForgetLayerElements(layer);
            Room_CarryLayer(layer);
            continue;
        }
        // Clearing never destroys instances: they only leave the layer.
        const int32_t layerId = layer->id;
        bool layerGone = false;
        while (LayerElement* element = layer->first) {
            RemoveElement(layer, element, false, true);
            // A sequence's teardown may have freed the layer itself.
            if (FindLayerById(layerId) != layer) {
                layerGone = true;
                break;
            }
            // An element the removal could not take out (none today) must
            // not hold the loop.
            if (layer->first == element) {
                UnlinkElement(layer, element);
                ElementPool_Free(element);
            }
        }
        if (layerGone) continue;
        UnlinkLayer(layer);
        layerMap.Remove(layer->id);
        RemoveFxLayerId(layer->id);
        LayerPool_Free(layer);
    }
    layerMap.Clear();
    elementMap.Clear();
    instanceElementMap.Clear();
    elementCache = nullptr;
}

void CRoom::FlushPendingLayers() {
    while (RoomLayer* layer = TakeLastCarried()) {
        InsertLayer(layer);
        for (LayerElement* element = layer->first; element; element = element->next) {
            elementMap.Insert(element->id, element);
            if (element->kind == LAYER_ELEMENT_INSTANCE) {
                auto* instanceElement = static_cast<LayerInstanceElement*>(element);
                instanceElementMap.Insert(instanceElement->instanceId, instanceElement);
            }
            if (element->kind == LAYER_ELEMENT_SEQUENCE) AddSequenceElementId(element->id);
        }
    }
}
