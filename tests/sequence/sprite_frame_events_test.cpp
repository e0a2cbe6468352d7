// Sprites animated through their frame sequences: a sprite element's and an
// instance's image_index taken from the frames track at the head, the
// message events the head crosses gathered and delivered as "sprite event"
// messages with the element's or instance's id, layer_sprite_index through
// the frames track, and SetSpriteIndex putting the head at the first key.
#include <algorithm>
#include <string>
#include <vector>

#include "runner/app/frame_timer.h"
#include "runner/app/object_startup.h"
#include "runner/core/instance.h"
#include "runner/core/room.h"
#include "runner/data/ds_map.h"
#include "runner/net/async_queue.h"
#include "runner/object/object_services.h"
#include "runner/room/builtins_layers.h"
#include "runner/room/layer.h"
#include "runner/room/room.h"
#include "runner/sequence/sequence_events.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sprite/sprite_sequence.h"
#include "runner/vm/vm_call.h"
#include "tests/sequence/sprite_definition_test_support.h"
#include "tests/support/call_registered.h"

namespace sprite_frame_events_tests {
namespace {

struct Delivered {
    std::string message;
    std::string type;
    double id;
};
std::vector<Delivered> g_delivered;

std::string MapText(int32_t map, const char* key) {
    CDS_Map* m = DsMap_FromIndex(map);
    RValue k = TextArgument(key);
    const DsMapPair* pair = m != nullptr ? m->Find(&k) : nullptr;
    RValue_Free(&k);
    return pair != nullptr ? RValue_GetStringOrEmpty(&pair->value) : "<none>";
}

RValue* Broadcast(CInstance*, CInstance*, RValue* result, int32_t, RValue**) {
    const int32_t map = Async_EventMapIndex();
    CDS_Map* m = DsMap_FromIndex(map);
    RValue k = TextArgument("element_id");
    const DsMapPair* pair = m != nullptr ? m->Find(&k) : nullptr;
    RValue_Free(&k);
    g_delivered.push_back(
        {MapText(map, "message"), MapText(map, "event_type"), pair != nullptr ? RValue_ToReal(&pair->value) : -1});
    return result;
}

// A room whose one sequence element listens to the broadcasts (as a game's
// sequence with an event_broadcast_message method would), the frame timer
// at 60 steps a second, and the sprites' frame counts for the instances.
class SpriteFrameEvents : public SpriteDefinitionTest {
protected:
    void SetUp() override {
        SpriteDefinitionTest::SetUp();
        SequenceManager_Init();
        g_delivered.clear();
        previousFps_ = g_FrameTimer.GetFPS();
        g_FrameTimer.SetFPS(60);
        previousObjects_ = Object_Services();
        ObjectServices objects = previousObjects_;
        objects.spriteIsValid = [](int32_t index) { return Sprite_Get(index) != nullptr; };
        objects.spriteFrameCount = [](int32_t index) { return Sprite_Get(index)->frameCount; };
        objects.spriteFirstFrameHead = Sprite_FirstFrameHead;
        Object_SetServices(&objects);
        room_ = new CRoom();
        Room_Current = room_;
        layer_ = room_->CreateLayer(0, "Layer", LAYER_CLASS_ROOM);
        CSequence* listener = SequenceManager::CreateSequence();
        RValue method{};
        VM_MakeMethod(&method, Broadcast, nullptr);
        listener->AddRValueByName("event_broadcast_message", &method, PROPERTY_ALL);
        RValue_Free(&method);
        auto* element = static_cast<LayerSequenceElement*>(ElementPool_Alloc(LAYER_ELEMENT_SEQUENCE));
        element->sequence = listener->index;
        room_->AddElement(layer_, element, false);
        CSequenceInstance* instance = SequenceManager::CreateInstance();
        instance->sequenceIndex = listener->index;
        element->sequenceInstanceId = instance->id;
        room_->AddSequenceElementId(element->id);
    }
    void TearDown() override {
        SpriteSequence_ClearMessageEvents();
        Room_Current = nullptr;
        delete room_;
        Object_SetServices(&previousObjects_);
        g_FrameTimer.SetFPS(previousFps_);
        SequenceManager::FreeAll();
        SpriteDefinitionTest::TearDown();
    }

    // Four frames at 60 a second (one a step), messages at frames 1 and 3,
    // and the frames track's keyframes showing images 3, 2, 1, 0.
    int32_t MessagingSprite() {
        return ReadSprites(R"({"k": {"width": 2, "height": 2, "frame_speed": 60, "frames": [{}, {}, {}, {}],
            "messages": [{"frame": 1, "message": "one"}, {"frame": 3, "message": "three"}],
            "frame_info": [{"frame": 0, "duration": 1, "image_index": 3}, {"frame": 1, "duration": 1, "image_index": 2},
                           {"frame": 2, "duration": 1, "image_index": 1}, {"frame": 3, "duration": 1, "image_index": 0}]
            }})")[0];
    }

    LayerSpriteElement* SpriteElement(int32_t sprite) {
        auto* element = static_cast<LayerSpriteElement*>(ElementPool_Alloc(LAYER_ELEMENT_SPRITE));
        element->sprite = sprite;
        room_->AddElement(layer_, element, false);
        return element;
    }
    static std::vector<std::string> Messages() {
        std::vector<std::string> out;
        for (const Delivered& d : g_delivered) out.push_back(d.message);
        return out;
    }
    static void Deliver() {
        Sprite_DispatchMessageEvents();
        SpriteSequence_ClearMessageEvents();
    }

