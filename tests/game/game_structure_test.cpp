// Objects, rooms and particle systems made from text by the game's pipeline:
// a fixture folder's data read back by the runner's own readers equals its
// files; the checks of the structure (persistent objects placed twice,
// unknown objects, effect layer names, parent loops, tile maps the code
// reads) report every fault of a fixture at once with where it is; sources
// that cannot be compiled are refused naming the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_manifest.h"
#include "game/game_structure.h"
#include "runner/app/run_room.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/room.h"
#include "runner/object/event.h"
#include "runner/object/object_type.h"
#include "runner/particle/particle_asset.h"
#include "runner/particle/particle_type.h"
#include "runner/room/layer.h"
#include "runner/room/room.h"
#include "runner/vm/code.h"
#include "tests/app/app_test_util.h"
#include "tests/game/game_structure_fixture.h"
#include "tests/support/call_registered.h"

namespace game_structure_test {

using vnl::AssetKind;

// The fixture's data, made and checked against uses that need nothing but
// the tile map: "Tiles" of rm_fix, at least 100 x 100 on ts_a with its 3
// tiles.
constexpr vnl::TileMapUse kFixtureTileMaps[] = {{0, "Tiles", 100, 100, 0, 3}};

// The other members of `CodeUses` stay at their defaults, so the tile map is the one need set
// here. `kFixtureTileMaps` has static storage, so the returned value may refer to it after this
// function has ended.
databuild::CodeUses FixtureUses() {
    databuild::CodeUses uses;
    uses.tileMaps = kFixtureTileMaps;
    return uses;
}

// Turns colour text into its word with the palette of the real assets folder, which it reads anew
// on each call. The alpha is in the top byte and red in the lowest: "#102030" has the colour bits
// 0x302010. If the text cannot be resolved, the expectation fails and the word stays 0.
uint32_t Word(const char* colour) {
    game::AssetFolder folder;
    std::vector<std::string> errors;
    EXPECT_TRUE(game::ReadAssetFolder(GAME_ASSETS_DIR, &folder, &errors));
    uint32_t word = 0;
    std::string error;
    EXPECT_TRUE(game::ColourWord(colour, folder.palette, &word, &error)) << error;
    return word;
}

// Holds the runner that each test of this suite starts on its own data. The tests stop it
// themselves and check the exit code; `TearDown` covers the ones that end early.
class GameStructure : public AppTest {
protected:
    void TearDown() override {
        // A failed ASSERT leaves the test body before its own `Stop`, so a harness still started
        // is stopped here. That comes before the services are reset, so that they are not reset
        // under a running game.
        if (harness_.Started()) harness_.Stop();
        Run_ResetServices();
        AppTest::TearDown();
    }
    RunnerHarness harness_;
};

// Takes the fixture's text through the whole path: the pipeline makes a description,
// `databuild::Build` turns it into the file's bytes, and the runner loads those at start. What is
// compared below is therefore what the runner's tables hold, not what the pipeline meant to write.
// The expected values repeat the ones in the fixture header, so a change there needs the same
// change here.
TEST_F(GameStructure, ObjectsRoomsAndParticleSystemsReadBackAsTheirFiles) {
    game::GameData data = MakeFixtureData(StructureFixtureFolder("game_structure_round_trip"));
    HarnessOptions options;
    // The built file is handed over in memory, so this test needs no game file on disk.
    options.gameData = databuild::Build(data.description);
    options.nullGraphics = true;  // the text library needs its shader compiled
    ASSERT_TRUE(harness_.Start(options)) << AllText();

    // Objects: parents, sprite and mask by name, flags, events by suffix
    // (none of whose units is written yet, so they run no code).
    const ObjectType* base = ObjectType_Find(0);
    const ObjectType* child = ObjectType_Find(1);
    const ObjectType* keeper = ObjectType_Find(2);
    ASSERT_TRUE(base && child && keeper);
    EXPECT_EQ(base->spriteIndex, kSprA);
    EXPECT_EQ(base->maskIndex, kSprMask);
    EXPECT_EQ(base->depth, 10);
    // obj_base.json names no parent here, since `baseParent` is null in the consistent variation,
    // and that reads back as -1.
    EXPECT_EQ(base->parentIndex, -1);
    EXPECT_EQ(child->parentIndex, 0);
    // The file sets "visible" to false and "solid" to true, so of the two masked bits just the
    // solid one is left.
    EXPECT_EQ(child->flags & (OBJECT_FLAG_VISIBLE | OBJECT_FLAG_SOLID), OBJECT_FLAG_SOLID);
    // obj_base.json has neither member, so this checks the defaults: visible and not persistent.
    EXPECT_EQ(base->flags & (OBJECT_FLAG_VISIBLE | OBJECT_FLAG_PERSISTENT), OBJECT_FLAG_VISIBLE);
    EXPECT_NE(keeper->flags & OBJECT_FLAG_PERSISTENT, 0u);
    // Each row is the event type and sub-number that a name in the fixture must become. The word
    // gives the type and the suffix the sub-number: "Step_2" is 3/2, "Draw_64" is 8/64,
    // "KeyPress_77" is 9/77, "Other_4" is 7/4, "Alarm_0" is 2/0, "PreCreate_0" is 14/0 and
    // "CleanUp_0" is 12/0.
    const struct {
        const ObjectType* object;
        int32_t type, sub;
    } events[] = {{base, 0, 0},  {base, 3, 2},  {base, 8, 64},   {child, 9, 77},
                  {child, 7, 4}, {child, 2, 0}, {keeper, 14, 0}, {keeper, 12, 0}};
    for (const auto& e : events) {
        // An ASSERT, because the next line dereferences what `FindEvent` returns. The event must
        // be present even though its code is null.
        ASSERT_TRUE(e.object->HasEvent(e.type, e.sub)) << e.type << "/" << e.sub;
        EXPECT_EQ(e.object->FindEvent(e.type, e.sub)->code, nullptr);
    }
    // KeyPress_77 belongs to obj_child; it must not turn up on the parent.
    EXPECT_FALSE(base->HasEvent(9, 77));
    // index/objects.txt goes from 2 to 4. The gap at 3 is filled with a placeholder name so that
    // obj_plain keeps index 4, the number by which the rest of the data refers to it.
    EXPECT_STREQ(Object_GetName(4), "obj_plain");
    EXPECT_STREQ(Object_GetName(3), "obj_unused_3");

    // Particle systems: the gap and the row without a source have no
    // emitters; ps_two's two emitters are in file order.
    ASSERT_EQ(ParticleSystemAsset_Count(), 3);
    // index/particles.txt lists 0 and 2, so index 1 is a filled gap, while 2 is a listed row whose
    // source is "-". Both must be there with no emitters.
    EXPECT_STREQ(ParticleSystemAsset_NameOf(1), "ps_unused_1");
    EXPECT_TRUE(ParticleSystemAsset_Get(1)->emitters.empty());
    EXPECT_TRUE(ParticleSystemAsset_Get(2)->emitters.empty());
    const ParticleSystemAsset* two = ParticleSystemAsset_Get(0);
    EXPECT_EQ(*two->name, "ps_two");
    EXPECT_EQ(two->xorigin, 4);
    EXPECT_EQ(two->yorigin, -2);
    EXPECT_EQ(two->drawOrder, 1);
    ASSERT_EQ(two->emitters.size(), 2u);
    // A system lists its emitters by index into a separate table, so each is looked up before use,
    // and the emitter in turn gives the index of its particle type.
    const ParticleEmitterAsset* stream = ParticleEmitterAsset_Get(two->emitters[0]);
    const ParticleEmitterAsset* burst = ParticleEmitterAsset_Get(two->emitters[1]);
    ASSERT_TRUE(stream && burst);
    EXPECT_EQ(stream->mode, 0);
    EXPECT_EQ(burst->mode, 1);
    EXPECT_EQ(stream->number, 2.0f);
    EXPECT_EQ(burst->number, 6.0f);
    // The file gives a width and a height while the asset holds edges, so the differences are
    // compared: 40 across and 30 down.
    EXPECT_EQ(stream->xmax - stream->xmin, 40.0f);
    EXPECT_EQ(stream->ymax - stream->ymin, 30.0f);
    const ParticleType* type = ParticleType_Get(stream->type);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->sprite, kSprA);
    EXPECT_EQ(type->lifeMin, 30);
    EXPECT_EQ(type->lifeMax, 50);
    // The mask drops the top byte, so these two lines compare the colour without its alpha.
    EXPECT_EQ(uint32_t(type->colour[0]) & 0xFFFFFF, Word("aqua") & 0xFFFFFF);
    // "#102030" is red 0x10, green 0x20 and blue 0x30. With red in the lowest byte the word reads
    // 0x302010.
    EXPECT_EQ(uint32_t(type->colour[2]) & 0xFFFFFF, 0x302010u);
    ASSERT_NE(ParticleType_Get(burst->type), nullptr);
    // The second emitter names no sprite, which must read back as -1 and not as 0, a valid sprite
    // index.
    EXPECT_EQ(ParticleType_Get(burst->type)->sprite, -1);

