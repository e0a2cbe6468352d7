// Sequence events over a room of sequence elements with a fixed game speed
// and no objects: which message keyframes and moments a step's head
// crosses and in what order (a loop wrap, a ping-pong turn), the delivered
// maps and async_load, paused and finished instances, the event methods
// called unbound with the sequence instance as self, the binding of the
// data's event functions and moment names, and game code that tears the
// element or instance down during a delivery.
#include <string>
#include <vector>

#include "runner/core/room.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/net/async_queue.h"
#include "runner/room/layer.h"
#include "runner/room/room.h"
#include "runner/room/room_elements.h"
#include "runner/sequence/sequence_events.h"
#include "runner/sequence/sequence_playback.h"
#include "runner/sequence/sequence_services.h"
#include "runner/vm/vm_call.h"
#include "tests/sequence/sequence_test_support.h"
#include "tests/support/call_registered.h"

namespace sequence_events_tests {
namespace {

// One call of an event method as the probe saw it.
struct Call {
    std::string what;     // the message text, or the method's name
    std::string type;     // "event_type" of the delivered map
    double elementId;     // "element_id" of the delivered map
    int32_t map;          // async_load during the call
    ZQObjectBase* self;
};

// Assigning Probe{} wipes the recorded calls and the hook together, which tests use to start a
// second count midway.
struct Probe {
    std::vector<Call> calls;
    // Run by the broadcast method at its first call.
    void (*atFirstCall)() = nullptr;
};
// It is global because event methods and the hook are plain function pointers, with nowhere to
// carry a test's own state.
Probe g_probe;

std::string MapText(int32_t map, const char* key) {
    CDS_Map* m = DsMap_FromIndex(map);
    if (m == nullptr) return "<no map>";
    RValue k = TextArgument(key);
    const DsMapPair* pair = m->Find(&k);
    RValue_Free(&k);
    if (pair == nullptr) return "<none>";
    return RValue_GetStringOrEmpty(&pair->value);
}
// -12345 stands for both a missing map and a missing key; no test expects it as an element id.
double MapReal(int32_t map, const char* key) {
    CDS_Map* m = DsMap_FromIndex(map);
    RValue k = TextArgument(key);
    const DsMapPair* pair = m != nullptr ? m->Find(&k) : nullptr;
    RValue_Free(&k);
    return pair != nullptr ? RValue_ToReal(&pair->value) : -12345;
}

// Everything a test wants from the map is copied out during the call, because the map is destroyed
// once the delivery ends.
RValue* Broadcast(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
    const int32_t map = Async_EventMapIndex();
    g_probe.calls.push_back({MapText(map, "message"), MapText(map, "event_type"), MapReal(map, "element_id"), map,
                             reinterpret_cast<ZQObjectBase*>(self)});
    // The hook is cleared before it runs, so a delivery that happens inside it, or any later one,
    // cannot run it again.
    if (void (*run)() = g_probe.atFirstCall) {
        g_probe.atFirstCall = nullptr;
        run();
    }
    return result;
}
// The name is a template argument so that each event method is a separate function pointer that
// records its own name. Only message deliveries have their map read, so type and element id stay
// blank here.
template <const char* Name>
RValue* Named(CInstance* self, CInstance*, RValue* result, int32_t, RValue**) {
    g_probe.calls.push_back({Name, "", 0, Async_EventMapIndex(), reinterpret_cast<ZQObjectBase*>(self)});
    return result;
}
// These are named arrays because a string literal cannot be a template argument, while an array
// with static storage can.
constexpr char kMoment[] = "moment";
constexpr char kStep[] = "step";
constexpr char kCreate[] = "create";

// Gives each test a current room with one layer and a game speed of 60. Tests build sequences and
// elements with the static helpers, advance them with UpdateRoom, and then read g_probe for what
// was called.
class SequenceEvents : public SequenceManagerTest {
protected:
    void SetUp() override {
        SequenceManagerTest::SetUp();
        g_probe = Probe{};
        SequenceServices services{};
        services.gameSpeed = [] { return 60.0; };
        Sequence_SetServices(&services);
        previousElements_ = Room_ElementServices();
        // The table is a copy of the services already installed with one entry replaced, so the
        // others keep working and TearDown can put the original back.
        RoomElementServices elements = previousElements_;
        // Removing an element from the room destroys its sequence instance through this entry; the
        // test that removes elements during a delivery counts on it to reach zero instances.
        elements.sequenceDestroyInstance = [](int32_t id) {
            SequenceManager::DestroyInstance(SequenceManager::GetInstance(id));
        };
        Room_SetElementServices(&elements);
        room_ = new CRoom();
        Room_Current = room_;
        layer_ = room_->CreateLayer(0, "Sequences", LAYER_CLASS_ROOM);
    }
    void TearDown() override {
        // A message list survives the update that made it, so one may still be pending when a test
        // ends. It is cleared while the room exists, and Room_Current is reset before the room is
        // deleted so that it never points at freed memory.
        Sequence_ClearPendingEvents();
        SpriteSequence_ClearMessageEvents();
        Room_Current = nullptr;
        delete room_;
        Room_SetElementServices(&previousElements_);
        Sequence_SetServices(nullptr);
        SequenceManagerTest::TearDown();
    }

