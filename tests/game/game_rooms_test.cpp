// The rooms of the file the build writes, read back by the runner's own
// readers: every room holds the layers, depths, instances and creation order
// the game's code relies on, the keeper at (5000, 64) in the biome rooms and
// at (1080, 600) in the hub; the biome rooms' cave tile map is 625 x 625
// empty cells on tile set 0 and their decor layers carry 25 particle
// elements each on a 2000-pixel grid; the hub's 39 coded instances carry
// their code units 0 to 38 in creation order; every room but the boot room
// has exactly one camera, on its deepest layer, and the boot room none; the
// persistent objects are placed once over the game, in the boot room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
#include "tests/game/game_assets_data.h"

namespace game_rooms_test {

enum class Kind { Background, Instances, Assets, TileMap };

// One layer as the room must hold it. Instance layers list their objects in
// file order; assets layers their element count, of which particles are
// elements of system (the rest sprites), on the 2000-pixel grid when
// onGrid; tile maps their tile set and size, all cells empty when empty.
struct LayerRow {
    const char* name;
    int32_t depth;
    Kind kind;
    std::vector<int32_t> objects = {};
    int32_t system = -1;
    int32_t elements = 0;
    int32_t particles = 0;
    bool onGrid = false;
    int32_t tileSet = game::ts_world;
    int32_t columns = 625, rows = 625;
    bool empty = true;
};

struct RoomRow {
    int32_t index;
    int32_t width, height;
    float viewX, viewY;  // view 0's opening position
    std::vector<LayerRow> layers;
    std::vector<int32_t> creation;  // objects in creation order
    int32_t playerX = 5000, playerY = 64;
    bool camera = true;
    // The code unit of each instance in creation order ("name" for a
    // creation code, "name pre" for a pre-creation code, "" for none), when
    // the row gives them.
    std::vector<std::string> units = {};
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
         {"Decor_bg", 7000, Kind::Assets, {}, ps_cave_dust, 25, 25, true},
         {"Tiles_World", 5000, Kind::TileMap},
         {"Renderers", 4000, Kind::Instances, {tiles}},
         {"Lighting", 100, Kind::Instances, {obj_light_controller}},
         {"Instances",
          0,
          Kind::Instances,
          {obj_biom_control, obj_player, obj_enemy_spawner, obj_ui, obj_parallax_manager}},
         {"Decor_fg", -100, Kind::Assets, {}, ps_cave_spores, 25, 25, true}},
        {obj_biom_control, obj_camera, backdrop, tiles, obj_light_controller, obj_player, obj_enemy_spawner, obj_ui,
         obj_parallax_manager}};
}

