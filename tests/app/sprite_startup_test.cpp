// Sprites through the real runner's start-up with no service faked: the
// graphics start leaves game-data frames alone and gives bitmap frames
// entries of their own, the options chunk's inclusive-box bit reaches the
// scaled box, and new masks send the room's instances of the sprite for a
// fresh bounding box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runner/app/run_services.h"
#include "runner/app/service_listing.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/room.h"
#include "runner/sprite/sprite.h"
#include "tests/app/app_test_util.h"

namespace {

class SpriteStartUp : public AppTest {
protected:
    void TearDown() override {
        if (harness_.Started()) harness_.Stop();
        Run_ResetServices();
        AppTest::TearDown();
    }

    // One 8 x 8 sprite, an object drawn with it and a room holding one
    // instance of the object; bit 27 of the options when inclusive.
    void Start(bool inclusive) {
        databuild::Description game;
        game.header->roomOrder = {0};
        databuild::Options options;
        options.bits = inclusive ? (uint64_t(1) << 27) : 0;
        game.options = options;
        databuild::Sprite sprite;
        sprite.name = "spr_box";
        sprite.frames = {databuild::Image{8, 8, std::vector<uint8_t>(8 * 8 * 4, 255)}};
        sprite.originX = sprite.originY = 4;
        game.sprites = std::vector<databuild::Sprite>{sprite};
        databuild::ObjectDescription object;
        object.name = "obj_box";
        object.spriteWord = 0;
        game.objects = std::vector<databuild::ObjectDescription>{object};
        databuild::RoomDescription room;
        room.name = "rm_start";
        databuild::RoomInstance instance;
        instance.x = 20;
        instance.y = 30;
        instance.id = 100001;
        room.instances = {instance};
        game.rooms = std::vector<databuild::RoomDescription>{room};
        HarnessOptions run;
        run.gameData = databuild::Build(game);
        ASSERT_TRUE(harness_.Start(run)) << AllText();
    }

    RunnerHarness harness_;
};

TEST_F(SpriteStartUp, GameDataSpritesKeepTheirEntriesAndTheOptionsReachTheBox) {
    for (const bool inclusive : {false, true}) {
        SCOPED_TRACE(inclusive);
        Start(inclusive);
        const CSprite* sprite = Sprite_Get(0);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->ownsFrameEntries, 0);
        EXPECT_TRUE(sprite->textures.empty());
        const SpriteRect box = sprite->GetScaledBBox(1, 1);
        EXPECT_EQ(box.right, inclusive ? 3.0f : 4.0f);
        EXPECT_EQ(harness_.Stop(), 0);
        AppTest::ResetState();
    }
}

TEST_F(SpriteStartUp, NewMasksRefreshTheBoxesOfTheRoomsInstancesOfTheSprite) {
    Start(false);
    const std::vector<std::string> pending = Runner_PendingServices();
    EXPECT_EQ(std::count(pending.begin(), pending.end(), "Sprite.maskChanged"), 0);
    ASSERT_NE(Room_Current, nullptr);
    CInstance* instance = Room_Current->activeInstances.first;
    ASSERT_NE(instance, nullptr);

    // A sprite of the run: its bitmap frame gets an entry of its own and its
    // masks reach the instance that is given it.
    auto* own = new CSprite;
    auto* frame = new CBitmap32(4, 4, 0xFFFFFF);
    own->bitmaps.push_back(frame);
    own->width = own->height = 4;
    own->frameCount = 1;
    const int32_t index = Sprite_Add(own, "spr_made");
    own->BuildFrameEntries();
    instance->spriteIndex = index;
    instance->instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    own->SetCollisionMask(true, BBOX_MODE_FULL_IMAGE, {}, MASK_KIND_ELLIPSE, 0);
    EXPECT_EQ(own->runtimeMasks.size(), 1u);
    EXPECT_NE(instance->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace
