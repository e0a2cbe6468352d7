// Sequence playback over a room of sequence elements with the start-up's
// services replaced by probes (a fixed game speed, instance commands that
// record their calls and make nothing): the head advance and the loop
// modes, the update rules of paused, finished and missing instances and of
// the draw pass, the first update's instantiation pass under the path
// stack, self-nesting sequences, the element's root transform.
#include <cmath>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/room.h"
#include "runner/room/layer.h"
#include "runner/room/room.h"
#include "runner/sequence/sequence_playback.h"
#include "runner/sequence/sequence_services.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vnl_exception.h"
#include "tests/sequence/sequence_test_support.h"

namespace sequence_playback_tests {
namespace {

// A call of an instance command.
struct MadeCall {
    int32_t object;
    int32_t layerId;  // -1: at depth 0
    ZQObjectBase* owner;
    int32_t pathDepth;  // the path stack's depth while its events would run
};

// Switches the service stubs read, and the record they fill. SetUp assigns a fresh Probes, so
// these defaults are the state every test starts from.
struct Probes {
    // At 60, a sequence of 30 a second moves its head by 30 / 60 = 0.5 in one update.
    double gameSpeed = 60;
    bool raise = false;
    bool tearOwnerDown = false;  // the create event ends the sequence instance
    std::vector<MadeCall> made;
};
Probes g_probes;

// Stands in for both creation commands. The call is recorded before anything can raise or tear
// down, so the size of made counts attempts, failed ones included. The result is null on every
// path, which lets the tests see how playback treats a key that produced no instance.
CInstance* RecordMade(int32_t object, int32_t layerId, ZQObjectBase* owner) {
    g_probes.made.push_back({object, layerId, owner, Sequence_ActiveCount()});
    if (g_probes.raise) VM_RaiseError("Creating instance for non-existing object: %d", object);
    // The cast holds because playback passes the sequence instance itself as the owner, which the
    // paused-instance test checks. Destroying it here happens in the middle of the instantiation
    // pass that made the call.
    if (g_probes.tearOwnerDown) SequenceManager::DestroyInstance(static_cast<CSequenceInstance*>(owner));
    return nullptr;
}

class SequencePlayback : public SequenceManagerTest {
protected:
    void SetUp() override {
        SequenceManagerTest::SetUp();
        g_probes = Probes{};
        SequenceServices services{};
        // The lambdas capture nothing and read g_probes when called, so a test can change a probe
        // after SetUp and the next update sees it.
        services.gameSpeed = [] { return g_probes.gameSpeed; };
        services.createInstanceDepth = [](int32_t object, float, float, int32_t, ZQObjectBase* owner) {
            return RecordMade(object, -1, owner);
        };
        services.createInstanceLayer = [](int32_t object, float, float, int32_t layerId, ZQObjectBase* owner) {
            return RecordMade(object, layerId, owner);
        };
        Sequence_SetServices(&services);
        room_ = new CRoom();
        Room_Current = room_;
        layer_ = room_->CreateLayer(0, "Sequences", LAYER_CLASS_ROOM);
    }
    void TearDown() override {
        // Checked before the base teardown, which frees the path stack, so a push left behind by a
        // test still shows here.
        EXPECT_EQ(Sequence_ActiveCount(), 0) << "every push popped";
        // Cleared before the delete so that the global never points at a freed room.
        Room_Current = nullptr;
        delete room_;
        Sequence_SetServices(nullptr);
        SequenceManagerTest::TearDown();
    }

    // Makes a sequence with a speed of 1 per frame, so one update moves the head by exactly 1
    // unless a test changes the speed, scale or direction. The expected heads further down count
    // on that.
    static CSequence* Sequence(int32_t loopmode, float length) {
        CSequence* sequence = SequenceManager::CreateSequence();
        sequence->loopmode = loopmode;
        sequence->length = length;
        sequence->playbackSpeed = 1;
        sequence->playbackSpeedType = SEQUENCE_SPEED_PER_FRAME;
        return sequence;
    }

