// The per-step layer update: offsets scroll on every layer, backgrounds
// and sprite elements animate by their sprites' frame counts with one
// correction a step, tile maps advance their frame, and the walk of a room
// layer stops at a deactivated instance.
#include <gtest/gtest.h>

#include <cmath>

#include "runner/core/instance.h"
#include "runner/core/room.h"
#include "runner/room/layer.h"
#include "runner/sprite/background.h"
#include "runner/sprite/sprite.h"
#include "tests/sprite/sprite_test_data.h"

namespace {

// Sprites: 0 has four frames at 15 frames a second, 1 has eight.
class LayerUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        LayerPools_Init();
        databuild::Description d;
        databuild::Sprite four, eight;
        four.name = "spr_four";
        four.frames.assign(4, databuild::Image{2, 2, std::vector<uint8_t>(16, 255)});
        four.playbackSpeed = 15.0f;
        eight.name = "spr_eight";
        eight.frames.assign(8, databuild::Image{2, 2, std::vector<uint8_t>(16, 255)});
        eight.playbackSpeed = 15.0f;
        d.sprites = std::vector<databuild::Sprite>{four, eight};
        // Tile set 0: two tiles of four frames, each frame 0.125 s.
        databuild::TilesetDescription set;
        set.name = "ts_water";
        set.source = databuild::Image{32, 16, std::vector<uint8_t>(32 * 16 * 4, 255)};
        set.columns = 2;
        set.frameCount = 4;
        set.frameLength = 125000;
        set.withImage = false;
        set.tileIds = {0, 1, 0, 1, 1, 0, 1, 0};
        // Tile set 1: the same frames with a frame length of 0.
        databuild::TilesetDescription still = set;
        still.name = "ts_still";
        still.frameLength = 0;
        d.tilesets = std::vector<databuild::TilesetDescription>{set, still};
        file_ = databuild::Build(d);
        std::string error;
        ASSERT_TRUE(LoadTilesetData(file_, &error)) << error;
        ASSERT_EQ(Sprite_GetAnimationFrameCount(0), 4);
        layer_ = room_.CreateLayer(0, "Layer", LAYER_CLASS_ROOM);
    }
    void TearDown() override {
        room_.ClearLayers();
        Background_FreeAll();
        UnloadSpriteData();
    }
    LayerBackground* AddBackground(RoomLayer* layer, int32_t sprite, float index, float speed, int32_t type) {
        auto* e = static_cast<LayerBackgroundElement*>(ElementPool_Alloc(LAYER_ELEMENT_BACKGROUND));
        e->background = std::make_unique<LayerBackground>();
        e->background->sprite = sprite;
        e->background->imageIndex = index;
        e->background->imageSpeed = speed;
        e->background->speedType = type;
        e->id = Layer_NextElementId();
        room_.LinkElement(layer, e, true);
        return e->background.get();
    }

    CRoom room_;
    RoomLayer* layer_ = nullptr;
    std::vector<uint8_t> file_;
};

TEST_F(LayerUpdate, OffsetsScrollOnEveryLayerVisibleOrNot) {
    layer_->hspeed = 2;
    layer_->vspeed = -1;
    layer_->visible = false;
    for (int i = 0; i < 3; ++i) room_.UpdateLayers(60);
    EXPECT_EQ(layer_->xoffset, 6);
    EXPECT_EQ(layer_->yoffset, -3);
}

TEST_F(LayerUpdate, BackgroundsWrapByTheirSpriteOnceAStep) {
    struct Case {
        int32_t sprite;
        float index, speed;
        int32_t type;
        double gameSpeed;
        float expected;
    } cases[] = {
        {0, 0.0f, 15.0f, 0, 30, 0.5f},    // frames a second at 30 steps a second
        {0, 3.8f, 0.5f, 1, 30, 0.3f},     // frames a step, wrapped by four
        {0, -0.25f, 0.0f, 1, 30, 3.75f},
        {0, 9.0f, 0.0f, 1, 30, 5.0f},     // one correction only
        {7, 9.0f, 1.0f, 1, 30, 10.0f},    // no sprite: no wrap
    };
    for (const Case& c : cases) {
        LayerBackground* b = AddBackground(layer_, c.sprite, c.index, c.speed, c.type);
        room_.UpdateLayers(c.gameSpeed);
        EXPECT_NEAR(b->imageIndex, c.expected, 1e-5) << c.index << " + " << c.speed;
        room_.ClearLayers();
        layer_ = room_.CreateLayer(0, "Layer", LAYER_CLASS_ROOM);
    }
}

TEST_F(LayerUpdate, SpriteElementsAndTileMapsAdvance) {
    auto* s = static_cast<LayerSpriteElement*>(ElementPool_Alloc(LAYER_ELEMENT_SPRITE));
    s->sprite = 1;
    s->imageIndex = 7.75f;
    s->imageSpeed = 2.0f;
    room_.LinkElement(layer_, s, true);
    room_.UpdateLayers(60);
    EXPECT_NEAR(s->imageIndex, 0.25f, 1e-6);
    // Waiting for removal: not animated.
    s->kind |= LAYER_ELEMENT_PENDING_REMOVAL;
    room_.UpdateLayers(60);
    EXPECT_NEAR(s->imageIndex, 0.25f, 1e-6);
    s->kind &= ~LAYER_ELEMENT_PENDING_REMOVAL;

    // Eight frames a second at 20 steps a second: 0.4 a step, wrapped by four.
    auto* map = static_cast<LayerTilemapElement*>(ElementPool_Alloc(LAYER_ELEMENT_TILEMAP));
    map->tileSet = 0;
    map->animationFrame = 3.8f;
    room_.LinkElement(layer_, map, true);
    room_.UpdateLayers(20);
    EXPECT_NEAR(map->animationFrame, 0.2f, 1e-5);
    // No tile set, or frames of length 0 (an endless step): no advance.
    for (int32_t tileSet : {5, 1}) {
        map->tileSet = tileSet;
        room_.UpdateLayers(20);
        EXPECT_NEAR(map->animationFrame, 0.2f, 1e-5) << tileSet;
    }
}

TEST_F(LayerUpdate, ARoomLayerStopsAtADeactivatedInstance) {
    CInstance instance(0, 0, 100001, -1, false);
    instance.instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    RoomLayer* gui = room_.CreateLayer(10, "Gui", LAYER_CLASS_GUI);
    for (RoomLayer* layer : {layer_, gui}) {
        auto* e = static_cast<LayerInstanceElement*>(ElementPool_Alloc(LAYER_ELEMENT_INSTANCE));
        e->instance = &instance;
        room_.LinkElement(layer, e, true);
    }
    LayerBackground* behindRoomLayer = AddBackground(layer_, 0, 0.0f, 1.0f, 1);
    LayerBackground* behindGuiLayer = AddBackground(gui, 0, 0.0f, 1.0f, 1);
    room_.UpdateLayers(60);
    EXPECT_EQ(behindRoomLayer->imageIndex, 0.0f);
    EXPECT_EQ(behindGuiLayer->imageIndex, 1.0f);
    for (RoomLayer* layer : {layer_, gui}) {
        for (LayerElement* e = layer->first; e; e = e->next) {
            if (e->Kind() == LAYER_ELEMENT_INSTANCE) static_cast<LayerInstanceElement*>(e)->instance = nullptr;
        }
    }
}

}  // namespace
