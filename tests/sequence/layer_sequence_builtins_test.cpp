// The layer_sequence_* built-ins and sequence_instance_exists over a running
// room of sequence elements (instances made as the start-up makes them):
// the head position's clamping and change bit, the head direction, playing
// a finished instance again, the defaults of unknown elements, the
// placement setters' change bits and warnings, creating and destroying in
// the current room and in a room asset, the count errors, and
// Sequence_FromValue by struct, name, index and reference.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runner/asset/asset_lookup.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/room/builtins_layers.h"
#include "runner/room/layer.h"
#include "runner/room/room.h"
#include "runner/room/room_elements.h"
#include "runner/sequence/builtins_layer_sequence.h"
#include "runner/sequence/sequence_events.h"
#include "runner/vm/console.h"
#include "tests/sequence/sequence_test_support.h"
#include "tests/support/call_registered.h"
#include "tests/support/raised_message.h"
#include "tests/support/text_console.h"

namespace layer_sequence_builtins_tests {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Instance ids that received event 0, in order. It is global because the service callbacks capture
// nothing, and SetUp clears it because it outlives each test.
std::vector<int32_t> g_created;

RValue R(double v) { return RValue_MakeReal(v); }
RValue Undefined() {
    RValue v;
    RValue_InitUndefined(&v);
    return v;
}

// Calls with the arguments (released afterwards, also when the call
// raises); a real or boolean result as a number.
double NumOf(const char* name, std::vector<RValue> args) {
    // Frees the arguments on return and on a raise alike. Callers therefore hand over text
    // arguments without freeing them; only values that do not go through here are freed by hand.
    struct Release {
        std::vector<RValue>& args;
        ~Release() {
            for (RValue& arg : args) RValue_Free(&arg);
        }
    } release{args};
    RValue result = CallRegistered(name, args);
    // An object has no number to compare, so it becomes -100, which no test expects. The value is
    // read before the result is freed.
    const double value = RValue_Kind(&result) == VALUE_OBJECT ? -100 : RValue_AsReal(&result);
    RValue_Free(&result);
    return value;
}
double Num(const char* name, const std::vector<double>& numbers) {
    std::vector<RValue> args;
    for (double n : numbers) args.push_back(R(n));
    return NumOf(name, std::move(args));
}

// Sets up a current room with one layer and one sequence 60 long, and installs room services that
// create and destroy real instances. The tests call the built-ins by name and then look at the
// element and its instance directly.
class LayerSequenceBuiltins : public SequenceManagerTest {
protected:
    void SetUp() override {
        SequenceManagerTest::SetUp();
        g_created.clear();
        // The console is swapped for one that keeps its text, so that warnings can be compared;
        // TearDown puts the old one back.
        savedOutput_ = g_pOutputConsole;
        g_pOutputConsole = &console_;
        Builtins_Layers_Register();
        Builtins_LayerSequence_Install();
        LayerPools_Init();
        RoomElementServices services{};
        // Stands in the place where the room asks for an instance. The id returned here is what
        // the element keeps as sequenceInstanceId, and Instance() follows it back.
        services.sequenceNewInstance = [](int32_t sequence, float head, float speedScale) {
            CSequenceInstance* instance = SequenceManager::CreateInstance();
            instance->sequenceIndex = sequence;
            instance->headPosition = head;
            instance->speedScale = speedScale;
            return instance->id;
        };
        services.sequenceCallInstanceEvent = [](int32_t id, int32_t event) {
            // Only event 0, the create event, is recorded; other events are dropped.
            if (event == 0) g_created.push_back(id);
        };
        services.sequenceDestroyInstance = [](int32_t id) {
            SequenceManager::DestroyInstance(SequenceManager::GetInstance(id));
        };
        Room_SetElementServices(&services);
        room_ = new CRoom();
        Room_Current = room_;
        layer_ = room_->CreateLayer(0, "Sequences", LAYER_CLASS_ROOM);
        sequence_ = SequenceManager::CreateSequence();
        sequence_->name = "seq_walk";
        // The head is clamped to this length, and a finished instance played backward starts at
        // 59, one below it.
        sequence_->length = 60;
    }
    void TearDown() override {
        // Removals still queued are applied first, while the room and the services they work with
        // are in place. The services are withdrawn only after the rooms are gone.
        Room_ApplyLayerElementRemovals();
        // The target room is global state; left set, it would send the next test's built-ins to a
        // room that no longer exists.
        Room_SetTargetRoomIndex(-1);
        room_->ClearLayers();
        Room_Current = nullptr;
        delete room_;
        Room_FreeAll();
        Room_SetElementServices(nullptr);
        g_pOutputConsole = savedOutput_;
        SequenceManagerTest::TearDown();
    }