    // The room: size, speed, views, instances with both code units (not
    // written yet: none), the creation order it lists, and its layers.
    const CRoom* room = Room_GetAsset(0);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->width, 320);
    EXPECT_EQ(room->height, 200);
    EXPECT_EQ(room->speed, 30);
    EXPECT_TRUE(room->enableViews);
    EXPECT_TRUE(room->views[0].visible);
    EXPECT_EQ(room->views[0].wview, 320.0f);
    EXPECT_EQ(room->views[0].wport, 640);
    // The file lists eight views, six of them empty, and sets `xview` on the last alone. Finding 7
    // at index 7 shows that the empty records kept their places.
    EXPECT_EQ(room->views[7].xview, 7.0f);
    ASSERT_TRUE(room->instanceRecords);
    ASSERT_EQ(room->instanceRecords->size(), 2u);
    const RoomInstanceRecord& kept = (*room->instanceRecords)[0];
    EXPECT_EQ(kept.objectIndex, 2);
    // Instance ids count up from 100000 in the order of the file, so the keeper, listed first, has
    // 100000 and the second instance 100001.
    EXPECT_EQ(kept.id, 100000);
    EXPECT_EQ(kept.x, 10);
    EXPECT_EQ(kept.y, 20);
    EXPECT_EQ(kept.xscale, 2.0f);
    EXPECT_EQ(kept.yscale, 0.5f);
    EXPECT_EQ(kept.angle, 90.0f);
    EXPECT_EQ(kept.imageIndex, 1);
    EXPECT_EQ(kept.imageSpeed, 0.0f);
    EXPECT_EQ(kept.colour, Word("red 0.5"));
    // An alpha of 0.5 is 127.5 of 255 and is rounded up to 128.
    EXPECT_EQ(kept.colour >> 24, 128u);
    // Either result means that no code runs: the position has no entry, or it has an entry without
    // a record behind it.
    for (int32_t position : {kept.creationCode, kept.preCreationCode}) {
        const CCode* code = Code_Get(position);
        EXPECT_TRUE(code == nullptr || code->record == nullptr) << position;
    }
    EXPECT_EQ((*room->instanceRecords)[1].objectIndex, 1);
    // The file's "creationOrder" of [1, 0] gives places in the instance list, while the room holds
    // ids. Place 1 is 100001 and place 0 is 100000, so the second instance is created first.
    EXPECT_EQ(room->creationOrder, (std::vector<int32_t>{100001, 100000}));

    CRoom* asset = Room_GetAsset(0);
    const RoomLayer* back = asset->FindLayerByName("Back");
    const RoomLayer* decor = asset->FindLayerByName("Decor");
    const RoomLayer* tiles = asset->FindLayerByName("Tiles");
    ASSERT_TRUE(back && decor && tiles && asset->FindLayerByName("Instances"));
    EXPECT_EQ(back->depth, 9000);
    EXPECT_EQ(decor->depth, -100);
    // The offset [3, 4] is kept on the layer and not added to its elements: the sprite placed at x
    // 50 is still expected at 50 below, not at 53.
    EXPECT_EQ(decor->xoffset, 3.0f);
    EXPECT_EQ(decor->yoffset, 4.0f);
    int32_t sprites = 0, particles = 0;
    // The elements form a linked list whose order is not checked. The kind is tested before each
    // cast, and the counts after the loop make sure that an empty list, or one with an element
    // twice, does not pass.
    for (const LayerElement* e = decor->first; e; e = e->next) {
        if (e->Kind() == LAYER_ELEMENT_SPRITE) {
            const auto* s = static_cast<const LayerSpriteElement*>(e);
            EXPECT_EQ(s->sprite, kSprOwn);
            EXPECT_EQ(s->x, 50.0f);
            ++sprites;
        } else if (e->Kind() == LAYER_ELEMENT_PARTICLE_SYSTEM) {
            const auto* p = static_cast<const LayerParticleElement*>(e);
            EXPECT_EQ(p->asset, 0);
            EXPECT_EQ(p->x, 70.0f);
            EXPECT_EQ(p->y, 80.0f);
            ++particles;
        }
    }
    EXPECT_EQ(sprites, 1);
    EXPECT_EQ(particles, 1);
    ASSERT_NE(tiles->first, nullptr);
    ASSERT_EQ(tiles->first->Kind(), LAYER_ELEMENT_TILEMAP);
    const auto* map = static_cast<const LayerTilemapElement*>(tiles->first);
    EXPECT_EQ(map->tileSet, 0);
    ASSERT_EQ(map->width, 100);
    ASSERT_EQ(map->height, 100);
    // The cells start as 0xDEAD, which is no tile of the fixture, so a cell the decoder leaves
    // unwritten cannot pass for the tile 0 that fills most of the map.
    std::vector<uint32_t> cells(100 * 100, 0xDEAD);
    EXPECT_EQ(Tilemap_DecodeRLE(map->coded, map->codedBytes, cells.data(), 100 * 100), 100 * 100);
    int32_t wrong = 0;
    for (int32_t y = 0; y < 100; ++y) {
        // Cells are stored row by row: x 3, y 2 is at 2 * 100 + 3 = 203. Mismatches are summed so
        // that a wrong decode gives one failure with a count, not up to 10000 of them.
        for (int32_t x = 0; x < 100; ++x) wrong += cells[size_t(y * 100 + x)] != StructureFixtureCell(x, y);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(harness_.Stop(), 0);
    // Searched after `Stop`, so that text written while the game shuts down is included.
    EXPECT_EQ(AllText().find("size mismatch"), std::string::npos) << AllText();
}

// Calls a built-in, releasing the arguments; the caller releases the result.
RValue Call(const char* name, std::vector<RValue> args) {
    RValue result = CallRegistered(name, args);
    // The vector holds plain copies of the caller's values, so this releases what the caller
    // passed in. A value given to `Call` is spent; to use it again, pass an `RValue_Copy` of it.
    for (RValue& a : args) RValue_Free(&a);
    return result;
}

// Reads a result as a number and releases it, so that a `Call` can be nested directly inside an
// expectation.
double Real(RValue value) {
    const double real = RValue_AsReal(&value);
    RValue_Free(&value);
    return real;
}

// The fixture room running in the real start-up: its particle-system
// element has its system, and its tile map's cells read back.
TEST_F(GameStructure, APlacedSystemExistsAndTheTileMapReadsBack) {
    game::GameData data = MakeFixtureData(StructureFixtureFolder("game_structure_running"));
    // With rm_fix as the sole entry of the room order, the game starts in room 0, which the check
    // after the first frames confirms.
    data.description.header->roomOrder = {0};
    HarnessOptions options;
    options.gameData = databuild::Build(data.description);
    options.nullGraphics = true;  // the text library needs its shader compiled
    ASSERT_TRUE(harness_.Start(options)) << AllText();
    EXPECT_EQ(harness_.StepFrames(3), 3);
    ASSERT_EQ(g_RunRoom.currentRoom, 0);

    // Each step needs the handle from the one before: the layer by name, the element on it by
    // name, then the particle system which that element runs. Every handle is passed on once, so
    // `Call` releases each and none is left to free here.
    RValue decor = Call("layer_get_id", {TextArgument("Decor")});
    RValue element = Call("layer_particle_get_id", {decor, TextArgument("spray")});
    RValue system = Call("layer_particle_get_instance", {element});
    EXPECT_EQ(Real(Call("part_system_exists", {system})), 1.0);

    RValue tiles = Call("layer_get_id", {TextArgument("Tiles")});
    RValue map = Call("layer_tilemap_get_id", {tiles});
    // One cell of each sort, with the tile expected: (0, 0) is on the border and the diagonal,
    // where the border wins with 1; (50, 50) is on the diagonal, 2; (50, 49) is beside it, 0; (99,
    // 3) and (7, 99) are on the right and bottom borders, 1; (98, 98) is the last diagonal cell
    // inside the border, 2.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{50, 50}, std::pair{50, 49}, std::pair{99, 3},
                               std::pair{7, 99}, std::pair{98, 98}}) {
        // `Call` releases its arguments, so each turn passes a copy and keeps `map` for the next.
        // The copy is made undefined first, so that `RValue_Copy` does not write over
        // uninitialised memory.
        RValue mapCopy;
        RValue_InitUndefined(&mapCopy);
        RValue_Copy(&mapCopy, &map);
        EXPECT_EQ(Real(Call("tilemap_get", {mapCopy, RealArgument(x), RealArgument(y)})),
                  double(StructureFixtureCell(x, y)))
            << x << ", " << y;
    }
    // The original was never passed to `Call`, so it is released here.
    RValue_Free(&map);
    EXPECT_EQ(harness_.Stop(), 0);
    for (const char* bad : {"ERROR", "size mismatch"}) EXPECT_EQ(AllText().find(bad), std::string::npos) << AllText();
}