    CRoom* room_ = nullptr;
    RoomLayer* layer_ = nullptr;
    double previousFps_ = 0;
    ObjectServices previousObjects_{};
};

TEST_F(SpriteFrameEvents, ASpriteElementTakesItsFrameFromTheTrackAndSendsSpriteEventsWithItsId) {
    LayerSpriteElement* element = SpriteElement(MessagingSprite());
    std::vector<Delivered> second;
    const float frames[] = {2, 1, 0, 3, 2};
    const std::vector<std::vector<std::string>> messages = {{}, {"one"}, {}, {"three"}, {}};
    for (size_t step = 0; step < 5; ++step) {
        SCOPED_TRACE(step);
        g_delivered.clear();
        room_->UpdateLayers(60);
        EXPECT_EQ(element->imageIndex, frames[step]) << "the key's image at the head";
        Deliver();
        EXPECT_EQ(Messages(), messages[step]);
        if (step == 1) second = g_delivered;
    }
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].type, "sprite event");
    EXPECT_EQ(second[0].id, element->id);
    EXPECT_EQ(element->sequenceHeadPosition, 1.0f) << "wrapped by the loop";
}

TEST_F(SpriteFrameEvents, AnInstanceAnimatesThroughItsFrameSequenceWithItsIdAndFollowsAScriptsImageIndex) {
    auto* instance = new CInstance(0, 0, 100007, -1, false);
    instance->spriteIndex = MessagingSprite();
    Instance_AdvanceImage(instance);  // head 0 -> 1
    EXPECT_EQ(instance->sequenceHead, 1.0f);
    EXPECT_EQ(instance->imageIndex, 2.0f);
    Instance_AdvanceImage(instance);  // head 1 -> 2: crosses the message at 1
    EXPECT_EQ(instance->imageIndex, 1.0f);
    Deliver();
    ASSERT_EQ(Messages(), (std::vector<std::string>{"one"}));
    EXPECT_EQ(g_delivered[0].id, 100007);
    EXPECT_EQ(g_delivered[0].type, "sprite event");

    // A script set image_index 3.5: the head goes to 3.5 of 4 frames
    // without events, then advances to 4.5, wrapping to 0.5, with the
    // message at 3 not crossed (it lay behind the moved head).
    g_delivered.clear();
    instance->imageIndex = 3.5f;
    Instance_AdvanceImage(instance);
    EXPECT_EQ(instance->sequenceHead, 0.5f);
    EXPECT_EQ(instance->imageIndex, 3.0f);
    Deliver();
    EXPECT_TRUE(g_delivered.empty());

    // SetSpriteIndex to a sprite of fewer frames than image_index: the head
    // goes to the first key's start.
    const int32_t two = ReadSprites(R"({"two": {"width": 2, "height": 2, "frames": [{}, {}],
        "frame_info": [{"frame": 0.5, "duration": 1, "image_index": 0},
                       {"frame": 1.5, "duration": 1, "image_index": 1}]}})")[0];
    instance->imageIndex = 3;
    instance->SetSpriteIndex(two);
    EXPECT_EQ(instance->imageIndex, 0.0f);
    EXPECT_EQ(instance->sequenceHead, 0.5f);
    delete instance;
}

// A sprite played backward (a negative speed): over one whole loop each
// message is met once, as forward, not every message at every step.
TEST_F(SpriteFrameEvents, AnInstancesSpritePlayedBackwardMeetsEachMessageOncePerLoop) {
    const int32_t sprite = MessagingSprite();
    Sprite_SetPlaybackSpeed(*Sprite_Get(sprite), -60, 0);
    auto* instance = new CInstance(0, 0, 100008, -1, false);
    instance->spriteIndex = sprite;
    std::vector<std::string> met;
    for (int32_t step = 0; step < 4; ++step) {
        g_delivered.clear();
        Instance_AdvanceImage(instance);
        Deliver();
        for (const std::string& message : Messages()) met.push_back(message);
    }
    std::sort(met.begin(), met.end());
    EXPECT_EQ(met, (std::vector<std::string>{"one", "three"}));
    delete instance;
}

TEST_F(SpriteFrameEvents, OneFrameSpritesSendNothingAndLayerSpriteIndexGoesThroughTheFramesTrack) {
    LayerSpriteElement* single =
        SpriteElement(ReadSprites(R"({"one": {"width": 2, "height": 2, "frame_speed": 60, "frames": [{}],
            "messages": [{"frame": 0, "message": "only"}]}})")[0]);
    for (int32_t step = 0; step < 3; ++step) room_->UpdateLayers(60);
    EXPECT_EQ(SpriteSequence_PendingMessageEventCount(), 0) << "a one-frame loop never moves its head";
    EXPECT_EQ(single->imageIndex, 0.0f);

    Builtins_LayerSprite_Register();
    LayerSpriteElement* element = SpriteElement(MessagingSprite());
    CallNumber("layer_sprite_index", RealArguments({double(element->id), 7.5}));
    EXPECT_EQ(element->imageIndex, 3.5f) << "wrapped into the four keyframes";
    EXPECT_EQ(element->sequenceHeadPosition, 3.5f) << "halfway into keyframe 3";
}

}  // namespace
}  // namespace sprite_frame_events_tests