// The hub: its layers in the scheme's order, the 39 coded instances created
// first (the camera, the regions, the ropes and the lights in code order),
// then the rest with the skill tree's entry after the well.
RoomRow Hub() {
    using namespace game;
    const std::vector<int32_t> regions(3, obj_camera_region);
    const std::vector<int32_t> grass(4, obj_hub_grass_render);
    std::vector<int32_t> ropesFg(17, obj_rope_shader), ropesBg(16, obj_rope_shader);
    std::vector<int32_t> renderers{obj_hub_tile_render};
    renderers.insert(renderers.end(), grass.begin(), grass.end());
    std::vector<int32_t> instances = regions;
    instances.insert(instances.end(), {obj_player, obj_slime, obj_hub_fish, obj_hub_fish, obj_hub_fish, obj_hub_bugs,
                                       obj_hub_bugs, obj_hub_bugs, obj_hub_bugs, obj_ui, obj_parallax_manager,
                                       obj_shop, obj_upgrade_tree, obj_elevator, obj_anchor_bottom, obj_anchor_top,
                                       obj_hole_relic, obj_biome_select_menu, obj_board, obj_fly_relic,
                                       obj_glass_relic, obj_fly_swarm, obj_wall});
    std::vector<int32_t> creation{obj_camera};
    creation.insert(creation.end(), regions.begin(), regions.end());
    creation.insert(creation.end(), 33, obj_rope_shader);
    creation.insert(creation.end(), {obj_mayak_light, obj_light_source, obj_hub_bg_render, obj_hub_mayak_sun});
    creation.insert(creation.end(), renderers.begin(), renderers.end());
    creation.push_back(obj_light_controller);
    creation.insert(creation.end(), instances.begin() + 3, instances.end());
    creation.push_back(obj_hub_fg_fog_and_ocean);
    std::vector<std::string> units{"vnl_RoomCC_rm_lighthouse_0_Create"};
    for (int32_t n = 1; n <= 38; ++n) units.push_back("vnl_RoomCC_rm_lighthouse_" + std::to_string(n) + "_PreCreate pre");
    units.resize(creation.size());
    RoomRow row{rm_lighthouse,
                2560,
                1440,
                0,
                0,
                {{"Camera", 10000, Kind::Instances, {obj_camera}},
                 {"Background", 9000, Kind::Background},
                 {"Renderers_bg", 8000, Kind::Instances, {obj_hub_bg_render}},
                 {"Decor_bg", 7000, Kind::Assets, {}, ps_hub_motes, 6, 2},
                 {"Lighthouse", 6000, Kind::Assets, {}, -1, 1},
                 {"Renderers_mid", 5500, Kind::Instances, {obj_hub_mayak_sun}},
                 {.name = "Tiles_hub", .depth = 5000, .kind = Kind::TileMap, .tileSet = ts_hub, .columns = 160,
                  .rows = 90, .empty = false},
                 {.name = "Tiles_hub_col", .depth = 4900, .kind = Kind::TileMap, .tileSet = ts_hub, .columns = 160,
                  .rows = 90, .empty = false},
                 {"Renderers", 4000, Kind::Instances, renderers},
                 {"Ropes_bg", 3000, Kind::Instances, ropesBg},
                 {"Lighting", 100, Kind::Instances, {obj_light_controller, obj_mayak_light, obj_light_source}},
                 {"Instances", 0, Kind::Instances, instances},
                 {"Decor_fg", -100, Kind::Assets, {}, ps_hub_spray, 12, 1},
                 {"Decor_fg_1", -200, Kind::Assets, {}, -1, 3},
                 {"Ropes_fg", -500, Kind::Instances, ropesFg},
                 {"Foreground", -1000, Kind::Instances, {obj_hub_fg_fog_and_ocean}}},
                creation};
    row.playerX = 1080;
    row.playerY = 600;
    row.units = units;
    return row;
}

