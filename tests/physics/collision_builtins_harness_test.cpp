// The collision built-ins as the real runner registers them at start-up
// (the game family's table, no fake service): the family's order and counts,
// the geometric tests, the queries, place and position tests, distances and
// list forms called from an instance of a databuild game, and a step event
// asking them of moving instances and a tile map frame by frame.
#include <cmath>
#include <cstring>

#include "runner/core/value_array.h"
#include "runner/data/ds_table.h"
#include "runner/gamedata/options.h"
#include "runner/physics/collision_queries.h"
#include "runner/vm/vm_call.h"
#include "tests/physics/collision_game.h"
#include "tests/support/call_registered.h"

namespace collision_builtins_harness_tests {

namespace {

using namespace collisiongame;
using CollisionBuiltins = CollisionGame;

// Calls with the arguments (the caller's to release) from self.
RValue Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
    // Without a self the built-in runs outside any instance, which the refusal checks further down
    // depend on. The returned value belongs to the caller.
    return CallRegistered(name, args, self);
}
double Num(const char* name, const std::vector<double>& numbers, CInstance* self = nullptr) {
    RValue result = Call(name, RealArguments(numbers), self);
    // The number is read out before the result is released. Tests that care about the kind of a
    // result, such as a reference or undefined, use Call instead, because this conversion hides
    // it.
    const double value = RValue_AsReal(&result);
    RValue_Free(&result);
    return value;
}

TEST_F(CollisionBuiltins, TheGameFamilyIsRegisteredOnceInItsOrder) {
    struct Name {
        const char* name;
        int32_t argc;
    };
    // The position in this list matters as much as the name: entry i must be found at the index of
    // move_random plus i. A built-in added to the family has to be added here at the same place.
    const Name expected[] = {
        {"move_random", 2},          {"place_free", 2},            {"place_empty", 2},
        {"place_meeting", 3},        {"place_snapped", 2},         {"move_snap", 2},
        {"move_towards_point", 3},   {"move_contact_solid", 2},    {"move_contact_all", 2},
        {"move_outside_solid", 2},   {"move_outside_all", 2},      {"move_and_collide", 5},
        {"move_bounce_solid", 1},    {"move_bounce_all", 1},       {"move_wrap", 3},
        {"motion_set", 2},           {"motion_add", 2},            {"distance_to_point", 2},     {"distance_to_object", 1},
        {"sphere_is_visible", 4},    {"path_start", 4},            {"path_end", 0},
        {"mp_linear_step", 4},       {"mp_linear_path", 5},        {"mp_linear_step_object", 4},
        {"mp_linear_path_object", 5}, {"mp_potential_settings", 4}, {"mp_potential_step", 4},
        {"mp_potential_path", 6},    {"mp_potential_step_object", 4}, {"mp_potential_path_object", 6},
        {"mp_grid_create", 6},       {"mp_grid_destroy", 1},       {"mp_grid_clear_all", 1},
        {"mp_grid_clear_cell", 3},   {"mp_grid_clear_rectangle", 5}, {"mp_grid_add_cell", 3},
        {"mp_grid_get_cell", 3},     {"mp_grid_add_rectangle", 5}, {"mp_grid_add_instances", 3},
        {"mp_grid_path", 7},         {"mp_grid_draw", 1},          {"mp_grid_to_ds_grid", 1},
        {"collision_point", 5},       {"collision_point_list", 7},
        {"collision_rectangle", 7},  {"collision_rectangle_list", 9}, {"collision_circle", 6},
        {"collision_circle_list", 8}, {"collision_ellipse", 7},    {"collision_ellipse_list", 9},
        {"collision_line", 7},       {"collision_line_list", 9},   {"instance_find", 2},
        {"instance_exists", 1},      {"instance_number", 1},       {"instance_position", 3},
        {"instance_position_list", 4}, {"instance_nearest", 3},    {"instance_furthest", 3},
        {"instance_place", 3},       {"instance_place_list", 5},   {"instance_create_depth", -1},
        {"instance_create_layer", -1},
        {"instance_copy", 1},        {"instance_change", 2},       {"instance_destroy", -1},     {"position_empty", 2},
        {"position_meeting", 3},     {"position_destroy", 2},      {"position_change", 4},
        {"instance_id_get", 1},      {"instance_deactivate_all", 1}, {"instance_deactivate_object", 1},
        {"instance_deactivate_region", 6}, {"instance_activate_all", 0}, {"instance_activate_object", 1},
        {"instance_activate_region", 5}, {"room_goto", 1},             {"room_goto_previous", 0},
        {"room_goto_next", 0},       {"room_previous", 1},         {"room_next", 1},
        {"room_restart", 0},         {"game_end", -1},             {"game_restart", 0},
        {"game_load", 1},            {"game_save", 1},             {"game_save_buffer", 1},
        {"game_load_buffer", 1},     {"game_change", 2},          {"sleep", 1},                 {"scheduler_resolution_set", 1},
        {"scheduler_resolution_get", 0}, {"point_in_rectangle", 6}, {"point_in_triangle", 8},
        {"point_in_circle", 5},      {"rectangle_in_rectangle", 8}, {"rectangle_in_triangle", 10},
        {"rectangle_in_circle", 7},
    };
    // The family is registered in one run of consecutive entries.
    int32_t first = -1;
    // The index of the first name anchors all the lookups below, so the test stops if it is not
    // found.
    ASSERT_TRUE(Function_FindByName("move_random", &first));
    for (int32_t i = 0; i < int32_t(std::size(expected)); ++i) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = 0;
        ASSERT_TRUE(Function_GetInfo(first + i, &name, &function, &argc)) << i;
        EXPECT_STREQ(name, expected[i].name) << i;
        EXPECT_EQ(argc, expected[i].argc) << expected[i].name;
        EXPECT_NE(function, nullptr) << expected[i].name;
    }
    // Each name is registered once.
    for (const Name& entry : expected) {
        int32_t count = 0;
        // The whole function table is searched, not just the family's run. A second registration
        // of the same name by another family would pass the checks above and be caught only here.
        for (int32_t i = 0; i < Function_Count(); ++i) {
            const char* name = nullptr;
            BuiltinFunction function = nullptr;
            int32_t argc = 0;
            // The name is compared only after a successful lookup, since it is still null
            // otherwise.
            if (Function_GetInfo(i, &name, &function, &argc) && std::strcmp(name, entry.name) == 0) ++count;
        }
        EXPECT_EQ(count, 1) << entry.name;
    }
}

