// The room resource built-ins and the tile-set descriptions through the real
// runner's start-up: the known edge cases, the setters against what the
// assets then hold, room_get_info of a fixture room against its JSON text
// (asset, layers left out, and the live room after a change),
// tileset_get_info of an animated tile set, and a room given an instance
// record and a new width before the game goes there.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cmath>
#include <functional>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_command.h"
#include "runner/app/run_room.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/gamedata/game_file.h"
#include "runner/room/camera.h"
#include "runner/room/layer.h"
#include "runner/room/room.h"
#include "runner/sprite/background.h"
#include "runner/gfx/texture_table.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script_object.h"
#include "tests/support/call_registered.h"
#include "tests/support/raised_message.h"
#include "tools/databuild/databuild.h"

namespace room_resource_harness_tests {

namespace {

// RefText prints the reference type in decimal, so 0x1000003 shows up in the expected answers as
// 16777219, as in "16777219:10" for room 10.
constexpr uint32_t kRoomRef = 0x1000003;
// One id ties together view 0's object, the room's instance record and the entry in the
// "Instances" layer. The expected JSON texts spell it out as 100005, so a new value has to be
// written there as well.
constexpr int32_t kFollowed = 100005;

// Counts create events from the start of the game, start-up included, because SetUp zeroes it
// before the harness starts.
int32_t g_creations = 0;
int32_t g_steps = 0;
// Lets a test call built-ins from inside a running step event. While it is empty the step just
// counts. It may hold references to a test's locals, so it must be emptied before the game runs
// again without that test.
std::function<void()> g_onStep;

// The compiled code: 0 the room's creation code, 1 the object's create
// event, 2 an instance record's own creation code, 3 the object's step.
void RoomCreation(CInstance*, CInstance*) {}
void ObjectCreate(CInstance*, CInstance*) { ++g_creations; }
void RecordCreation(CInstance*, CInstance*) {}
// Runs once per step for an obj_thing instance, so a hook that should act a single time has to
// guard itself.
void ObjectStep(CInstance*, CInstance*) {
    ++g_steps;
    if (g_onStep) g_onStep();
}

// The position in this table is the code index that FixtureGame stores, so entries can't be
// reordered without changing the fixture. room_get_info reports these indices with 100000 added:
// the room's creation code 0 reads 100000 and the record's code 2 reads 100002.
ScriptTableRecord g_scripts[] = {
    {"vnl_Room_info_creation", reinterpret_cast<CompiledFunction>(RoomCreation), nullptr},
    {"vnl_Event_thing_create", reinterpret_cast<CompiledFunction>(ObjectCreate), nullptr},
    {"vnl_Room_record_creation", reinterpret_cast<CompiledFunction>(RecordCreation), nullptr},
    {"vnl_Event_thing_step", reinterpret_cast<CompiledFunction>(ObjectStep), nullptr},
};

// Handed to GameFile_SetDescriptorInit before the harness starts, so the load finds these
// functions behind the data's code indices. The count follows the array's size, so a new entry
// needs no change here.
void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// A sink that drops the text, so the runner's console output doesn't mix with the test's.
void Quiet(const char*) {}

RValue Str(const char* text) { return TextArgument(text); }
RValue R(double v) { return RValue_MakeReal(v); }
RValue B(bool v) {
    RValue value;
    RValue_InitBool(&value, v);
    return value;
}
// An argument that is passed but undefined, which is a different call from one that stops before
// that argument.
RValue Undefined() {
    RValue value;
    RValue_InitUndefined(&value);
    return value;
}

// json_stringify of a result (released).
std::string Json(RValue value) {
    // CallReleasing takes over the value, so a caller must neither use nor free what it passed to
    // Json afterwards.
    RValue text = CallReleasing("json_stringify", {value});
    // The text is copied out before the RValue that holds it is freed. A result of another kind
    // becomes a marker that can't match an expected JSON text, so the test fails with something
    // readable.
    std::string out = RValue_Kind(&text) == VALUE_STRING ? RValue_GetStringOrEmpty(&text) : "<not a string>";
    RValue_Free(&text);
    return out;
}
double Num(const char* name, std::vector<RValue> args) { return RealResult(CallReleasing(name, std::move(args))); }
// The kind and index of a reference result, as "kind:index".
std::string RefText(RValue v) {
    // Type and index are read before the value is freed. Another kind of result gives plain words
    // in place of a number pair, so it can't pass for a reference.
    std::string text = RValue_Kind(&v) == VALUE_REF
                           ? std::to_string(RValue_RefType(&v)) + ":" + std::to_string(RValue_RefIndex(&v))
                           : "not a reference";
    RValue_Free(&v);
    return text;
}
std::string TextResult(RValue v) {
    std::string text = RValue_Kind(&v) == VALUE_STRING ? RValue_GetStringOrEmpty(&v) : "<not a string>";
    RValue_Free(&v);
    return text;
}
std::string KindOf(RValue v) {
    // The kind has to be read first, since the value is freed before the answer is made.
    const int32_t kind = RValue_Kind(&v);
    RValue_Free(&v);
    return kind == VALUE_UNDEFINED ? "undefined" : std::to_string(kind);
}

// Objects: 0 obj_thing (create and step events), 1 to 3 without events. Rooms: 0 rm_info (views,
// every layer kind, records), 1 rm_plain (nothing), 2 rm_target, 3 to 8
// plain, 9 an empty slot. Tile set 0: eight 8 x 8 tiles of four frames,
// tile 5 animating 5, 6, 7.
databuild::Description FixtureGame() {
    databuild::Description game;
    // rm_info comes first, so the game starts in it and Room_Current is built from room 0 in these
    // tests.
    game.header->roomOrder = {0, 1, 2};
    databuild::ObjectDescription thing;
    thing.name = "obj_thing";
    thing.visible = false;
    // The last number of an entry is the index into g_scripts: 1 is ObjectCreate and 3 is
    // ObjectStep.
    thing.events = {{0, 0, 1}, {3, 0, 3}};
    std::vector<databuild::ObjectDescription> objects = {thing};
    // These become objects 1, 2 and 3 in this order. The tests rely on it: view 1 names object 3
    // and expects obj_three, and a record added with object 2 expects obj_two.
    for (const char* name : {"obj_one", "obj_two", "obj_three"}) {
        databuild::ObjectDescription other;
        other.name = name;
        objects.push_back(other);
    }
    game.objects = objects;
    databuild::Sprite sprite;
    sprite.name = "spr_dot";
    sprite.frames = {databuild::Image{2, 2, std::vector<uint8_t>(16, 255)}};
    game.sprites = std::vector<databuild::Sprite>{sprite};
    databuild::TilesetDescription set;
    set.name = "ts_ground";
    // A strip of 64 x 8 pixels at four bytes each, which cuts into eight tiles of 8 x 8 in one
    // row.
    set.source = databuild::Image{64, 8, std::vector<uint8_t>(64 * 8 * 4, 200)};
    set.tileWidth = set.tileHeight = 8;
    set.columns = 8;
    set.frameCount = 4;
    // Given in microseconds: 250000 here is reported as a frame_length_ms of 250.
    set.frameLength = 250000;
    // Appends four frame entries per tile, 32 in total, tile after tile. Tile 5 holds 5, 6, 7, 0
    // and is reported as [5, 6, 7], without the closing 0. Tile 4 holds 4, 4, 0, 0, which names no
    // tile but itself before the zeros, and the expected description leaves it out like the tiles
    // that repeat their own number four times.
    for (int32_t t = 0; t < 8; ++t) {
        const std::vector<int32_t> row = t == 5 ? std::vector<int32_t>{5, 6, 7, 0}
                                         : t == 4 ? std::vector<int32_t>{4, 4, 0, 0}
                                                  : std::vector<int32_t>{t, t, t, t};
        set.tileIds.insert(set.tileIds.end(), row.begin(), row.end());
    }
    game.tilesets = std::vector<databuild::TilesetDescription>{set};

    databuild::RoomDescription info;
    info.name = "rm_info";
    info.width = 320;
    info.height = 240;
    info.creationCode = 0;
    info.flags = 1;
    databuild::RoomViewRecord first, second;
    first.visible = true;
    first.wview = 160;
    first.hview = 120;
    first.wport = 320;
    first.hport = 240;
    // The same field takes an instance id or an object index. 100005 is described as "@ref
    // instance(100005)", while the 3 of the second view is described as "@ref object(obj_three)".
    first.object = kFollowed;
    second.object = 3;
    second.xport = 8;
    // The data gives two views, yet the room ends up with eight. The other six are expected with
    // the default values and a camera of -1.
    info.views = {first, second};
    databuild::RoomInstance followed;
    followed.id = kFollowed;
    followed.x = 12;
    followed.y = 34;
    followed.creationCode = 2;
    // 0.1 has no exact float form, so widening it to a double gives the 0.10000000149011612 of the
    // expected texts.
    followed.xscale = 0.1f;
    // The top bit is set, and the value is reported as a signed 32-bit number: 0x80FF0000 reads
    // -2130771968.
    followed.colour = 0x80FF0000;
    info.instances = {followed};
    databuild::LayerRecord back;
    back.name = "Backdrop";
    back.id = 11;
    back.type = databuild::LAYER_TYPE_BACKGROUND;
    back.depth = 300;
    back.background.sprite = 0;
    back.background.htiled = true;
    databuild::LayerRecord instances;
    instances.name = "Instances";
    instances.id = 12;
    instances.depth = 0;
    // The layer lists instances by id, so this entry has to match the id of a record in
    // info.instances.
    instances.instances = {kFollowed};
    databuild::LayerRecord assets;
    assets.name = "Assets";
    assets.id = 13;
    assets.type = databuild::LAYER_TYPE_ASSETS;
    assets.depth = -10;
    assets.xoffset = 0.5f;
    databuild::SpriteItem dot;
    dot.name = "dot";
    dot.index = 0;
    dot.x = 4;
    dot.y = 5;
    dot.xscale = 0.1f;
    assets.sprites = {dot};
    databuild::TileItem tile;
    tile.x = 16;
    tile.y = 24;
    tile.sprite = 0;
    // This source offset of 1 is what the tile's "xo" reports. The top offset is left at its
    // default, and "yo" is 0.
    tile.sourceLeft = 1;
    tile.width = 1;
    tile.height = 2;
    // The low 24 bits come back as an image_blend of 16777215. The high byte 0x80 is expected as
    // an image_alpha of 0.0, not as a half.
    tile.colour = 0x80FFFFFF;
    assets.tiles = {tile};
    databuild::TextItem text;
    text.name = "label";
    text.text = "Hello";
    text.x = 7;
    text.lineSpacing = 1.5f;
    text.paragraphSpacing = 3.0f;
    assets.texts = {text};
    databuild::ParticleItem particles;
    particles.name = "sparks";
    // The fixture defines no particle systems, and the expected "ps" reference is -1 even though
    // the item names asset 0.
    particles.asset = 0;
    particles.x = 3;
    particles.rotation = 45;
    assets.particles = {particles};
    databuild::LayerRecord map;
    map.name = "Ground";
    map.id = 14;
    map.type = databuild::LAYER_TYPE_TILEMAP;
    map.depth = 100;
    map.tileSet = 0;
    map.tileWidth = 2;
    map.tileHeight = 2;
    // Four cells for the 2 x 2 map. The last is tile 3 with a high bit set, and the whole word
    // must survive: it is expected as 268435459.
    map.cells = {1, 2, 5, 0x10000003};
    databuild::LayerRecord empty;
    empty.name = "Empty";
    empty.id = 15;
    empty.depth = 50;
    // Hidden and without elements, so the asset describes its elements as 0.0. The live-room test
    // later creates a sprite element on it.
    empty.visible = false;
    databuild::LayerRecord glow;
    glow.name = "Glow";
    glow.id = 16;
    glow.type = databuild::LAYER_TYPE_EFFECT;
    glow.depth = -100;
    glow.effectType = "_effect_glow";
    // The first number of a parameter decides how its text is reported: kind 0 turns "0.5" into
    // the number 0.5, kind 2 keeps "spr_dot" as a string.
    glow.effectParams = {{0, "g_Strength", "0.5"}, {2, "g_Texture", "spr_dot"}};
    // Element ids are handed out in this order, not by depth: backdrop 0, instance 1, then on
    // "Assets" the tile 2, sprite 3, particles 4 and text 5, and the tile map 6. Another element
    // would shift the ids in both expected texts and the tile id 2 that a test destroys.
    // room_get_info lists the layers by rising depth instead, so "Glow" at -100 comes first and
    // "Backdrop" at 300 last.
    info.layers = {back, instances, assets, map, empty, glow};

    databuild::RoomDescription plain;
    plain.name = "rm_plain";
    databuild::RoomDescription target;
    target.name = "rm_target";
    std::vector<databuild::RoomDescription> rooms = {info, plain, target};
    // Fills slots 3 to 8, so that with the empty slot 9 the table has ten slots and the first room
    // added at run time gets index 10.
    for (int32_t i = 3; i < 9; ++i) {
        databuild::RoomDescription r;
        r.name = "rm_" + std::to_string(i);
        rooms.push_back(r);
    }
    // An absent room still takes up its slot: index 9 is within the table but names no room, which
    // is a different case from an index past the end.
    databuild::RoomDescription missing;
    missing.present = false;
    rooms.push_back(missing);
    game.rooms = rooms;
    return game;
}

class RoomResources : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the harness starts, because start-up itself runs the fixture instance's
        // create event and tests count it.
        g_creations = g_steps = 0;
        g_onStep = nullptr;
        previous_ = Console_SetStdoutSink(Quiet);
        Run_ResetServices();
        // Has to be in place before Start, since loading the game data is what needs the compiled
        // code table.
        GameFile_SetDescriptorInit(FillDescriptor);
        HarnessOptions options;
        options.gameData = databuild::Build(FixtureGame());
        // If this fails, the test body is skipped but TearDown still runs, so TearDown can't
        // assume that a game was started.
        ASSERT_TRUE(harness_.Start(options));
        ASSERT_NE(Room_Current, nullptr);
    }
    void TearDown() override {
        // Dropped before the game stops: by now the test body has returned, and a hook that
        // captured its locals by reference would point at dead variables.
        g_onStep = nullptr;
        // Guards against a start that failed, and against a test that has already stopped the
        // harness to look at its exit code.
        if (harness_.Started()) harness_.Stop();
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        Console_SetStdoutSink(previous_);
    }