    // Answers the id of the element, not of the sequence instance. The two are separate numbers,
    // and Instance() leads from one to the other.
    int32_t Create(double x = 0, double y = 0) {
        return int32_t(NumOf("layer_sequence_create", {R(layer_->id), R(x), R(y), R(sequence_->index)}));
    }
    // Null for an unknown id. The cast is not checked, so the id has to be that of a sequence
    // element.
    LayerSequenceElement* Element(int32_t id) const {
        return static_cast<LayerSequenceElement*>(room_->FindElementById(id));
    }
    // The element must exist, since it is read without a null check.
    CSequenceInstance* Instance(int32_t id) const {
        return SequenceManager::GetInstance(Element(id)->sequenceInstanceId);
    }
    // Empties the buffer as it reads, so each check sees only what was written since the last one.
    std::string TakeOutput() {
        std::string text = console_.text;
        console_.text.clear();
        return text;
    }

    CRoom* room_ = nullptr;
    RoomLayer* layer_ = nullptr;
    CSequence* sequence_ = nullptr;
    TextConsole console_;
    tagIConsole* savedOutput_ = nullptr;
};

TEST_F(LayerSequenceBuiltins, CreatingPlacesAnInstantiatedElementWithItsCreateEvent) {
    const int32_t id = Create(12.5, -3);
    ASSERT_NE(Element(id), nullptr);
    EXPECT_EQ(Element(id)->layer, layer_);
    EXPECT_EQ(Element(id)->sequence, sequence_->index);
    ASSERT_NE(Instance(id), nullptr);
    // Compares the whole list, so a second create event, or one for another instance, fails as
    // well.
    EXPECT_EQ(g_created, std::vector<int32_t>{Element(id)->sequenceInstanceId});
    EXPECT_EQ(Num("layer_sequence_get_x", {double(id)}), 12.5);
    EXPECT_EQ(Num("layer_sequence_get_y", {double(id)}), -3);
    EXPECT_EQ(Num("layer_sequence_get_length", {double(id)}), 60);
    EXPECT_EQ(Num("layer_sequence_exists", {double(layer_->id), double(id)}), 1);
    // By name too.
    const double byName = NumOf("layer_sequence_create", {R(layer_->id), R(0), R(0), TextArgument("seq_walk")});
    EXPECT_EQ(Element(int32_t(byName))->sequence, sequence_->index);

    // A layer name that is not found raises an error, as does a sequence name below. The
    // comparisons are exact, down to the line break that ends only the sequence message.
    EXPECT_EQ(RaisedMessage([this] { NumOf("layer_sequence_create", {TextArgument("nowhere"), R(0), R(0), R(0)}); }),
              "layer_sequence_create() - could not find specified layer in current room");
    EXPECT_EQ(RaisedMessage([this] {
                  NumOf("layer_sequence_create", {R(layer_->id), R(0), R(0), TextArgument("seq_none")});
              }),
              "layer_sequence_create() - couldn't find specified sequence\n");
    EXPECT_EQ(RaisedMessage([] { Num("layer_sequence_create", {0, 0, 0}); }),
              "layer_sequence_create() - wrong number of arguments");
    EXPECT_EQ(RaisedMessage([] { Num("layer_sequence_get_headdir", {1, 2}); }),
              "layer_sequence_get_headdir() - wrong number of arguments");
}

// The create event is game code: it may remove the new element and the
// pooled record may go to another. The id answered is the one handed out.
TEST_F(LayerSequenceBuiltins, CreatingAnswersTheIdItGaveWhenTheCreateEventRemovesTheElement) {
    // Static, so that the callback below can reach them without a capture.
    static LayerSequenceElement* removed = nullptr;
    static LayerSequenceElement* reused = nullptr;
    // Starts from the installed services and replaces only the event callback, so instances are
    // still created and destroyed as in the other tests.
    RoomElementServices services = Room_ElementServices();
    services.sequenceCallInstanceEvent = [](int32_t id, int32_t event) {
        // Acts on the first create event only; once removed is set, later ones pass through.
        if (event != 0 || removed != nullptr) return;
        // The event is given an instance id, while removal needs an element id, so the room's
        // sequence elements are searched for the one that owns the instance.
        for (int32_t elementId : Room_Current->sequenceElementIds) {
            auto* e = static_cast<LayerSequenceElement*>(Room_Current->FindElementById(elementId));
            if (e == nullptr || e->sequenceInstanceId != id) continue;
            removed = e;
            // Read before the removal, because afterwards the record may already belong to another
            // element.
            RoomLayer* layer = e->layer;
            Room_Current->RemoveElementById(elementId, false, false, false);
            reused = static_cast<LayerSequenceElement*>(ElementPool_Alloc(LAYER_ELEMENT_SEQUENCE));
            Room_Current->AddElement(layer, reused, false);
            // Leaves at once, since the list being walked may have changed with the removal and
            // the addition.
            return;
        }
    };
    Room_SetElementServices(&services);
    const int32_t id = Create();
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(reused, removed) << "the record went to the next element made";
    // Had the built-in read the id from the record after the event, it would have answered this
    // element's id.
    EXPECT_NE(id, reused->id) << "not the id of the element now in the record";
    EXPECT_EQ(room_->FindElementById(id), nullptr);
    // Statics keep their values after the test. A pointer left here would make the callback do
    // nothing if the test ran again in the same process.
    removed = reused = nullptr;
}

TEST_F(LayerSequenceBuiltins, HeadPositionIsClampedAndMarksOnlyARealChange) {
    const int32_t id = Create();
    // The rows build on each other, each starting from the head the previous one left.
    // Out-of-range values are clamped to 0 and 60, and a value that is not a number becomes 0;
    // that row is marked because the head was at 60 before it.
    struct Case {
        double given;
        float head;
        bool marked;
    } cases[] = {
        {-5, 0, false},  // already at 0: no change
        {12.25, 12.25f, true},
        {12.25, 12.25f, false},  // the same position again
        {1000, 60, true},
        {kNaN, 0, true},
        {59.5, 59.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // Cleared for each row, so that a bit left by the previous row is not taken for a new
        // change.
        Element(id)->changeMask = 0;
        EXPECT_EQ(Num("layer_sequence_headpos", {double(id), c.given}), -1);
        EXPECT_EQ(Instance(id)->headPosition, c.head);
        // The previous head moves along with the head, so a jump leaves no distance between the
        // two.
        EXPECT_EQ(Instance(id)->previousHead, c.head);
        EXPECT_EQ(Element(id)->changeMask, c.marked ? SEQUENCE_CHANGE_HEAD_POSITION : 0);
        EXPECT_EQ(Num("layer_sequence_get_headpos", {double(id)}), c.head);
    }
}

TEST_F(LayerSequenceBuiltins, HeadDirectionTakesOnlyTheSignOfItsArgument) {
    const int32_t id = Create();
    // Zero has no sign and keeps the direction in force, which is why it appears twice: after
    // -0.25 it stays at -1, after 7 it stays at 1. The size is dropped, so 7 is stored as 1.
    struct Case {
        double given;
        float direction;
    } cases[] = {{-0.25, -1}, {0, -1}, {kNaN, -1}, {7, 1}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        Num("layer_sequence_headdir", {double(id), c.given});
        EXPECT_EQ(Num("layer_sequence_get_headdir", {double(id)}), c.direction);
    }
}

TEST_F(LayerSequenceBuiltins, PlayingAFinishedInstanceStartsItFromTheEndItPlaysAwayFrom) {
    // Forward starts again at 0 and backward at 59, the length of 60 less one. Being paused as
    // well makes no difference to the start, and playing clears both flags.
    struct Case {
        float direction;
        bool paused;
        float restart;
    } cases[] = {{1, false, 0}, {-1, false, 59}, {1, true, 0}, {-1, true, 59}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        const int32_t id = Create();
        CSequenceInstance* instance = Instance(id);
        // The middle of the sequence, away from both restart positions, so that a head left where
        // it was would show.
        instance->headPosition = instance->previousHead = 30;
        instance->headDirection = c.direction;
        instance->finished = true;
        instance->paused = c.paused;
        EXPECT_EQ(Num("layer_sequence_is_finished", {double(id)}), 1);
        EXPECT_EQ(Num("layer_sequence_play", {double(id)}), -1);
        EXPECT_EQ(instance->headPosition, c.restart);
        EXPECT_EQ(instance->previousHead, c.restart);
        EXPECT_FALSE(instance->finished);
        EXPECT_FALSE(instance->paused);
    }
    // A playing instance keeps its head.
    const int32_t id = Create();
    // Neither finished nor paused, so playing has nothing to restart.
    Instance(id)->headPosition = 20;
    Num("layer_sequence_play", {double(id)});
    EXPECT_EQ(Instance(id)->headPosition, 20);
    Num("layer_sequence_pause", {double(id)});
    EXPECT_EQ(Num("layer_sequence_is_paused", {double(id)}), 1);
}

TEST_F(LayerSequenceBuiltins, UnknownElementsAnswerTheDefaults) {
    // An id that exists but belongs to another kind of element must be answered just like one that
    // does not exist.
    auto* tile = ElementPool_Alloc(LAYER_ELEMENT_TILE);
    room_->AddElement(layer_, tile, false);
    // The direction alone defaults to 1; the others answer -1. For a head position or a scale, -1
    // therefore does not by itself prove that the element is missing.
    struct Case {
        const char* getter;
        double answer;
    } cases[] = {
        {"layer_sequence_get_headdir", 1},    {"layer_sequence_get_headpos", -1},
        {"layer_sequence_get_speedscale", -1}, {"layer_sequence_is_paused", -1},
        {"layer_sequence_is_finished", -1},   {"layer_sequence_get_length", -1},
        {"layer_sequence_get_x", -1},         {"layer_sequence_get_xscale", -1},
        {"layer_sequence_get_sequence", -1},  {"layer_sequence_get_instance", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Num(c.getter, {999}), c.answer) << c.getter;
        EXPECT_EQ(Num(c.getter, {double(tile->id)}), c.answer) << c.getter << " of a tile";
    }
    // The instance built-ins stay silent.
    EXPECT_EQ(Num("layer_sequence_headpos", {999, 3}), -1);
    EXPECT_EQ(Num("layer_sequence_pause", {999}), -1);
    // Covers the two calls above, which had no element to act on; the placement setters, by
    // contrast, print a warning.
    EXPECT_EQ(TakeOutput(), "");
    EXPECT_EQ(NumOf("layer_sequence_exists", {R(layer_->id), Undefined()}), 0) << "an undefined id";
    // The tile is on that very layer, but the question is about sequence elements only.
    EXPECT_EQ(Num("layer_sequence_exists", {double(layer_->id), double(tile->id)}), 0);
}

TEST_F(LayerSequenceBuiltins, PlacementSettersMarkTheirGroupAndWarnForOtherElements) {
    const int32_t id = Create();
    // Setters that belong together share a bit: x and y, the two scales, and alpha with blend,
    // while the angle has its own. Rows without a getter are checked on the element's fields after
    // the loop.
    struct Case {
        const char* setter;
        double value;
        const char* getter;
        uint64_t bit;
    } cases[] = {
        {"layer_sequence_x", 4.5, "layer_sequence_get_x", 0x4000},
        {"layer_sequence_y", -2, "layer_sequence_get_y", 0x4000},
        {"layer_sequence_xscale", 2, "layer_sequence_get_xscale", 0x8000},
        {"layer_sequence_yscale", 0.5, "layer_sequence_get_yscale", 0x8000},
        {"layer_sequence_angle", 90, "layer_sequence_get_angle", 0x100},
        {"layer_sequence_alpha", 1.5, nullptr, 0x400},  // not clamped
        {"layer_sequence_blend", 0x00FF00, nullptr, 0x400},
    };
    auto* tile = ElementPool_Alloc(LAYER_ELEMENT_TILE);
    room_->AddElement(layer_, tile, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setter);
        // Cleared so that the exact comparison shows this setter's bit and no other.
        Element(id)->changeMask = 0;
        EXPECT_EQ(Num(c.setter, {double(id), c.value}), -1);
        EXPECT_EQ(Element(id)->changeMask, c.bit);
        if (c.getter != nullptr) {
            EXPECT_EQ(Num(c.getter, {double(id)}), c.value);
        }
        EXPECT_EQ(TakeOutput(), "");
        // The return value is the same -1 as for a proper element, so only the warning tells the
        // caller that nothing was set.
        EXPECT_EQ(Num(c.setter, {double(tile->id), c.value}), -1);
        EXPECT_EQ(TakeOutput(), "Warning! - <unknown>(0) : " + std::string(c.setter) +
                                    "() - invalid sequence element specified\n");
    }
    // The value of 1.5 is stored as given, above the usual full opacity of 1.
    EXPECT_EQ(Element(id)->alpha, 1.5f);
    EXPECT_EQ(Element(id)->blend, 0x00FF00);
    // The speed scale is the instance's; the element's own is left.
    Num("layer_sequence_speedscale", {double(id), -3});
    EXPECT_EQ(Num("layer_sequence_get_speedscale", {double(id)}), -3);
    // The element still has its initial 1.0, so the getter above must have read the -3 from the
    // instance.
    EXPECT_EQ(Element(id)->speedScale, 1.0f);
}

TEST_F(LayerSequenceBuiltins, DestroyingRemovesSequencesLaterHereAndAnyElementAtOnceElsewhere) {
    const int32_t id = Create();
    // Kept because the element that leads to the instance is gone by the time the instance is
    // looked up again.
    const int32_t instanceId = Element(id)->sequenceInstanceId;
    auto* sprite = ElementPool_Alloc(LAYER_ELEMENT_SPRITE);
    room_->AddElement(layer_, sprite, false);
    const int32_t spriteId = sprite->id;

    // In the current room only sequence elements are accepted; the sprite is neither removed nor
    // queued.
    Num("layer_sequence_destroy", {double(spriteId)});
    EXPECT_EQ(room_->FindElementById(spriteId), sprite) << "a sprite element of the current room stays";
    EXPECT_EQ(Room_PendingElementRemovals(), 0);
    Num("layer_sequence_destroy", {double(id)});
    EXPECT_EQ(Room_PendingElementRemovals(), 1) << "removed after the event phase";
    // Until the queue is applied the instance stays alive, so events still running can go on using
    // it.
    EXPECT_NE(SequenceManager::GetInstance(instanceId), nullptr);
    // Applying the queue removes the element and, through the destroy service, its instance too.
    Room_ApplyLayerElementRemovals();
    EXPECT_EQ(room_->FindElementById(id), nullptr);
    EXPECT_EQ(SequenceManager::GetInstance(instanceId), nullptr);

    // A room asset as the target: whatever element has the id goes at once.
    const int32_t asset = Room_Add();
    RoomLayer* assetLayer = Room_GetAsset(asset)->CreateLayer(0, "Stored", LAYER_CLASS_ROOM);
    auto* stored = ElementPool_Alloc(LAYER_ELEMENT_SPRITE);
    Room_GetAsset(asset)->AddElement(assetLayer, stored, false);
    // Taken now, since the element must not be read once it has been removed.
    const int32_t storedId = stored->id;
    // From here on the built-ins look up layers and elements in the asset, no longer in the
    // current room.
    Room_SetTargetRoomIndex(asset);
    const double created = NumOf("layer_sequence_create", {R(assetLayer->id), R(0), R(0), R(sequence_->index)});
    auto* uninstantiated = static_cast<LayerSequenceElement*>(Room_GetAsset(asset)->FindElementById(int32_t(created)));
    ASSERT_NE(uninstantiated, nullptr);
    EXPECT_EQ(uninstantiated->sequenceInstanceId, -1) << "no instance outside the current room";
    // The element exists but has no instance to ask, so the answer is the same -1 as for an
    // unknown element.
    EXPECT_EQ(Num("layer_sequence_get_headpos", {created}), -1);
    Num("layer_sequence_destroy", {double(storedId)});
    // The same call on a sprite did nothing in the current room; here the kind of element is not
    // looked at.
    EXPECT_EQ(Room_GetAsset(asset)->FindElementById(storedId), nullptr);
    Num("layer_sequence_destroy", {created});
    EXPECT_EQ(Room_GetAsset(asset)->FindElementById(int32_t(created)), nullptr);
    // Both removals took place within the call, with nothing left for the end of the event phase.
    EXPECT_EQ(Room_PendingElementRemovals(), 0);
}

TEST_F(LayerSequenceBuiltins, AnInstanceExistsWhilePausedOrFinished) {
    // Never given an instance, so it has to answer 0 while the other sequence answers 1. This
    // shows that instances are matched by sequence and not merely counted.
    CSequence* other = SequenceManager::CreateSequence();
    // The sequence itself exists already; without an instance the answer is still no.
    EXPECT_FALSE(Num("sequence_instance_exists", {double(sequence_->index)}));
    const int32_t id = Create();
    struct Case {
        bool paused, finished;
    } cases[] = {{false, false}, {true, false}, {false, true}};
    for (const Case& c : cases) {
        Instance(id)->paused = c.paused;
        Instance(id)->finished = c.finished;
        EXPECT_EQ(Num("sequence_instance_exists", {double(sequence_->index)}), 1);
        EXPECT_EQ(Num("sequence_instance_exists", {double(other->index)}), 0);
    }
    // A sequence reference names its index.
    RValue ref;
    RValue_InitRef(&ref, Asset_RefType(ASSET_SEQUENCE), sequence_->index);
    EXPECT_EQ(NumOf("sequence_instance_exists", {ref}), 1);
}

TEST_F(LayerSequenceBuiltins, SequenceFromValueTakesStructsNamesIndicesAndReferences) {
    CSequence* second = SequenceManager::CreateSequence();
    second->name = "seq_second";
    // The first four all name the same sequence in different ways. Sequence_FromValue is given the
    // array, its size and the position to read.
    RValue values[5];
    RValue_InitObject(&values[0], second);
    values[1] = TextArgument("seq_second");
    RValue_InitReal(&values[2], second->index);
    RValue_InitRef(&values[3], Asset_RefType(ASSET_SEQUENCE), second->index);
    // Being an object is not enough: an instance is refused with null, although it belongs to the
    // sequence system.
    RValue_InitObject(&values[4], SequenceManager::CreateInstance());  // a struct of another kind
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Sequence_FromValue(values, 5, i), second) << i;
    EXPECT_EQ(Sequence_FromValue(values, 5, 4), nullptr);
    // The text value is freed by hand, as it did not pass through NumOf.
    RValue_Free(&values[1]);
    RValue unknown = TextArgument("SEQ_SECOND");  // letter case counts
    EXPECT_EQ(Sequence_FromValue(&unknown, 1, 0), nullptr);
    RValue_Free(&unknown);
    RValue outside;
    // Only two sequences exist, so 7 is out of range. A bad reference raises an error, whereas an
    // unknown name just gives null.
    RValue_InitRef(&outside, Asset_RefType(ASSET_SEQUENCE), 7);
    const std::string message = RaisedMessage([&outside] { Sequence_FromValue(&outside, 1, 0); });
    EXPECT_NE(message.find("invalid reference to (sequence) - requested 7 max is 2"), std::string::npos) << message;
}

}  // namespace
}  // namespace layer_sequence_builtins_tests
