// Shared by the OpenGL tests of the game's data: the data made from a fixture
// folder, with the game's code replaced by the test's own.
#pragma once

#include <cstdint>

#include "tests/room/gl/room_gl_fixture.h"
#include "tools/databuild/databuild.h"

// The description with no scripts of the game's, starting in room 0 on a
// 64 x 48 window; that room, 64 x 48, holds one instance at (0, 0) of an
// added test object (its draw event the test's compiled event 0, its mask
// sprite given) over a black background.
inline databuild::Description GameGl_WithTestObject(const databuild::Description& data, const char* objectName,
                                                    int32_t mask = -1) {
    databuild::Description game = data;
    game.scripts.emplace();
    game.globalScripts.emplace();
    game.header->roomOrder = {0};
    game.header->windowWidth = 64;
    game.header->windowHeight = 48;
    databuild::ObjectDescription tester;
    tester.name = objectName;
    tester.mask = mask;
    tester.events = {{8, 0, 0}};
    const int32_t object = int32_t(game.objects->size());
    game.objects->push_back(tester);
    databuild::RoomDescription room;
    room.name = (*game.rooms)[0].name;
    room.width = 64;
    room.height = 48;
    room.instances = {RoomGl_Instance(100001, object, 0, 0)};
    RoomGl_InstancesOverBackground(room, 0xFF000000u);
    (*game.rooms)[0] = room;
    return game;
}
