// The collision query cores in the running runner, over a databuild game:
// targets by all, object (with descendants) and id, notme, tree kinds, the
// index and walk strategies, the probes of the calling instance, the place
// tests with solids and the rollback walk, the handle dispatchers with a
// tile map, and the ordered copy into a ds_list.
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
#include "runner/core/value_array.h"
#include "runner/data/ds_list.h"
#include "runner/gamedata/game_file.h"
#include "runner/physics/collision_queries.h"
#include "runner/physics/spatial_index.h"
#include "runner/room/layer.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/rollback_state.h"
#include "runner/vm/script.h"
#include "tests/room/room_run_support.h"
#include "tools/databuild/databuild.h"

namespace {

using roomtest::Record;

enum : int32_t { kA = 0, kB = 1, kWall = 2, kDeco = 3 };
constexpr int32_t kA1 = 100001, kB1 = 100002, kB2 = 100003, kWall1 = 100004, kDeco1 = 100005, kUi1 = 100006;

void Nothing(CInstance*, CInstance*) {}
ScriptTableRecord g_scripts[] = {
    {"vnl_Event_nothing", reinterpret_cast<CompiledFunction>(Nothing), nullptr},
};
void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}
std::vector<std::string> g_raised;
std::string g_printed;
void Capture(const char* text) { g_printed += text; }

