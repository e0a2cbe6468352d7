// The ROOM chunk: what databuild writes reads back into room assets with
// their properties, views, instance records and creation order; empty slots
// keep their index; bad offsets and lengths fail the load whole.
#include "room_test_util.h"
#include "runner/room/room_elements.h"

namespace room_chunk_tests {

namespace {

using namespace roomtest;

class RoomChunk : public ::testing::Test {
protected:
    // The reader alone: no service places a room's sequence list on a layer.
    void SetUp() override { Room_SetElementServices(nullptr); }
    // The room table is global, so rooms left here would still be present when the next test
    // starts.
    void TearDown() override { Room_FreeAll(); }
};

// The numbers inside the view record all differ, so a reader that swaps two of its fields gives a
// wrong value rather than a lucky match.
databuild::RoomDescription TwoViewRoom() {
    databuild::RoomDescription r;
    r.name = "rm_hub";
    r.caption = "Hub";
    r.width = 1280;
    r.height = 720;
    r.speed = 60;
    r.persistent = true;
    // Bit 1 turns views on and bit 2 clears the viewport background. Bit 4 stays off, which leaves
    // clearing of the display buffer on.
    r.flags = 1 | 2;
    r.physics = true;
    r.gravityX = -1.5f;
    r.gravityY = 9.8f;
    r.pixToMeters = 0.25f;
    databuild::RoomViewRecord v;
    v.visible = true;
    v.xview = 10;
    v.yview = 20;
    v.wview = 320;
    v.hview = 180;
    v.xport = 1;
    v.yport = 2;
    v.wport = 1280;
    v.hport = 720;
    v.hborder = 5;
    v.vborder = 6;
    v.hspeed = 7;
    v.vspeed = 8;
    v.object = 3;
    r.views = {v, databuild::RoomViewRecord{}};
    databuild::RoomInstance a;
    a.x = -12;
    a.y = 34;
    a.objectIndex = 2;
    a.id = 100001;
    a.xscale = 2.0f;
    a.imageSpeed = 0.5f;
    a.imageIndex = 3;
    a.colour = 0x80FF0000;
    a.angle = 90.0f;
    databuild::RoomInstance b = a;
    // The second record is a copy that differs in id and object. Its object index of -1 names no
    // object, yet the record must survive the load.
    b.id = 100002;
    b.objectIndex = -1;
    r.instances = {a, b};
    // The reverse of the record order, so a reader that built the order from the records instead
    // of the stored list would be noticed.
    r.creationOrder = {100002, 100001};
    return r;
}

TEST_F(RoomChunk, EntryFieldsViewsAndInstanceRecordsReadBack) {
    ASSERT_TRUE(Load(Build({TwoViewRoom()})));
    ASSERT_EQ(Room_Count(), 1);
    CRoom* room = Room_GetAsset(0);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->name, "rm_hub");
    EXPECT_STREQ(Room_GetName(0), "rm_hub");
    EXPECT_TRUE(room->hasCaption);
    EXPECT_EQ(room->caption, "Hub");
    EXPECT_EQ(room->width, 1280);
    EXPECT_EQ(room->height, 720);
    EXPECT_EQ(room->speed, 60);
    EXPECT_TRUE(room->persistent);
    EXPECT_TRUE(room->enableViews);
    EXPECT_TRUE(room->clearViewportBackground);
    EXPECT_TRUE(room->clearDisplayBuffer);
    EXPECT_EQ(room->creationCode, nullptr);
    EXPECT_EQ(room->creationCodeText, "");
    EXPECT_TRUE(room->physicsEnabled);
    EXPECT_EQ(room->physicsGravityX, -1);  // truncated toward zero
    EXPECT_EQ(room->physicsGravityY, 9);
    EXPECT_FLOAT_EQ(room->physicsPixToMeters, 0.25f);