    RunnerHarness harness_;
    // The console sink that was set before the test, put back as the last act of TearDown.
    ConsoleTextHook previous_ = nullptr;
};

// A view as the data leaves it, and the eight views of a room whose data
// gives none.
const std::string kDefaultView =
    R"j({"visible":false,"xview":0.0,"yview":0.0,"wview":640.0,"hview":480.0,"xport":0.0,"yport":0.0,)j"
    R"j("wport":640.0,"hport":480.0,"hborder":32.0,"vborder":32.0,"hspeed":-1.0,"vspeed":-1.0,)j"
    R"j("object":"@ref object(-1)","cameraID":-1.0})j";
// Builds a JSON array from an optional first view and a number of default views. The text is
// longer than the opening bracket once something is in it, so an empty first view gets no leading
// comma: Views("", 2) gives "[v,v]".
std::string Views(const std::string& first, int32_t defaults) {
    std::string text = "[" + first;
    for (int32_t i = 0; i < defaults; ++i) text += (text.size() > 1 ? "," : "") + kDefaultView;
    return text + "]";
}
// Must stay below kDefaultView: within one source file such strings are initialised in the order
// of their definitions, and this one is built from the other.
const std::string kDefaultViews = Views("", 8);

// True when the two JSON texts hold the same values (members in any order).
::testing::AssertionResult SameJson(const std::string& actual, const std::string& expected) {
    json_object* a = json_tokener_parse(actual.c_str());
    json_object* e = json_tokener_parse(expected.c_str());
    // Text that doesn't parse gives a null and counts as different. Member order is ignored, but
    // array order is not, and json-c holds an integer and a double to be unequal. That is why the
    // expected texts write 320.0 for reals but plain 1, 2, 5 for tile data.
    const bool same = a != nullptr && e != nullptr && json_object_equal(a, e);
    json_object_put(a);
    json_object_put(e);
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "actual:\n" << actual << "\nexpected:\n" << expected;
}

TEST_F(RoomResources, TheKnownCases) {
    // A case boils its calls down to one string, so that values, raised errors and references can
    // be compared in the same way. The cases share one running game and depend on their order: the
    // first adds two rooms, and a later one expects the highest slot count to be 12 because of it.
    struct Case {
        const char* what;
        std::function<std::string()> run;
        std::string expected;
    } cases[] = {
        {"room_add in a game of 10 slots",
         [] {
             // Two statements, because C++ doesn't fix the order in which the operands of + are
             // evaluated, and the first call has to be the one that gets slot 10.
             const std::string first = RefText(CallReleasing("room_add", {}));
             const std::string second = RefText(CallReleasing("room_add", {}));
             return first + " " + second + " " + Room_GetName(10) + " " + Room_GetName(11);
         },
         std::to_string(kRoomRef) + ":10 " + std::to_string(kRoomRef) + ":11 __newroom10 __newroom11"},
        {"room_get_viewport with view 8 and -1",
         [] {
             // A room has views 0 to 7, so these two indices lie just past either end. The answer
             // is five zeros and not an error.
             return Json(CallReleasing("room_get_viewport", {R(0), R(8)})) +
                    Json(CallReleasing("room_get_viewport", {R(0), R(-1)}));
         },
         "[0.0,0.0,0.0,0.0,0.0][0.0,0.0,0.0,0.0,0.0]"},
        {"room_get_camera with view 8 and -1",
         [] {
             return std::to_string(Num("room_get_camera", {R(0), R(8)})) + " " +
                    std::to_string(Num("room_get_camera", {R(0), R(-1)}));
         },
         "-1.000000 -1.000000"},
        {"room_assign with an empty slot",
         [] {
             // Tries the empty slot as the target and then as the source. Both must raise, and
             // afterwards slot 9 must still be empty and rm_plain must still have its own name and
             // width.
             const std::string into = RaisedMessage([] { CallReleasing("room_assign", {R(9), R(0)}); });
             const std::string from = RaisedMessage([] { CallReleasing("room_assign", {R(1), R(9)}); });
             return into + "|" + from + "|" + std::to_string(Room_Exists(9)) + " " + Room_GetName(1) + " " +
                    std::to_string(Room_GetAsset(1)->width);
         },
         "Error assigning a room.|Error assigning a room.|0 rm_plain 640"},
        {"room_duplicate of a missing room",
         [] { return RefText(CallReleasing("room_duplicate", {R(9)})); }, std::to_string(kRoomRef) + ":-1"},
        {"room_get_info and tileset_get_info of missing ones",
         [] {
             // Slot 9 is empty and tile set 0 is the only one, so these cover an empty slot, an
             // index past the end and a negative index.
             return KindOf(CallReleasing("room_get_info", {R(9)})) + " " +
                    KindOf(CallReleasing("tileset_get_info", {R(1)})) + " " +
                    KindOf(CallReleasing("tileset_get_info", {R(-1)}));
         },
         "undefined undefined undefined"},
        {"room_get_info with the room alone reads nothing past it",
         [] {
             // With one argument, the optional ones take their defaults. rm_plain has neither
             // layers nor records, and such an empty list is expected as the number 0.0, not as an
             // empty array.
             RValue info = CallReleasing("room_get_info", {R(1)});
             return Json(info);
         },
         R"j({"width":640.0,"height":480.0,"persistent":false,"creationCode":-1.0,"physicsWorld":false,)j"
         R"j("physicsGravityX":0.0,"physicsGravityY":0.0,"physicsPixToMeters":0.10000000149011612,)j"
         R"j("enableViews":false,"clearViewportBackground":false,"views":VIEWS,"layers":0.0,"instances":0.0})j"},
        {"a room argument past the slots",
         [] { return RaisedMessage([] { CallReleasing("room_set_width", {R(12), R(5)}); }); },
         // Called from here, outside any script, the function has no name.
         "Unknown Function argument 1 invalid reference to (room) - requested 12 max is 12"},
        {"tileset_get_name in and out of range",
         [] {
             return TextResult(CallReleasing("tileset_get_name", {R(0)})) + " " +
                    TextResult(CallReleasing("tileset_get_name", {R(3)})) + " " +
                    TextResult(CallReleasing("tileset_get_name", {R(-1)}));
         },
         "ts_ground <undefined> <undefined>"},
    };
    for (const Case& c : cases) {
        const std::string answer = c.run();
        std::string expected = c.expected;
        // Marks the one answer that is a whole JSON object. It is compared by value, since its
        // member order doesn't matter, after the five letters are replaced by the eight default
        // views. The other answers must match letter for letter.
        const size_t views = expected.find("VIEWS");
        if (views != std::string::npos) {
            EXPECT_TRUE(SameJson(answer, expected.replace(views, 5, kDefaultViews))) << c.what;
        } else {
            EXPECT_EQ(answer, expected) << c.what;
        }
    }
}
// Room 0 is both an asset and the room now running, so a setter could reach either. The test
// checks the asset for the new values and Room_Current for the old ones, then goes on to records,
// room_duplicate and room_assign, which also work on assets.
TEST_F(RoomResources, SettersChangeTheAssetOnly) {
    CRoom* asset = Room_GetAsset(0);
    CallReleasing("room_set_width", {R(0), R(1000)});
    // A negative height is stored as given, without being clamped to zero.
    CallReleasing("room_set_height", {R(0), R(-5)});
    CallReleasing("room_set_persistent", {R(0), R(0.7)});
    CallReleasing("room_set_view_enabled", {R(0), R(0)});
    CallReleasing("room_set_viewport", {R(0), R(2), B(true), R(1), R(2), R(3), R(4)});
    CallReleasing("room_set_viewport", {R(0), R(8), B(true), R(9), R(9), R(9), R(9)});  // no view 8
    // 7 is just a number stored in the view, with no camera made for it here. The camera loop
    // further down has to step over it for that reason.
    CallReleasing("room_set_camera", {R(0), R(2), R(7)});
    EXPECT_EQ(asset->width, 1000);
    EXPECT_EQ(asset->height, -5);
    EXPECT_TRUE(asset->persistent);
    EXPECT_FALSE(asset->enableViews);
    EXPECT_EQ(Json(CallReleasing("room_get_viewport", {R(0), R(2)})), "[1.0,1.0,2.0,3.0,4.0]");
    EXPECT_EQ(Num("room_get_camera", {R(0), R(2)}), 7);
    EXPECT_EQ(Num("room_get_camera", {R(0), R(0)}), asset->views[0].cameraID);
    // The running room keeps what it was built with.
    EXPECT_EQ(Room_Current->width, 320);
    // View 2 of the asset was made visible above. That it stays hidden here shows that the running
    // room has views of its own.
    EXPECT_FALSE(Room_Current->views[2].visible);

    // Records: positions truncated, a NaN or an infinity held to the int32
    // range; an instance reference to the new id each time.
    const std::string instanceRef = std::to_string(REF_INSTANCE) + ":";
    // Truncation goes toward zero: 10.9 becomes 10, and -3.5 becomes -3 where rounding down would
    // give -4.
    const std::string first = RefText(CallReleasing("room_instance_add", {R(1), R(10.9), R(-3.5), R(0)}));
    const double inf = std::numeric_limits<double>::infinity();
    // NaN is expected to be stored as 0, and negative infinity as INT32_MIN.
    const std::string second = RefText(
        CallReleasing("room_instance_add", {R(1), R(std::numeric_limits<double>::quiet_NaN()), R(-inf), R(2)}));
    // rfind with position 0 tests whether the text starts with the prefix, here that the result is
    // an instance reference.
    EXPECT_EQ(first.rfind(instanceRef, 0), 0u) << first;
    EXPECT_NE(first, second);
    // Refers to the list that the asset owns. room_instance_clear below leaves the asset without a
    // list, so this name must not be used after that call.
    const std::vector<RoomInstanceRecord>& records = *Room_GetAsset(1)->instanceRecords;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].x, 10);
    EXPECT_EQ(records[0].y, -3);
    EXPECT_EQ(records[1].x, 0);
    EXPECT_EQ(records[1].y, INT32_MIN);
    // The returned reference carries the id stored in the record, which is how game code can find
    // the instance once the room is entered.
    EXPECT_EQ(instanceRef + std::to_string(records[0].id), first);
    // An empty room slot gives an instance reference with index -1, so the result keeps its kind
    // and no error is raised.
    EXPECT_EQ(RefText(CallReleasing("room_instance_add", {R(9), R(0), R(0), R(0)})), instanceRef + "-1");
    // An object index that names no object answers "<undefined>".
    CallReleasing("room_instance_add", {R(1), R(0), R(0), R(77)});
    // After the room, the flags choose views, instances and layers in that order, so this asks for
    // the instance records alone. By now the room holds records of objects 0, 2 and 77.
    const std::string described = Json(CallReleasing("room_get_info", {R(1), B(false), B(true), B(false)}));
    EXPECT_NE(described.find("\"object_index\":\"obj_two\""), std::string::npos) << described;
    EXPECT_NE(described.find("\"object_index\":\"<undefined>\""), std::string::npos) << described;
    CallReleasing("room_instance_clear", {R(1)});
    // Clearing leaves a null list, not an empty one, so code that reads the records has to check
    // the pointer first.
    EXPECT_EQ(Room_GetAsset(1)->instanceRecords, nullptr);
    EXPECT_NE(Json(CallReleasing("room_get_info", {R(1), B(false), B(true), B(false)})).find("\"instances\":0.0"),
              std::string::npos);

    // A duplicate's view cameras are no longer room copies; the room it was
    // made from keeps its own.
    RValue duplicated = CallReleasing("room_duplicate", {R(0)});
    const int32_t copy = RValue_RefIndex(&duplicated);
    RValue_Free(&duplicated);
    // A fresh game is started for this test, so the rooms added by other tests are gone and the
    // first free index is 10 again.
    ASSERT_EQ(copy, 10);
    EXPECT_EQ(Room_GetName(copy), std::string("__newroom10"));
    int32_t cameras = 0;
    for (const RoomView& view : Room_GetAsset(copy)->views) {
        // Skips the views without a camera and view 2, whose 7 was set above as a bare number.
        // What is left are the views that the data set up, 0 and 1.
        if (view.cameraID == -1 || view.cameraID == 7) continue;
        ViewCamera* camera = Camera_Manager().GetCamera(view.cameraID);
        ASSERT_NE(camera, nullptr);
        EXPECT_FALSE(camera->roomCopy);
        ++cameras;
    }
    // Without this the loop could skip each view and the check of roomCopy would pass without
    // having looked at a camera.
    EXPECT_GT(cameras, 0);
    // The copy is taken from the asset as it stands now: 1000 is the width set above, where the
    // data had 320.
    EXPECT_EQ(Room_GetAsset(copy)->width, 1000);
    // room_assign overwrites a room and keeps its name.
    CallReleasing("room_assign", {R(3), R(0)});
    EXPECT_EQ(Room_GetAsset(3)->width, 1000);
    EXPECT_EQ(Room_GetName(3), std::string("rm_3"));
}

