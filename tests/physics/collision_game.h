// A databuild game for the collision query and built-in tests, run in the
// real runner through the harness (no fake service): an 8 x 8 solid sprite
// (origin 0) and a 16 x 8 one for the tiles; objects a (with a step event,
// code 1), b (child of a), a solid wall and a decoration; one room with a1
// (100, 100), b1 (110, 100), b2 (90, 100), the wall (200, 100), a decoration
// (300, 100), a decoration moved onto a UI layer (400, 100), and a tile map
// of four 8 x 8 tiles at (0, 300).
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/data/ds_list.h"
#include "runner/gamedata/game_file.h"
#include "runner/physics/spatial_index.h"
#include "runner/room/layer.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/rollback_state.h"
#include "runner/vm/script.h"
#include "tests/room/room_run_support.h"
#include "tests/support/square_shapes.h"
#include "tools/databuild/databuild.h"

namespace collisiongame {

using roomtest::Record;

enum : int32_t { kA = 0, kB = 1, kWall = 2, kDeco = 3 };
constexpr int32_t kA1 = 100001, kB1 = 100002, kB2 = 100003, kWall1 = 100004, kDeco1 = 100005, kUi1 = 100006;

// What the step event of object a (code 1, inherited by b) does, when set.
inline void (*g_stepProbe)(CInstance* self) = nullptr;
inline void Nothing(CInstance*, CInstance*) {}
inline void StepOfA(CInstance* self, CInstance*) {
    if (g_stepProbe != nullptr) g_stepProbe(self);
}
inline ScriptTableRecord g_scripts[] = {
    {"vnl_Event_nothing", reinterpret_cast<CompiledFunction>(Nothing), nullptr},
    {"vnl_Event_a_step", reinterpret_cast<CompiledFunction>(StepOfA), nullptr},
};
inline void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}
// Argument values for the built-ins' calls.
inline RValue R(double v) { return RValue_MakeReal(v); }
inline RValue B(bool v) {
    RValue b{};
    RValue_InitBool(&b, v);
    return b;
}

inline std::vector<std::string> g_raised;
inline std::string g_printed;
inline void Capture(const char* text) { g_printed += text; }

inline databuild::Description Game() {
    databuild::Description game;
    game.header->roomOrder = {0};
    game.sprites = std::vector<databuild::Sprite>{OpaqueSprite("spr_square", 8, 8), OpaqueSprite("spr_tiles", 16, 8)};
    databuild::ObjectDescription a;
    a.name = "obj_a";
    a.spriteWord = 0;
    a.events = {{3, 0, 1}};
    databuild::ObjectDescription b = a;
    b.events = {};
    b.name = "obj_b";
    b.parent = kA;
    databuild::ObjectDescription wall = b;
    wall.parent = -1;
    wall.name = "obj_wall";
    wall.solid = true;
    databuild::ObjectDescription deco = b;
    deco.parent = -1;
    deco.name = "obj_deco";
    game.objects = std::vector<databuild::ObjectDescription>{a, b, wall, deco};
    game.tilesets = std::vector<databuild::TilesetDescription>{OpaqueTileset("ts_square", 1)};
    databuild::RoomDescription room;
    room.name = "rm_queries";
    room.instances = {Record(kA1, kA, 100, 100),    Record(kB1, kB, 110, 100),    Record(kB2, kB, 90, 100),
                      Record(kWall1, kWall, 200, 100), Record(kDeco1, kDeco, 300, 100), Record(kUi1, kDeco, 400, 100)};
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    layer.instances = {kA1, kB1, kB2, kWall1, kDeco1, kUi1};
    databuild::LayerRecord tiles;
    tiles.name = "Tiles";
    tiles.id = 2;
    tiles.type = databuild::LAYER_TYPE_TILEMAP;
    tiles.tileSet = 0;
    tiles.tileWidth = 4;
    tiles.tileHeight = 1;
    tiles.yoffset = 300;
    tiles.cells = {1, 1, 1, 1};
    room.layers = {layer, tiles};
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return game;
}

inline CInstance* I(int32_t id) { return Instance_FindById(id); }

inline std::set<int32_t> Ids(const CDS_List& list) {
    std::set<int32_t> ids;
    for (int32_t i = 0; i < list.Size(); ++i) {
        const RValue* v = list.GetItem(i);
        if (RValue_Kind(v) == VALUE_PTR) ids.insert(static_cast<CInstance*>(v->ptr)->id);
    }
    return ids;
}

class CollisionGame : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = Console_SetStdoutSink(Capture);
        Run_ResetServices();
        GameFile_SetDescriptorInit(FillDescriptor);
        HarnessOptions options;
        options.gameData = databuild::Build(Game());
        ASSERT_TRUE(harness_.Start(options));
        ASSERT_NE(Room_Current, nullptr);
        for (int32_t id : {kA1, kB1, kB2, kWall1, kDeco1, kUi1}) ASSERT_NE(I(id), nullptr) << id;
        // One decoration stands on a UI layer.
        I(kUi1)->instanceFlags |= INSTANCE_FLAG_ON_UI_LAYER;
        SpatialTree_RebuildAll(true);
        for (LayerElement* e = Room_Current->FindLayerById(2)->first; e != nullptr; e = e->next) tileMap_ = e->id;
        savedRaise_ = Core_RaiseErrorHook();
        g_raised.clear();
        g_printed.clear();
        Core_SetRaiseErrorHook([](const char* text) { g_raised.emplace_back(text); });
    }
    void TearDown() override {
        Core_SetRaiseErrorHook(savedRaise_);
        g_stepProbe = nullptr;
        g_RollbackState.running = false;
        if (harness_.Running()) {
            EXPECT_EQ(harness_.Stop(), 0);
        }
        GameFile_SetDescriptorInit(nullptr);
        Console_SetStdoutSink(previous_);
    }
    RValue TileRef() const {
        RValue v{};
        RValue_InitRef(&v, REF_TILEMAP, tileMap_);
        return v;
    }

    RunnerHarness harness_;
    ConsoleTextHook previous_{};
    CoreRaiseHook savedRaise_ = nullptr;
    int32_t tileMap_ = -1;
};

}  // namespace collisiongame
