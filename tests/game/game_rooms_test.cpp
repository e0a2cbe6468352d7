// The rooms of the file the build writes, read back by the runner's own
// readers: the biome rooms, the generation and ending rooms and the skill
// tree hold the layers, depths, instances and creation order the game's
// code relies on, the keeper at (5000, 64) in the biome rooms; the biome rooms' cave tile map is 625 x 625 empty cells on
// tile set 0 and their decor layers carry 25 particle elements each on a
// 2000-pixel grid; every room has exactly one camera, on its deepest layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/game_assets.h"
#include "game/game_manifest.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/room.h"
#include "runner/room/layer.h"
#include "runner/room/room.h"
#include "tests/app/app_test_util.h"

namespace game_rooms_test {

enum class Kind { Background, Instances, Assets, TileMap };

// One layer as the room must hold it. Instance layers list their objects in
// file order; assets layers their particle system and element count (or
// sprite elements when system is -1).
struct LayerRow {
    const char* name;
    int32_t depth;
    Kind kind;
    std::vector<int32_t> objects = {};
    int32_t system = -1;
    int32_t elements = 0;
};

struct RoomRow {
    int32_t index;
    int32_t width, height;
    float viewX, viewY;  // view 0's opening position
    std::vector<LayerRow> layers;
    std::vector<int32_t> creation;  // objects in creation order
};

// A biome room: its backdrop and tile renderer differ, the rest is shared.
RoomRow Biome(int32_t index, int32_t backdrop, int32_t tiles) {
    using namespace game;
    return RoomRow{
        index,
        10000,
        10000,
        0,
        0,
        {{"Camera", 10000, Kind::Instances, {obj_camera}},
         {"Renderers_bg", 8000, Kind::Instances, {backdrop}},
         {"Decor_bg", 7000, Kind::Assets, {}, ps_cave_dust, 25},
         {"Tiles_World", 5000, Kind::TileMap},
         {"Renderers", 4000, Kind::Instances, {tiles}},
         {"Lighting", 100, Kind::Instances, {obj_light_controller}},
         {"Instances",
          0,
          Kind::Instances,
          {obj_biom_control, obj_player, obj_enemy_spawner, obj_ui, obj_parallax_manager}},
         {"Decor_fg", -100, Kind::Assets, {}, ps_cave_spores, 25}},
        {obj_biom_control, obj_camera, backdrop, tiles, obj_light_controller, obj_player, obj_enemy_spawner, obj_ui,
         obj_parallax_manager}};
}

std::vector<RoomRow> Rooms() {
    using namespace game;
    std::vector<int32_t> treeInstances(100, obj_skill_node);
    treeInstances.insert(treeInstances.end(), {obj_skill_tree, obj_ui, obj_glow_trail});
    std::vector<int32_t> treeCreation{obj_camera, obj_bg_tree};
    treeCreation.insert(treeCreation.end(), treeInstances.begin(), treeInstances.end());
    return {
        Biome(rm_biome_1, obj_biom_1_bg, obj_biom_1_tiles),
        Biome(rm_biome_2, obj_biom_2_bg, obj_biom_2_tiles),
        Biome(rm_biome_3, obj_biom_3_bg, obj_biom_3_tiles),
        {rm_generation,
         720,
         405,
         0,
         0,
         {{"Camera", 10000, Kind::Instances, {obj_camera}},
          {"Instances", 0, Kind::Instances, {obj_world_generator}}},
         {obj_camera, obj_world_generator}},
        {rm_ending,
         720,
         405,
         0,
         0,
         {{"Camera", 10000, Kind::Instances, {obj_camera}},
          {"Instances", 0, Kind::Instances, {obj_menu_bg, obj_outro_tr}}},
         {obj_camera, obj_menu_bg, obj_outro_tr}},
        {rm_skill_tree,
         1600,
         1920,
         440,
         757,
         {{"Camera", 10000, Kind::Instances, {obj_camera}},
          {"Background", 9000, Kind::Background},
          {"Renderers_bg", 8000, Kind::Instances, {obj_bg_tree}},
          {"Assets_1", 7000, Kind::Assets, {}, -1, 1},
          {"Instances", 0, Kind::Instances, treeInstances}},
         treeCreation},
    };
}

int32_t Count(const RoomLayer* layer, int32_t kind) {
    int32_t n = 0;
    for (const LayerElement* e = layer->first; e; e = e->next) n += e->Kind() == kind;
    return n;
}

class GameRooms : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        HarnessOptions options;
        options.gameDataPath = GAME_DATA_FILE;
        options.nullGraphics = true;  // the text library needs its shader compiled
        ASSERT_TRUE(harness_.Start(options)) << AllText();
    }
    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        Run_ResetServices();
        AppTest::TearDown();
    }
    RunnerHarness harness_;
};