    // A sequence element of the room playing the sequence from the head,
    // instantiated as the room does it.
    LayerSequenceElement* Element(const CSequence* sequence, float head) {
        auto* element = static_cast<LayerSequenceElement*>(ElementPool_Alloc(LAYER_ELEMENT_SEQUENCE));
        // A null sequence gives the element and its instance the index 99, used here as an index
        // that names no sequence.
        element->sequence = sequence != nullptr ? sequence->index : 99;
        room_->AddElement(layer_, element, false);
        CSequenceInstance* instance = SequenceManager::CreateInstance();
        instance->sequenceIndex = element->sequence;
        instance->headPosition = head;
        // Element and instance are tied by id and not by pointer, so the tests can make the link
        // stale by destroying the instance or writing another id.
        element->sequenceInstanceId = instance->id;
        element->instantiated = true;
        // UpdateRoom reaches sequence elements through this list of ids, so an element left out of
        // it would not be updated by the tests that go through the room.
        room_->AddSequenceElementId(element->id);
        return element;
    }
    // Looks the instance up by id on each call, so it gives null once the instance has been
    // destroyed. Tests that destroy instances must not keep an earlier pointer.
    static CSequenceInstance* InstanceOf(const LayerSequenceElement* element) {
        return SequenceManager::GetInstance(element->sequenceInstanceId);
    }

    // A track of one keyframe at 0 with one key on channel 0.
    template <typename Track, typename Key>
    static Track* KeyedTrack(Key* key) {
        auto* track = new Track();
        // Set before Channels runs, because the map files each key under the channel the key holds
        // at that moment.
        key->channel = 0;
        auto channels = Channels({key});
        // The keyframe starts at 0 and has length 1. Tests with the head elsewhere, such as at 12,
        // therefore also show that instantiation does not wait for the head to reach the key.
        static_cast<KeyFrameStoreBase*>(track->GetKeyframeStore())->AddKeyframe(0, 1, false, false, channels);
        return track;
    }
    static CSequenceInstanceTrack* InstanceTrack(int32_t object) {
        auto* key = new CInstanceTrackKey();
        key->objectIndex = object;
        return KeyedTrack<CSequenceInstanceTrack>(key);
    }
    static CSequenceSequenceTrack* SequenceTrack(const CSequence* nested) {
        auto* key = new CSequenceTrackKey();
        // The nested sequence is keyed by index, so a sequence can key itself or one that keys it
        // back.
        key->sequence = nested->index;
        return KeyedTrack<CSequenceSequenceTrack>(key);
    }