    const RoomView& v = room->views[0];
    EXPECT_TRUE(v.visible);
    EXPECT_EQ(v.xview, 10.0f);
    EXPECT_EQ(v.hview, 180.0f);
    EXPECT_EQ(v.wport, 1280);
    EXPECT_EQ(v.hborder, 5);
    EXPECT_EQ(v.vspeed, 8);
    EXPECT_EQ(v.object, 3);
    EXPECT_EQ(v.angle, 0.0f);
    // Slots past the records keep their defaults.
    EXPECT_FALSE(room->views[2].visible);
    // The description holds two view records, so index 2 is the first slot the reader leaves
    // untouched.
    EXPECT_EQ(room->views[2].wview, 640.0f);
    EXPECT_EQ(room->views[2].hspeed, -1);

    ASSERT_NE(room->instanceRecords, nullptr);
    ASSERT_EQ(room->instanceRecords->size(), 2u);
    const RoomInstanceRecord& a = (*room->instanceRecords)[0];
    EXPECT_EQ(a.x, -12);
    EXPECT_EQ(a.y, 34);
    EXPECT_EQ(a.objectIndex, 2);
    EXPECT_EQ(a.id, 100001);
    EXPECT_EQ(a.xscale, 2.0f);
    EXPECT_EQ(a.imageSpeed, 0.5f);
    EXPECT_EQ(a.imageIndex, 3);
    EXPECT_EQ(a.colour, 0x80FF0000u);
    EXPECT_EQ(a.angle, 90.0f);
    // The code ids became code-table positions (an empty entry for -1).
    EXPECT_GE(a.creationCode, 0);
    // Neither code id is set in the description, and still the two fields get separate positions
    // in the code table.
    EXPECT_NE(a.creationCode, a.preCreationCode);
    EXPECT_EQ((*room->instanceRecords)[1].objectIndex, -1);
    EXPECT_EQ(room->creationOrder, (std::vector<int32_t>{100002, 100001}));
}

// Bit 4 works the other way round from bits 1 and 2: setting it turns display clearing off. Flags
// of 0 therefore give false, false, true, and 7 (1 + 2 + 4) gives true, true, false.
TEST_F(RoomChunk, FlagsWordDecidesViewsAndClearing) {
    struct Case {
        uint16_t flags;
        bool views, viewports, display;
    };
    // Each load replaces the rooms of the one before, so slot 0 holds the room of the current
    // case.
    for (const Case& c : {Case{0, false, false, true}, Case{4, false, false, false}, Case{7, true, true, false},
                          Case{1, true, false, true}}) {
        databuild::RoomDescription r;
        r.name = "rm";
        r.flags = c.flags;
        ASSERT_TRUE(Load(Build({r})));
        const CRoom* room = Room_GetAsset(0);
        EXPECT_EQ(room->enableViews, c.views) << c.flags;
        EXPECT_EQ(room->clearViewportBackground, c.viewports) << c.flags;
        EXPECT_EQ(room->clearDisplayBuffer, c.display) << c.flags;
    }
}

TEST_F(RoomChunk, EntryVersionAndFormatVersionGateTheirFields) {
    databuild::RoomDescription r = TwoViewRoom();
    r.entryVersion = 3;  // no creation order
    // Format version 5 goes to both the builder and the loader, since the two must agree on which
    // fields an entry has.
    ASSERT_TRUE(Load(Build({r}, 5), nullptr, 5));
    const CRoom* room = Room_GetAsset(0);
    // The description does list two ids, so an empty order shows that the entry version kept it
    // out.
    EXPECT_TRUE(room->creationOrder.empty());
    // Physics fields exist from format version 6.
    EXPECT_FALSE(room->physicsEnabled);
    // The description asks for 9.8, which would read back as 9 if the physics fields were taken
    // from this older format.
    EXPECT_EQ(room->physicsGravityY, 0);
}

TEST_F(RoomChunk, TheSequenceListReadsBackFromEntryVersionThree) {
    // Indices are kept as written, whether or not they name a sequence.
    const std::vector<int32_t> list = {4, -1, 0, 0x7FFFFFFF};
    struct Case {
        int16_t entryVersion;
        std::vector<int32_t> expected;
    };
    // The description carries the list in all three cases. At entry version 2 it must come back
    // empty, and from version 3 on unchanged, including the -1 and the largest int32.
    for (const Case& c : {Case{2, {}}, Case{3, list}, Case{4, list}}) {
        databuild::RoomDescription r = TwoViewRoom();
        r.entryVersion = c.entryVersion;
        r.sequences = list;
        ASSERT_TRUE(Load(Build({r}))) << c.entryVersion;
        EXPECT_EQ(Room_GetAsset(0)->sequences, c.expected) << c.entryVersion;
    }
    // No list: offset 0, an empty list.
    databuild::RoomDescription none = TwoViewRoom();
    const Bytes file = Build({none});
    // The word at 0x60 of a room entry is the file offset of its sequence list, and 0 stands for
    // no list rather than a list at the file start.
    EXPECT_EQ(Word(file, EntryOf(file, 0) + 0x60), 0u);
    ASSERT_TRUE(Load(file));
    EXPECT_TRUE(Room_GetAsset(0)->sequences.empty());

    databuild::RoomDescription listed = TwoViewRoom();
    listed.sequences = list;
    Bytes bad = Build({listed});
    // The inner Word follows the entry to its list, whose first word is the count. A count of
    // 0x10000000 four-byte indices would need 1 GiB, far past the end of this file.
    SetWord(bad, Word(bad, EntryOf(bad, 0) + 0x60), 0x10000000);
    std::string error;
    EXPECT_FALSE(Load(bad, &error));
    // The message has to name the room and the list, so a failure from some other check does not
    // pass for this one.
    EXPECT_NE(error.find("room 0: sequence list at 0x"), std::string::npos) << error;
}

TEST_F(RoomChunk, NoInstanceRecordsAndEmptySlots) {
    databuild::RoomDescription empty;
    empty.name = "rm_empty";
    databuild::RoomDescription gap;
    // An absent room still takes up slot 1, which keeps rm_last at index 2. Closing the gap would
    // shift the index of each later room.
    gap.present = false;
    databuild::RoomDescription last;
    last.name = "rm_last";
    ASSERT_TRUE(Load(Build({empty, gap, last})));
    EXPECT_EQ(Room_Count(), 3);
    // A room without instances has a null record block, not an empty one, so code that walks the
    // records must test the pointer first.
    EXPECT_EQ(Room_GetAsset(0)->instanceRecords, nullptr);
    EXPECT_FALSE(Room_Exists(1));
    EXPECT_EQ(Room_GetAsset(1), nullptr);
    // Asking for the name of an empty slot gives a placeholder text instead of null.
    EXPECT_STREQ(Room_GetName(1), "<undefined>");
    EXPECT_TRUE(Room_Exists(2));
    EXPECT_EQ(Room_FindByName("rm_last"), 2);
    EXPECT_EQ(Room_FindByName("RM_LAST"), -1);
    EXPECT_FALSE(Room_Exists(3));
    EXPECT_FALSE(Room_Exists(-1));
}

TEST_F(RoomChunk, AtMostEightViewRecordsAreRead) {
    databuild::RoomDescription r;
    r.name = "rm";
    // Ten records go in with objects 0 to 9. The last two have no slot in the room and must be
    // dropped without failing the load or overwriting the first ones.
    for (int32_t i = 0; i < 10; ++i) {
        databuild::RoomViewRecord v;
        v.object = i;
        r.views.push_back(v);
    }
    ASSERT_TRUE(Load(Build({r})));
    const CRoom* room = Room_GetAsset(0);
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) EXPECT_EQ(room->views[i].object, i);
}