// The file the build writes: every room entered in turn with room_goto
// runs 30 frames without a runtime error.
TEST_F(GameStructure, EveryRoomOfTheBuiltGameRuns) {
    HarnessOptions options;
    options.gameDataPath = GAME_DATA_FILE;
    // On the null device, as the runner always has one: the text library
    // needs its shader compiled, and the rooms' camera draws the world
    // through its post shader.
    options.nullGraphics = true;
    ASSERT_TRUE(harness_.Start(options)) << AllText();
    // Without a room the loop below would check nothing and the test would pass.
    ASSERT_GT(Room_Count(), 0);
    // Rooms are entered by index, not by the room order, so one that the order leaves out is run
    // as well.
    for (int32_t room = 0; room < Room_Count(); ++room) {
        RValue done = Call("room_goto", {RealArgument(room)});
        RValue_Free(&done);
        EXPECT_EQ(harness_.StepFrames(30), 30) << room;
        // `room_goto` asks for the change, which happens while frames are stepped, so the room is
        // compared after them. This also requires that no room moves on to another by itself
        // within its 30 frames.
        EXPECT_EQ(g_RunRoom.currentRoom, room);
        // Stops at the first room that ends the game, since the ones after it could not be
        // entered.
        ASSERT_TRUE(harness_.Running()) << room;
    }
    EXPECT_EQ(harness_.Stop(), 0);
    for (const char* bad : {"ERROR", "FAILED", "size mismatch"})
        EXPECT_EQ(AllText().find(bad), std::string::npos) << bad << "\n" << AllText();
}

