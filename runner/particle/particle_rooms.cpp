// Particle systems across room changes: room-bound systems end with their
// room, persistent ones are taken off the room that ends and put on the
// layer of the same name in the next one.
#include <cmath>
#include <map>
#include <string>

#include "runner/core/room.h"
#include "runner/particle/particle_asset.h"
#include "runner/room/layer.h"

namespace {

// The layer names the persistent systems had in the room that ended, by
// system id (ids stay with their systems across the change).
std::map<int32_t, std::string> g_layerNames;

int32_t WholeDepth(float depth) {
    const float t = std::trunc(depth);
    if (!(t > -2147483648.0f)) return INT32_MIN;
    if (t >= 2147483648.0f) return INT32_MAX;
    return int32_t(t);
}

// Puts a system that has no element on the layer named for it (made at its
// depth when the room has none of that name), else on the first dynamic
// layer of its depth.
void Attach(ParticleSystem& system, const std::string* layerName) {
    auto* element = static_cast<LayerParticleElement*>(ElementPool_Alloc(LAYER_ELEMENT_PARTICLE_SYSTEM));
    if (element == nullptr) return;
    element->systemId = system.id;
    const int32_t depth = WholeDepth(system.depth);
    int32_t added = -1;
    if (layerName != nullptr) {
        RoomLayer* layer = Room_Current->FindLayerByName(layerName->c_str());
        if (layer == nullptr) layer = Room_Current->CreateLayer(depth, layerName->c_str(), LAYER_CLASS_ROOM);
        if (layer != nullptr) added = Room_Current->AddElement(layer, element, false);
    }
    if (added == -1) added = Room_Current->AddElementAtDepth(depth, element, false, true);
    if (added == -1) ElementPool_Free(element);
    system.elementId = added;
}

}  // namespace

void Particles_RoomEnd() {
    g_layerNames.clear();
    // Destroying a system of the sorted list closes the list up, so the
    // index does not advance past it.
    for (int32_t i = 0; i < ParticleSystem_CountSlots();) {
        ParticleSystem* system = ParticleSystem_AtSlot(i);
        if (system == nullptr) {
            ++i;
            continue;
        }
        RoomLayer* layer = nullptr;
        LayerElement* element = Room_Current != nullptr && system->elementId != -1
                                    ? Room_Current->FindElementById(system->elementId, &layer)
                                    : nullptr;
        if (element != nullptr && element->kind != LAYER_ELEMENT_PARTICLE_SYSTEM) element = nullptr;
        const bool onRoomLayer = element != nullptr && layer != nullptr && !layer->dynamic;
        if (system->roomBound) {
            // The room keeps its own element (a stored room makes a new
            // system for it when entered again).
            if (onRoomLayer) {
                static_cast<LayerParticleElement*>(element)->systemId = -1;
                system->elementId = -1;
            }
            const int32_t slots = ParticleSystem_CountSlots();
            ParticleSystem_Destroy(system->id);
            if (ParticleSystem_CountSlots() == slots) ++i;
            continue;
        }
        if (onRoomLayer && layer->name != nullptr && layer->name[0] != '\0') g_layerNames[system->id] = layer->name;
        if (element != nullptr) Room_Current->RemoveElementById(system->elementId, true, false, false);
        system->elementId = -1;
        ++i;
    }
}

void Particles_RoomStart() {
    if (Room_Current != nullptr) {
        for (int32_t i = 0; i < ParticleSystem_CountSlots(); ++i) {
            ParticleSystem* system = ParticleSystem_AtSlot(i);
            if (system == nullptr || system->elementId != -1) continue;
            auto name = g_layerNames.find(system->id);
            Attach(*system, name != g_layerNames.end() ? &name->second : nullptr);
        }
    }
    g_layerNames.clear();
}