    // A sequence of the given loop mode and length, `speed` frames a step,
    // whose broadcast method is the probe unless told otherwise.
    static CSequence* Sequence(int32_t loopmode, float length, float speed, bool listens = true) {
        CSequence* sequence = SequenceManager::CreateSequence();
        sequence->loopmode = loopmode;
        sequence->length = length;
        sequence->playbackSpeed = speed;
        sequence->playbackSpeedType = SEQUENCE_SPEED_PER_FRAME;
        // With listens false, the sequence can still hold message keyframes, but its own instances
        // have no probe method to receive them.
        if (listens) SetMethod(sequence, "event_broadcast_message", Broadcast);
        return sequence;
    }
    // The local method value is freed once it has been stored, so the owner's member is what keeps
    // the method. A null bound gives no struct to bind to; passing one imitates a method made
    // inside another struct.
    static void SetMethod(ZQObjectBase* owner, const char* member, ScriptFunction function,
                          ZQObjectBase* bound = nullptr) {
        RValue method{};
        VM_MakeMethod(&method, function, bound);
        owner->AddRValueByName(member, &method, PROPERTY_ALL);
        RValue_Free(&method);
    }
    // A message keyframe of the texts at the frame.
    static void Message(CSequence* sequence, float frame, std::vector<std::string> texts) {
        auto* key = new CMessageEventKey();
        key->channel = 0;
        key->events = std::move(texts);
        auto channels = Channels({key});
        sequence->messageEventKeyframes->AddKeyframe(frame, 0, false, false, channels);
    }
    // The key is returned so that a test can give it an "event" method or a function name; left
    // alone, its "event" is -1.
    static CMomentEventKey* Moment(CSequence* sequence, float frame) {
        auto* key = new CMomentEventKey();
        key->channel = 0;
        auto channels = Channels({key});
        sequence->momentKeyframes->AddKeyframe(frame, 0, false, false, channels);
        return key;
    }
    // Does by hand what instantiating the element would do: the element refers to its sequence by
    // index and to its instance by id, and both are flagged as instantiated. The next update
    // therefore starts from exactly the head and direction given here.
    LayerSequenceElement* Element(const CSequence* sequence, float head, float direction = 1) {
        auto* element = static_cast<LayerSequenceElement*>(ElementPool_Alloc(LAYER_ELEMENT_SEQUENCE));
        element->sequence = sequence->index;
        room_->AddElement(layer_, element, false);
        CSequenceInstance* instance = SequenceManager::CreateInstance();
        instance->sequenceIndex = element->sequence;
        instance->headPosition = head;
        instance->headDirection = direction;
        instance->tracksInstantiated = true;
        element->sequenceInstanceId = instance->id;
        element->instantiated = true;
        // Puts the element on the room's list of sequence elements, the list the removal test
        // walks.
        room_->AddSequenceElementId(element->id);
        return element;
    }
    // Looks the instance up by id at each use instead of keeping a pointer, since an instance can
    // be destroyed while its element's id value remains.
    static CSequenceInstance* InstanceOf(const LayerSequenceElement* element) {
        return SequenceManager::GetInstance(element->sequenceInstanceId);
    }
    static std::vector<std::string> Said() {
        std::vector<std::string> said;
        for (const Call& call : g_probe.calls) said.push_back(call.what);
        return said;
    }