TEST_F(RoomChunk, RoomOrderWalksAsTheOrderSays) {
    // No room is loaded here: the order is a plain list of indices, and walking it does not need
    // the rooms to exist.
    RoomOrder_Load({2, 0, 1});
    EXPECT_EQ(Room_First(), 2);
    EXPECT_EQ(Room_Last(), 1);
    EXPECT_EQ(Room_Next(2), 0);
    EXPECT_EQ(Room_Next(0), 1);
    EXPECT_EQ(Room_Previous(1), 0);
    EXPECT_EQ(Room_Previous(0), 2);
    // Room 0 stands at positions 0 and 2, and its last position counts: the next room is 2 and the
    // previous is 1. Taking the first position would give 1 as the next room and no previous one.
    RoomOrder_Load({0, 1, 0, 2});
    EXPECT_EQ(Room_Next(0), 2);
    EXPECT_EQ(Room_Previous(0), 1);
    // A room outside the order has neither.
    EXPECT_EQ(Room_Next(7), -1);
    EXPECT_EQ(Room_Previous(7), -1);
}

// Each corruption of a valid file must fail the load with a message and
// leave no half-read table.
TEST_F(RoomChunk, BadOffsetsAndLengthsFailTheLoadCleanly) {
    // The room gets a layer and a sequence list on top of its views and instances, so that the
    // corruptions below have a real list or record to damage.
    databuild::RoomDescription r = TwoViewRoom();
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    layer.instances = {100001};
    r.layers = {layer};
    r.sequences = {0, 1};
    const Bytes good = Build({r});
    // Proves that the file loads before it is damaged. It also leaves a room in the table, so the
    // first bad load has something to clear.
    ASSERT_TRUE(Load(good));

    struct Case {
        const char* what;
        void (*corrupt)(Bytes& file);
    };
    // List offsets are followed in steps: Word at the entry plus 0x2C gives the view list, whose
    // first word is the count and whose next word is the first record's offset. Sizes such as
    // f.size() - 8 start a record inside the file but let it run past the end. The large values
    // test the arithmetic too: 0x40000000 four-byte items come to 0 bytes in 32 bits. As floats,
    // 0x7FC00000 is not a number, 0xBF800000 is -1 and 0x7F800000 is infinity.
    const Case cases[] = {
        {"room count past the chunk", [](Bytes& f) { SetWord(f, ChunkData(f, "ROOM"), 1000000); }},
        {"entry outside the file", [](Bytes& f) { SetWord(f, ChunkData(f, "ROOM") + 4, uint32_t(f.size()) - 8); }},
        {"name text outside the file", [](Bytes& f) { SetWord(f, EntryOf(f, 0), uint32_t(f.size()) + 100); }},
        {"views list count too large", [](Bytes& f) { SetWord(f, Word(f, EntryOf(f, 0) + 0x2C), 0x10000000); }},
        {"view record outside the file",
         [](Bytes& f) { SetWord(f, Word(f, EntryOf(f, 0) + 0x2C) + 4, uint32_t(f.size()) - 16); }},
        {"instance record outside the file",
         [](Bytes& f) { SetWord(f, Word(f, EntryOf(f, 0) + 0x30) + 4, uint32_t(f.size()) - 20); }},
        {"legacy backgrounds", [](Bytes& f) { SetWord(f, Word(f, EntryOf(f, 0) + 0x28), 1); }},
        {"legacy tiles", [](Bytes& f) { SetWord(f, Word(f, EntryOf(f, 0) + 0x34), 1); }},
        {"creation order too long", [](Bytes& f) { SetWord(f, Word(f, EntryOf(f, 0) + 0x38), 0x7FFFFFFF); }},
        {"layer list outside the file", [](Bytes& f) { SetWord(f, EntryOf(f, 0) + 0x5C, 0xFFFFFFF0); }},
        {"layer record outside the file",
         [](Bytes& f) { SetWord(f, Word(f, EntryOf(f, 0) + 0x5C) + 4, uint32_t(f.size()) - 4); }},
        {"layer instance count too large", [](Bytes& f) { SetWord(f, LayerOf(f, 0, 0) + 0x30, 0x40000000); }},
        {"effect parameters past the file", [](Bytes& f) { SetWord(f, LayerOf(f, 0, 0) + 0x2C, 0x10000000); }},
        {"negative effect parameter count", [](Bytes& f) { SetWord(f, LayerOf(f, 0, 0) + 0x2C, 0xFFFFFFFF); }},
        {"physics gravity not a number", [](Bytes& f) { SetWord(f, EntryOf(f, 0) + 0x54, 0x7FC00000); }},
        {"physics scale of 0", [](Bytes& f) { SetWord(f, EntryOf(f, 0) + 0x58, 0); }},
        {"physics scale below 0", [](Bytes& f) { SetWord(f, EntryOf(f, 0) + 0x58, 0xBF800000); }},
        {"physics scale infinite", [](Bytes& f) { SetWord(f, EntryOf(f, 0) + 0x58, 0x7F800000); }},
        {"sequence list outside the file", [](Bytes& f) { SetWord(f, EntryOf(f, 0) + 0x60, uint32_t(f.size()) - 2); }},
        {"sequence count past the file", [](Bytes& f) { SetWord(f, Word(f, EntryOf(f, 0) + 0x60), 0x10000000); }},
        {"sequence count of every bit", [](Bytes& f) { SetWord(f, Word(f, EntryOf(f, 0) + 0x60), 0xFFFFFFFF); }},
    };
    for (const Case& c : cases) {
        // Every case damages a fresh copy, so a single fault is present at a time.
        Bytes bad = good;
        c.corrupt(bad);
        std::string error;
        EXPECT_FALSE(Load(bad, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // Neither the rooms of the earlier load nor those read before the fault may remain.
        EXPECT_EQ(Room_Count(), 0) << c.what;
    }
}

TEST_F(RoomChunk, UnterminatedTextAtTheFileEndIsRefused) {
    databuild::RoomDescription r;
    r.name = "rm";
    Bytes file = Build({r});
    // A name offset pointing at the last byte, which is not a terminator.
    file.push_back('x');
    // The word at 4 holds the file length without its eight-byte header. It has to grow with the
    // added byte, or that byte would lie outside the declared contents and the load could fail for
    // that instead.
    SetWord(file, 4, uint32_t(file.size()) - 8);
    // The offset itself is in range. What must fail is the search for the terminator, which has no
    // byte left to look at after the x.
    SetWord(file, EntryOf(file, 0), uint32_t(file.size()) - 1);
    std::string error;
    EXPECT_FALSE(Load(file, &error));
    EXPECT_NE(error.find("room name"), std::string::npos) << error;
}

TEST_F(RoomChunk, JsonDescriptionBuildsTheSameRooms) {
    // A null in the rooms array makes an empty slot, and the colour is text because JSON has no
    // hexadecimal numbers. The four cells fill the layer's 2 by 2 tiles.
    const char* json = R"({"header": {"roomOrder": [1, 0]},
        "rooms": [{"name": "rm_a", "width": 320, "flags": 1,
                   "views": [{"visible": true, "wview": 160}],
                   "instances": [{"x": 4, "y": 5, "object": 0, "id": 100010, "colour": "0xFF00FF00"}],
                   "layers": [{"name": "Tiles", "id": 9, "type": 4, "depth": 50, "tileSet": 0,
                               "tileWidth": 2, "tileHeight": 2, "cells": [5, 5, 5, 6]}],
                   "sequences": [3, 1]},
                  null]})";
    databuild::Description d;
    std::string error;
    ASSERT_TRUE(databuild::DescriptionFromJson(json, &d, &error)) << error;
    ASSERT_TRUE(Load(databuild::Build(d), &error)) << error;
    EXPECT_EQ(Room_Count(), 2);
    const CRoom* room = Room_GetAsset(0);
    EXPECT_EQ(room->width, 320);
    EXPECT_TRUE(room->enableViews);
    EXPECT_EQ(room->views[0].wview, 160.0f);
    // The text has to become the full 32-bit value, with the top byte kept.
    EXPECT_EQ((*room->instanceRecords)[0].colour, 0xFF00FF00u);
    ASSERT_NE(room->firstLayer, nullptr);
    EXPECT_EQ(room->firstLayer->id, 9);
    EXPECT_EQ(room->sequences, (std::vector<int32_t>{3, 1}));
    EXPECT_FALSE(Room_Exists(1));
}

}  // namespace

}  // namespace room_chunk_tests
