// instance_place, instance_place_list, instance_position and
// instance_position_list as the real runner registers them (the game
// family's table, no fake service), called from instances of the collision
// game: targets, tile maps and arrays of both, tree kinds, the ordered copy
// into a ds_list, and the errors of a caller that is not an instance and of
// a list that does not exist.
#include "runner/core/value_array.h"
#include "runner/core/value_hooks.h"
#include "runner/data/ds_table.h"
#include "tests/physics/collision_game.h"
#include "tests/support/call_registered.h"

namespace instance_place_harness_tests {

namespace {

using namespace collisiongame;
using InstancePlace = CollisionGame;

constexpr int32_t kNoone = -4;

RValue Call(const char* name, std::vector<RValue> args, CInstance* self) { return CallRegistered(name, args, self); }
// The reference a single query answers as "instance <id>" or "tilemap".
std::string Hit(const char* name, std::vector<RValue> args, CInstance* self) {
    const RValue r = Call(name, std::move(args), self);
    if (RValue_Kind(&r) != VALUE_REF) return "not a reference";
    if (RValue_RefType(&r) == REF_TILEMAP) return "tilemap";
    return RValue_RefType(&r) == REF_INSTANCE ? "instance " + std::to_string(RValue_RefIndex(&r)) : "other";
}
std::string Inst(int32_t id) { return "instance " + std::to_string(id); }

// The entries of a ds_list as the names Hit uses.
std::vector<std::string> Entries(const CDS_List* list) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < list->Size(); ++i) {
        const RValue* v = list->GetItem(i);
        names.push_back(RValue_RefType(v) == REF_TILEMAP ? "tilemap" : Inst(RValue_RefIndex(v)));
    }
    return names;
}

