// Layer records: depths, classes and element kinds of a loaded room asset,
// effect parameters, tile-map cells, element order on reading and copying,
// layer ids, and the ordering rules of layer and element lists.
#include "room_test_util.h"

namespace room_layers_tests {

namespace {

using namespace roomtest;

// The tests load into global room storage that Room_GetAsset and Room_Count read, so the fixture
// empties it after each test, also when a failed ASSERT has left the body early. Suites that need
// only a local CRoom or the pools use plain TEST instead.
class RoomLayers : public ::testing::Test {
protected:
    void TearDown() override { Room_FreeAll(); }
};

// Follows the next links from the front, so the result is in list order, and a layer without
// elements gives an empty vector.
std::vector<int32_t> Kinds(const RoomLayer* layer) {
    std::vector<int32_t> kinds;
    for (const LayerElement* e = layer->first; e; e = e->next) kinds.push_back(e->Kind());
    return kinds;
}

// Skips elements of other kinds, which leaves just the relative order of the sprites. The cast is
// valid only after the Kind check.
std::vector<int32_t> SpriteIndices(const RoomLayer* layer) {
    std::vector<int32_t> out;
    for (const LayerElement* e = layer->first; e; e = e->next) {
        if (e->Kind() == LAYER_ELEMENT_SPRITE) out.push_back(static_cast<const LayerSpriteElement*>(e)->sprite);
    }
    return out;
}

// A room "rm" of one tile-map layer of width x height cells on tileSet; the
// cells are the caller's to give.
databuild::RoomDescription TileMapRoom(int32_t tileSet, int32_t width, int32_t height) {
    databuild::RoomDescription r;
    r.name = "rm";
    databuild::LayerRecord tiles;
    tiles.type = databuild::LAYER_TYPE_TILEMAP;
    tiles.tileSet = tileSet;
    tiles.tileWidth = width;
    tiles.tileHeight = height;
    // The layer list takes a copy of the record, so callers add their cells through r.layers[0].
    r.layers = {tiles};
    return r;
}

// The records stand in the order of ids 3, 7, 5, 4 with depths 0, 1000, -100, 100. Neither file
// order nor id order matches depth order, so a list that was not sorted by depth shows up at once.
// The highest id, 7, is not on the last record either.
databuild::RoomDescription LayeredRoom() {
    databuild::RoomDescription r;
    r.name = "rm_layers";
    databuild::LayerRecord instances;
    instances.name = "Instances";
    instances.id = 3;
    instances.depth = 0;
    instances.instances = {100001, 100002};
    databuild::LayerRecord background;
    background.name = "Background";
    background.id = 7;
    background.type = databuild::LAYER_TYPE_BACKGROUND;
    background.depth = 1000;
    background.hspeed = 0.5f;
    background.background.sprite = 4;
    background.background.htiled = true;
    // The top byte is the alpha and the low 24 bits the blend colour: 0x80112233 loads as alpha
    // 128/255 and blend 0x112233.
    background.background.colour = 0x80112233;
    background.background.imageSpeed = 2.0f;
    background.background.speedType = 1;
    databuild::LayerRecord assets;
    assets.name = "Assets";
    assets.id = 5;
    assets.type = databuild::LAYER_TYPE_ASSETS;
    assets.depth = -100;
    assets.xoffset = 3.0f;
    assets.visible = false;
    databuild::TileItem tile;
    tile.x = 16;
    tile.sprite = 2;
    tile.width = 8;
    assets.tiles = {tile};
    // Indices 1 to 3 make the sprite order visible: 3, 2, 1 after reading and 1, 2, 3 again in a
    // copy.
    for (int32_t i = 1; i <= 3; ++i) {
        databuild::SpriteItem s;
        s.name = "s" + std::to_string(i);
        s.index = i;
        s.frame = 2.0f;
        s.animationSpeed = 0.25f;
        s.colour = 0xFF0000FF;
        assets.sprites.push_back(s);
    }
    databuild::SpriteItem sequence;
    sequence.index = 6;
    sequence.frame = 12.0f;
    assets.sequences = {sequence};
    databuild::ParticleItem particles;
    particles.systemId = 9;
    particles.asset = 1;
    assets.particles = {particles};
    databuild::TextItem text;
    text.text = "Привет";
    text.halign = 1;
    text.valign = 2;
    text.wrap = true;
    assets.texts = {text};
    databuild::LayerRecord tiles;
    tiles.name = "Tiles";
    tiles.id = 4;
    tiles.type = databuild::LAYER_TYPE_TILEMAP;
    tiles.depth = 100;
    tiles.tileSet = 1;
    tiles.tileWidth = 3;
    tiles.tileHeight = 2;
    // Six cells for the 3 x 2 map, with a single value, a pair and a run of three, so that
    // decoding has to get different run lengths right.
    tiles.cells = {0, 0x10000001, 0x10000001, 7, 7, 7};
    r.layers = {instances, background, assets, tiles};
    return r;
}

TEST_F(RoomLayers, LoadedRoomHasItsLayersByDepthWithTheirElementKinds) {
    ASSERT_TRUE(Load(Build({LayeredRoom()})));
    CRoom* room = Room_GetAsset(0);
    ASSERT_EQ(room->layerCount, 4);
    std::vector<int32_t> depths, ids;
    for (const RoomLayer* l = room->firstLayer; l; l = l->next) {
        depths.push_back(l->depth);
        ids.push_back(l->id);
        EXPECT_EQ(l->layerClass, LAYER_CLASS_ROOM);
        EXPECT_FALSE(l->dynamic);
    }
    // Sorted by rising depth, the ids come out as 5 (-100), 3 (0), 4 (100) and 7 (1000).
    EXPECT_EQ(depths, (std::vector<int32_t>{-100, 0, 100, 1000}));
    EXPECT_EQ(ids, (std::vector<int32_t>{5, 3, 4, 7}));

    RoomLayer* assets = room->FindLayerById(5);
    ASSERT_NE(assets, nullptr);
    EXPECT_FALSE(assets->visible);
    EXPECT_EQ(assets->xoffset, 3.0f);
    // Reading puts every non-instance element in front of the earlier ones.
    EXPECT_EQ(Kinds(assets), (std::vector<int32_t>{LAYER_ELEMENT_TEXT, LAYER_ELEMENT_PARTICLE_SYSTEM,
                                                   LAYER_ELEMENT_SEQUENCE, LAYER_ELEMENT_SPRITE, LAYER_ELEMENT_SPRITE,
                                                   LAYER_ELEMENT_SPRITE, LAYER_ELEMENT_TILE}));
    EXPECT_EQ(SpriteIndices(assets), (std::vector<int32_t>{3, 2, 1}));
    // Three steps from the front pass the text, the particle system and the sequence. The fourth
    // element is the sprite read last, s3.
    const auto* sprite = static_cast<const LayerSpriteElement*>(assets->first->next->next->next);
    EXPECT_STREQ(sprite->name, "s3");
    EXPECT_EQ(sprite->imageIndex, 2.0f);
    // The record's single frame value, 2.0, ends up in both the image index and the sequence head
    // position.
    EXPECT_EQ(sprite->sequenceHeadPosition, 2.0f);
    EXPECT_EQ(sprite->imageSpeed, 0.25f);
    // 0xFF0000FF splits into alpha 0xFF, which is 1.0, and blend 0x0000FF.
    EXPECT_EQ(sprite->blend, 0x0000FF);
    EXPECT_FLOAT_EQ(sprite->alpha, 1.0f);
    const auto* text = static_cast<const LayerTextElement*>(assets->first);
    EXPECT_STREQ(text->text, "Привет");
    EXPECT_EQ(text->halign, 1);
    EXPECT_EQ(text->valign, 2);
    EXPECT_TRUE(text->wrap);
    // The tile was read before the other elements, so each later one went in front of it and it
    // ends up last.
    const auto* tile = static_cast<const LayerTileElement*>(assets->last);
    EXPECT_TRUE(tile->visible);
    EXPECT_EQ(tile->x, 16.0f);
    EXPECT_EQ(tile->width, 8);

    // Lookup by name ignores case: the record is called "Background".
    RoomLayer* background = room->FindLayerByName("BACKGROUND");
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->hspeed, 0.5f);
    ASSERT_EQ(Kinds(background), (std::vector<int32_t>{LAYER_ELEMENT_BACKGROUND}));
    const LayerBackground& b = *static_cast<const LayerBackgroundElement*>(background->first)->background;
    EXPECT_EQ(b.sprite, 4);
    EXPECT_TRUE(b.htiled);
    EXPECT_EQ(b.blend, 0x112233);
    EXPECT_NEAR(b.alpha, 128.0f / 255.0f, 1e-6);
    EXPECT_EQ(b.speedType, 1);
    EXPECT_EQ(background->first->name, background->name);