std::vector<RoomRow> Rooms() {
    using namespace game;
    RoomRow boot{rm_boot,
                 720,
                 405,
                 0,
                 0,
                 {{"Background", 9000, Kind::Background},
                  {"Instances", 0, Kind::Instances, {obj_music_controller, obj_pause, obj_debug_gui, obj_init_tr}}},
                 {obj_music_controller, obj_pause, obj_debug_gui, obj_init_tr}};
    boot.camera = false;
    boot.units.resize(4);
    std::vector<int32_t> treeInstances(100, obj_skill_node);
    treeInstances.insert(treeInstances.end(), {obj_skill_tree, obj_ui, obj_glow_trail});
    std::vector<int32_t> treeCreation{obj_camera, obj_bg_tree};
    treeCreation.insert(treeCreation.end(), treeInstances.begin(), treeInstances.end());
    return {
        boot,
        {rm_main_menu,
         720,
         405,
         0,
         0,
         {{"Camera", 10000, Kind::Instances, {obj_camera}},
          {"Instances", 0, Kind::Instances, {obj_menu_bg, obj_main_menu, obj_glow_trail}}},
         {obj_camera, obj_menu_bg, obj_main_menu, obj_glow_trail},
         5000,
         64,
         true,
         {"", "", "", ""}},
        {rm_intro,
         720,
         405,
         0,
         0,
         {{"Camera", 10000, Kind::Instances, {obj_camera}},
          {"Lighting", 100, Kind::Instances, {obj_light_controller_intro}},
          {"Instances", 0, Kind::Instances, {obj_intro_controller, obj_light_intro}}},
         {obj_camera, obj_light_controller_intro, obj_intro_controller, obj_light_intro}},
        Hub(),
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
        EXPECT_FALSE(room->physicsEnabled);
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
                EXPECT_EQ(Count(layer, LAYER_ELEMENT_SPRITE), want.elements - want.particles);
                EXPECT_EQ(Count(layer, LAYER_ELEMENT_PARTICLE_SYSTEM), want.particles);
                for (const LayerElement* e = layer->first; e; e = e->next) {
                    if (e->Kind() != LAYER_ELEMENT_PARTICLE_SYSTEM) continue;
                    EXPECT_EQ(static_cast<const LayerParticleElement*>(e)->asset, want.system);
                }
                if (want.onGrid) {
                    // One element at the middle of each 2000-pixel square
                    // of the 10000 x 10000 room.
                    std::set<std::pair<float, float>> at;
                    for (const LayerElement* e = layer->first; e; e = e->next) {
                        const auto* p = static_cast<const LayerParticleElement*>(e);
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
                EXPECT_EQ(map->tileSet, want.tileSet);
                ASSERT_EQ(map->width, want.columns);
                ASSERT_EQ(map->height, want.rows);
                const int32_t count = want.columns * want.rows;
                std::vector<uint32_t> cells(size_t(count), 0xDEAD);
                EXPECT_EQ(Tilemap_DecodeRLE(map->coded, map->codedBytes, cells.data(), count), count);
                EXPECT_EQ(std::count(cells.begin(), cells.end(), 0u) == count, want.empty);
                break;
            }
            }
        }
        EXPECT_EQ(onLayers.size(), room->instanceRecords->size());

        // The keeper starts in the open band the cave generator leaves
        // above the cave, in the hub on the tower's gallery.
        for (const RoomInstanceRecord& r : *room->instanceRecords) {
            if (r.objectIndex != game::obj_player) continue;
            EXPECT_EQ(r.x, row.playerX);
            EXPECT_EQ(r.y, row.playerY);
        }

        std::vector<int32_t> creation;
        for (int32_t id : room->creationOrder) creation.push_back(objectOf.count(id) ? objectOf[id] : -100);
        EXPECT_EQ(creation, row.creation);

        // The code units by name, as the build's check saw them, in creation
        // order.
        if (!row.units.empty()) {
            std::map<int32_t, std::string> unitAt;  // file place to unit
            for (const databuild::CheckedRoomCode& code : GameAssetsData().checked[vnl::AssetKind::Room][row.index].codes) {
                int32_t place = -1;
                char kind[16] = {};
                ASSERT_EQ(std::sscanf(code.what.c_str(), "instance %d (%*[^)]) %15s", &place, kind), 2) << code.what;
                unitAt[place] = code.run.unit + (std::string(kind) == "pre-creation" ? " pre" : "");
            }
            std::map<int32_t, int32_t> placeOf;  // instance id to file place
            for (const RoomInstanceRecord& r : *room->instanceRecords) placeOf[r.id] = int32_t(placeOf.size());
            std::vector<std::string> units;
            for (int32_t id : room->creationOrder) {
                const int32_t place = placeOf.count(id) ? placeOf[id] : -1;
                units.push_back(unitAt.count(place) ? unitAt[place] : "");
            }
            EXPECT_EQ(units, row.units);
        }

        // Exactly one camera, alone on the deepest layer; none in the boot
        // room, which leaves the application surface on.
        int32_t cameras = 0;
        for (const RoomInstanceRecord& r : *room->instanceRecords) cameras += r.objectIndex == game::obj_camera;
        EXPECT_EQ(cameras, row.camera ? 1 : 0);
        if (!row.camera) {
            EXPECT_EQ(room->FindLayerByName("Camera"), nullptr);
            continue;
        }
        const RoomLayer* deepest = room->firstLayer;
        for (const RoomLayer* l = room->firstLayer; l; l = l->next) {
            if (l->depth > deepest->depth) deepest = l;
        }
        ASSERT_NE(deepest, nullptr);
        EXPECT_STREQ(deepest->name, "Camera");
    }
}

// The persistent objects the game places (the pause menu, the music
// controller, the debug overlay) stand once over the whole game, in the
// boot room, which the room order enters once; the transition controller,
// persistent too, is made by code only.
TEST_F(GameRooms, ThePersistentObjectsArePlacedOnceInTheBootRoom) {
    using namespace game;
    std::map<int32_t, std::vector<int32_t>> roomsOf;  // object to the rooms placing it, once per placement
    for (int32_t index = 0; index < Room_Count(); ++index) {
        CRoom* room = Room_GetAsset(index);
        ASSERT_NE(room, nullptr);
        if (!room->instanceRecords) continue;
        for (const RoomInstanceRecord& r : *room->instanceRecords) roomsOf[r.objectIndex].push_back(index);
    }
    for (int32_t object : {obj_pause, obj_music_controller, obj_debug_gui}) {
        EXPECT_EQ(roomsOf[object], std::vector<int32_t>{rm_boot}) << object;
    }
    EXPECT_TRUE(roomsOf[obj_transition].empty());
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
