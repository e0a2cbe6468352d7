// The installed neighbour services of the objects area.
#include "runner/object/object_services.h"

namespace {

ObjectServices g_services{};

}  // namespace

void Object_SetServices(const ObjectServices* services) {
    g_services = services != nullptr ? *services : ObjectServices{};
}

const ObjectServices& Object_Services() {
    return g_services;
}
