// Sequence events on the runner's own start-up, nothing faked: a room of
// the data file holds a sequence element whose sequence has a message
// keyframe with two texts, a moment and event functions (all scripts of the
// data file), and a listener object with step events and the
// broadcast-message event. The trace shows the order within each step: the
// sequence's step methods before the instances' step events, the messages
// (the sequence's broadcast method, then the instances') and the moment
// after the sequence update, an instance made during a delivery missing
// that message but getting the next, and an asynchronous system event
// reaching event_async_system. A second element plays a sequence that keys
// itself.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/data/ds_map.h"
#include "runner/net/async_queue.h"
#include "runner/room/layer.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/vm/authoring.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_call.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace sequence_events_harness_tests {
namespace {

constexpr int32_t kLate = 1;

std::vector<std::string> g_trace;
int32_t g_frame = 0;
float g_nestedHead = -1;
int32_t g_mapAfterDelivery = -2;

// The room's i-th sequence element's instance.
CSequenceInstance* ElementInstance(size_t i) {
    if (Room_Current == nullptr || i >= Room_Current->sequenceElementIds.size()) return nullptr;
    LayerElement* element = Room_Current->FindElementById(Room_Current->sequenceElementIds[i]);
    if (element == nullptr || element->Kind() != LAYER_ELEMENT_SEQUENCE) return nullptr;
    return SequenceManager::GetInstance(static_cast<LayerSequenceElement*>(element)->sequenceInstanceId);
}

// What a sequence method says: its name, then " #i" when self is the
// instance of the room's i-th sequence element other than the first, or
// "?" when it is no element's instance.
void Said(const char* what, CInstance* self) {
    std::string whose = "?";
    for (size_t i = 0; Room_Current != nullptr && i < Room_Current->sequenceElementIds.size(); ++i) {
        if (reinterpret_cast<ZQObjectBase*>(self) == ElementInstance(i)) whose = i == 0 ? "" : " #" + std::to_string(i);
    }
    g_trace.push_back(std::string("seq ") + what + whose);
}

// Whether the listener makes a seq_events element in the begin step and in
// the step of the first frame.
bool g_makeElements = false;

void MakeElement() {
    if (!g_makeElements || g_frame != 1 || Room_Current == nullptr) return;
    LayerElement* first = Room_Current->FindElementById(Room_Current->sequenceElementIds[0]);
    auto* element = static_cast<LayerSequenceElement*>(ElementPool_Alloc(LAYER_ELEMENT_SEQUENCE));
    element->sequence = 0;
    Room_Current->AddElement(first->layer, element, false);
    Room_Current->InstantiateElement(first->layer, element);
}

// async_load's "message" (or "event_type" when it has none).
std::string LoadedText(const char* key) {
    const int32_t map = Async_EventMapIndex();
    if (map < 0) return "<no map>";
    RValue value = CallReleasing("ds_map_find_value", {RValue_MakeReal(map), TextArgument(key)});
    std::string text = RValue_Kind(&value) == VALUE_STRING ? RValue_GetStringOrEmpty(&value) : "<none>";
    RValue_Free(&value);
    return text;
}

RValue* SeqBroadcast(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
    Said(("broadcast " + LoadedText("message")).c_str(), self);
    return result;
}

// The sequence's create method stores the broadcast method, bound to the
// listener: it runs with the sequence instance as self all the same.
RValue* SeqCreate(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
    Said("create", self);
    auto* instance = reinterpret_cast<CSequenceInstance*>(self);
    if (CSequence* sequence = SequenceManager::GetSequence(instance->sequenceIndex)) {
        RValue method{};
        VM_MakeMethod(&method, SeqBroadcast, reinterpret_cast<ZQObjectBase*>(Instance_FindById(100001)));
        sequence->AddRValueByName("event_broadcast_message", &method, PROPERTY_ALL);
        RValue_Free(&method);
    }
    return result;
}
// A method that says its name.
template <const char* Name>
RValue* SaysItsName(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
    Said(Name, self);
    return result;
}
constexpr char kStepBegin[] = "step_begin", kStep[] = "step", kStepEnd[] = "step_end", kMoment[] = "moment";
RValue* SeqAsync(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
    Said(("async " + LoadedText("event_type")).c_str(), self);
    return result;
}

void ListenerBeginStep(CInstance*, CInstance*) {
    ++g_frame;
    g_trace.push_back("begin step " + std::to_string(g_frame));
    MakeElement();
}
void ListenerStep(CInstance*, CInstance*) {
    g_trace.push_back("step");
    if (CSequenceInstance* nested = ElementInstance(1)) g_nestedHead = nested->headPosition;
    g_mapAfterDelivery = Async_EventMapIndex();
    if (g_frame == 2) Async_PostEvent(CreateDsMap(1, "event_type", 0.0, "test system event"), 75);
    MakeElement();
}
void ListenerEndStep(CInstance*, CInstance*) { g_trace.push_back("end step"); }
// The listener makes an obj_late at the first message.
void ListenerMessage(CInstance* self, CInstance*) {
    const std::string message = LoadedText("message");
    g_trace.push_back("listener " + message + " " + LoadedText("event_type"));
    if (message == "a") CallNumber("instance_create_depth", RealArguments({0, 0, 0, kLate}), self);
}
void ListenerAsync(CInstance*, CInstance*) { g_trace.push_back("listener async"); }
void LateMessage(CInstance*, CInstance*) { g_trace.push_back("late " + LoadedText("message")); }

ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_listener_BeginStep_0", reinterpret_cast<CompiledFunction>(ListenerBeginStep), nullptr},
    {"vnl_Object_obj_listener_Step_0", reinterpret_cast<CompiledFunction>(ListenerStep), nullptr},
    {"vnl_Object_obj_listener_EndStep_0", reinterpret_cast<CompiledFunction>(ListenerEndStep), nullptr},
    {"vnl_Object_obj_listener_Other_76", reinterpret_cast<CompiledFunction>(ListenerMessage), nullptr},
    {"vnl_Object_obj_listener_Other_75", reinterpret_cast<CompiledFunction>(ListenerAsync), nullptr},
    {"vnl_Object_obj_late_Other_76", reinterpret_cast<CompiledFunction>(LateMessage), nullptr},
    {"vnl_Script_scr_create", reinterpret_cast<CompiledFunction>(SeqCreate), nullptr},
    {"vnl_Script_scr_step_begin", reinterpret_cast<CompiledFunction>(SaysItsName<kStepBegin>), nullptr},
    {"vnl_Script_scr_step", reinterpret_cast<CompiledFunction>(SaysItsName<kStep>), nullptr},
    {"vnl_Script_scr_step_end", reinterpret_cast<CompiledFunction>(SaysItsName<kStepEnd>), nullptr},
    {"vnl_Script_scr_async", reinterpret_cast<CompiledFunction>(SeqAsync), nullptr},
    {"vnl_Script_scr_moment", reinterpret_cast<CompiledFunction>(SaysItsName<kMoment>), nullptr},
};
constexpr uint32_t kFirstScriptCode = 6;
const char* const kScriptNames[] = {"vnl_Script_scr_create", "vnl_Script_scr_step_begin", "vnl_Script_scr_step",
                                    "vnl_Script_scr_step_end", "vnl_Script_scr_async", "vnl_Script_scr_moment"};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

