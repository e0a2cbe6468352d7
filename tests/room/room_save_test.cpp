// The room state of saved games: views truncated on the way out, an empty
// room's items, the groups of a saved layer block and what it leaves out, a
// method script written as -1, the physics error, reading with and without
// registration, and room states that do not read whole.
#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

#include "room_run_support.h"
#include "runner/core/object_kinds.h"
#include "runner/core/shared_string.h"
#include "runner/data/buffer.h"
#include "runner/data/save_stream.h"
#include "runner/room/room_elements.h"
#include "runner/vm/vnl_exception.h"

namespace room_save_tests {

namespace {

using namespace roomtest;

std::vector<uint8_t> Bytes(const IBuffer& buffer) { return {buffer.data, buffer.data + buffer.position}; }

// A fixed buffer over a copy of bytes, all of them used.
struct Source {
    explicit Source(std::vector<uint8_t> from)
        : bytes(std::move(from)), buffer(bytes.data(), int32_t(bytes.size()), buffer_fixed, 1, false) {
        buffer.usedSize = uint32_t(bytes.size());
    }
    std::vector<uint8_t> bytes;
    Buffer_Standard buffer;
};

int32_t WordAt(const std::vector<uint8_t>& bytes, size_t at) {
    int32_t value = 0;
    std::memcpy(&value, &bytes.at(at), 4);
    return value;
}

std::vector<int32_t> Kinds(const RoomLayer* layer) {
    std::vector<int32_t> kinds;
    for (const LayerElement* e = layer->first; e; e = e->next) kinds.push_back(e->Kind());
    return kinds;
}

// Tears a room read in a test down without events.
struct ReadRoom {
    ~ReadRoom() { room.SetDefaults(); }
    CRoom room;
};

class RoomSave : public RoomRunTest {
protected:
    void SetUp() override {
        RoomRunTest::SetUp();
        databuild::RoomDescription room;
        room.name = "saved";
        room.instances = {Record(100010, 0, 5, 6), Record(100011, 0, 7, 8)};
        Load({TracedObject("thing")}, {room}, {0});
        Room_Start(0, true);
        roomtest::g_trace.clear();
    }

