// A game of one room that holds one instance of each given object (ids from
// 100001, in object order) on one "Instances" layer; harness tests start it.
#pragma once

#include <string>
#include <vector>

#include "tools/databuild/databuild.h"

inline databuild::Description OneRoomGame(std::vector<databuild::ObjectDescription> objects) {
    databuild::Description game;
    game.header->roomOrder = {0};
    databuild::RoomDescription room;
    room.name = "rm_main";
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    for (size_t i = 0; i < objects.size(); ++i) {
        databuild::RoomInstance instance;
        instance.id = 100001 + int32_t(i);
        instance.objectIndex = int32_t(i);
        room.instances.push_back(instance);
        layer.instances.push_back(instance.id);
    }
    room.layers = {layer};
    game.objects = std::move(objects);
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return game;
}

// OneRoomGame with one object of the name that has a step event, the game's
// folder name (which names its save area) set.
inline databuild::Description StepObjectGame(const char* objectName, const char* folderName) {
    databuild::ObjectDescription object;
    object.name = objectName;
    object.events = {{3, 0, 0}};
    databuild::Description game = OneRoomGame({object});
    game.header->folderName = std::string(folderName);
    return game;
}