    CRoom* room_ = nullptr;
    RoomLayer* layer_ = nullptr;
};

// One update of an element from a head, by loop mode, speed and direction.
struct AdvanceCase {
    const char* what;
    int32_t loopmode;
    // 0 counts the speed per second and divides it by the game speed; 1 counts it per update.
    int32_t speedType;
    float speed;
    float speedScale;
    float direction;
    float head;
    float expectedHead;
    float expectedDirection;
    bool finished;
    bool wrapped;
};

TEST_F(SequencePlayback, AStepAdvancesTheHeadBySpeedAndGameSpeedAndAppliesTheLoopMode) {
    // The step is speed times scale times direction: 2 * 0.5 * -3 = -3 takes 10 to 7. From 59.5 a
    // step of 1 gives 60.5, which play once clamps to 60, loop wraps to 0.5 and ping-pong reflects
    // to 120 - 60.5 = 59.5. With a negative scale, 0.3 - 1 is clamped to 0, yet the direction is
    // still forward, so the instance neither finishes nor counts as wrapped.
    const AdvanceCase cases[] = {
        {"play once past the end", SEQUENCE_PLAY_ONCE, 1, 1, 1, 1, 59.5f, 60, 1, true, true},
        {"play once backward past 0", SEQUENCE_PLAY_ONCE, 1, 1, 1, -1, 0.3f, 0, -1, true, true},
        {"negative speed scale clamps at 0", SEQUENCE_PLAY_ONCE, 1, 1, -1, 1, 0.3f, 0, 1, false, false},
        {"loop", SEQUENCE_LOOP, 1, 1, 1, 1, 59.5f, 0.5f, 1, false, true},
        {"ping-pong off the end", SEQUENCE_PING_PONG, 1, 1, 1, 1, 59.5f, 59.5f, -1, false, true},
        {"ping-pong off the start", SEQUENCE_PING_PONG, 1, 1, 1, -1, 0.5f, 0.5f, 1, false, true},
        {"30 a second at game speed 60", SEQUENCE_LOOP, 0, 30, 1, 1, 0, 0.5f, 1, false, false},
        {"30 a step", SEQUENCE_LOOP, 1, 30, 1, 1, 0, 30, 1, false, false},
        {"direction and scale multiply", SEQUENCE_LOOP, 1, 2, 0.5f, -3, 10, 7, -3, false, false},
        {"an unknown loop mode neither clamps nor wraps", 7, 1, 1, 1, 1, 59.5f, 60.5f, 1, false, false},
    };
    for (const AdvanceCase& c : cases) {
        CSequence* sequence = Sequence(c.loopmode, 60);
        sequence->playbackSpeedType = c.speedType;
        sequence->playbackSpeed = c.speed;
        LayerSequenceElement* element = Element(sequence, c.head);
        CSequenceInstance* instance = InstanceOf(element);
        instance->speedScale = c.speedScale;
        instance->headDirection = c.direction;
        // False selects the step pass, which advances the head; true would be the draw pass, which
        // does not.
        SequenceManager::Update(element, false);
        EXPECT_FLOAT_EQ(instance->headPosition, c.expectedHead) << c.what;
        EXPECT_EQ(instance->headDirection, c.expectedDirection) << c.what;
        // The head before the step is kept unclamped and unwrapped, so a wrap shows as a jump
        // between previousHead and headPosition.
        EXPECT_EQ(instance->previousHead, c.head) << c.what;
        EXPECT_EQ(instance->finished, c.finished) << c.what;
        EXPECT_EQ(instance->wrapped, c.wrapped) << c.what;
        // One call both instantiates the tracks and advances the head, so the first update does
        // not cost a step.
        EXPECT_TRUE(instance->tracksInstantiated) << c.what;
    }
}

// The loop-mode rule alone, for heads a step cannot reach and for lengths
// of nothing.
TEST_F(SequencePlayback, TheLoopModeRuleWrapsReflectsAndLeavesAlone) {
    struct Case {
        const char* what;
        int32_t loopmode;
        float length;
        float head, direction;
        float expectedHead, expectedDirection;
        bool wrapped;
    };
    const float nan = std::nanf("");
    // Ping-pong repeats every 120 for a length of 60. A head of 130 reflects at the end to -10 and
    // at the start to 10, so it ends up moving forward; 190 comes to 50 moving backward. The side
    // of the last bounce sets the direction, whatever it was before. A length of 0 or less leaves
    // head and direction alone in the repeating modes but still reports a wrap.
    const Case cases[] = {
        {"ping-pong twice round", SEQUENCE_PING_PONG, 60, 130, -1, 10, 1, true},
        {"ping-pong three times round", SEQUENCE_PING_PONG, 60, 190, 1, 50, -1, true},
        {"ping-pong turning exactly at the end", SEQUENCE_PING_PONG, 60, 60, 1, 60, -1, true},
        {"ping-pong of no length", SEQUENCE_PING_PONG, 0, 5, 2, 5, 2, true},
        {"ping-pong of negative length", SEQUENCE_PING_PONG, -4, -1, -1, -1, -1, true},
        {"ping-pong far past the end", SEQUENCE_PING_PONG, 60, 3e38f, -1,
         std::fmod(std::fmod(3e38f, 60.0f) + 60.0f, 60.0f), 1, true},
        {"loop backward", SEQUENCE_LOOP, 60, -0.5f, -1, 59.5f, -1, true},
        {"loop of no length", SEQUENCE_LOOP, 0, 3, 1, 3, 1, true},
        {"play once of no length", SEQUENCE_PLAY_ONCE, 0, 3, 0, 0, 0, false},
        {"a head that is not a number", SEQUENCE_PING_PONG, 60, nan, 1, nan, 1, false},
    };
    for (const Case& c : cases) {
        CSequence* sequence = Sequence(c.loopmode, c.length);
        float head = c.head, direction = c.direction;
        const SequenceWrap wrap = Sequence_WrapHeadPosition(*sequence, &head, &direction);
        // Not-a-number equals nothing, itself included, so the float comparison below would fail
        // even for the right result.
        if (std::isnan(c.expectedHead)) {
            EXPECT_TRUE(std::isnan(head)) << c.what;
        } else {
            EXPECT_FLOAT_EQ(head, c.expectedHead) << c.what;
        }
        EXPECT_EQ(direction, c.expectedDirection) << c.what;
        EXPECT_EQ(wrap.wrapped, c.wrapped) << c.what;
        // Holds for every row because the one play-once row has direction 0, and finishing depends
        // on moving towards the end that was passed.
        EXPECT_FALSE(wrap.finished) << c.what;
    }
}

TEST_F(SequencePlayback, AFinishedInstanceRestsUntilItsHeadIsMovedAndThenPlaysOn) {
    LayerSequenceElement* element = Element(Sequence(SEQUENCE_PLAY_ONCE, 60), 59.5f);
    CSequenceInstance* instance = InstanceOf(element);
    SequenceManager::UpdateRoom(room_);
    ASSERT_TRUE(instance->finished);
    // An impossible head used as a marker: an update overwrites previousHead, so finding -7
    // afterwards proves that the instance was skipped.
    instance->previousHead = -7;
    SequenceManager::UpdateRoom(room_);
    EXPECT_EQ(instance->previousHead, -7) << "not updated again";

    // As layer_sequence_headpos leaves it.
    instance->headPosition = 0;
    // Writing the head is not enough to wake a finished instance; the change bit is what makes the
    // next update look at it again.
    element->changeMask = SEQUENCE_CHANGE_HEAD_POSITION;
    SequenceManager::UpdateRoom(room_);
    EXPECT_FALSE(instance->finished);
    EXPECT_EQ(instance->headPosition, 0) << "the update that unfinishes does not advance";
    EXPECT_EQ(element->changeMask, 0u);
    // The change was used up by the update before, so this one is an ordinary step and takes the
    // head from 0 to 1.
    SequenceManager::UpdateRoom(room_);
    EXPECT_EQ(instance->headPosition, 1);

    // Backward at the start of a play-once sequence stays finished.
    instance->headDirection = -1;
    instance->headPosition = 0;
    instance->finished = true;
    element->changeMask = SEQUENCE_CHANGE_HEAD_POSITION;
    // At 0 and moving backward there is nothing left to play, so the change is handled without
    // clearing finished.
    SequenceManager::UpdateRoom(room_);
    EXPECT_TRUE(instance->finished);
}

TEST_F(SequencePlayback, APausedInstanceIsInstantiatedOnceAndThenUpdatedOnlyWhenChanged) {
    CSequence* sequence = Sequence(SEQUENCE_LOOP, 60);
    sequence->AddTrack(InstanceTrack(3), true);
    LayerSequenceElement* element = Element(sequence, 12);
    CSequenceInstance* instance = InstanceOf(element);
    instance->paused = true;
    // The first update runs the instantiation pass even for a paused instance; only the advance is
    // held back, so the head stays at 12.
    SequenceManager::UpdateRoom(room_);
    ASSERT_EQ(g_probes.made.size(), 1u);
    EXPECT_EQ(g_probes.made[0].object, 3);
    EXPECT_EQ(g_probes.made[0].layerId, layer_->id) << "made on the element's layer";
    EXPECT_EQ(g_probes.made[0].owner, instance);
    EXPECT_EQ(g_probes.made[0].pathDepth, 0) << "the create event runs with the path stack set aside";
    EXPECT_TRUE(instance->tracksInstantiated);
    EXPECT_EQ(instance->headPosition, 12);

    instance->previousHead = -7;
    SequenceManager::UpdateRoom(room_);
    EXPECT_EQ(instance->previousHead, -7) << "idle while paused";
    // The stub returned null, so it is the completed pass that prevents a second attempt, not the
    // presence of an instance.
    EXPECT_EQ(g_probes.made.size(), 1u) << "instantiated once, though nothing was made";

    element->changeMask = SEQUENCE_CHANGE_POSITION;
    SequenceManager::UpdateRoom(room_);
    EXPECT_EQ(instance->previousHead, 12) << "a change updates it";
    EXPECT_EQ(instance->headPosition, 12) << "without moving the head";
    EXPECT_EQ(element->changeMask, 0u);

    instance->Play();
    SequenceManager::UpdateRoom(room_);
    EXPECT_EQ(instance->headPosition, 13);
    instance->Pause();
    EXPECT_TRUE(instance->paused);
}

TEST_F(SequencePlayback, TheDrawPassUpdatesOnlyAChangedElementAndNeverAdvances) {
    LayerSequenceElement* element = Element(Sequence(SEQUENCE_LOOP, 60), 5);
    CSequenceInstance* instance = InstanceOf(element);
    // Without a change bit the draw pass returns before the instantiation pass, so a new instance
    // stays untouched until a step or a change.
    SequenceManager::Update(element, true);
    EXPECT_FALSE(instance->tracksInstantiated) << "unchanged: nothing";
    element->changeMask = SEQUENCE_CHANGE_SCALE | SEQUENCE_CHANGE_HEAD_POSITION;
    SequenceManager::Update(element, true);
    EXPECT_TRUE(instance->tracksInstantiated);
    EXPECT_EQ(instance->headPosition, 5);
    EXPECT_EQ(element->changeMask, 0u);
}

TEST_F(SequencePlayback, MissingSequencesAndStaleInstancesChangeNothing) {
    // An instance whose sequence is gone: instantiated, the change kept.
    LayerSequenceElement* orphan = Element(nullptr, 4);
    orphan->changeMask = SEQUENCE_CHANGE_ANGLE;
    // A finished instance driving an instance id that names nothing.
    LayerSequenceElement* driving = Element(Sequence(SEQUENCE_PLAY_ONCE, 60), 59.5f);
    TrackPath path;
    path.items = {InstanceOf(driving)};
    // The entry is filed under a path holding only the instance and names id 123456, so finishing
    // has to cope with a driven instance that cannot be found.
    InstanceOf(driving)->trackInstances.Insert(path, SequenceTrackInstance{nullptr, -1, 123456, true});
    // An element naming past the table, and one whose instance was torn
    // down (its slot left empty).
    LayerSequenceElement* beyond = Element(Sequence(SEQUENCE_LOOP, 60), 0);
    beyond->sequenceInstanceId = 1000;
    LayerSequenceElement* stale = Element(Sequence(SEQUENCE_LOOP, 60), 0);
    SequenceManager::DestroyInstance(InstanceOf(stale));
    // An element id the list still names after its element went.
    room_->AddSequenceElementId(987654);

    // All the broken entries go through one room update. The driving element comes after the
    // orphan, so its finishing also shows that an entry without a sequence does not end the loop.
    SequenceManager::UpdateRoom(room_);
    CSequenceInstance* instance = InstanceOf(orphan);
    EXPECT_TRUE(instance->tracksInstantiated);
    EXPECT_EQ(instance->headPosition, 4);
    EXPECT_EQ(orphan->changeMask, SEQUENCE_CHANGE_ANGLE);
    EXPECT_TRUE(InstanceOf(driving)->finished);
    EXPECT_TRUE(g_probes.made.empty());
}

TEST_F(SequencePlayback, SequencesThatNestThemselvesAreEnteredOnce) {
    // seq_a keys itself and seq_b; seq_b keys seq_a back and holds the
    // instance track.
    CSequence* a = Sequence(SEQUENCE_LOOP, 60);
    CSequence* b = Sequence(SEQUENCE_LOOP, 60);
    // The walk enters a, skips a's key to itself because a is already on the path, enters b, skips
    // b's key back to a and then meets the instance key. Without that check the nesting would
    // never end.
    a->AddTrack(SequenceTrack(a), true);
    a->AddTrack(SequenceTrack(b), true);
    b->AddTrack(SequenceTrack(a), true);
    b->AddTrack(InstanceTrack(4), true);
    LayerSequenceElement* element = Element(a, 0);
    SequenceManager::UpdateRoom(room_);
    ASSERT_EQ(g_probes.made.size(), 1u) << "b's key is met through a -> b only";
    EXPECT_EQ(g_probes.made[0].object, 4);
    EXPECT_EQ(InstanceOf(element)->headPosition, 1);
}

// Twenty levels that each key the next twice would make 2^20 paths to the
// instance track at the bottom: each walk stops at its budget of tracks and
// says so once, and the update goes on.
TEST_F(SequencePlayback, SequencesThatMultiplyTheirPathsStopAtTheWalksBudget) {
    std::string console;
    static std::string* s_console = nullptr;
    // The print hook captures nothing, so it reaches the local string through this static pointer.
    // The hook must be removed before the string goes out of scope.
    s_console = &console;
    Core_SetPrintHooks([](const char* text) { *s_console += text; }, nullptr);
    std::vector<CSequence*> levels;
    for (int32_t i = 0; i <= 20; ++i) levels.push_back(Sequence(SEQUENCE_LOOP, 60));
    for (int32_t i = 0; i < 20; ++i) {
        // Each level keys the next through two separate tracks, so the number of paths doubles per
        // level although there are only 21 sequences.
        levels[size_t(i)]->AddTrack(SequenceTrack(levels[size_t(i) + 1]), true);
        levels[size_t(i)]->AddTrack(SequenceTrack(levels[size_t(i) + 1]), true);
    }
    levels.back()->AddTrack(InstanceTrack(7), true);
    LayerSequenceElement* element = Element(levels.front(), 0);
    SequenceManager::UpdateRoom(room_);
    Core_SetPrintHooks(nullptr, nullptr);
    EXPECT_GT(g_probes.made.size(), 0u);
    // 2^16 is the budget of 65536. Nested tracks and keys use it up as well as instance keys, so
    // fewer instances than that are made.
    EXPECT_LT(g_probes.made.size(), size_t(1) << 16);
    EXPECT_EQ(InstanceOf(element)->headPosition, 1);
    const std::string line = "Sequence instantiation stopped after 65536 tracks and keys: its sequences nest too many paths\n";
    // Said once by each walk: the instance keys', then the emitters'.
    EXPECT_EQ(console, line + line);
}

TEST_F(SequencePlayback, AnErrorRaisedByTheInstanceCommandLeavesTheStackEmptyAndTheKeyForTheNextPass) {
    CSequence* sequence = Sequence(SEQUENCE_LOOP, 60);
    sequence->AddTrack(InstanceTrack(42), true);
    LayerSequenceElement* element = Element(sequence, 0);
    g_probes.raise = true;
    // The raised error leaves through UpdateRoom, so the path stack has to be unwound on the way
    // out and not only at the normal end of the pass.
    EXPECT_THROW(SequenceManager::UpdateRoom(room_), ScriptException);
    EXPECT_EQ(Sequence_ActiveCount(), 0);
    CSequenceInstance* instance = InstanceOf(element);
    // The flag is set only when a pass completes, and no entry is kept for the failed key.
    // Together these let the next update try the key again.
    EXPECT_FALSE(instance->tracksInstantiated);
    EXPECT_EQ(instance->trackInstances.count, 0);
    g_probes.raise = false;
    SequenceManager::UpdateRoom(room_);
    // The first call was recorded before it raised, so the retry makes two.
    EXPECT_EQ(g_probes.made.size(), 2u) << "tried again";
}

TEST_F(SequencePlayback, ACreateEventThatEndsTheSequenceInstanceEndsItsPass) {
    CSequence* sequence = Sequence(SEQUENCE_LOOP, 60);
    sequence->AddTrack(InstanceTrack(5), true);
    sequence->AddTrack(InstanceTrack(6), true);
    LayerSequenceElement* element = Element(sequence, 0);
    g_probes.tearOwnerDown = true;
    // The first key's create call destroys the instance, so the pass must notice this before it
    // goes on to the track for object 6.
    SequenceManager::UpdateRoom(room_);
    EXPECT_EQ(g_probes.made.size(), 1u) << "nothing more is made for an instance that is gone";
    EXPECT_EQ(InstanceOf(element), nullptr);
}

TEST_F(SequencePlayback, TheRootTransformTakesOriginScaleAngleAndPositionInThatOrder) {
    CSequence* sequence = Sequence(SEQUENCE_LOOP, 60);
    LayerSequenceElement* element = Element(sequence, 0);
    Matrix4 m;
    // False means that the element needs no transform. The matrix is still written, as the zero
    // translation read next shows.
    EXPECT_FALSE(SequenceElement_RootMatrix(*element, *sequence, &m)) << "all at rest";
    EXPECT_EQ(m.m[3][0], 0);

    // Each value is chosen so that a wrong order shows. Scaling before taking off the origin would
    // give 2 * 2 - 1 = 3 instead of 2, and y would come out as 17 and not 18.
    sequence->xorigin = 1;
    element->xscale = element->yscale = 2;
    element->angle = 90;
    element->x = 10;
    element->y = 20;
    // The layer's offset adds to the element's position: 10 + 5 = 15.
    layer_->xoffset = 5;
    ASSERT_TRUE(SequenceElement_RootMatrix(*element, *sequence, &m));
    // (2, 0): (1, 0) from the origin, (2, 0) scaled, (0, -2) turned, then
    // placed at (15, 20).
    const float x = 2 * m.m[0][0] + m.m[3][0];
    const float y = 2 * m.m[0][1] + m.m[3][1];
    EXPECT_NEAR(x, 15, 1e-5);
    EXPECT_NEAR(y, 18, 1e-5);
}

}  // namespace
}  // namespace sequence_playback_tests
