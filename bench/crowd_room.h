// A game of one room crowded with 8 x 8 decoration instances (object 0)
// spread over 2000 x 2000, for the benchmarks that run a room through the
// harness; optionally each decoration has a step event (code 0) and the room
// one more instance of object 1 (id 100001 + count), and with collision
// events each decoration type has a collision event (code 0) with itself;
// managed makes the decorations rollback-managed.
// Also the game descriptor of such rooms (one script, code 0, that does
// nothing) and the lookup of a registered built-in's body.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/vm/code_interface.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"
#include "tools/databuild/databuild.h"

inline std::vector<uint8_t> CrowdRoom(int32_t count, bool stepEvent, bool probe, bool collisionEvents = false,
                                      bool managed = false) {
    databuild::Description game;
    game.header->roomOrder = {0};
    databuild::Sprite square;
    square.name = "spr_square";
    square.frames = {databuild::Image{8, 8, std::vector<uint8_t>(8 * 8 * 4, 255)}};
    square.masks = true;
    game.sprites = std::vector<databuild::Sprite>{square};
    databuild::ObjectDescription deco;
    deco.name = "obj_deco";
    deco.spriteWord = 0;
    deco.managed = managed;
    databuild::ObjectDescription other = deco;
    other.name = "obj_probe";
    if (stepEvent) deco.events.push_back({3, 0, 0});
    if (collisionEvents) deco.events.push_back({4, 0, 0});
    game.objects = std::vector<databuild::ObjectDescription>{deco, other};
    databuild::RoomDescription room;
    room.name = "rm_crowd";
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    for (int32_t i = 0; i < count; ++i) {
        databuild::RoomInstance r;
        r.id = 100001 + i;
        r.x = (i * 37) % 2000;
        r.y = (i * 91) % 2000;
        room.instances.push_back(r);
        layer.instances.push_back(r.id);
    }
    if (probe) {
        databuild::RoomInstance p;
        p.id = 100001 + count;
        p.objectIndex = 1;
        room.instances.push_back(p);
        layer.instances.push_back(p.id);
    }
    room.layers = {layer};
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return databuild::Build(game);
}

inline void CrowdRoom_Nothing(CInstance*, CInstance*) {}
inline ScriptTableRecord g_crowdRoomScripts[] = {
    {"vnl_Event_nothing", reinterpret_cast<CompiledFunction>(CrowdRoom_Nothing), nullptr},
};
// For GameFile_SetDescriptorInit.
inline void CrowdRoom_FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_crowdRoomScripts));
    d->scriptTable = g_crowdRoomScripts;
}

// The body registered under name, or null.
inline BuiltinFunction RegisteredBuiltin(const char* name) {
    int32_t index = -1;
    const char* found = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    if (!Function_FindByName(name, &index) || !Function_GetInfo(index, &found, &function, &argc)) return nullptr;
    return function;
}