// room_get_info(0) of the fixture: the asset, as the data made it.
const char kAsset[] =
    R"j({"width":320.0,"height":240.0,"persistent":false,"creationCode":100000.0,"physicsWorld":false,)j"
    R"j("physicsGravityX":0.0,"physicsGravityY":0.0,"physicsPixToMeters":0.10000000149011612,)j"
    R"j("enableViews":true,"clearViewportBackground":false,"views":[{"visible":true,"xview":0.0,"yview":0.0,)j"
    R"j("wview":160.0,"hview":120.0,"xport":0.0,"yport":0.0,"wport":320.0,"hport":240.0,"hborder":32.0,)j"
    R"j("vborder":32.0,"hspeed":-1.0,"vspeed":-1.0,"object":"@ref instance(100005)","cameraID":1.0},)j"
    R"j({"visible":false,"xview":0.0,"yview":0.0,"wview":640.0,"hview":480.0,"xport":8.0,"yport":0.0,)j"
    R"j("wport":640.0,"hport":480.0,"hborder":32.0,"vborder":32.0,"hspeed":-1.0,"vspeed":-1.0,)j"
    R"j("object":"@ref object(obj_three)","cameraID":2.0},{"visible":false,"xview":0.0,"yview":0.0,)j"
    R"j("wview":640.0,"hview":480.0,"xport":0.0,"yport":0.0,"wport":640.0,"hport":480.0,"hborder":32.0,)j"
    R"j("vborder":32.0,"hspeed":-1.0,"vspeed":-1.0,"object":"@ref object(-1)","cameraID":-1.0},)j"
    R"j({"visible":false,"xview":0.0,"yview":0.0,"wview":640.0,"hview":480.0,"xport":0.0,"yport":0.0,)j"
    R"j("wport":640.0,"hport":480.0,"hborder":32.0,"vborder":32.0,"hspeed":-1.0,"vspeed":-1.0,)j"
    R"j("object":"@ref object(-1)","cameraID":-1.0},{"visible":false,"xview":0.0,"yview":0.0,"wview":640.0,)j"
    R"j("hview":480.0,"xport":0.0,"yport":0.0,"wport":640.0,"hport":480.0,"hborder":32.0,"vborder":32.0,)j"
    R"j("hspeed":-1.0,"vspeed":-1.0,"object":"@ref object(-1)","cameraID":-1.0},{"visible":false,)j"
    R"j("xview":0.0,"yview":0.0,"wview":640.0,"hview":480.0,"xport":0.0,"yport":0.0,"wport":640.0,)j"
    R"j("hport":480.0,"hborder":32.0,"vborder":32.0,"hspeed":-1.0,"vspeed":-1.0,"object":"@ref object(-1)",)j"
    R"j("cameraID":-1.0},{"visible":false,"xview":0.0,"yview":0.0,"wview":640.0,"hview":480.0,"xport":0.0,)j"
    R"j("yport":0.0,"wport":640.0,"hport":480.0,"hborder":32.0,"vborder":32.0,"hspeed":-1.0,"vspeed":-1.0,)j"
    R"j("object":"@ref object(-1)","cameraID":-1.0},{"visible":false,"xview":0.0,"yview":0.0,"wview":640.0,)j"
    R"j("hview":480.0,"xport":0.0,"yport":0.0,"wport":640.0,"hport":480.0,"hborder":32.0,"vborder":32.0,)j"
    R"j("hspeed":-1.0,"vspeed":-1.0,"object":"@ref object(-1)","cameraID":-1.0}],"layers":[{"id":16.0,)j"
    R"j("name":"Glow","depth":-100.0,"xoffset":0.0,"yoffset":0.0,"hspeed":0.0,"vspeed":0.0,"visible":true,)j"
    R"j("beginScript":-1.0,"endScript":-1.0,"effect":-1.0,"effectEnabled":true,"effectToBeEnabled":true,)j"
    R"j("shaderID":"@ref shader(-1)","effectInfo":{"name":"_effect_glow","singleLayerOnly":false,)j"
    R"j("effectParams":[{"name":"g_Strength","values":[0.5]},{"name":"g_Texture","values":["spr_dot"]}]},)j"
    R"j("elements":0.0},{"id":13.0,"name":"Assets","depth":-10.0,"xoffset":0.5,"yoffset":0.0,"hspeed":0.0,)j"
    R"j("vspeed":0.0,"visible":true,"beginScript":-1.0,"endScript":-1.0,"effect":-1.0,"effectEnabled":true,)j"
    R"j("effectToBeEnabled":true,"shaderID":"@ref shader(-1)","elements":[{"name":"label","id":5.0,)j"
    R"j("type":9.0,"x":7.0,"y":0.0,"font_index":"@ref font(-1)","xscale":1.0,"yscale":1.0,"angle":0.0,)j"
    R"j("blend":16777215.0,"alpha":1.0,"xorigin":0.0,"yorigin":0.0,"origin":0.0,"text":"Hello",)j"
    R"j("h_align":0.0,"v_align":0.0,"char_spacing":0.0,"line_spacing":1.5,"paragraph_spacing":3.0,)j"
    R"j("frame_width":-1.0,"frame_height":-1.0,"wrap":false,"wrap_mode":0.0},{"name":"sparks","id":4.0,)j"
    R"j("type":6.0,"x":3.0,"y":0.0,"ps":"@ref particle_system_resource(-1)","xscale":1.0,"yscale":1.0,)j"
    R"j("angle":45.0,"blend":16777215.0,"alpha":1.0},{"name":"dot","id":3.0,"type":4.0,)j"
    R"j("sprite_index":"@ref sprite(spr_dot)","image_index":0.0,"image_speed":1.0,"speed_type":0.0,)j"
    R"j("image_xscale":0.10000000149011612,"image_yscale":1.0,"image_angle":0.0,"image_blend":16777215.0,)j"
    R"j("image_alpha":1.0,"x":4.0,"y":5.0},{"id":2.0,"type":7.0,"visible":true,)j"
    R"j("sprite_index":"@ref sprite(spr_dot)","x":16.0,"y":24.0,"width":1.0,"height":2.0,"image_xscale":1.0,)j"
    R"j("image_yscale":1.0,"image_angle":0.0,"image_blend":16777215.0,"image_alpha":0.0,"xo":1.0,)j"
    R"j("yo":0.0}]},{"id":12.0,"name":"Instances","depth":0.0,"xoffset":0.0,"yoffset":0.0,"hspeed":0.0,)j"
    R"j("vspeed":0.0,"visible":true,"beginScript":-1.0,"endScript":-1.0,"effect":-1.0,"effectEnabled":true,)j"
    R"j("effectToBeEnabled":true,"shaderID":"@ref shader(-1)","elements":[{"id":1.0,"type":2.0,)j"
    R"j("inst_id":"@ref instance(100005)"}]},{"id":15.0,"name":"Empty","depth":50.0,"xoffset":0.0,)j"
    R"j("yoffset":0.0,"hspeed":0.0,"vspeed":0.0,"visible":false,"beginScript":-1.0,"endScript":-1.0,)j"
    R"j("effect":-1.0,"effectEnabled":true,"effectToBeEnabled":true,"shaderID":"@ref shader(-1)",)j"
    R"j("elements":0.0},{"id":14.0,"name":"Ground","depth":100.0,"xoffset":0.0,"yoffset":0.0,"hspeed":0.0,)j"
    R"j("vspeed":0.0,"visible":true,"beginScript":-1.0,"endScript":-1.0,"effect":-1.0,"effectEnabled":true,)j"
    R"j("effectToBeEnabled":true,"shaderID":"@ref shader(-1)","elements":[{"name":"Ground","id":6.0,)j"
    R"j("type":5.0,"x":0.0,"y":0.0,"width":2.0,"height":2.0,"data_mask":2147483647.0,)j"
    R"j("tileset_index":"@ref tileset(ts_ground)","tiles":[1,2,5,268435459]}]},{"id":11.0,"name":"Backdrop",)j"
    R"j("depth":300.0,"xoffset":0.0,"yoffset":0.0,"hspeed":0.0,"vspeed":0.0,"visible":true,)j"
    R"j("beginScript":-1.0,"endScript":-1.0,"effect":-1.0,"effectEnabled":true,"effectToBeEnabled":true,)j"
    R"j("shaderID":"@ref shader(-1)","elements":[{"name":"Backdrop","id":0.0,"type":1.0,"visible":true,)j"
    R"j("sprite_index":"@ref sprite(spr_dot)","htiled":true,"vtiled":false,"xscale":1.0,"yscale":1.0,)j"
    R"j("stretch":false,"blendColour":16777215.0,"blendAlpha":1.0,"image_index":0.0,"image_speed":1.0,)j"
    R"j("speed_type":0.0}]}],"instances":[{"x":12.0,"y":34.0,"object_index":"obj_thing",)j"
    R"j("creation_code":100002.0,"pre_creation_code":-1.0,"xscale":0.10000000149011612,"yscale":1.0,)j"
    R"j("image_speed":1.0,"image_index":0.0,"colour":-2130771968.0,"angle":0.0,)j"
    R"j("id":"@ref instance(100005)"}]})j"
    ;