TEST_F(CollisionBuiltins, GeometricTests) {
    struct Case {
        const char* name;
        // The tested point or rectangle comes first, followed by the shape it is tested against.
        std::vector<double> args;
        // Point tests answer 0 or 1. Rectangle tests answer 0 for apart, 1 for wholly inside and 2
        // for a partial overlap. Two rectangles that only share the edge x = 10 already count as
        // 2.
        double expected;
    };
    // Borders differ by shape. For the triangle (0,0), (10,0), (0,10), the points (5,0) and (0,5)
    // are inside but (5,5) on the slanted side is not, and a triangle with no area contains
    // nothing. Circles include their border: (3,4) is exactly 5 from the centre.
    // point_in_rectangle does not sort swapped corners, while rectangle_in_rectangle accepts them
    // for its first rectangle. The band from (-5,2) to (20,3) crosses the triangle with no corner
    // of either shape inside the other, and must still give 2.
    const Case cases[] = {
        {"point_in_triangle", {5, 0, 0, 0, 10, 0, 0, 10}, 1},
        {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0},
        {"point_in_triangle", {0, 5, 0, 0, 10, 0, 0, 10}, 1},
        {"point_in_triangle", {1, 1, 0, 0, 5, 5, 10, 10}, 0},
        {"point_in_rectangle", {10, 0, 0, 0, 10, 10}, 1},
        {"point_in_rectangle", {5, 5, 10, 10, 0, 0}, 0},
        {"point_in_circle", {3, 4, 0, 0, 5}, 1},
        {"point_in_circle", {3, 4.1, 0, 0, 5}, 0},
        {"rectangle_in_rectangle", {0, 0, 10, 10, 10, 0, 20, 10}, 2},
        {"rectangle_in_rectangle", {2, 2, 4, 4, 0, 0, 10, 10}, 1},
        {"rectangle_in_rectangle", {4, 4, 2, 2, 0, 0, 10, 10}, 1},
        {"rectangle_in_rectangle", {0, 0, 1, 1, 5, 5, 6, 6}, 0},
        {"rectangle_in_circle", {-3, -4, 3, 4, 0, 0, 5}, 1},
        {"rectangle_in_circle", {0, 0, 10, 10, 0, 0, 5}, 2},
        {"rectangle_in_circle", {0, 0, 10, 10, 20, 20, 5}, 0},
        {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
        {"rectangle_in_triangle", {-1, -1, 1, 1, 0, 0, 10, 0, 0, 10}, 2},
        {"rectangle_in_triangle", {5, 5, 10, 10, 0, 0, 10, 0, 0, 10}, 0},
        {"rectangle_in_triangle", {-5, 2, 20, 3, 0, 0, 10, 0, 0, 10}, 2},
        {"rectangle_in_triangle", {20, 20, 30, 30, 0, 0, 10, 0, 0, 10}, 0},
    };
    // No self is passed, so these tests must work without an instance.
    for (const Case& c : cases) EXPECT_EQ(Num(c.name, c.args), c.expected) << c.name << " " << c.args[0];
}

TEST_F(CollisionBuiltins, QueriesPlaceAndPositionTestsFromAnInstance) {
    CInstance* a1 = I(kA1);
    // No hit: the instance reference -4, not a number.
    RValue none = Call("collision_point", {R(500), R(500), R(-3), B(false), B(false)}, a1);
    // The kind is asserted first because the type and index below only mean something for a
    // reference.
    ASSERT_EQ(RValue_Kind(&none), VALUE_REF);
    EXPECT_EQ(RValue_RefType(&none), REF_INSTANCE);
    EXPECT_EQ(RValue_RefIndex(&none), COLLISION_NO_INSTANCE);
    RValue b1 = Call("collision_point", {R(111), R(101), R(-3), B(false), B(true)}, a1);
    EXPECT_EQ(RValue_RefIndex(&b1), kB1);

    // [tile map, object a]: the tile map answers first.
    RValue handle{};
    // The array starts empty and is filled in order. It is reused by the list query further down,
    // so it is released only at the end of the test.
    Array_FromReals(&handle, nullptr, 0);
    const RValue tiles = TileRef();
    const RValue objectA = R(kA);
    Array_PushValue(&handle, &tiles);
    Array_PushValue(&handle, &objectA);
    RValue rect = Call("collision_rectangle", {R(0), R(90), R(120), R(310), handle, B(false), B(true)}, a1);
    EXPECT_EQ(RValue_RefType(&rect), REF_TILEMAP);
    EXPECT_EQ(RValue_RefIndex(&rect), tileMap_);

    EXPECT_EQ(Num("place_meeting", {100, 100, -1}, a1), 0) << "self against itself";
    // At the same spot, x = 104, place_meeting finds something, place_empty answers 0, but
    // place_free answers 1: what stands there is not solid. Narrowing place_empty to the wall
    // object also makes it 1.
    EXPECT_EQ(Num("place_meeting", {104, 100, -3}, a1), 1);
    EXPECT_EQ(Num("place_meeting", {395, 100, -3}, a1), 0) << "UI-layer instance";
    EXPECT_EQ(Num("place_empty", {104, 100}, a1), 0);
    EXPECT_EQ(Num("place_empty", {104, 100, kWall}, a1), 1);
    EXPECT_EQ(Num("place_free", {104, 100}, a1), 1);
    EXPECT_EQ(Num("place_free", {196, 100}, a1), 0);
    EXPECT_EQ(Num("position_empty", {401, 101}, a1), 1) << "ignores UI-layer instances";
    // The same UI-layer instance that position_empty skips is found here, so the two calls are not
    // opposites of each other.
    EXPECT_EQ(Num("position_meeting", {401, 101, -3}, a1), 1);
    // A position test may hit the calling instance itself, unlike place_meeting with -1 above.
    EXPECT_EQ(Num("position_meeting", {101, 101, -1}, a1), 1);
    // There is a tile at this point, but -3 covers instances only. The tile map has to be named by
    // its reference, as in the next call.
    EXPECT_EQ(Num("position_meeting", {4, 301, -3}, a1), 0);
    {
        std::vector<RValue> args{R(4), R(301), tiles};
        // The tile map is passed as a reference, which Num cannot carry because it takes only
        // numbers.
        RValue onTiles = CallRegistered("position_meeting", args, a1);
        EXPECT_EQ(RValue_AsReal(&onTiles), 1);
    }

    EXPECT_EQ(Num("distance_to_object", {kWall}, a1), 92);
    // 1000000 is the answer when there is nothing to measure to, either because no instance
    // matches or because the only match is the caller.
    EXPECT_EQ(Num("distance_to_object", {77}, a1), 1000000);
    EXPECT_EQ(Num("distance_to_object", {kWall}, I(kWall1)), 1000000) << "no other instance";
    // The distance is measured from the edge of a1's box, not from its position: 111 - 3 puts the
    // right edge at 108 while a1 stands at 100.
    EXPECT_EQ(Num("distance_to_point", {111, 104}, a1), 3);
    // A grid size of 0 leaves that axis unchecked, so a1 counts as snapped at (100, 100).
    EXPECT_EQ(Num("place_snapped", {0, 0}, a1), 1);
    // Being snapped allows a small error: 0.0005 away from 32 still counts, 0.002 does not.
    a1->SetPosition(32.0005f, 100);
    EXPECT_EQ(Num("place_snapped", {16, 0}, a1), 1);
    a1->SetPosition(32.002f, 100);
    EXPECT_EQ(Num("place_snapped", {16, 0}, a1), 0);
    // The position is put back because the queries below expect a1 at (100, 100).
    a1->SetPosition(100, 100);
    // Nothing may have been raised so far, since the comparison below expects exactly the two
    // refusals.
    EXPECT_TRUE(g_raised.empty());
    // With no self the call raises its message and the result stays undefined rather than becoming
    // a number.
    RValue refused = Call("distance_to_point", RealArguments({0, 0}));
    EXPECT_EQ(RValue_Kind(&refused), VALUE_UNDEFINED);
    refused = Call("place_snapped", RealArguments({16, 16}));
    EXPECT_EQ(RValue_Kind(&refused), VALUE_UNDEFINED);
    EXPECT_EQ(g_raised, (std::vector<std::string>{"distance_to_point() can only be called from an instance\n",
                                                  "place_snapped() can only be called from an instance\n"}));

    // The list forms: the count collected, distances from the centre.
    RValue made = Call("ds_list_create", {});
    const int32_t listId = RValue_AsInt32(&made);
    CDS_List* list = DsList_FromIndex(listId);
    ASSERT_NE(list, nullptr);
    // The caller is not excluded here, so a1 is one of the three hits. Ordering is switched on,
    // and a1 comes first as the nearest to the circle's centre.
    EXPECT_EQ(Num("collision_circle_list", {100, 100, 12, -3, 0, 0, double(listId), 1}, a1), 3);
    ASSERT_EQ(list->Size(), 3);
    EXPECT_EQ(RValue_RefIndex(list->GetItem(0)), kA1);
    RValue listed = Call("collision_rectangle_list",
                         {R(0), R(90), R(120), R(310), handle, B(false), B(true), R(listId), B(false)}, a1);
    EXPECT_EQ(RValue_AsReal(&listed), 3) << "the tile map once, b1 and b2";
    // A list query appends and does not clear the list first: 3 from the circle plus 3 from the
    // rectangle make 6.
    EXPECT_EQ(list->Size(), 6);
    RValue untouched = Call("collision_line_list",
                            {R(0), R(0), R(1), R(1), R(-3), B(false), B(false), R(9999), B(false)}, a1);
    EXPECT_EQ(RValue_Kind(&untouched), VALUE_UNDEFINED) << "a missing list leaves the result";
    // position_change (allowed by the options) and position_destroy.
    g_raised.clear();
    // With the option off the call raises its message and changes nothing, so b1 must keep its
    // object.
    g_GameOptions.instanceChangeAllowed = false;
    Call("position_change", {R(111), R(101), R(kDeco), B(false)}, a1);
    EXPECT_EQ(I(kB1)->objectIndex, kB);
    EXPECT_EQ(g_raised, (std::vector<std::string>{"Calling position_change when it is marked as deprecated"}));
    // The expected message is removed so that the check at the end covers only the permitted
    // calls.
    g_raised.clear();
    g_GameOptions.instanceChangeAllowed = true;
    Call("position_change", {R(111), R(101), R(kDeco), B(false)}, a1);
    EXPECT_EQ(I(kB1)->objectIndex, kDeco);
    // Only instances under the point are changed, so b2, of the same object, keeps its own.
    EXPECT_EQ(I(kB2)->objectIndex, kB);
    Call("position_destroy", {R(91), R(101)}, a1);
    // The destroyed instance can still be looked up by id here, so the flag is checked rather than
    // its absence. The caller a1 does not lie under (91, 101) and must stay unmarked.
    EXPECT_NE(I(kB2)->instanceFlags & INSTANCE_FLAG_DESTROYED, 0u);
    EXPECT_EQ(I(kA1)->instanceFlags & INSTANCE_FLAG_DESTROYED, 0u);
    EXPECT_TRUE(g_raised.empty());

    RValue_Free(&handle);
}

// A struct running a method as self, or passed on as other, is no
// instance: -1 and -2 name nothing there (nothing is read past the struct)
// and the queries find nothing through them.
TEST_F(CollisionBuiltins, AStructAsSelfOrOtherNamesNoInstance) {
    RValue held{};
    Value_NewStruct(&held);
    // The cast only gives the struct the parameter's type. There are no instance fields behind the
    // pointer, so a built-in has to recognise a struct before it reads position or id.
    auto* structure = reinterpret_cast<CInstance*>(held.obj);
    CInstance* a1 = I(kA1);
    // The points are chosen where a1 stands. In the second case a1 is other while the struct is
    // self, so an answer of 0 also shows that -1 does not fall back to other.
    const struct {
        const char* name;
        std::vector<double> args;
        CInstance* self;
        CInstance* other;
        double answer;
    } cases[] = {
        {"place_meeting", {100, 100, -2}, a1, structure, 0},
        {"position_meeting", {101, 101, -1}, structure, a1, 0},
        {"position_meeting", {101, 101, -2}, a1, structure, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.args[2]));
        std::vector<RValue> args = RealArguments(c.args);
        RValue result{};
        RValue_InitUndefined(&result);
        // The registered body is called directly because the Call helper takes a self but no
        // other. The result is set to undefined beforehand, so it holds a valid value even if the
        // body does not write it.
        RegisteredBody(c.name)(result, c.self, c.other, int(args.size()), args.data());
        EXPECT_EQ(RValue_AsReal(&result), c.answer);
        RValue_Free(&result);
    }
    std::vector<RValue> args = RealArguments({0, 0, -2});
    RValue moved{};
    RValue_InitUndefined(&moved);
    RegisteredBody("move_and_collide")(moved, a1, structure, int(args.size()), args.data());
    // The result must still be an array when other names no instance, so a script can read its
    // length without checking the kind.
    EXPECT_EQ(RValue_Kind(&moved), VALUE_ARRAY);
    RValue_Free(&moved);
    EXPECT_TRUE(g_raised.empty());
    // The struct is released last, since the pointer made from it is used by each call above.
    RValue_Free(&held);
}

}  // namespace

