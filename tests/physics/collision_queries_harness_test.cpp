// The collision query cores in the running runner, over a databuild game:
// targets by all, object (with descendants) and id, notme, tree kinds, the
// index and walk strategies, the probes of the calling instance, the place
// tests with solids and the rollback walk, the handle dispatchers with a
// tile map, and the ordered copy into a ds_list.
#include "runner/core/value_array.h"
#include "runner/physics/collision_queries.h"
#include "tests/physics/collision_game.h"

namespace collision_queries_harness_tests {

namespace {

using namespace collisiongame;
using CollisionQueries = CollisionGame;

// The calls pass no result list, so each one returns its first hit. The probe shapes are placed so
// that one instance at most can answer: x 101 lies in a1's box (100 to 108), while b2 ends at 98
// and b1 starts at 110.
TEST_F(CollisionQueries, TargetsNotmeAndTreeKindsAcrossTheCores) {
    CInstance* a1 = I(kA1);
    // A miss becomes -1, which is no instance's id here, so hits and misses fit in one expected
    // column.
    auto id = [](CInstance* i) { return i != nullptr ? i->id : -1; };
    struct Case {
        const char* what;
        CInstance* hit;
        int32_t expected;
    };
    // Every query runs while this table is being initialised, in the order written, so all of them
    // have finished before the first comparison. Point and ellipse take no tree kind and reach the
    // UI layer; rectangle, line and position take one. The two line cases also run in opposite
    // directions, 390 to 410 and 410 to 390.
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
    // With a list given, the return value is null even though there are hits; they are found only
    // in the list. The ellipse has its centre at (100, 100) and radius 12, so it reaches b1's
    // corner at (110, 100), 10 away.
    EXPECT_EQ(Command_CollisionEllipse(nullptr, 88, 88, 112, 112, -3, false, false, &found), nullptr);
    EXPECT_EQ(Ids(found), (std::set<int32_t>{kA1, kB1, kB2}));
    // Ordered around (100, 100): a1 (distance 0) first; b1 at (110, 100) and
    // b2 at (90, 100) share the key 100 and come in either order.
    CDS_List destination;
    // An entry already in the destination shows that the copy appends: one old entry plus three
    // hits gives the size of 4, and the loop below starts at index 1.
    RValue first = RValue_MakeReal(5);
    destination.Add(&first);
    Collision_CopyResultsToList(&found, &destination, 100, 100, true);
    ASSERT_EQ(destination.Size(), 4);
    std::vector<int32_t> ids;
    for (int32_t i = 1; i < 4; ++i) {
        const RValue* v = destination.GetItem(i);
        // The query's own list holds raw instance pointers, which is what Ids reads; the copy
        // turns them into instance references.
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
    // The ellipse is centred on (60, 210) with radii 260 and 210. It covers the tile map and the
    // three instances of a and its child b, so the count is 1 + 3 = 4 although the map is named
    // twice.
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
    // A miss overwrites the earlier tile map answer with an instance reference whose index is
    // COLLISION_NO_INSTANCE, so a caller has to check the index and not just the type.
    Collision_EllipseByHandle(nullptr, 500, 500, 510, 510, &handle, false, false, &result);
    EXPECT_EQ(RValue_RefType(&result), REF_INSTANCE);
    EXPECT_EQ(RValue_RefIndex(&result), COLLISION_NO_INSTANCE);
    RValue_Free(&handle);

    // A reference of another type is reported and read as a target.
    RValue sprite{};
    // The type 0x1000001 is 16777217 in decimal, the number in the expected message. The index kA
    // is still used as an object, and a1's corner at (100, 100) lies in the small ellipse.
    RValue_InitRef(&sprite, 0x1000001, kA);
    Collision_EllipseByHandle(nullptr, 99, 99, 101, 101, &sprite, false, false, &result);
    EXPECT_EQ(RValue_RefIndex(&result), kA1);
    // The captured text starts empty in SetUp, so an exact match also shows that the earlier calls
    // with valid handles printed nothing.
    EXPECT_EQ(g_printed, "Collision test being called with handle that isn't a tilemap, instance or object 16777217\n");
}

TEST_F(CollisionQueries, ProbesPutTheCallerBackAndPlaceTestsKeepTheirRules) {
    CInstance* a1 = I(kA1);
    // The box is saved as well as the position because a probe has to restore both; a stale box
    // would make later queries find a1 in the wrong place.
    const float box[4] = {a1->bboxLeft, a1->bboxTop, a1->bboxRight, a1->bboxBottom};
    EXPECT_EQ(Command_InstancePlace(a1, 195, 100, -3, nullptr), I(kWall1));
    // At a1's own place neither b2 (90 to 98) nor b1 (110 to 118) meets its box, so only a1 itself
    // could be a hit.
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
    EXPECT_TRUE(Command_PlaceEmpty(a1, 500, 500, -3)) << "nor for all instances";
    EXPECT_FALSE(Command_PlaceEmpty(a1, 195, 100, -3));
    EXPECT_TRUE(Command_PlaceEmpty(a1, 195, 100, kDeco));
    EXPECT_FALSE(Command_PlaceEmpty(a1, 295, 100, kDeco1));
    EXPECT_TRUE(Command_PlaceEmpty(a1, 195, 100, 77)) << "an unknown object";
    // place_free counts solids only: the wall, not b1 next to a1.
    for (bool rollback : {false, true}) {
        // Both values of the flag must give the same answers. At x 195 the caller spans 195 to 203
        // and meets the wall at 200; at x 108 it spans 108 to 116 and overlaps b1, which is not
        // solid.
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
    // At (4, 300) the caller lies over the row of tiles, which spans x 0 to 32 and y 300 to 308.
    // At y 250 its box ends at 258, and the miss comes back as the real -1, not as a reference
    // like the ellipse dispatcher's.
    a1->InstancePlaceHandle(4, 300, &tiles, &result);
    EXPECT_EQ(RValue_RefType(&result), REF_TILEMAP);
    a1->InstancePlaceHandle(4, 250, &tiles, &result);
    EXPECT_EQ(RValue_AsReal(&result), -1.0);
    RValue wall = RValue_MakeReal(kWall);
    a1->InstancePlaceHandle(195, 100, &wall, &result);
    EXPECT_EQ(RValue_RefType(&result), REF_INSTANCE);
    EXPECT_EQ(RValue_RefIndex(&result), kWall1);
    EXPECT_EQ(a1->x, 100);
    // This check has to come before the calls without a caller, since those raise errors on
    // purpose.
    EXPECT_TRUE(g_raised.empty());

    // A caller that is not an instance.
    EXPECT_EQ(Command_InstancePlace(nullptr, 0, 0, -3, nullptr), nullptr);
    // Without a caller, the place tests answer as if nothing were in the way: empty and free are
    // true, meeting is false.
    EXPECT_TRUE(Command_PlaceEmpty(nullptr, 0, 0, -3));
    EXPECT_TRUE(Command_PlaceFree(nullptr, 0, 0));
    EXPECT_FALSE(Command_PlaceMeeting(nullptr, -3, 0, 0));
    // The test's hook only records the text, so each of the four calls returns normally after
    // raising exactly one error.
    EXPECT_EQ(g_raised, std::vector<std::string>(4, "current self is not an instance"));
}

}  // namespace

}  // namespace collision_queries_harness_tests