// room_get_info(0, false, false, true, true, false, true) after the changes
// of the test below: the running room (its layer moved, a sprite element
// added, the tile waiting for its removal, begin scripts set).
const char kLive[] =
    R"j({"width":320.0,"height":240.0,"persistent":false,"creationCode":100000.0,"physicsWorld":false,)j"
    R"j("physicsGravityX":0.0,"physicsGravityY":0.0,"physicsPixToMeters":0.10000000149011612,)j"
    R"j("enableViews":true,"clearViewportBackground":false,"layers":[{"id":16.0,"name":"Glow",)j"
    R"j("depth":-100.0,"xoffset":0.0,"yoffset":0.0,"hspeed":0.0,"vspeed":0.0,"visible":true,)j"
    R"j("beginScript":-1.0,"endScript":-1.0,"effect":-1.0,"effectEnabled":true,"effectToBeEnabled":true,)j"
    R"j("shaderID":"@ref shader(-1)","effectInfo":{"name":"_effect_glow","singleLayerOnly":false,)j"
    R"j("effectParams":[{"name":"g_Strength","values":[0.5]},{"name":"g_Texture","values":["spr_dot"]}]},)j"
    R"j("elements":0.0},{"id":13.0,"name":"Assets","depth":-10.0,"xoffset":9.0,"yoffset":0.0,"hspeed":0.0,)j"
    R"j("vspeed":0.0,"visible":true,"beginScript":-1.0,"endScript":-1.0,"effect":-1.0,"effectEnabled":true,)j"
    R"j("effectToBeEnabled":true,"shaderID":"@ref shader(-1)","elements":[{"id":2.0,"type":65543.0},)j"
    R"j({"name":"dot","id":3.0,"type":4.0,"sprite_index":"@ref sprite(spr_dot)","image_index":0.0,)j"
    R"j("image_speed":1.0,"speed_type":0.0,"image_xscale":0.10000000149011612,"image_yscale":1.0,)j"
    R"j("image_angle":0.0,"image_blend":16777215.0,"image_alpha":1.0,"x":4.0,"y":5.0},{"name":"sparks",)j"
    R"j("id":4.0,"type":6.0,"x":3.0,"y":0.0,"ps":"@ref particle_system_resource(-1)","xscale":1.0,)j"
    R"j("yscale":1.0,"angle":45.0,"blend":16777215.0,"alpha":1.0},{"name":"label","id":5.0,"type":9.0,)j"
    R"j("x":7.0,"y":0.0,"font_index":"@ref font(-1)","xscale":1.0,"yscale":1.0,"angle":0.0,)j"
    R"j("blend":16777215.0,"alpha":1.0,"xorigin":0.0,"yorigin":0.0,"origin":0.0,"text":"Hello",)j"
    R"j("h_align":0.0,"v_align":0.0,"char_spacing":0.0,"line_spacing":1.5,"paragraph_spacing":3.0,)j"
    R"j("frame_width":-1.0,"frame_height":-1.0,"wrap":false,"wrap_mode":0.0}]},{"id":12.0,)j"
    R"j("name":"Instances","depth":0.0,"xoffset":0.0,"yoffset":0.0,"hspeed":0.0,"vspeed":0.0,"visible":true,)j"
    R"j("beginScript":-1.0,"endScript":-1.0,"effect":-1.0,"effectEnabled":true,"effectToBeEnabled":true,)j"
    R"j("shaderID":"@ref shader(-1)","elements":[{"id":1.0,"type":2.0,"inst_id":"@ref instance(100005)"}]},)j"
    R"j({"id":15.0,"name":"Empty","depth":50.0,"xoffset":0.0,"yoffset":0.0,"hspeed":0.0,"vspeed":0.0,)j"
    R"j("visible":false,"beginScript":-1.0,"endScript":-1.0,"effect":-1.0,"effectEnabled":true,)j"
    R"j("effectToBeEnabled":true,"shaderID":"@ref shader(-1)","elements":[{"id":7.0,"type":4.0,)j"
    R"j("sprite_index":"@ref sprite(spr_dot)","image_index":0.0,"image_speed":1.0,"speed_type":0.0,)j"
    R"j("image_xscale":1.0,"image_yscale":1.0,"image_angle":0.0,"image_blend":-1.0,"image_alpha":1.0,)j"
    R"j("x":1.0,"y":2.0}]},{"id":14.0,"name":"Ground","depth":100.0,"xoffset":0.0,"yoffset":0.0,)j"
    R"j("hspeed":0.0,"vspeed":0.0,"visible":true,"beginScript":-1.0,"endScript":-1.0,"effect":-1.0,)j"
    R"j("effectEnabled":true,"effectToBeEnabled":true,"shaderID":"@ref shader(-1)",)j"
    R"j("elements":[{"name":"Ground","id":6.0,"type":5.0,"x":0.0,"y":0.0,"width":2.0,"height":2.0,)j"
    R"j("data_mask":2147483647.0,"tileset_index":"@ref tileset(ts_ground)"}]},{"id":11.0,"name":"Backdrop",)j"
    R"j("depth":300.0,"xoffset":0.0,"yoffset":0.0,"hspeed":0.0,"vspeed":0.0,"visible":true,)j"
    R"j("beginScript":BUILTIN,"endScript":-1.0,"effect":-1.0,"effectEnabled":true,"effectToBeEnabled":true,)j"
    R"j("shaderID":"@ref shader(-1)","elements":[{"name":"Backdrop","id":0.0,"type":1.0,"visible":true,)j"
    R"j("sprite_index":"@ref sprite(spr_dot)","htiled":true,"vtiled":false,"xscale":1.0,"yscale":1.0,)j"
    R"j("stretch":false,"blendColour":16777215.0,"blendAlpha":1.0,"image_index":0.0,"image_speed":1.0,)j"
    R"j("speed_type":0.0}]}]})j"
    ;