    // A class-1 layer of the current room holding two sprites, a tile map
    // of 2 x 1 cells and one of the room's instances.
    RoomLayer* FillLayer() {
        CRoom* room = Room_Current;
        RoomLayer* layer = room->CreateLayer(200, "things", LAYER_CLASS_ROOM);
        auto* map = static_cast<LayerTilemapElement*>(ElementPool_Alloc(LAYER_ELEMENT_TILEMAP));
        map->tileSet = 3;
        map->width = 2;
        map->height = 1;
        map->cells = {7, 0x80000009u};
        map->x = 16;
        room->AddElement(layer, map, false);
        for (int32_t sprite : {4, 5}) {
            auto* s = static_cast<LayerSpriteElement*>(ElementPool_Alloc(LAYER_ELEMENT_SPRITE));
            s->sprite = sprite;
            s->blend = int32_t(0xFF00FF00u);
            s->x = float(sprite) * 10;
            room->AddElement(layer, s, false);
        }
        CInstance* instance = Instance_FindById(100010);
        room->RemoveInstanceFromLayer(instance);
        room->AddInstanceToLayer(layer, instance, 0);
        return layer;
    }
};

TEST_F(RoomSave, ViewValuesAreTruncatedTowardZero) {
    RoomView view;
    view.xview = 10.75f;
    view.yview = -3.5f;
    view.cameraID = 9;
    Buffer_Standard buffer(16, buffer_grow, 1);
    view.SaveState(&buffer);
    ASSERT_EQ(buffer.position, 17u * 4);
    Source source(Bytes(buffer));
    SaveStreamReader in(&source.buffer);
    RoomView back;
    ASSERT_TRUE(back.LoadState(in));
    EXPECT_EQ(back.xview, 10.0f);
    EXPECT_EQ(back.yview, -3.0f);
    EXPECT_EQ(back.cameraID, 9);
    EXPECT_EQ(back.wview, 640.0f);
}

TEST_F(RoomSave, AnEmptyRoomWritesItsItemsViewsAndThreeZeros) {
    CRoom room;
    Buffer_Standard buffer(16, buffer_grow, 1);
    room.SaveState(&buffer);
    const std::vector<uint8_t> bytes = Bytes(buffer);
    // A missing caption is the text of code 4; the creation code text is empty.
    const size_t items = 2 + 4 * 4 + 1 + 4;
    ASSERT_EQ(bytes.size(), items + 8 * 17 * 4 + 3 * 4);
    EXPECT_EQ(bytes[0], 4);
    for (size_t at = bytes.size() - 12; at < bytes.size(); at += 4) EXPECT_EQ(WordAt(bytes, at), 0) << at;

    Source source(bytes);
    SaveStreamReader in(&source.buffer);
    ReadRoom back;
    ASSERT_TRUE(back.room.LoadState(in, false));
    EXPECT_EQ(back.room.caption, SAVE_STREAM_NO_TEXT);
    EXPECT_TRUE(back.room.hasCaption);
    EXPECT_EQ(back.room.layerCount, 0);
    EXPECT_EQ(source.buffer.position, bytes.size());
}

TEST_F(RoomSave, ALayerBlockHoldsItsFourGroupsAndReadsBackTheSame) {
    RoomLayer* layer = FillLayer();
    // A method as the begin script is written as -1.
    RValue_AssignObject(&layer->beginScript, ZQObjectBase_Alloc(8, VALUE_UNSET, OBJECT_KIND_STRUCT));
    Buffer_Standard buffer(16, buffer_grow, 1);
    CRoom::WriteLayerState(layer, &buffer);
    RValue_Free(&layer->beginScript);
    RValue_InitUndefined(&layer->beginScript);
    const std::vector<uint8_t> bytes = Bytes(buffer);
    const size_t header = 4 + 7 + 4 * 11;  // id, "things", depth ... shader
    EXPECT_EQ(WordAt(bytes, header - 16), -1) << "begin script";
    EXPECT_EQ(WordAt(bytes, header), 0) << "backgrounds";
    EXPECT_EQ(WordAt(bytes, header + 4), 1) << "tile maps";
    const size_t map = 4 + 2 + 5 * 4 + 2 * 4 + 4;  // set, no name, x y w h frame, cells, mask
    EXPECT_EQ(WordAt(bytes, header + 8 + map), 2) << "sprites";
    EXPECT_EQ(WordAt(bytes, header + 12 + map + 2 * 40), 0) << "tiles";
    EXPECT_EQ(bytes.size(), header + 16 + map + 2 * 40) << "no element for the instance";

    Source source(bytes);
    SaveStreamReader in(&source.buffer);
    ReadRoom back;
    ASSERT_TRUE(back.room.ReadLayerState(in));
    RoomLayer* read = back.room.FindLayerById(layer->id);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->name, "things");
    EXPECT_EQ(read->depth, 200);
    EXPECT_EQ(read->layerClass, LAYER_CLASS_ROOM);
    EXPECT_EQ(Kinds(read), (std::vector<int32_t>{LAYER_ELEMENT_SPRITE, LAYER_ELEMENT_SPRITE, LAYER_ELEMENT_TILEMAP}));
    // Reading links each element in front of the others of its group, so
    // the sprites come back in the other order; each keeps its fields.
    auto sprites = [](const RoomLayer* from) {
        std::vector<std::tuple<int32_t, int32_t, float>> out;
        for (const LayerElement* e = from->first; e; e = e->next) {
            if (e->Kind() != LAYER_ELEMENT_SPRITE) continue;
            const auto* s = static_cast<const LayerSpriteElement*>(e);
            out.emplace_back(s->sprite, s->blend, s->x);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(sprites(read), sprites(layer));
    const auto* tiles = static_cast<const LayerTilemapElement*>(read->last);
    EXPECT_EQ(tiles->cells, (std::vector<uint32_t>{7, 0x80000009u}));
    EXPECT_EQ(tiles->tileSet, 3);
    EXPECT_EQ(tiles->x, 16.0f);
    EXPECT_EQ(tiles->name, nullptr);
    for (const LayerElement* e = read->first; e; e = e->next) {
        EXPECT_EQ(back.room.FindElementById(e->id), e);
        for (const LayerElement* o = layer->first; o; o = o->next) EXPECT_NE(e->id, o->id) << "a new element id";
    }
    // Layers made after the load never share a saved layer's id.
    EXPECT_GT(Layer_NextLayerId(), layer->id);
}

TEST_F(RoomSave, ARoomReadWithoutRegisteringKeepsItsInstancesInItsListsOnly) {
    FillLayer();
    Buffer_Standard buffer(16, buffer_grow, 1);
    Room_Current->SaveState(&buffer);
    Source source(Bytes(buffer));
    // The running room's instances leave the id map, as the load does.
    for (CInstance* i = Room_Current->activeInstances.first; i; i = i->roomNext) InstanceIds_Remove(i);
    {
        SaveStreamReader in(&source.buffer);
        ReadRoom stored;
        ASSERT_TRUE(stored.room.LoadState(in, false));
        ASSERT_EQ(stored.room.activeInstances.count, 2);
        EXPECT_EQ(stored.room.activeInstances.first->id, 100010);
        EXPECT_EQ(Instance_FindById(100010), nullptr);
        EXPECT_EQ(stored.room.activeInstances.first->instanceFlags & INSTANCE_FLAG_ON_LAYER, 0u);
        EXPECT_EQ(stored.room.activeInstances.first->objectListNodes, nullptr) << "in no object list";
    }
    source.buffer.Seek(0, 0);
    SaveStreamReader in(&source.buffer);
    ReadRoom current;
    ASSERT_TRUE(current.room.LoadState(in, true));
    CInstance* found = Instance_FindById(100010);
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found, Room_Current->activeInstances.first);
    EXPECT_NE(found->instanceFlags & INSTANCE_FLAG_ON_LAYER, 0u);
    RoomLayer* things = current.room.FindLayerByName("things");
    ASSERT_NE(things, nullptr);
    EXPECT_EQ(found->layer, things->id) << "back on its saved layer";
    for (CInstance* i = Room_Current->activeInstances.first; i; i = i->roomNext) InstanceIds_Add(i);
}

TEST_F(RoomSave, APhysicsRoomRaisesAndWithErrorsSuppressedIsWrittenAllTheSame) {
    Buffer_Standard plain(16, buffer_grow, 1);
    Room_Current->SaveState(&plain);
    Room_Current->physicsWorld = std::make_unique<CPhysicsWorldBase>();
    Buffer_Standard raised(16, buffer_grow, 1);
    std::string message = "<nothing raised>";
    try {
        Room_Current->SaveState(&raised);
    } catch (const ScriptException& thrown) {
        const RValue* text = ZQVNLException_Member(thrown.Value(), "message");
        message = text != nullptr && RValue_Kind(text) == VALUE_STRING ? text->str->text : "";
    }
    EXPECT_NE(message.find("ERROR: game_save unavailable for rooms using physics"), std::string::npos) << message;
    g_VMErrorState.suppressed = true;
    Buffer_Standard suppressed(16, buffer_grow, 1);
    Room_Current->SaveState(&suppressed);
    g_VMErrorState.suppressed = false;
    Room_Current->physicsWorld.reset();
    EXPECT_EQ(Bytes(suppressed), Bytes(plain));
}

TEST_F(RoomSave, RoomStatesThatDoNotReadWholeFailCleanly) {
    FillLayer();
    Buffer_Standard buffer(16, buffer_grow, 1);
    Room_Current->SaveState(&buffer);
    const std::vector<uint8_t> bytes = Bytes(buffer);
    for (size_t n = 0; n < bytes.size(); ++n) {
        Source source(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)));
        SaveStreamReader in(&source.buffer);
        ReadRoom back;
        EXPECT_FALSE(back.room.LoadState(in, false)) << n;
    }
    // The layer count and the first group count of the block announce far
    // more than the bytes hold.
    const size_t layers = 2 + 4 * 4 + 1 + 4 + 8 * 17 * 4;
    const size_t name = size_t(std::find(bytes.begin() + long(layers) + 8, bytes.end(), 0) - bytes.begin()) + 1;
    for (size_t at : {layers, name + 4 * 11}) {
        std::vector<uint8_t> bad = bytes;
        const int32_t huge = INT32_MAX;
        std::memcpy(&bad[at], &huge, 4);
        Source source(bad);
        SaveStreamReader in(&source.buffer);
        ReadRoom back;
        EXPECT_FALSE(back.room.LoadState(in, false)) << at;
    }
}

}  // namespace

}  // namespace room_save_tests
