// Particle-system elements at run time: the placement a layer element
// gives its particle system each step, and the drawing of the system on the
// element's layer. The systems themselves belong to the particle area,
// reached through the room element services.
#include "runner/core/room.h"
#include "runner/gfx/batch.h"
#include "runner/room/layer.h"
#include "runner/room/room_elements.h"

Matrix4 ParticleElement_Transform(const LayerParticleElement& element, const ParticleSystemInfo& system) {
    Matrix4 rotation;
    Matrix_BuildRotationZ(&rotation, element.angle + system.angle);
    // Points are row vectors: each product applies its left side first. A
    // system draws its particles at their position plus its own, so that
    // position comes off before scaling and turning and goes back on after.
    Matrix4 m = Matrix_Translation(-(system.x + system.originX), -(system.y + system.originY));
    Matrix_Product(&m, m, Matrix_Scaling(element.xscale, element.yscale));
    Matrix_Product(&m, m, rotation);
    Matrix_Product(&m, m, Matrix_Translation(element.x + system.x, element.y + system.y));
    return m;
}

void Room_StepParticleElements() {
    const RoomElementServices& services = Room_ElementServices();
    CRoom* room = Room_Current;
    if (room == nullptr || services.particleSystemFind == nullptr || services.particleSystemStep == nullptr) return;
    for (RoomLayer* layer = room->firstLayer; layer != nullptr; layer = layer->next) {
        for (LayerElement* e = layer->first; e != nullptr; e = e->next) {
            if (e->kind != LAYER_ELEMENT_PARTICLE_SYSTEM) continue;
            const auto* element = static_cast<const LayerParticleElement*>(e);
            ParticleSystemInfo system;
            if (!services.particleSystemFind(element->systemId, &system)) continue;
            services.particleSystemStep(element->systemId, ParticleElement_Transform(*element, system));
        }
    }
}

void ParticleElement_Draw(const LayerParticleElement& element) {
    const RoomElementServices& services = Room_ElementServices();
    if (services.particleSystemFind == nullptr || services.particleSystemDraw == nullptr) return;
    ParticleSystemInfo system;
    if (!services.particleSystemFind(element.systemId, &system) || !system.automaticDraw) return;
    Matrix4 saved;
    GR_GetMatrix(MATRIX_WORLD, &saved);
    GR_SetMatrix(MATRIX_WORLD, system.matrix);
    services.particleSystemDraw(element.systemId, uint32_t(element.blend), element.alpha);
    GR_SetMatrix(MATRIX_WORLD, saved);
}