    RoomLayer* instances = room->FindLayerById(3);
    // Instance elements go to the front, so the file's order is reversed.
    ASSERT_EQ(instances->elementCount, 2);
    EXPECT_EQ(static_cast<const LayerInstanceElement*>(instances->first)->instanceId, 100002);
    EXPECT_EQ(room->GetInstanceLayerId(100001), 3);
    // An id that no layer holds gives -1 rather than an error.
    EXPECT_EQ(room->GetInstanceLayerId(42), -1);

    RoomLayer* tiles = room->FindLayerById(4);
    ASSERT_EQ(Kinds(tiles), (std::vector<int32_t>{LAYER_ELEMENT_TILEMAP}));
    const auto* map = static_cast<const LayerTilemapElement*>(tiles->first);
    EXPECT_EQ(map->width, 3);
    EXPECT_EQ(map->height, 2);
    // Loading leaves the cells coded: the element points into the data file's own bytes, so the
    // pointer is good only while that file stays loaded. Decoding happens when the layers are
    // copied into a running room.
    EXPECT_NE(map->coded, nullptr);
    EXPECT_TRUE(DataFile_ContainsPointer(map->coded));

    // Every element is found by its id, and its layer with it.
    for (const RoomLayer* l = room->firstLayer; l; l = l->next) {
        for (const LayerElement* e = l->first; e; e = e->next) {
            // Set back to null for each element, so that a lookup which fails to write the layer
            // cannot pass on the previous result.
            RoomLayer* found = nullptr;
            EXPECT_EQ(room->FindElementById(e->id, &found), e);
            EXPECT_EQ(found, l);
        }
    }
    // New layer ids continue after the highest one in the data, here Background's 7, so a layer
    // made at run time cannot take the id of a loaded one.
    EXPECT_EQ(Room_HighestDataLayerId(), 7);
    EXPECT_EQ(Layer_NextLayerId(), 8);
}

TEST_F(RoomLayers, CopyRestoresFileOrderAndDecodesTileCells) {
    ASSERT_TRUE(Load(Build({LayeredRoom()})));
    CRoom* asset = Room_GetAsset(0);
    // A local room, so it is destroyed at the end of the body, before TearDown frees the asset it
    // was copied from.
    CRoom running;
    running.CopyLayersFrom(*asset);
    ASSERT_EQ(running.layerCount, 4);
    RoomLayer* assets = running.FindLayerById(5);
    ASSERT_NE(assets, nullptr);
    // The asset lists the sprites as 3, 2, 1 because reading prepends; copying turns that round
    // again and gives the file's order.
    EXPECT_EQ(SpriteIndices(assets), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Kinds(assets).front(), LAYER_ELEMENT_TILE);
    // Copies keep the element ids and names of the asset's elements.
    for (const LayerElement* e = assets->first; e; e = e->next) {
        LayerElement* original = asset->FindElementById(e->id);
        ASSERT_NE(original, nullptr);
        EXPECT_EQ(original->Kind(), e->Kind());
        // This compares the name pointers themselves, not their text: a copied element shares the
        // name of the asset's element instead of holding a string of its own.
        EXPECT_EQ(original->name, e->name);
    }
    const auto* map = static_cast<const LayerTilemapElement*>(running.FindLayerById(4)->first);
    // A copied tile map has its cells decoded into a vector of its own and no longer refers to the
    // coded bytes in the data file.
    EXPECT_EQ(map->coded, nullptr);
    EXPECT_EQ(map->cells, (std::vector<uint32_t>{0, 0x10000001, 0x10000001, 7, 7, 7}));
    EXPECT_EQ(static_cast<const LayerInstanceElement*>(running.FindLayerById(3)->first)->instanceId, 100001);
    // The copy's layers are its own: clearing it leaves the asset whole.
    running.ClearLayers();
    // The asset still lists its sprites in reading order afterwards, so neither the copy nor the
    // clearing relinked its elements.
    EXPECT_EQ(running.layerCount, 0);
    EXPECT_EQ(asset->layerCount, 4);
    EXPECT_EQ(SpriteIndices(asset->FindLayerById(5)), (std::vector<int32_t>{3, 2, 1}));
}

TEST_F(RoomLayers, EffectParametersGroupByNameAndDecodeColours) {
    databuild::RoomDescription r;
    r.name = "rm";
    databuild::LayerRecord fx;
    fx.name = "Effect";
    fx.id = 1;
    fx.type = databuild::LAYER_TYPE_EFFECT;
    fx.effectType = "_filter_tintfilter";
    fx.effectParams = {
        {0, "g_Strength", "0.5"},       {0, "g_Strength", "2"},        {1, "g_Tint", "#FF0000FF"},
        {1, "g_Plain", "FF0000FF"},     {2, "g_Texture", "noise.png"}, {2, "g_Sampler", "linear"},
        {1, "g_Half", "#80402010"},
    };
    databuild::LayerRecord plain;
    plain.name = "Plain";
    plain.id = 2;
    // An effect can also sit on a layer of another type; such a layer loads with its effect info
    // and no elements.
    plain.type = 5;  // carries no data of its own
    plain.effectType = "_filter_blur";
    plain.effectParams = {{0, "g_Radius", "3"}};
    r.layers = {fx, plain};
    ASSERT_TRUE(Load(Build({r})));
    CRoom* room = Room_GetAsset(0);

    const RoomLayer* layer = room->FindLayerById(1);
    ASSERT_NE(layer->effectInfo, nullptr);
    const LayerEffectInfo& info = *layer->effectInfo;
    EXPECT_EQ(info.typeName, "_filter_tintfilter");
    EXPECT_FALSE(info.singleLayerOnly);
    // Seven records give five parameters: the two g_Strength records merge into one, and g_Texture
    // gets no entry in this list.
    ASSERT_EQ(info.params.size(), 5u);
    EXPECT_EQ(info.params[0].name, "g_Strength");
    EXPECT_EQ(info.params[0].type, EFFECT_PARAM_FLOAT);
    // Records of the same name add their values to one parameter in record order, "0.5" and then
    // "2".
    EXPECT_EQ(info.params[0].floats, (std::vector<float>{0.5f, 2.0f}));
    EXPECT_EQ(info.params[1].floats, (std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f}));
    // The same digits as g_Tint but without the leading '#' are not read as a colour and give four
    // zeros.
    EXPECT_EQ(info.params[2].floats, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
    // With g_Texture absent, g_Sampler follows g_Plain directly and takes index 3.
    EXPECT_EQ(info.params[3].name, "g_Sampler");
    EXPECT_EQ(info.params[3].type, EFFECT_PARAM_TEXT);
    EXPECT_EQ(info.params[3].texts, (std::vector<std::string>{"linear"}));
    // The bytes of a colour are taken from the last to the first: "#80402010" gives 0x10, 0x20,
    // 0x40, 0x80, each divided by 255. g_Tint reads the same in both directions, so only this
    // value shows the order.
    EXPECT_EQ(info.params[4].floats,
              (std::vector<float>{0x10 / 255.0f, 0x20 / 255.0f, 0x40 / 255.0f, 0x80 / 255.0f}));
    EXPECT_EQ(layer->elementCount, 0);

    const RoomLayer* other = room->FindLayerById(2);
    ASSERT_NE(other->effectInfo, nullptr);
    // The flag is clear for the layer of the effect type and set for an effect attached to a layer
    // of another type.
    EXPECT_TRUE(other->effectInfo->singleLayerOnly);
    EXPECT_EQ(other->elementCount, 0);

    // A deep copy: the running room's info is its own.
    CRoom running;
    running.CopyLayersFrom(*room);
    ASSERT_NE(running.FindLayerById(1)->effectInfo, nullptr);
    // Compares addresses: a shared info object would have the same contents but would let a change
    // in the running room reach the asset.
    EXPECT_NE(running.FindLayerById(1)->effectInfo.get(), layer->effectInfo.get());
    EXPECT_EQ(running.FindLayerById(1)->effectInfo->params.size(), 5u);
}

// 1,000 layer-list entries naming one layer record of 1,000 effect
// parameters: each copy of the parameters is charged, so the load fails
// after a few copies instead of making a million.
TEST_F(RoomLayers, LayersSharingOneEffectRecordFailTheLoad) {
    databuild::RoomDescription r;
    r.name = "rm";
    databuild::LayerRecord fx;
    fx.name = "Effect";
    fx.id = 1;
    fx.type = 5;
    fx.effectType = "_filter_blur";
    for (int32_t i = 0; i < 1000; ++i) fx.effectParams.push_back({0, "g_Radius" + std::to_string(i), "3"});
    r.layers.assign(1000, databuild::LayerRecord{});
    r.layers[0] = fx;
    Bytes file = Build({r});
    // The unchanged file has to load first, so that the later failure can come only from the
    // repointed list entries.
    ASSERT_TRUE(Load(file));
    // The word at 0x5C in the room's entry is the offset of its layer list. One word precedes the
    // list's entries, so entry k is at list + 4 + 4 * k.
    const uint32_t list = Word(file, EntryOf(file, 0) + 0x5C);
    // Starts at 1 because entry 0 is the one LayerOf reads the shared record's offset from.
    for (uint32_t k = 1; k < 1000; ++k) SetWord(file, list + 4 + 4 * k, LayerOf(file, 0, 0));
    std::string error;
    EXPECT_FALSE(Load(file, &error));
    EXPECT_NE(error.find("effect parameter"), std::string::npos) << error;
    // The earlier load had succeeded, so this also shows that a failed load leaves no rooms
    // behind, old or new.
    EXPECT_EQ(Room_Count(), 0);
}

TEST_F(RoomLayers, TileMapWithoutTileSetGivesAnEmptyLayer) {
    ASSERT_TRUE(Load(Build({TileMapRoom(-1, 4, 4)})));
    // The layer record itself is kept; only its tile-map element is left out.
    EXPECT_EQ(Room_GetAsset(0)->firstLayer->elementCount, 0);
}

TEST_F(RoomLayers, TileMapLargerThanItsDataIsRefused) {
    databuild::RoomDescription r = TileMapRoom(0, 2, 2);
    r.layers[0].cells = {1, 2, 3, 4};
    Bytes file = Build({r});
    ASSERT_TRUE(Load(file));
    const uint32_t layer = LayerOf(file, 0, 0);
    // The height stays 2. 0x7FFFFFFF x 2 no longer fits a signed 32-bit count, and 0x80000000 is
    // negative as a signed width and wraps to 0 when doubled in 32 bits. 0x01000000 overflows
    // nothing but asks for 33,554,432 cells, about 1.3 MB even in the longest runs of 128 cells
    // per 5 bytes.
    for (uint32_t w : {0x7FFFFFFFu, 0x01000000u, 0x80000000u}) {
        // Each width is written into a fresh copy, so the cases do not build on one another.
        Bytes bad = file;
        SetWord(bad, layer + 0x30 + 4, w);
        std::string error;
        EXPECT_FALSE(Load(bad, &error)) << w;
        EXPECT_NE(error.find("tile map"), std::string::npos) << error;
        EXPECT_EQ(Room_Count(), 0);
    }
}

// A stream whose last run goes past width x height is cut at the last cell.
// (The stream has no terminator of its own, so a short one reads on into the
// bytes after it; the decoder test covers short streams.)
TEST_F(RoomLayers, TileCellsOfAnOverlongStreamStayInsideTheMap) {
    struct Case {
        std::vector<uint8_t> coded;
        std::vector<uint32_t> cells;
    };
    // A header byte with the top bit set repeats the next 4-byte little-endian value (low 7 bits +
    // 1) times; without that bit it gives the number of separate values that follow. So 0xFF is
    // 128 repeats, 0x05 is five values of which the fifth is dropped, and in the last case 0x82 is
    // three repeats after the single value 3.
    const Case cases[] = {
        {{0xFF, 5, 0, 0, 0}, {5, 5, 5, 5}},                          // 128 repeats into 4 cells
        {{0x05, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0}, {1, 2, 3, 4}},
        {{0x00, 0x01, 3, 0, 0, 0, 0x82, 4, 0, 0, 0}, {3, 4, 4, 4}},  // empty run, then two runs
    };
    for (const Case& c : cases) {
        databuild::RoomDescription r = TileMapRoom(0, 2, 2);
        r.layers[0].codedCells = c.coded;
        ASSERT_TRUE(Load(Build({r})));
        CRoom running;
        // The copy is what decodes the stream, so the loaded asset alone would not exercise the
        // limit.
        running.CopyLayersFrom(*Room_GetAsset(0));
        EXPECT_EQ(static_cast<const LayerTilemapElement*>(running.firstLayer->first)->cells, c.cells);
    }
}

// Calls the decoder directly, which allows short streams: its length argument ends the input, so
// no neighbouring bytes are read as further runs.
TEST(TileDecoder, RunsAsCoded) {
    struct Case {
        std::vector<uint8_t> coded;
        int32_t count;
        std::vector<uint32_t> cells;
        int32_t written;
    };
    // The written count covers only cells taken from the stream, and the rest are set to zero: a
    // value cut off after two of its four bytes writes nothing and leaves 0, 0, 0. A literal count
    // of 0 is skipped, while 0x80 still means one repeat.
    const Case cases[] = {
        {{0x83, 7, 0, 0, 0}, 4, {7, 7, 7, 7}, 4},
        {{0x02, 1, 0, 0, 0, 2, 0, 0, 0}, 2, {1, 2}, 2},
        {{0x00, 0x80, 6, 0, 0, 0}, 1, {6}, 1},
        {{0x85, 1, 0, 0, 0}, 3, {1, 1, 1}, 3},       // cut at the count
        {{0x83, 1, 0}, 3, {0, 0, 0}, 0},             // truncated value
        {{}, 2, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        // Exactly count cells, so that a write past them is caught.
        std::vector<uint32_t> cells(size_t(c.count), 0xDEADBEEF);
        const auto source = std::make_unique<uint8_t[]>(c.coded.size() + 1);
        // An empty vector's data() may be null, which memcpy must not be given even for zero
        // bytes.
        if (!c.coded.empty()) std::memcpy(source.get(), c.coded.data(), c.coded.size());
        EXPECT_EQ(Tilemap_DecodeRLE(source.get(), c.coded.size(), cells.data(), c.count), c.written);
        EXPECT_EQ(cells, c.cells);
    }
}

TEST(LayerOrder, ClassAndDepthDecideTheLayerListAndElementDepthTheUILists) {
    CRoom room;
    RoomLayer* a = room.CreateLayer(100, "a", LAYER_CLASS_ROOM);
    RoomLayer* b = room.CreateLayer(100, "b", LAYER_CLASS_ROOM);
    RoomLayer* back = room.CreateLayer(-100, nullptr, LAYER_CLASS_ROOM);
    RoomLayer* ui = room.CreateLayer(500, "ui", LAYER_CLASS_VIEW_UI);
    RoomLayer* gui = room.CreateLayer(0, "gui", LAYER_CLASS_GUI);
    std::vector<RoomLayer*> order;
    for (RoomLayer* l = room.firstLayer; l; l = l->next) order.push_back(l);
    // Class comes before depth: the GUI layer leads, then the view UI layer despite its depth of
    // 500, then the room layers by rising depth. Layers a and b share depth 100 and keep the order
    // they were made in.
    EXPECT_EQ(order, (std::vector<RoomLayer*>{gui, ui, back, a, b}));
    EXPECT_LT(a->id, b->id);
    EXPECT_EQ(room.FindLayerByName("A"), a);
    // A null name matches nothing, not even the layer that was created without a name.
    EXPECT_EQ(room.FindLayerByName(nullptr), nullptr);

    RoomLayer* dynamic = room.CreateDynamicLayer(100);
    // gui (0) and ui (500) sit in front, and the walk stops at the first
    // deeper layer, which is the view UI layer.
    EXPECT_EQ(room.FindLayerAtDepth(100, true), nullptr);
    // Writing the field does not relink the layer. The positions stay as they were, but the depths
    // now rise along the whole list (-200, -150, -100, 100), so the walk can reach the layers at
    // 100.
    gui->depth = -200;
    ui->depth = -150;
    // Without the dynamic-only flag the first layer of that depth wins, which is a. With it, a and
    // b are passed over.
    EXPECT_EQ(room.FindLayerAtDepth(100, false), a);
    EXPECT_EQ(room.FindLayerAtDepth(100, true), dynamic);
    // The depth has to match exactly; the layers at 100 are no substitute for 99.
    EXPECT_EQ(room.FindLayerAtDepth(99, false), nullptr);

    // On a UI layer higher element depths come first and equal ones keep
    // the order they were added in.
    std::vector<LayerElement*> added;
    for (int32_t depth : {10, 20, 10, 10}) {
        LayerElement* e = ElementPool_Alloc(LAYER_ELEMENT_SPRITE);
        // The pool hands out records with id -1, so the caller has to give each one an id before
        // linking it.
        e->id = Layer_NextElementId();
        e->elementDepth = depth;
        room.LinkElement(ui, e, false);
        added.push_back(e);
    }
    std::vector<LayerElement*> listed;
    for (LayerElement* e = ui->first; e; e = e->next) listed.push_back(e);
    // The element of depth 20 moves ahead of the first one, and the later two of depth 10 line up
    // behind it: added 1, 0, 2, 3.
    EXPECT_EQ(listed, (std::vector<LayerElement*>{added[1], added[0], added[2], added[3]}));

    // On a room layer instances go first, other elements after them.
    auto element = [&](int32_t kind) {
        LayerElement* e = ElementPool_Alloc(kind);
        e->id = Layer_NextElementId();
        room.LinkElement(a, e, false);
        return e;
    };
    LayerElement* s1 = element(LAYER_ELEMENT_SPRITE);
    LayerElement* i2 = element(LAYER_ELEMENT_INSTANCE);
    LayerElement* i1 = element(LAYER_ELEMENT_INSTANCE);
    LayerElement* s2 = element(LAYER_ELEMENT_SPRITE);
    LayerElement* i3 = element(LAYER_ELEMENT_INSTANCE);
    listed.clear();
    for (LayerElement* e = a->first; e; e = e->next) listed.push_back(e);
    // Both groups grow at their front. After s1, i2 and i1 the list is i1, i2, s1; s2 goes in
    // behind the instances but ahead of s1, and i3 takes the head.
    EXPECT_EQ(listed, (std::vector<LayerElement*>{i3, i1, i2, s2, s1}));
}

TEST(LayerPools, AnotherInitKeepsTheFreeRecords) {
    // Each data load sets the pools up again; records given back before stay
    // on the free list rather than being stranded under a new batch.
    LayerPools_Init();
    LayerElement* taken = ElementPool_Alloc(LAYER_ELEMENT_TILE);
    // Counted while the taken record is out, so the second init must leave exactly this number and
    // the later free must add one.
    const int32_t freeTiles = LayerPool_FreeCount(LAYER_ELEMENT_TILE);
    LayerPools_Init();
    EXPECT_EQ(LayerPool_FreeCount(LAYER_ELEMENT_TILE), freeTiles);
    ElementPool_Free(taken);
    EXPECT_EQ(LayerPool_FreeCount(LAYER_ELEMENT_TILE), freeTiles + 1);
}

TEST(LayerPools, RecordsGoBackToTheirPoolsReset) {
    CRoom room;
    // The counts are taken before anything is allocated and compared as differences, since other
    // tests may have grown the pools. Kind 0 stands for the layer records themselves.
    const int32_t freeLayers = LayerPool_FreeCount(0);
    const int32_t freeSprites = LayerPool_FreeCount(LAYER_ELEMENT_SPRITE);
    RoomLayer* layer = room.CreateLayer(0, "named", LAYER_CLASS_ROOM);
    auto* sprite = static_cast<LayerSpriteElement*>(ElementPool_Alloc(LAYER_ELEMENT_SPRITE));
    sprite->id = Layer_NextElementId();
    sprite->sprite = 12;
    // The sprite owns this array, so giving the record back has to release it as well as reset the
    // plain fields.
    sprite->clip.reset(new float[4]{0, 0, 1, 1});
    room.LinkElement(layer, sprite, false);
    EXPECT_EQ(LayerPool_FreeCount(0), freeLayers - 1);
    // Clearing the room returns the layer and the elements linked to it; the test does not free
    // the sprite itself.
    room.ClearLayers();
    EXPECT_EQ(LayerPool_FreeCount(0), freeLayers);
    EXPECT_EQ(LayerPool_FreeCount(LAYER_ELEMENT_SPRITE), freeSprites);
    // The records come back with their kinds' defaults.
    auto* again = static_cast<LayerSpriteElement*>(ElementPool_Alloc(LAYER_ELEMENT_SPRITE));
    // A record handed out again without a reset could still show sprite 12, its old id and its
    // clip.
    EXPECT_EQ(again->sprite, -1);
    EXPECT_EQ(again->id, -1);
    EXPECT_EQ(again->clip, nullptr);
    EXPECT_EQ(again->Kind(), LAYER_ELEMENT_SPRITE);
    ElementPool_Free(again);
    // Taking more than a batch grows the pool instead of failing.
    std::vector<LayerElement*> many;
    // The records are held until the loop ends, so the pool cannot meet the demand by handing the
    // same few out again.
    for (int32_t i = 0; i < 3000; ++i) many.push_back(ElementPool_Alloc(LAYER_ELEMENT_TILE));
    for (LayerElement* e : many) ElementPool_Free(e);
}

}  // namespace

}  // namespace room_layers_tests