    CRoom* room_ = nullptr;
    RoomLayer* layer_ = nullptr;
    RoomElementServices previousElements_{};
};

// One step moves the head from 0 to 1 and crosses the keyframe at 0.5 once; its two texts make two
// separate calls.
TEST_F(SequenceEvents, EachTextIsOneDeliveryWithAFreshMapDestroyedAfterwards) {
    CSequence* sequence = Sequence(SEQUENCE_LOOP, 60, 1);
    Message(sequence, 0.5f, {"a", "b"});
    LayerSequenceElement* element = Element(sequence, 0);
    SequenceManager::UpdateRoom(room_);

    ASSERT_EQ(g_probe.calls.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const Call& call = g_probe.calls[i];
        EXPECT_EQ(call.what, i == 0 ? "a" : "b");
        EXPECT_EQ(call.type, "sequence event");
        EXPECT_EQ(call.elementId, element->id);
        EXPECT_GE(call.map, 0);
        EXPECT_EQ(call.self, InstanceOf(element)) << "called with the sequence instance as self";
        EXPECT_FALSE(Ds_Exists(DS_KIND_MAP, call.map)) << "each map destroyed after its delivery";
    }
    // -1 is the index outside any delivery, so async_load has been put back after the last one.
    EXPECT_EQ(Async_EventMapIndex(), -1);
    EXPECT_EQ(Sequence_PendingMessageEventCount(), 1) << "the list lives until the next update";
    // This step goes from 1 to 2, past the keyframe, so the count must stay at two.
    SequenceManager::UpdateRoom(room_);
    EXPECT_EQ(g_probe.calls.size(), 2u) << "crossed once";
}

// One step of an element from a head: the texts delivered, in order.
struct CrossingCase {
    const char* what;
    int32_t loopmode;
    float length;
    float speed;
    float head;
    float direction;
    std::vector<float> keys;  // each key's text is its frame
    std::vector<std::string> delivered;
};

// The elements under test do not listen themselves (a finished instance
// gets no method calls): a looping element with no keys does.
TEST_F(SequenceEvents, AStepDeliversTheKeysItsHeadCrossedInTheOrderItMetThem) {
    Element(Sequence(SEQUENCE_LOOP, 60, 1), 0);
    // The range includes the old head and excludes the new one: 10 + 3 gives 13, so 10 and 12 are
    // delivered and 13 waits for the next step. Backward from 13 to 10, 13 and 11 are delivered
    // but not 10. For the wrap, 58 + 4 = 62 becomes 2, so 59 comes before 1. The ends are the
    // exception: a ping-pong turn (9.2 + 1 passes 10) and a play-once stop (9 + 2 passes 10) both
    // deliver the key at 10.
    const CrossingCase cases[] = {
        {"forward: from the head up to the new head", SEQUENCE_LOOP, 60, 3, 10, 1, {9, 10, 12, 13}, {"10", "12"}},
        {"backward: the mirror", SEQUENCE_LOOP, 60, 3, 13, -1, {10, 11, 13, 14}, {"13", "11"}},
        {"a loop wrap 58 to 2", SEQUENCE_LOOP, 60, 4, 58, 1, {1, 30, 59}, {"59", "1"}},
        {"a ping-pong turn at the end", SEQUENCE_PING_PONG, 10, 1, 9.2f, 1, {9.5f, 10}, {"9.5", "10"}},
        {"play once reaching its length", SEQUENCE_PLAY_ONCE, 10, 2, 9, 1, {9.5f, 10}, {"9.5", "10"}},
        {"a negative speed runs backward", SEQUENCE_LOOP, 60, -2, 10, 1, {8, 9, 10}, {"10", "9"}},
    };
    for (const CrossingCase& c : cases) {
        SCOPED_TRACE(c.what);
        g_probe = Probe{};
        CSequence* sequence = Sequence(c.loopmode, c.length, c.speed, false);
        for (float key : c.keys) {
            // std::to_string writes six decimals, so 9.5 becomes "9.500000" and is cut to "9.5",
            // while 10 becomes "10.000000", then "10.", then "10".
            std::string text = std::to_string(key);
            text.erase(text.find_last_not_of('0') + 1);
            if (text.back() == '.') text.pop_back();
            Message(sequence, key, {text});
        }
        LayerSequenceElement* element = Element(sequence, c.head, c.direction);
        SequenceManager::UpdateRoom(room_);
        EXPECT_EQ(Said(), c.delivered);
        // Removes the case's element so that its keys are not crossed again in later cases. The
        // listener stays; six steps of one frame leave it far from its length of 60.
        room_->RemoveElementById(element->id, false, true, false);
    }
}

TEST_F(SequenceEvents, PausedAndFinishedInstancesCollectNothingEvenWhenForcedToUpdate) {
    CSequence* sequence = Sequence(SEQUENCE_LOOP, 60, 1);
    Message(sequence, 0.5f, {"paused"});
    Moment(sequence, 0.5f);
    LayerSequenceElement* paused = Element(sequence, 0);
    InstanceOf(paused)->paused = true;
    // Marks the head as changed, which forces an update on an instance that would otherwise not
    // advance. Even then the key at 0.5 must not be collected.
    paused->changeMask = SEQUENCE_CHANGE_HEAD_POSITION;
    LayerSequenceElement* finished = Element(sequence, 0);
    InstanceOf(finished)->finished = true;
    finished->changeMask = SEQUENCE_CHANGE_HEAD_POSITION;
    SequenceManager::UpdateRoom(room_);
    EXPECT_TRUE(g_probe.calls.empty());
    // The pending counts are checked as well, because with no playing instance to listen, an empty
    // call list alone would not show that nothing was collected.
    EXPECT_EQ(Sequence_PendingMessageEventCount(), 0);
    EXPECT_EQ(Sequence_PendingMomentCount(), 0);
}

// The step from 0 to 1 crosses 0.25, 0.5 and 0.75. Messages and moments are delivered as two
// groups, so the order between them does not follow the frames.
TEST_F(SequenceEvents, MomentsRunAfterTheMessagesUnboundWithTheInstanceAsSelf) {
    CSequence* sequence = Sequence(SEQUENCE_LOOP, 60, 1);
    Message(sequence, 0.5f, {"m"});
    CMomentEventKey* moment = Moment(sequence, 0.25f);
    // A script stored the moment's method bound to another struct.
    ZQObjectBase* elsewhere = ZQObjectBase_Alloc(Object_DefaultCapacity(), int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    // Paired with the Remove at the end of the test, so the struct stays in the container for as
    // long as the method may refer to it.
    ObjectContainer_Add(elsewhere);
    SetMethod(moment, "event", Named<kMoment>, elsewhere);
    Moment(sequence, 0.75f);  // its "event" stays -1: nothing is called
    LayerSequenceElement* element = Element(sequence, 0);
    SequenceManager::UpdateRoom(room_);

    EXPECT_EQ(Said(), (std::vector<std::string>{"m", "moment"})) << "the moment at 0.25 after the message at 0.5";
    ASSERT_EQ(g_probe.calls.size(), 2u);
    EXPECT_EQ(g_probe.calls[1].self, InstanceOf(element));
    // Reads the method back from the moment itself: the delivery drops the binding on the stored
    // method, not on a temporary copy, so it no longer refers to the other struct afterwards.
    const CScriptRef* method = Method_Of(moment->FindMemberByName("event"));
    ASSERT_NE(method, nullptr);
    EXPECT_NE(RValue_Kind(&method->boundSelf), uint32_t(VALUE_OBJECT)) << "left unbound";
    ObjectContainer_Remove(elsewhere);
}

// Events are chosen by a type and subtype pair: 0, 0 is create, 3, 0 is step and 3, 1 is step
// begin. A pair without a method, or a sequence that lacks it, produces no call and no error.
TEST_F(SequenceEvents, InstanceAndRoomMethodsGoByEventAndSkipPausedOrFinishedForTheRoom) {
    CSequence* sequence = Sequence(SEQUENCE_LOOP, 60, 1);
    SetMethod(sequence, "event_step", Named<kStep>);
    SetMethod(sequence, "event_create", Named<kCreate>);
    LayerSequenceElement* playing = Element(sequence, 0);
    LayerSequenceElement* paused = Element(sequence, 0);
    InstanceOf(paused)->paused = true;
    CSequence* plain = SequenceManager::CreateSequence();  // made at run time: no methods
    Element(plain, 0);

    SequenceManager::CallRoomSequenceEvents(room_, 3, 0);
    ASSERT_EQ(Said(), (std::vector<std::string>{"step"}));
    EXPECT_EQ(g_probe.calls[0].self, InstanceOf(playing));
    SequenceManager::CallRoomSequenceEvents(room_, 3, 1);  // no step_begin method
    SequenceManager::CallRoomSequenceEvents(room_, 7, 70);  // names no method
    EXPECT_EQ(g_probe.calls.size(), 1u);

    g_probe = Probe{};
    // The same paused instance that the room call skipped now receives both events. The pairs 3, 5
    // and 0, 1 and the null instance add nothing.
    SequenceManager::CallInstanceEvent(InstanceOf(paused), 0, 0);
    SequenceManager::CallInstanceEvent(InstanceOf(paused), 3, 0);
    SequenceManager::CallInstanceEvent(InstanceOf(paused), 3, 5);  // no such step
    SequenceManager::CallInstanceEvent(InstanceOf(paused), 0, 1);
    SequenceManager::CallInstanceEvent(nullptr, 0, 0);
    EXPECT_EQ(Said(), (std::vector<std::string>{"create", "step"})) << "an instance's own call ignores paused";
}

TEST_F(SequenceEvents, GameCodeThatRemovesTheElementOrInstanceDuringADeliveryEndsNothingElse) {
    CSequence* sequence = Sequence(SEQUENCE_LOOP, 60, 1);
    Message(sequence, 0.5f, {"first", "second"});
    // The moment has a working method, so its absence from the recorded calls means that it was
    // skipped, not that there was nothing to call.
    CMomentEventKey* moment = Moment(sequence, 0.75f);
    SetMethod(moment, "event", Named<kMoment>);
    Element(sequence, 0);
    Element(sequence, 0);
    // The first delivery removes every element of the room: their
    // instances go, and the moments of both are skipped.
    g_probe.atFirstCall = [] {
        // The loop runs over a copy of the ids, because removing elements can change the room's
        // own list while it is being walked.
        std::vector<int32_t> ids = Room_Current->sequenceElementIds;
        for (int32_t id : ids) Room_Current->RemoveElementById(id, false, true, false);
    };
    SequenceManager::UpdateRoom(room_);
    EXPECT_EQ(Said(), (std::vector<std::string>{"first"}))
        << "once the elements are gone no instance plays to receive the rest";
    EXPECT_EQ(SequenceManager::InstanceCount(), 0);
    // Destroying the receiving instance in the middle of a delivery must still leave async_load
    // reset.
    EXPECT_EQ(Async_EventMapIndex(), -1);
}

TEST_F(SequenceEvents, BindingTurnsTheDataNamesIntoMethodsAndIgnoresUnknownEventIds) {
    // The count is one past the last registered function, so as an index it names none. It serves
    // below as the function that cannot be bound.
    const int32_t step = Function_Count();  // no script: a built-in index stands in
    int32_t builtin = -1;
    ASSERT_TRUE(Function_FindByName("animcurve_get", &builtin));
    CSequence* sequence = SequenceManager::CreateSequence();
    // The map holds void pointers, but the value is a function index stored in the pointer's bits,
    // not an address. Event 3 becomes event_step; 9 and -2 are not known event ids and must set no
    // member.
    sequence->eventFunctions.Insert(3, reinterpret_cast<void*>(intptr_t(builtin)));
    sequence->eventFunctions.Insert(9, reinterpret_cast<void*>(intptr_t(builtin)));
    sequence->eventFunctions.Insert(-2, reinterpret_cast<void*>(intptr_t(builtin)));
    sequence->eventFunctions.Insert(4, reinterpret_cast<void*>(intptr_t(step)));  // names nothing
    CMomentEventKey* named = Moment(sequence, 1);
    named->functionName = "animcurve_get";
    CMomentEventKey* unknown = Moment(sequence, 2);
    unknown->functionName = "no_such_function";
    // Binding succeeds as a whole even though one function index, two event ids and one moment
    // name cannot be resolved; those members stay at -1.
    EXPECT_TRUE(Sequence_BindEventMethods());

    EXPECT_NE(Method_Of(sequence->FindMemberByName("event_step")), nullptr);
    for (const char* member : {"event_create", "event_destroy", "event_clean_up", "event_step_begin",
                               "event_step_end", "event_async_system", "event_broadcast_message"}) {
        EXPECT_EQ(RValue_ToReal(sequence->FindMemberByName(member)), -1) << member;
    }
    EXPECT_NE(Method_Of(named->FindMemberByName("event")), nullptr);
    EXPECT_EQ(RValue_ToReal(unknown->FindMemberByName("event")), -1);
    // Both names are reset, whether or not a function was found for them.
    EXPECT_FALSE(named->functionName.has_value()) << "the names are released";
    EXPECT_FALSE(unknown->functionName.has_value());

    // A sequence made after the binding still has the member, holding -1, so reading it finds a
    // value rather than nothing.
    CSequence* later = SequenceManager::CreateSequence();  // made after the binding
    EXPECT_EQ(RValue_ToReal(later->FindMemberByName("event_step")), -1);
}

}  // namespace
}  // namespace sequence_events_tests