// The findings of a fixture variation's data against the fixture's uses.
std::vector<databuild::Finding> Findings(const std::string& name, const StructureVariation& v) {
    // The check reads the tables in `data.checked`, so no file is built and no runner started for
    // it.
    const game::GameData data = MakeFixtureData(StructureFixtureFolder(name, v));
    return databuild::CheckAgainstCode(FixtureUses(), data.checked);
}

// Whether a fault names where and says text.
bool HasFault(const std::vector<databuild::Finding>& findings, const std::string& where, const std::string& text) {
    // One finding must be a fault and hold both texts. A match spread over two findings, or in a
    // finding of another level, does not count.
    for (const databuild::Finding& f : findings) {
        if (f.level == databuild::FindingLevel::Fault && f.where.find(where) != std::string::npos &&
            f.text.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// Counts faults alone; findings of other levels, such as the units not yet written, are left out.
int32_t Faults(const std::vector<databuild::Finding>& findings) {
    int32_t n = 0;
    for (const databuild::Finding& f : findings) n += f.level == databuild::FindingLevel::Fault;
    return n;
}

TEST(GameStructureCheck, EachFaultIsReportedWithWhereItIs) {
    // Each case changes one member of the variation and leaves the rest consistent. For the
    // persistent object, rm_fix already places obj_keeper and rm_two then places it again, so the
    // fault is expected at the second place and names the first. For the loop, obj_child always
    // has obj_base as its parent, so giving obj_base the parent obj_child closes the circle.
    const struct {
        const char* name;
        StructureVariation v;
        const char* where;
        const char* text;
    } cases[] = {
        {"persistent placed twice", {.otherObject = "obj_keeper"}, "rooms/rm_two.json: layer \"Instances\" instances 0",
         "\"obj_keeper\" is persistent and placed 2 times over the game (first at rooms/rm_fix.json"},
        {"tile map too small", {.smallMap = true}, "rooms/rm_fix.json",
         "tile map \"Tiles\" is 99 x 100 cells, the code needs at least 100 x 100"},
        {"another tile set", {.tileSet = "ts_none"}, "rooms/rm_fix.json",
         "tile map \"Tiles\" is on tile set \"ts_none\", the code needs tile set 0"},
        {"unknown object", {.placed = "obj_nowhere"}, "rooms/rm_fix.json: layer \"Instances\" instances 1",
         "an instance of \"obj_nowhere\", an object the table does not have"},
        {"effect layer", {.decorLayer = "effect_glow"}, "rooms/rm_fix.json",
         "has a layer \"effect_glow\": a name beginning \"effect_\" or \"filter_\""},
        {"filter layer", {.decorLayer = "filter_x"}, "rooms/rm_fix.json", "has a layer \"filter_x\""},
        {"parent loop", {.baseParent = "obj_child"}, "objects/obj_base.json",
         "object 0 \"obj_base\": its parent chain loops (obj_base -> obj_child -> obj_base)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<databuild::Finding> findings = Findings("game_structure_check", c.v);
        EXPECT_TRUE(HasFault(findings, c.where, c.text)) << databuild::FormatFindings(findings);
        // Exactly one: a single mistake in the files must not bring further faults with it, such
        // as a size fault for a map on the wrong tile set.
        EXPECT_EQ(Faults(findings), 1) << databuild::FormatFindings(findings);
    }

    // All at once: each reported.
    StructureVariation all;
    // Five members are changed, each with a fault of its own, hence the 5 below. `tileSet` stays
    // "ts_a", and the assets layer can have one name at a time, so "filter_x" cannot be combined
    // with "effect_glow".
    all.otherObject = "obj_keeper";
    all.smallMap = true;
    all.placed = "obj_nowhere";
    all.decorLayer = "effect_glow";
    all.baseParent = "obj_child";
    const std::vector<databuild::Finding> findings = Findings("game_structure_check", all);
    EXPECT_EQ(Faults(findings), 5) << databuild::FormatFindings(findings);
    for (const auto& c : cases) {
        // These two cases are not part of `all`. They are picked out by name, so renaming one in
        // the table means renaming it here too.
        if (std::string(c.name) == "another tile set" || std::string(c.name) == "filter layer") continue;
        EXPECT_TRUE(HasFault(findings, c.where, c.text)) << c.name << "\n" << databuild::FormatFindings(findings);
    }

    // The consistent fixture has no fault; its units are listed as not
    // written yet.
    const std::vector<databuild::Finding> clean = Findings("game_structure_check", {});
    EXPECT_EQ(Faults(clean), 0) << databuild::FormatFindings(clean);
    // The findings do mention these units although the fault count is 0: a code unit not yet
    // written is reported at a lower level and does not count against the data.
    EXPECT_NE(databuild::FormatFindings(clean).find(
                  "rooms/rm_fix.json: the instance 0 (obj_keeper) pre-creation code of rm_fix names "
                  "vnl_RoomCC_rm_fix_0_PreCreate, which the code has not written yet (not yet written)"),
              std::string::npos)
        << databuild::FormatFindings(clean);
    EXPECT_NE(databuild::FormatFindings(clean).find("objects/obj_child.json: event 9/77 of obj_child names "
                                                    "vnl_Object_obj_child_KeyPress_77"),
              std::string::npos)
        << databuild::FormatFindings(clean);
}

// A tile map on a tile set with fewer tiles than the code writes, and one
// the room does not have, are faults.
TEST(GameStructureCheck, TileMapsNeedTheirLayerAndEnoughTiles) {
    // The data is the consistent fixture and is made once; the cases change what the code is said
    // to need, not the files.
    const game::GameData data = MakeFixtureData(StructureFixtureFolder("game_structure_tiles"));
    // The first use asks for 4 tiles, numbers 0 to 3, while ts_a holds 3, numbers 0 to 2. Its 10 x
    // 10 minimum is met by the 100 x 100 map, so the tile count is the one thing wrong. The second
    // names a layer that rm_fix does not have.
    const struct {
        vnl::TileMapUse use;
        databuild::FindingLevel level;
        const char* text;
    } cases[] = {
        {{0, "Tiles", 10, 10, 0, 4}, databuild::FindingLevel::Fault,
         "is on \"ts_a\", which holds 3 tiles; the code writes tiles 0 to 3"},
        {{0, "Nowhere", 10, 10, 0, 1}, databuild::FindingLevel::Fault,
         "tile map \"Nowhere\" is not there, and the code reads it"},
    };
    for (const auto& c : cases) {
        databuild::CodeUses uses;
        // A span of one over the case's own use. It stays valid because `cases` outlives the
        // check.
        uses.tileMaps = std::span<const vnl::TileMapUse>(&c.use, 1);
        std::vector<databuild::Finding> findings;
        // The fixture also gives findings about unwritten units. Keeping just those that say "tile
        // map" lets the exact count below hold, so the messages under test must contain those
        // words.
        for (const databuild::Finding& f : databuild::CheckAgainstCode(uses, data.checked)) {
            if (f.text.find("tile map") != std::string::npos) findings.push_back(f);
        }
        ASSERT_EQ(findings.size(), 1u) << databuild::FormatFindings(findings);
        EXPECT_EQ(findings[0].level, c.level);
        EXPECT_NE(findings[0].text.find(c.text), std::string::npos) << findings[0].text;
    }
}

// The first problem of making a fixture folder's data with one file
// replaced; empty when it was made.
std::string FirstError(const std::string& path, const std::string& text) {
    std::map<std::string, std::string> files = StructureFixtureFiles();
    // Replaces the whole file, or adds it if the fixture has none at that path, so a case's text
    // has to be complete by itself.
    files[path] = text;
    const std::string dir = FixtureFolder("game_structure_sources", kFixtureSprites, kFixtureTilesets, files);
    game::AssetFolder folder;
    std::vector<std::string> errors;
    EXPECT_TRUE(game::ReadAssetFolder(dir, &folder, &errors));
    game::GameData data;
    // Making the data is expected to fail here. Success gives an empty string, which contains none
    // of the expected messages, so a source accepted by mistake fails its case.
    if (game::MakeGameData(folder, game::kManifest, GAME_FONT_DIR, &data, &errors, GameTestSwitches())) return "";
    // Keeps a refusal without a message apart from success, which would otherwise both be empty.
    return errors.empty() ? "(no message)" : errors[0];
}

TEST(GameStructureSources, SourcesThatCannotBeCompiledAreRefusedNamingTheFile) {
    const std::string rows = "[\"..\", \"..\"]";
    // Each message is a fragment to be found in the first error. Sizes for the limit of 4194304
    // cells: 100000 x 100000 is plainly above it; 4294967296 squared is 2 to the 64th, which wraps
    // to 0 in 64 bits; and 0 x 5000000000 is 0 cells, so looking at the product alone would let
    // the last two through. The "creationOrder" of [0, 0] fails at entry 1, a repeat, while [0]
    // fails at entry 0 because that room has no instances.
    const struct {
        const char* path;
        std::string text;
        const char* message;
    } cases[] = {
        {"objects/obj_base.json", "{", "objects/obj_base.json: JSON"},
        {"objects/obj_base.json", "[1]", "objects/obj_base.json: the file holds one JSON object"},
        {"objects/obj_base.json", "{\"sprit\": \"spr_a\"}", "objects/obj_base.json: unknown member \"sprit\""},
        {"objects/obj_base.json", "{\"sprite\": \"spr_nowhere\"}",
         "objects/obj_base.json: sprite \"spr_nowhere\" is no sprite of index/sprites.txt"},
        {"objects/obj_base.json", "{\"parent\": 3}", "objects/obj_base.json: parent must be a name"},
        {"objects/obj_base.json", "{\"events\": {\"Jump_0\": null}}",
         "objects/obj_base.json: \"Jump_0\" is not an event"},
        {"objects/obj_base.json", "{\"events\": {\"Step_x\": null}}", "\"Step_x\" is not an event"},
        {"objects/obj_base.json", "{\"depth\": \"deep\"}", "objects/obj_base.json: "},
        {"particles/ps_two.json", "{\"emitters\": [{\"colours\": [\"aqua\", \"nope\", \"aqua\"]}]}",
         "particles/ps_two.json: emitter 0: \"nope\" is not a colour of the palette"},
        {"particles/ps_two.json", "{\"emitters\": [{\"colours\": [\"aqua 2\", \"aqua\", \"aqua\"]}]}",
         "the alpha \"2\" is not a number from 0 to 1"},
        {"particles/ps_two.json", "{\"emitters\": [{\"colours\": [\"#12345\", \"aqua\", \"aqua\"]}]}",
         "\"#12345\" is not a colour #rrggbb"},
        {"particles/ps_two.json", "{\"origin\": [1]}", "particles/ps_two.json: origin must be [x, y]"},
        {"rooms/rm_two.json", "{\"layers\": [{\"name\": \"L\", \"kind\": \"paths\"}]}",
         "rooms/rm_two.json: layer \"L\": kind \"paths\" is not background"},
        {"rooms/rm_two.json", "{\"layers\": [{\"kind\": \"instances\"}]}", "rooms/rm_two.json: layer 0: needs a name"},
        {"rooms/rm_two.json",
         "{\"layers\": [{\"name\": \"T\", \"kind\": \"tile map\", \"tileSet\": \"ts_a\", \"legend\": {\".\": 0}, "
         "\"rows\": [\"..\", \"...\"]}]}",
         "rooms/rm_two.json: layer \"T\": row 1 has 3 cells, the first has 2"},
        {"rooms/rm_two.json",
         "{\"layers\": [{\"name\": \"T\", \"kind\": \"tile map\", \"tileSet\": \"ts_a\", \"legend\": {\".\": 0}, "
         "\"rows\": [\".x\"]}]}",
         "row 0 column 1: \"x\" is not in the legend"},
        {"rooms/rm_two.json",
         "{\"layers\": [{\"name\": \"T\", \"kind\": \"tile map\", \"tileSet\": \"ts_a\", \"legend\": {\"..\": 0}, "
         "\"rows\": " + rows + "}]}",
         "the legend's \"..\" is not one character to a tile number"},
        {"rooms/rm_two.json",
         "{\"layers\": [{\"name\": \"T\", \"kind\": \"tile map\", \"tileSet\": \"ts_a\", \"empty\": [100000, 100000]}]}",
         "rooms/rm_two.json: layer \"T\": a tile map may have at most 4194304 cells"},
        // Sides whose product overflows a 64-bit count, and a side alone
        // beyond the limit with no cells.
        {"rooms/rm_two.json",
         "{\"layers\": [{\"name\": \"T\", \"kind\": \"tile map\", \"tileSet\": \"ts_a\", "
         "\"empty\": [4294967296, 4294967296]}]}",
         "rooms/rm_two.json: layer \"T\": a tile map may have at most 4194304 cells"},
        {"rooms/rm_two.json",
         "{\"layers\": [{\"name\": \"T\", \"kind\": \"tile map\", \"tileSet\": \"ts_a\", "
         "\"empty\": [0, 5000000000]}]}",
         "rooms/rm_two.json: layer \"T\": a tile map may have at most 4194304 cells"},
        {"rooms/rm_two.json",
         "{\"layers\": [{\"name\": \"T\", \"kind\": \"tile map\", \"tileSet\": \"ts_a\", \"empty\": [1, 1], "
         "\"rows\": " + rows + "}]}",
         "a tile map is either \"empty\" with its size or \"rows\" with a \"legend\""},
        {"rooms/rm_two.json", "{\"layers\": [{\"name\": \"T\", \"kind\": \"tile map\", \"empty\": [1, 1]}]}",
         "rooms/rm_two.json: layer \"T\": needs tileSet"},
        {"rooms/rm_fix.json",
         "{\"creationOrder\": [0, 0], \"layers\": [{\"name\": \"I\", \"kind\": \"instances\", \"instances\": "
         "[{\"object\": \"obj_base\"}, {\"object\": \"obj_base\"}]}]}",
         "rooms/rm_fix.json: creationOrder entry 1 is not the place of an instance not listed before (0 to 1)"},
        {"rooms/rm_fix.json", "{\"creationOrder\": [0]}", "creationOrder entry 0 is not the place"},
        {"rooms/rm_fix.json", "{\"views\": [{}]}", "rooms/rm_fix.json: views must hold 8 view records"},
        {"rooms/rm_fix.json", "{\"layers\": [{\"name\": \"I\", \"kind\": \"instances\", \"instances\": [{\"x\": 1}]}]}",
         "rooms/rm_fix.json: layer \"I\" instances 0: needs object"},
        {"rooms/rm_fix.json",
         "{\"layers\": [{\"name\": \"A\", \"kind\": \"assets\", \"particles\": [{\"system\": \"ps_nope\"}]}]}",
         "rooms/rm_fix.json: layer \"A\" particles 0: system \"ps_nope\" is no particle system"},
    };
    for (const auto& c : cases) {
        // Several cases share a path, so the source text is what tells a failing one apart.
        SCOPED_TRACE(c.text);
        const std::string error = FirstError(c.path, c.text);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace game_structure_test