// An 8 x 8 solid sprite (origin 0) and a 16 x 8 one for the tiles; objects a, b (child of a), a solid wall
// and a decoration; one room with a tile map of four 8 x 8 tiles at (0, 300).
databuild::Description Game() {
    databuild::Description game;
    game.header->roomOrder = {0};
    databuild::Sprite square;
    square.name = "spr_square";
    square.frames = {databuild::Image{8, 8, std::vector<uint8_t>(8 * 8 * 4, 255)}};
    square.trim = false;
    square.masks = true;
    databuild::Sprite tileImage = square;
    tileImage.name = "spr_tiles";
    tileImage.frames = {databuild::Image{16, 8, std::vector<uint8_t>(16 * 8 * 4, 255)}};
    game.sprites = std::vector<databuild::Sprite>{square, tileImage};
    databuild::ObjectDescription a;
    a.name = "obj_a";
    a.spriteWord = 0;
    databuild::ObjectDescription b = a;
    b.name = "obj_b";
    b.parent = kA;
    databuild::ObjectDescription wall = a;
    wall.name = "obj_wall";
    wall.solid = true;
    databuild::ObjectDescription deco = a;
    deco.name = "obj_deco";
    game.objects = std::vector<databuild::ObjectDescription>{a, b, wall, deco};
    databuild::TilesetDescription set;
    set.name = "ts_square";
    set.source = databuild::Image{16, 8, std::vector<uint8_t>(16 * 8 * 4, 255)};
    set.tileWidth = set.tileHeight = 8;
    set.columns = 2;
    set.spriteIndex = 1;
    set.withImage = false;
    game.tilesets = std::vector<databuild::TilesetDescription>{set};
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

CInstance* I(int32_t id) { return Instance_FindById(id); }

std::set<int32_t> Ids(const CDS_List& list) {
    std::set<int32_t> ids;
    for (int32_t i = 0; i < list.Size(); ++i) {
        const RValue* v = list.GetItem(i);
        if (RValue_Kind(v) == VALUE_PTR) ids.insert(static_cast<CInstance*>(v->ptr)->id);
    }
    return ids;
}

class CollisionQueries : public ::testing::Test {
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

TEST_F(CollisionQueries, TargetsNotmeAndTreeKindsAcrossTheCores) {
    CInstance* a1 = I(kA1);
    auto id = [](CInstance* i) { return i != nullptr ? i->id : -1; };
    struct Case {
        const char* what;
        CInstance* hit;
        int32_t expected;
    };
    const Case cases[] = {
        {"point, all instances", Command_CollisionPoint(nullptr, 101, 101, -3, false, false, nullptr), kA1},
        {"point, notme from a1", Command_CollisionPoint(a1, 101, 101, -3, false, true, nullptr), -1},
        {"point, notme without an instance caller", Command_CollisionPoint(nullptr, 101, 101, -3, false, true, nullptr), kA1},
        {"point, object a finds its child b", Command_CollisionPoint(nullptr, 111, 101, kA, false, false, nullptr), kB1},
        {"point, object b does not find a", Command_CollisionPoint(nullptr, 101, 101, kB, false, false, nullptr), -1},
        {"point, an unknown object", Command_CollisionPoint(nullptr, 101, 101, 50, false, false, nullptr), -1},
        {"point, another negative target", Command_CollisionPoint(nullptr, 101, 101, -5, false, false, nullptr), -1},
        {"point finds UI-layer instances", Command_CollisionPoint(a1, 401, 101, -3, false, false, nullptr), kUi1},
        {"ellipse finds UI-layer instances", Command_CollisionEllipse(a1, 398, 98, 404, 104, -3, false, false, nullptr), kUi1},
        {"rectangle keeps to the caller's kind", Command_CollisionRectangle(a1, 398, 98, 404, 104, 0, -3, false, false, nullptr), -1},
        {"rectangle of kind 1", Command_CollisionRectangle(a1, 398, 98, 404, 104, 1, -3, false, false, nullptr), kUi1},
        {"line keeps to the caller's kind", Command_CollisionLine(a1, 390, 101, 410, 101, 0, -3, false, false, nullptr), -1},
        {"line of kind 1", Command_CollisionLine(a1, 410, 101, 390, 101, 1, -3, false, false, nullptr), kUi1},
        {"rectangle by object, index path", Command_CollisionRectangle(a1, 111, 101, 112, 102, 0, kA, false, true, nullptr), kB1},
        {"rectangle by id, walk path", Command_CollisionRectangle(nullptr, 85, 95, 95, 105, 0, kB2, false, false, nullptr), kB2},
        {"rectangle, notme and self's own id", Command_CollisionRectangle(a1, 99, 99, 109, 109, 0, kA1, false, true, nullptr), -1},
        {"line by object through the wall", Command_CollisionLine(a1, 150, 104, 250, 104, 0, kWall, false, true, nullptr), kWall1},
        {"position of kind 0 skips UI instances", Command_InstancePosition(401, 101, 0, -3, nullptr), -1},
        {"position of kind 1", Command_InstancePosition(401, 101, 1, -3, nullptr), kUi1},
    };
    for (const Case& c : cases) EXPECT_EQ(id(c.hit), c.expected) << c.what;
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(CollisionQueries, ListsCollectEveryHitAndCopyInDistanceOrder) {
    CDS_List found;
    EXPECT_EQ(Command_CollisionEllipse(nullptr, 88, 88, 112, 112, -3, false, false, &found), nullptr);
    EXPECT_EQ(Ids(found), (std::set<int32_t>{kA1, kB1, kB2}));
    // Ordered around (100, 100): a1 (distance 0) first; b1 at (110, 100) and
    // b2 at (90, 100) share the key 100 and come in either order.
    CDS_List destination;
    RValue first = RValue_MakeReal(5);
    destination.Add(&first);
    Collision_CopyResultsToList(&found, &destination, 100, 100, true);
    ASSERT_EQ(destination.Size(), 4);
    std::vector<int32_t> ids;
    for (int32_t i = 1; i < 4; ++i) {
        const RValue* v = destination.GetItem(i);
        ASSERT_EQ(RValue_Kind(v), VALUE_REF);
        EXPECT_EQ(RValue_RefType(v), REF_INSTANCE);
        ids.push_back(RValue_RefIndex(v));
    }
    EXPECT_EQ(ids[0], kA1);
    EXPECT_EQ((std::set<int32_t>{ids[1], ids[2]}), (std::set<int32_t>{kB1, kB2}));

    // The ellipse dispatcher over [tile map, tile map, object a]: the map is
    // counted once; distances from the rectangle's centre.
    RValue handle{};
    const RValue tiles = TileRef();
    RValue object = RValue_MakeReal(kA);
    Array_FromReals(&handle, nullptr, 0);
    Array_PushValue(&handle, &tiles);
    Array_PushValue(&handle, &tiles);
    Array_PushValue(&handle, &object);
    CDS_List listed;
    RValue count{};
    Collision_EllipseListByHandle(nullptr, -200, 0, 320, 420, &handle, false, false, &count, &listed, false);
    EXPECT_EQ(RValue_AsReal(&count), 4.0);
    EXPECT_EQ(listed.Size(), 4);
    int32_t maps = 0;
    for (int32_t i = 0; i < listed.Size(); ++i) {
        if (RValue_RefType(listed.GetItem(i)) == REF_TILEMAP) ++maps;
    }
    EXPECT_EQ(maps, 1);
    // The single form answers the first hit: the tile map before the object.
    RValue result{};
    Collision_EllipseByHandle(nullptr, -200, 0, 320, 420, &handle, false, false, &result);
    EXPECT_EQ(RValue_RefType(&result), REF_TILEMAP);
    EXPECT_EQ(RValue_RefIndex(&result), tileMap_);
    Collision_EllipseByHandle(nullptr, 500, 500, 510, 510, &handle, false, false, &result);
    EXPECT_EQ(RValue_RefType(&result), REF_INSTANCE);
    EXPECT_EQ(RValue_RefIndex(&result), COLLISION_NO_INSTANCE);
    RValue_Free(&handle);

    // A reference of another type is reported and read as a target.
    RValue sprite{};
    RValue_InitRef(&sprite, 0x1000001, kA);
    Collision_EllipseByHandle(nullptr, 99, 99, 101, 101, &sprite, false, false, &result);
    EXPECT_EQ(RValue_RefIndex(&result), kA1);
    EXPECT_EQ(g_printed, "Collision test being called with handle that isn't a tilemap, instance or object 16777217\n");
}

TEST_F(CollisionQueries, ProbesPutTheCallerBackAndPlaceTestsKeepTheirRules) {
    CInstance* a1 = I(kA1);
    const float box[4] = {a1->bboxLeft, a1->bboxTop, a1->bboxRight, a1->bboxBottom};
    EXPECT_EQ(Command_InstancePlace(a1, 195, 100, -3, nullptr), I(kWall1));
    EXPECT_EQ(Command_InstancePlace(a1, 100, 100, kA, nullptr), nullptr) << "never itself";
    EXPECT_EQ(Command_InstancePlace(a1, 500, 500, -3, nullptr), nullptr);
    EXPECT_EQ(Command_InstancePlace(a1, 395, 100, -3, nullptr), nullptr) << "UI-layer instance";
    EXPECT_EQ(Command_InstancePlace(a1, 295, 100, kDeco1, nullptr), I(kDeco1)) << "walk by id";
    EXPECT_EQ(a1->x, 100);
    EXPECT_EQ(a1->y, 100);
    EXPECT_EQ((std::vector<float>{a1->bboxLeft, a1->bboxTop, a1->bboxRight, a1->bboxBottom}),
              std::vector<float>(box, box + 4));
    EXPECT_TRUE(Command_PlaceMeeting(a1, kWall, 195, 100));
    EXPECT_FALSE(Command_PlaceMeeting(a1, -3, 500, 500));

    EXPECT_TRUE(Command_PlaceEmpty(a1, 100, 100, kA)) << "the caller never counts";
    EXPECT_FALSE(Command_PlaceEmpty(a1, 195, 100, -3));
    EXPECT_TRUE(Command_PlaceEmpty(a1, 195, 100, kDeco));
    EXPECT_FALSE(Command_PlaceEmpty(a1, 295, 100, kDeco1));
    EXPECT_TRUE(Command_PlaceEmpty(a1, 195, 100, 77)) << "an unknown object";
    // place_free counts solids only: the wall, not b1 next to a1.
    for (bool rollback : {false, true}) {
        g_RollbackState.running = rollback;
        EXPECT_FALSE(Command_PlaceFree(a1, 195, 100)) << rollback;
        EXPECT_TRUE(Command_PlaceFree(a1, 108, 100)) << rollback;
        EXPECT_TRUE(Command_PlaceFree(a1, 600, 100)) << rollback;
    }
    g_RollbackState.running = false;
    EXPECT_EQ(a1->x, 100);
    EXPECT_EQ(a1->y, 100);

    // The handle dispatcher of place_meeting: tile maps per pixel first.
    RValue result{};
    const RValue tiles = TileRef();
    a1->InstancePlaceHandle(4, 300, &tiles, &result);
    EXPECT_EQ(RValue_RefType(&result), REF_TILEMAP);
    a1->InstancePlaceHandle(4, 250, &tiles, &result);
    EXPECT_EQ(RValue_AsReal(&result), -1.0);
    RValue wall = RValue_MakeReal(kWall);
    a1->InstancePlaceHandle(195, 100, &wall, &result);
    EXPECT_EQ(RValue_RefType(&result), REF_INSTANCE);
    EXPECT_EQ(RValue_RefIndex(&result), kWall1);
    EXPECT_EQ(a1->x, 100);
    EXPECT_TRUE(g_raised.empty());

    // A caller that is not an instance.
    EXPECT_EQ(Command_InstancePlace(nullptr, 0, 0, -3, nullptr), nullptr);
    EXPECT_TRUE(Command_PlaceEmpty(nullptr, 0, 0, -3));
    EXPECT_TRUE(Command_PlaceFree(nullptr, 0, 0));
    EXPECT_FALSE(Command_PlaceMeeting(nullptr, -3, 0, 0));
    EXPECT_EQ(g_raised, std::vector<std::string>(4, "current self is not an instance"));
}

}  // namespace