TEST_F(InstancePlace, SingleQueriesAnswerTheFirstInstanceOrTileMapHit) {
    CInstance* a1 = I(kA1);
    CInstance* ui = I(kUi1);
    RValue tiles = TileRef();
    RValue both{};
    Array_FromReals(&both, nullptr, 0);
    const RValue wall = R(kWall);
    Array_PushValue(&both, &wall);
    Array_PushValue(&both, &tiles);
    struct Case {
        const char* name;
        std::vector<RValue> args;
        CInstance* self;
        std::string expected;
    };
    const Case cases[] = {
        {"instance_place", {R(105), R(100), R(-3)}, a1, Inst(kB1)},
        {"instance_place", {R(195), R(100), R(kWall)}, a1, Inst(kWall1)},
        {"instance_place", {R(100), R(100), R(kA)}, a1, Inst(kNoone)},
        {"instance_place", {R(500), R(500), R(-3)}, a1, Inst(kNoone)},
        {"instance_place", {R(395), R(100), R(-3)}, a1, Inst(kNoone)},
        {"instance_place", {R(0), R(300), both}, a1, "tilemap"},
        {"instance_place", {R(196), R(100), both}, a1, Inst(kWall1)},
        {"instance_position", {R(101), R(101), R(-3)}, a1, Inst(kA1)},
        {"instance_position", {R(111), R(101), R(kA)}, nullptr, Inst(kB1)},
        {"instance_position", {R(401), R(101), R(-3)}, a1, Inst(kNoone)},
        {"instance_position", {R(401), R(101), R(-3)}, ui, Inst(kUi1)},
        {"instance_position", {R(1), R(301), tiles}, a1, "tilemap"},
        {"instance_position", {R(1), R(320), tiles}, a1, Inst(kNoone)},
        {"instance_position", {R(201), R(101), both}, a1, Inst(kWall1)},
        {"instance_position", {R(1), R(301), both}, a1, "tilemap"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hit(c.name, c.args, c.self), c.expected) << c.name << " at " << c.args[0].real << ", "
                                                           << c.args[1].real;
    }
    EXPECT_TRUE(g_raised.empty());
    // A caller that is not an instance meets nothing.
    EXPECT_EQ(Hit("instance_place", {R(105), R(100), R(-3)}, nullptr), Inst(kNoone));
    EXPECT_EQ(g_raised, (std::vector<std::string>{"current self is not an instance"}));
    // A struct running a method is no instance: its tree kind is 0 (its
    // object has no flag word to read).
    ZQObjectBase* plain = ZQObjectBase_Alloc(0, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    auto* structCaller = reinterpret_cast<CInstance*>(plain);
    EXPECT_EQ(Hit("instance_position", {R(101), R(101), R(-3)}, structCaller), Inst(kA1));
    EXPECT_EQ(Hit("instance_position", {R(401), R(101), R(-3)}, structCaller), Inst(kNoone));
    // A handle of another reference type is reported, then read as a target.
    RValue sprite{};
    RValue_InitRef(&sprite, REF_ASSET_BASE + 1, kA);
    EXPECT_EQ(Hit("instance_position", {R(101), R(101), sprite}, nullptr), Inst(kA1));
    EXPECT_NE(g_printed.find("instance_position being called with handle that isn't a tilemap, instance or object"),
              std::string::npos)
        << g_printed;
    RValue_Free(&both);
}

TEST_F(InstancePlace, ListFormsCopyEveryHitIntoTheListInOrder) {
    RValue made = Call("ds_list_create", {}, nullptr);
    const int32_t listId = RValue_AsInt32(&made);
    CDS_List* list = DsList_FromIndex(listId);
    ASSERT_NE(list, nullptr);
    CInstance* deco = I(kDeco1);
    // The decoration placed at (97, 100) meets a1 (100 .. 108) and b2
    // (90 .. 98); ordered from there a1 (3 away) comes first.
    const RValue placed = Call("instance_place_list", {R(97), R(100), R(-3), R(listId), B(true)}, deco);
    EXPECT_EQ(RValue_AsReal(&placed), 2);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{Inst(kA1), Inst(kB2)}));
    EXPECT_EQ(deco->x, 300) << "the caller is put back";
    list->Clear();
    RValue handle{};
    Array_FromReals(&handle, nullptr, 0);
    RValue tiles = TileRef();
    const RValue objectB = R(kB);
    Array_PushValue(&handle, &tiles);
    Array_PushValue(&handle, &objectB);
    const RValue counted = Call("instance_place_list", {R(0), R(300), handle, R(listId), B(false)}, deco);
    EXPECT_EQ(RValue_AsReal(&counted), 1);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"tilemap"}));
    list->Clear();

    // instance_position_list reads a fifth argument it is not registered
    // with: missing, it is undefined (unordered, list order).
    I(kB2)->SetPosition(104, 100);
    const RValue four = Call("instance_position_list", {R(105), R(101), R(-3), R(listId)}, nullptr);
    EXPECT_EQ(RValue_AsReal(&four), 2);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{Inst(kA1), Inst(kB2)}));
    list->Clear();
    const RValue ordered = Call("instance_position_list", {R(107), R(101), R(-3), R(listId), B(true)}, nullptr);
    EXPECT_EQ(RValue_AsReal(&ordered), 2);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{Inst(kB2), Inst(kA1)}));
    list->Clear();
    const RValue withTiles = Call("instance_position_list", {R(1), R(301), handle, R(listId)}, nullptr);
    EXPECT_EQ(RValue_AsReal(&withTiles), 1);
    EXPECT_TRUE(g_raised.empty());

    // A list that does not exist stops the call before any search.
    for (const char* name : {"instance_place_list", "instance_position_list"}) {
        const RValue untouched = Call(name, {R(105), R(101), R(-3), R(9999), B(false)}, I(kA1));
        EXPECT_EQ(RValue_Kind(&untouched), VALUE_UNDEFINED) << name;
    }
    EXPECT_EQ(g_raised.size(), 2u);
    RValue_Free(&handle);
}

}  // namespace

}  // namespace instance_place_harness_tests