void Quiet(const char*) {}

databuild::SequenceKeyframeDescription Keyframe(float frame, databuild::SequenceKeyDescription key) {
    databuild::SequenceKeyframeDescription keyframe;
    keyframe.frame = frame;
    keyframe.channels = {std::move(key)};
    return keyframe;
}

databuild::Description Game() {
    databuild::ObjectDescription listener;
    listener.name = "obj_listener";
    listener.events = {{3, 1, 0}, {3, 0, 1}, {3, 2, 2}, {7, 76, 3}, {7, 75, 4}};
    databuild::Description game = OneRoomGame({listener});
    databuild::ObjectDescription late;
    late.name = "obj_late";
    late.events = {{7, 76, 5}};
    game.objects->push_back(late);
    game.scripts = std::vector<databuild::Script>{};
    for (uint32_t i = 0; i < std::size(kScriptNames); ++i) {
        game.scripts->push_back({true, kScriptNames[i], kFirstScriptCode + i});
    }

    // Looping, one frame a step, from 0: the texts at 1 are crossed in the
    // second step, the moment at 2 in the third.
    databuild::SequenceDescription events;
    events.name = "seq_events";
    events.loopmode = SEQUENCE_LOOP;
    events.playbackSpeedType = SEQUENCE_SPEED_PER_FRAME;
    events.playbackSpeed = 1;
    events.length = 4;
    databuild::SequenceKeyDescription texts;
    texts.messages = {std::string("a"), std::string("b")};
    events.messageKeyframes = {Keyframe(1, texts)};
    databuild::SequenceKeyDescription moment;
    moment.text = "vnl_Script_scr_moment";
    events.momentKeyframes = {Keyframe(2, moment)};
    events.eventFunctions = {{0, std::string("vnl_Script_scr_create")},
                             {4, std::string("vnl_Script_scr_step_begin")},
                             {3, std::string("vnl_Script_scr_step")},
                             {5, std::string("vnl_Script_scr_step_end")},
                             {6, std::string("vnl_Script_scr_async")},
                             {9, std::string("vnl_Script_scr_step")}};

    // A sequence whose sequence track keys itself.
    databuild::SequenceDescription nested;
    nested.name = "seq_nested";
    nested.loopmode = SEQUENCE_LOOP;
    nested.playbackSpeedType = SEQUENCE_SPEED_PER_FRAME;
    nested.playbackSpeed = 1;
    nested.length = 8;
    databuild::SequenceTrackDescription self;
    self.model = "VNSequenceTrack";
    databuild::SequenceKeyDescription selfKey;
    selfKey.index = 1;
    self.keyframes = {Keyframe(0, selfKey)};
    nested.tracks = {self};
    nested.messageKeyframes = {Keyframe(1, texts)};
    game.sequences = std::vector<databuild::SequenceDescription>{events, nested};

    databuild::LayerRecord assets;
    assets.name = "Assets";
    assets.id = 2;
    assets.type = databuild::LAYER_TYPE_ASSETS;
    for (int32_t index : {0, 1}) {
        databuild::SpriteItem element;
        element.index = index;
        assets.sequences.push_back(element);
    }
    game.rooms->at(0).layers.push_back(assets);
    return game;
}

