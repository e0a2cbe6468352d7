// Game data for the physics harness tests: instances placed in a room of one
// instance layer, 320 x 240 at speed 60, 0.1 m a pixel and gravity (0, 10).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/databuild/databuild.h"

namespace physics_test_support {

inline databuild::RoomInstance Put(int32_t id, int32_t object, int32_t x, int32_t y) {
    databuild::RoomInstance i;
    i.id = id;
    i.objectIndex = object;
    i.x = x;
    i.y = y;
    return i;
}

inline databuild::RoomDescription Room(const char* name, bool physics,
                                       std::vector<databuild::RoomInstance> instances) {
    databuild::RoomDescription room;
    room.name = name;
    room.width = 320;
    room.height = 240;
    room.speed = 60;
    room.physics = physics;
    room.gravityX = 0;
    room.gravityY = 10;
    room.pixToMeters = 0.1f;
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    for (const databuild::RoomInstance& i : instances) layer.instances.push_back(i.id);
    room.instances = std::move(instances);
    room.layers = {layer};
    return room;
}

}  // namespace physics_test_support