namespace {

// Per frame: where a1's step puts a1 and b1, and what it asks from there.
struct StepFrame {
    float ax, ay, bx, by;
    // The same record serves as expectation and as observation: the table holds the expected
    // answers, and the step stores a copy with the real ones.
    double meetsB, meetsTiles, circleCount;
};
// a1's box is about 8 wide, so b1 at 106 overlaps a1 at 100, and likewise 504 against 500. In the
// second frame only the tile map is under a1, and in the last frame nothing is. The circle is
// asked for both the tile map and object b, so its count is 1 whichever of them is hit.
const StepFrame kFrames[] = {
    {100, 100, 106, 100, 1, 0, 1},
    {8, 296, 300, 200, 0, 1, 1},
    {500, 500, 504, 500, 1, 0, 1},
    {600, 600, 300, 200, 0, 0, 0},
};
// The number of stored frames is also the index of the next frame to play. These values are
// globals because the step hook is a plain function and can carry no state of its own.
std::vector<StepFrame> g_seen;
RValue g_tiles{};
int32_t g_listId = -1;

void AskFromTheStep(CInstance* self) {
    // The hook can run for other instances too, so only a1's step counts. The size check keeps a
    // further step from reading past the end of the table.
    if (self->id != kA1 || g_seen.size() >= std::size(kFrames)) return;
    const StepFrame& f = kFrames[g_seen.size()];
    // Both instances are moved before anything is asked, so the queries must see the new positions
    // within the same step and not those from the start of the frame.
    self->SetPosition(f.ax, f.ay);
    I(kB1)->SetPosition(f.bx, f.by);
    StepFrame seen = f;
    std::vector<RValue> b{R(f.ax), R(f.ay), R(kB)};
    RValue r = CallRegistered("place_meeting", b, self);
    seen.meetsB = RValue_AsReal(&r);
    std::vector<RValue> t{R(f.ax), R(f.ay), g_tiles};
    r = CallRegistered("place_meeting", t, self);
    seen.meetsTiles = RValue_AsReal(&r);
    RValue handle{};
    Array_FromReals(&handle, nullptr, 0);
    const RValue objectB = R(kB);
    Array_PushValue(&handle, &g_tiles);
    Array_PushValue(&handle, &objectB);
    // The centre is offset by 4 to lie in the middle of a1's box, and a1 itself is excluded. The
    // same list is passed in each frame, so its hits add up over the run.
    std::vector<RValue> c{R(f.ax + 4), R(f.ay + 4), R(5), handle, B(false), B(true), R(g_listId), B(false)};
    r = CallRegistered("collision_circle_list", c, self);
    seen.circleCount = RValue_AsReal(&r);
    RValue_Free(&handle);
    // Storing the answers comes last because it moves the test on to the next frame.
    g_seen.push_back(seen);
}

TEST_F(CollisionBuiltins, AStepEventQueriesMovingInstancesAndTheTileMapEachFrame) {
    // Frames left from an earlier run would shift the index and skip the start of the table.
    g_seen.clear();
    g_tiles = TileRef();
    RValue made = Call("ds_list_create", {});
    g_listId = RValue_AsInt32(&made);
    // The hook is installed after the tile map reference and the list exist, because it reads
    // both.
    g_stepProbe = AskFromTheStep;
    EXPECT_EQ(harness_.StepFrames(int32_t(std::size(kFrames))), int32_t(std::size(kFrames)));
    // The sizes must match before the loop, which uses one index for both tables.
    ASSERT_EQ(g_seen.size(), std::size(kFrames));
    for (size_t i = 0; i < g_seen.size(); ++i) {
        EXPECT_EQ(g_seen[i].meetsB, kFrames[i].meetsB) << "frame " << i;
        EXPECT_EQ(g_seen[i].meetsTiles, kFrames[i].meetsTiles) << "frame " << i;
        EXPECT_EQ(g_seen[i].circleCount, kFrames[i].circleCount) << "frame " << i;
    }
    // The circle counts of the four frames add up to 1 + 1 + 1 + 0 = 3, the number of entries
    // collected in the shared list.
    EXPECT_EQ(DsList_FromIndex(g_listId)->Size(), 3);
    EXPECT_TRUE(g_raised.empty());
}

}  // namespace

}  // namespace collision_builtins_harness_tests