void RunGame(int32_t frames, bool makeElements) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    g_trace.clear();
    g_frame = 0;
    g_makeElements = makeElements;
    Run_ResetServices();
    GameFile_SetDescriptorInit(Descriptor);
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(Game());
    ASSERT_TRUE(harness.Start(options));
    harness.StepFrames(frames);
    EXPECT_EQ(harness.Stop(), 0);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
}

TEST(SequenceEventsHarness, MethodsMessagesAndMomentsRunInTheStepsOrder) {
    RunGame(3, false);

    // The nested sequence's texts are delivered too (element 1, after
    // element 0's), but its sequence has no methods; its "a" makes a second
    // obj_late, which gets only the "b". The audio start's system event
    // reaches the sequence in the first step.
    const std::vector<std::string> expected = {
        "seq create",
        "seq step_begin", "begin step 1", "seq step", "step",
        "seq async audio_system_status", "listener async", "seq step_end", "end step",
        "seq step_begin", "begin step 2",
        "seq broadcast a", "listener a sequence event",
        "seq broadcast b", "listener b sequence event", "late b",
        "seq broadcast a", "listener a sequence event", "late a",
        "seq broadcast b", "listener b sequence event", "late b", "late b",
        "seq step", "step",
        "seq async test system event", "listener async",
        "seq step_end", "end step",
        "seq step_begin", "begin step 3", "seq moment", "seq step", "step", "seq step_end", "end step",
    };
    EXPECT_EQ(g_trace, expected);
    EXPECT_EQ(g_nestedHead, 3.0f) << "the self-keying sequence plays";
    EXPECT_EQ(g_mapAfterDelivery, -1) << "async_load reads -1 outside a delivery";
}

// An element made by the begin-step events has its create method called at
// once and its step method in that step; one made by the step events gets
// its step method from the next step on.
TEST(SequenceEventsHarness, AnElementMadeDuringAStepGetsTheStepMethodOnlyFromPhasesAfterIt) {
    RunGame(2, true);
    std::vector<std::string> calls;
    for (const std::string& entry : g_trace) {
        if (entry.rfind("seq create", 0) == 0 || entry.rfind("begin step", 0) == 0 ||
            entry == "seq step" || entry.rfind("seq step #", 0) == 0) {
            calls.push_back(entry);
        }
    }
    const std::vector<std::string> expected = {
        "seq create",
        "begin step 1", "seq create #2", "seq step", "seq step #2", "seq create #3",
        "begin step 2", "seq step", "seq step #2", "seq step #3",
    };
    EXPECT_EQ(calls, expected);
}

}  // namespace
}  // namespace sequence_events_harness_tests