// tileset_get_info(0) of the fixture (its texture page is checked apart).
const char kTileset[] =
    R"j({"width":64.0,"height":8.0,"texture":TEXTURE,"tile_width":8.0,"tile_height":8.0,)j"
    R"j("tile_horizontal_separator":0.0,"tile_vertical_separator":0.0,"tile_border_x":0.0,)j"
    R"j("tile_border_y":0.0,"tile_columns":8.0,"tile_count":8.0,"frame_count":4.0,"frame_length_ms":250.0,)j"
    R"j("frames":{"5":[5.0,6.0,7.0]},"sprite_index":-1.0})j"
    ;

// The JSON text without the named members of its top level.
std::string Without(const char* text, std::initializer_list<const char*> members) {
    // Parses, deletes and prints again, so just the top level is touched and a nested member of
    // the same name stays. json-c keeps the source text of a parsed real, so 320.0 is still a real
    // when SameJson parses the result. The string is copied before the object that owns it is
    // released.
    json_object* object = json_tokener_parse(text);
    for (const char* member : members) json_object_object_del(object, member);
    std::string out = json_object_to_json_string_ext(object, JSON_C_TO_STRING_PLAIN);
    json_object_put(object);
    return out;
}

// Compares the asset's description with that of the running room after changes to the latter. The
// last comparison has tiles switched off, so the expected text loses its "tiles" member through a
// pattern. That works because Without prints no spaces and the array holds plain numbers, with no
// inner bracket to end the match early.
TEST_F(RoomResources, RoomInfoOfTheAssetAndOfTheLiveRoom) {
    EXPECT_TRUE(SameJson(Json(CallReleasing("room_get_info", {R(0)})), kAsset));
    // Layers false leaves out layers and elements; an undefined part is
    // described as if not given.
    EXPECT_TRUE(SameJson(Json(CallReleasing("room_get_info", {R(0), Undefined(), B(true), B(false)})),
                         Without(kAsset, {"layers"})));
    // Switching off elements keeps the layers but drops the "elements" member altogether, whereas
    // a layer that is merely empty reports it as 0.0.
    const std::string noElements = Json(CallReleasing("room_get_info", {R(0), B(true), B(true), B(true), B(false)}));
    EXPECT_NE(noElements.find("\"layers\":["), std::string::npos);
    EXPECT_EQ(noElements.find("\"elements\""), std::string::npos);

    // Script code changes the running room: a layer moved, a sprite element
    // on the empty layer, the tile destroyed (its removal waits for the end
    // of the event), a number and a method as begin scripts.
    Num("layer_x", {Str("Assets"), R(9)});
    // Takes the next free element id, 7, which the expected live text contains.
    Num("layer_sprite_create", {Str("Empty"), R(1), R(2), R(0)});
    // 2 is the id the tile got when the room was built. Until it is removed, the live text shows
    // it with just an id and a type of 65543, which is 65536 plus the tile type 7.
    Num("layer_tile_destroy", {R(2)});
    // The expected live text still has a beginScript of -1 for "Ground" after this call, unlike
    // "Backdrop", which is given a method.
    Num("layer_script_begin", {Str("Ground"), R(3)});
    // The index depends on how the built-ins are registered, so it is looked up and put into the
    // expected text instead of being written there.
    int32_t builtin = -1;
    ASSERT_TRUE(Function_FindByName("room_exists", &builtin));
    RValue method;
    // Gives the value a defined state before Method_FromFunctionIndex writes to it. It is not
    // freed here, because it is passed on to CallReleasing.
    RValue_InitUndefined(&method);
    Method_FromFunctionIndex(&method, builtin);
    CallReleasing("layer_script_begin", {Str("Backdrop"), method});
    std::string live = kLive;
    // The ".0" is needed, since the description writes numbers as reals and SameJson tells 5 from
    // 5.0.
    live.replace(live.find("BUILTIN"), 7, std::to_string(builtin) + ".0");
    // The flags after the room are views, instances, layers, elements, tile data and live. The
    // live room lists the elements of "Assets" as 2, 3, 4, 5, where the asset lists them as 5, 4,
    // 3, 2. The two expected texts differ in this, and array order counts in the comparison.
    EXPECT_TRUE(SameJson(
        Json(CallReleasing("room_get_info", {R(0), B(false), B(false), B(true), B(true), B(false), B(true)})), live));
    // Not live: the asset, even of the current room.
    EXPECT_TRUE(SameJson(
        Json(CallReleasing("room_get_info", {R(0), B(false), B(false), B(true), B(true), B(false), B(false)})),
        std::regex_replace(Without(kAsset, {"views", "instances"}), std::regex(R"j(,"tiles":\[[^\]]*\])j"), "")));
}