TEST_F(GameRooms, TheRoomsHoldTheirLayersInstancesAndCreationOrder) {
    for (const RoomRow& row : Rooms()) {
        SCOPED_TRACE(row.index);
        CRoom* room = Room_GetAsset(row.index);
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(room->width, row.width);
        EXPECT_EQ(room->height, row.height);
        EXPECT_EQ(room->speed, 60);
        EXPECT_FALSE(room->persistent);
        EXPECT_FALSE(room->physicsWorld);
        EXPECT_TRUE(room->enableViews);
        const RoomView& view = room->views[0];
        EXPECT_TRUE(view.visible);
        EXPECT_EQ(view.xview, row.viewX);
        EXPECT_EQ(view.yview, row.viewY);
        EXPECT_EQ(view.wview, 720.0f);
        EXPECT_EQ(view.hview, 405.0f);
        EXPECT_EQ(view.wport, 1280);
        EXPECT_EQ(view.hport, 720);
        ASSERT_TRUE(room->instanceRecords);
        std::map<int32_t, int32_t> objectOf;  // instance id to object
        for (const RoomInstanceRecord& r : *room->instanceRecords) objectOf[r.id] = r.objectIndex;

        // The layers, no more than listed; each instance layer's objects in
        // file order, each instance on exactly one layer.
        EXPECT_EQ(room->layerCount, int32_t(row.layers.size()));
        std::set<int32_t> onLayers;
        for (const LayerRow& want : row.layers) {
            SCOPED_TRACE(want.name);
            const RoomLayer* layer = room->FindLayerByName(want.name);
            ASSERT_NE(layer, nullptr);
            EXPECT_EQ(layer->depth, want.depth);
            switch (want.kind) {
            case Kind::Background:
                EXPECT_EQ(layer->elementCount, 1);
                EXPECT_EQ(Count(layer, LAYER_ELEMENT_BACKGROUND), 1);
                break;
            case Kind::Instances: {
                // Ids rise in file order; the layer's element list need not.
                std::set<int32_t> ids;
                for (const LayerElement* e = layer->first; e; e = e->next) {
                    ASSERT_EQ(e->Kind(), LAYER_ELEMENT_INSTANCE);
                    const int32_t id = static_cast<const LayerInstanceElement*>(e)->instanceId;
                    EXPECT_TRUE(onLayers.insert(id).second) << id;
                    ids.insert(id);
                }
                std::vector<int32_t> objects;
                for (int32_t id : ids) objects.push_back(objectOf.count(id) ? objectOf[id] : -100);
                EXPECT_EQ(objects, want.objects);
                break;
            }
            case Kind::Assets:
                EXPECT_EQ(layer->elementCount, want.elements);
                if (want.system < 0) {
                    EXPECT_EQ(Count(layer, LAYER_ELEMENT_SPRITE), want.elements);
                } else {
                    // 25 elements of the system, one at the middle of each
                    // 2000-pixel square of the 10000 x 10000 room.
                    std::set<std::pair<float, float>> at;
                    for (const LayerElement* e = layer->first; e; e = e->next) {
                        ASSERT_EQ(e->Kind(), LAYER_ELEMENT_PARTICLE_SYSTEM);
                        const auto* p = static_cast<const LayerParticleElement*>(e);
                        EXPECT_EQ(p->asset, want.system);
                        at.emplace(p->x, p->y);
                    }
                    std::set<std::pair<float, float>> grid;
                    for (float y = 1000; y < 10000; y += 2000) {
                        for (float x = 1000; x < 10000; x += 2000) grid.emplace(x, y);
                    }
                    EXPECT_EQ(at, grid);
                }
                break;
            case Kind::TileMap: {
                ASSERT_EQ(layer->elementCount, 1);
                ASSERT_EQ(layer->first->Kind(), LAYER_ELEMENT_TILEMAP);
                const auto* map = static_cast<const LayerTilemapElement*>(layer->first);
                EXPECT_EQ(map->tileSet, game::ts_world);
                ASSERT_EQ(map->width, 625);
                ASSERT_EQ(map->height, 625);
                std::vector<uint32_t> cells(625 * 625, 0xDEAD);
                EXPECT_EQ(Tilemap_DecodeRLE(map->coded, map->codedBytes, cells.data(), 625 * 625), 625 * 625);
                EXPECT_EQ(std::count(cells.begin(), cells.end(), 0u), 625 * 625);
                break;
            }
            }
        }
        EXPECT_EQ(onLayers.size(), room->instanceRecords->size());

        // The keeper starts in the open band the cave generator leaves
        // above the cave.
        for (const RoomInstanceRecord& r : *room->instanceRecords) {
            if (r.objectIndex != game::obj_player) continue;
            EXPECT_EQ(r.x, 5000);
            EXPECT_EQ(r.y, 64);
        }

        std::vector<int32_t> creation;
        for (int32_t id : room->creationOrder) creation.push_back(objectOf.count(id) ? objectOf[id] : -100);
        EXPECT_EQ(creation, row.creation);

        // Exactly one camera, alone on the deepest layer.
        int32_t cameras = 0;
        for (const RoomInstanceRecord& r : *room->instanceRecords) cameras += r.objectIndex == game::obj_camera;
        EXPECT_EQ(cameras, 1);
        const RoomLayer* deepest = room->firstLayer;
        for (const RoomLayer* l = room->firstLayer; l; l = l->next) {
            if (l->depth > deepest->depth) deepest = l;
        }
        ASSERT_NE(deepest, nullptr);
        EXPECT_STREQ(deepest->name, "Camera");
    }
}

// Instance ids run from 100000 and layer ids are unique over the whole
// game, so that no two rooms' records name the same thing.
TEST_F(GameRooms, InstanceAndLayerIdsAreUniqueOverTheGame) {
    std::set<int32_t> instances, layers;
    for (int32_t index = 0; index < Room_Count(); ++index) {
        CRoom* room = Room_GetAsset(index);
        ASSERT_NE(room, nullptr);
        if (room->instanceRecords) {
            for (const RoomInstanceRecord& r : *room->instanceRecords) {
                EXPECT_GE(r.id, 100000) << index;
                EXPECT_TRUE(instances.insert(r.id).second) << "instance " << r.id << " of room " << index;
            }
        }
        for (const RoomLayer* l = room->firstLayer; l; l = l->next) {
            EXPECT_TRUE(layers.insert(l->id).second) << "layer " << l->id << " of room " << index;
        }
    }
    EXPECT_GT(instances.size(), 150u);
}

}  // namespace game_rooms_test