TEST_F(RoomResources, TilesetInfoListsTheAnimatedTilesOnly) {
    // Kept as a value because a member is read from the object first. The texture pointer below
    // points into it, so both have to be finished with before Json releases it.
    RValue info = CallReleasing("tileset_get_info", {R(0)});
    ASSERT_EQ(RValue_Kind(&info), VALUE_OBJECT);
    const RValue* texture = info.obj->FindMemberByName("texture");
    ASSERT_NE(texture, nullptr);
    const CBackground* set = Background_Get(0);
    ASSERT_NE(set->tpe, nullptr);
    EXPECT_EQ(RValue_AsReal(texture), set->tpe->textureId);
    std::string expected = kTileset;
    // The texture id is known once the game is loaded, so it is filled in from the tile set
    // itself, written as a real like the other numbers.
    expected.replace(expected.find("TEXTURE"), 7, std::to_string(set->tpe->textureId) + ".0");
    EXPECT_TRUE(SameJson(Json(info), expected));
}

// Game code gives rm_target an instance record and a new width, then goes
// there: the room is built from the changed asset.
TEST_F(RoomResources, ARoomChangedBeforeItIsEnteredIsBuiltSo) {
    double added = -1;
    // The built-ins are called from within the step event, as a game would call them. The lambda
    // writes to a local of this test, and TearDown empties the hook once that local is gone.
    g_onStep = [&added] {
        // The step event runs again in later frames, and the new instance in rm_target is an
        // obj_thing with a step event too. Without this check it would add more records and ask
        // for the room again.
        if (added >= 0) return;
        RValue id = CallReleasing("room_instance_add", {R(2), R(40.75), R(50), R(0)});
        added = RValue_RefIndex(&id);
        RValue_Free(&id);
        CallReleasing("room_set_width", {R(2), R(500)});
        // Comes last, so the record and the width are already in the asset when the room is built.
        CallReleasing("room_goto", {R(2)});
    };
    // Checked before a frame is stepped, so this one create event belongs to start-up. It is the
    // base for the count of 2 below.
    EXPECT_EQ(g_creations, 1);  // the fixture's own instance
    EXPECT_EQ(harness_.StepFrames(2), 2);
    // Shows that the hook ran and that the call gave a real id. It stops the test before -1 is
    // used for the lookup.
    ASSERT_GT(added, 0);
    EXPECT_EQ(g_RunRoom.currentRoom, 2);
    EXPECT_EQ(Room_Current->width, 500);
    // The id returned when the record was added is also the id of the live instance made from it.
    CInstance* made = Instance_FindById(int32_t(added));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->objectIndex, 0);
    // 40.75 was truncated when the record was stored, so the instance starts at 40.
    EXPECT_EQ(made->x, 40.0f);
    EXPECT_EQ(made->y, 50.0f);
    // Its object's create event ran; it has no creation code of its own.
    EXPECT_EQ(g_creations, 2);
    EXPECT_EQ(made->creationCode, nullptr);
    EXPECT_EQ(made->preCreationCode, nullptr);
    // Stopped here and not left to TearDown, so that the exit code can be checked.
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace room_resource_harness_tests
