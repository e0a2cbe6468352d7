// The collector over sequence objects: a whole sequence and an instance with
// its evaluation nodes live while a global holds them and are reclaimed
// once it lets go, the main-thread work before the collector's thread
// releases them, and an instance's voices and emitters at that point.
#include <mutex>
#include <thread>
#include <vector>

#include "runner/audio/audio_main.h"
#include "runner/audio/device/al_output.h"
#include "runner/audio/zqal_host.h"
#include "runner/core/gc_thread.h"
#include "runner/data/buffer_table.h"
#include "runner/sound/audio_chunks.h"
#include "runner/sound/audio_interface.h"
#include "runner/sound/audio_wrappers.h"
#include "tests/sequence/sequence_test_support.h"

namespace sequence_collector_tests {
namespace {

// Where a track's work before release and its destructor ran.
struct ReleaseThreads {
    // The probe track's two methods take this lock for their writes, since they can run on a
    // thread other than the test's.
    std::mutex lock;
    std::thread::id clearedOn;
    std::thread::id destroyedOn;
    int32_t destroyed = 0;
};
// A global, because the track itself is gone by the time a test asks what happened to it.
ReleaseThreads g_release;

class ProbeTrack final : public CSequenceGroupTrack {
public:
    // The count changes under the same lock as the thread id, so a reader holding the lock sees
    // both or neither.
    ~ProbeTrack() override {
        const std::lock_guard<std::mutex> guard(g_release.lock);
        g_release.destroyedOn = std::this_thread::get_id();
        ++g_release.destroyed;
    }
    void ClearWeakRefs() override {
        {
            // The inner block gives up the lock before the base method runs, so none of the base's
            // work happens while it is held.
            const std::lock_guard<std::mutex> guard(g_release.lock);
            g_release.clearedOn = std::this_thread::get_id();
        }
        CSequenceGroupTrack::ClearWeakRefs();
    }
};

// A collection of every generation in frame steps, as the runner takes it,
// so that the dead go to the collector's thread; then waits for that.
void CollectInSteps() {
    GCCollector& gc = GC_State();
    // The first step is taken whatever the state is: a collector at rest is idle, and the loop
    // below would end at once without it.
    GC_MarkSweepStep(4, gc.frameCounter, false);
    // The bound turns a collection that never comes to rest into a failed expectation instead of a
    // hang.
    for (int32_t i = 0; i < 100000 && gc.state != GC_STATE_IDLE; ++i) GC_MarkSweepStep(4, gc.frameCounter, false);
    // An idle state here does not say that the other thread has finished, so objects may be
    // counted only after this wait.
    GC_WaitForThread();
}

class SequenceCollector : public SequenceTest {
protected:
    // The records are reset before the collector's thread starts, so no lock is needed for them
    // here.
    void SetUp() override {
        SequenceTest::SetUp();
        g_release.clearedOn = {};
        g_release.destroyedOn = {};
        g_release.destroyed = 0;
        GC_StartThread();
    }
    // The thread stops first, so the base fixture is not taken down while objects are still being
    // released.
    void TearDown() override {
        GC_StopThread();
        SequenceTest::TearDown();
    }

    void Hold(const char* name, ZQObjectBase* object) { global->AddObjectByName(name, object, 0); }
    // Overwrites the named value with the number 0, so the name stays on the global but no longer
    // refers to the object.
    void Drop(const char* name) { global->AddRealByName(name, 0, 0); }

    // Plain pointers that keep nothing alive. After a collection they may dangle, so
    // CountRegistered only hands them to Registered and does not read through them.
    std::vector<ZQObjectBase*> made;
    // Returns its argument with its own type, so an object can be created, recorded and used in
    // one expression.
    template <typename T>
    T* Make(T* object) {
        made.push_back(object);
        return object;
    }
    int32_t CountRegistered() const {
        int32_t n = 0;
        for (ZQObjectBase* object : made) n += Registered(object) ? 1 : 0;
        return n;
    }
};

TEST_F(SequenceCollector, HeldSequencesAndInstancesLiveAndDroppedOnesAreReclaimed) {
    auto* sequence = Make(new CSequence());
    auto* graphic = Make(new CSequenceGraphicTrack());
    auto* group = Make(new ProbeTrack());
    auto* real = Make(new CSequenceRealTrack());
    sequence->AddTrack(graphic, true);
    sequence->AddTrack(group, true);
    group->AddSubTrack(real, true);
    // These objects came with their owners and were not made by the test; recording them makes the
    // counts cover them too.
    Make(sequence->messageEventKeyframes);
    Make(sequence->momentKeyframes);
    Make(graphic->store);
    Make(real->store);

    auto* sprite = Make(new CGraphicTrackKey());
    sprite->channel = 0;
    std::unique_ptr<KeyChannelMap> channels = Channels({sprite});
    ASSERT_TRUE(graphic->Store()->AddKeyframe(0, 10, false, false, channels));
    Make(graphic->Store()->Get(0));
    // Not recorded in made: this curve is expected to survive the drop, and CountRegistered could
    // not reach 0 with it in the list.
    CAnimCurve* tabled = AnimCurveManager::CreateCurve();
    auto* value = Make(new CRealTrackKey());
    value->channel = 0;
    value->curveIndex = tabled->index;
    value->SetEmbeddedCurve(Make(new CAnimCurve()));
    channels = Channels({value});
    ASSERT_TRUE(real->Store()->AddKeyframe(5, 1, true, false, channels));
    Make(real->Store()->Get(0));
    auto* moment = Make(new CMomentEventKey());
    moment->channel = 0;
    channels = Channels({moment});
    ASSERT_TRUE(sequence->momentKeyframes->AddKeyframe(3, 0, false, false, channels));
    Make(sequence->momentKeyframes->Get(0));

    CAnimCurve* own = AnimCurveManager::CreateCurve();
    made.push_back(own);
    graphic->AppendOwnCurve(own);
    // The link names its target by serial number, not by pointer.
    group->SetTag(std::make_unique<TagLink>(graphic->serial));
    real->SetTag(std::make_unique<TagInvisible>());

    auto* instance = Make(new CSequenceInstance());
    auto* node = Make(new TrackEvalNode());
    auto* child = Make(new TrackEvalNode());
    auto* nestedNode = Make(new TrackEvalNode());
    auto* nestedTrack = Make(new CSequenceSequenceTrack());
    auto* nested = Make(new CSequence());
    Make(nestedTrack->store);
    Make(nested->messageEventKeyframes);
    Make(nested->momentKeyframes);
    // The chain to be followed is instance, node, then child below it and nestedNode beside it.
    // The nested track and nested sequence hang on nestedNode alone, so they live only if siblings
    // are followed.
    instance->SetActiveTracks(node);
    node->SetTrack(graphic);
    node->SetFirstChild(child);
    child->SetParent(node);
    child->SetTrack(real);
    node->SetNextSibling(nestedNode);
    nestedNode->SetTrack(nestedTrack);
    nestedNode->SetNestedSequence(nested);

    Hold("heldSequence", sequence);
    Hold("heldInstance", instance);
    // Three rounds of both kinds of collection, so an object that only survives the first one is
    // noticed.
    for (int32_t i = 0; i < 3; ++i) {
        CollectInSteps();
        GC_CollectAll();
    }
    EXPECT_EQ(CountRegistered(), int32_t(made.size())) << "everything is reachable from the two globals";
    EXPECT_TRUE(AnimCurveManager::Contains(own));
    // The four are graphic, group, real and nestedTrack.
    EXPECT_EQ(Sequence_TrackTableCount(), 4);
    EXPECT_EQ(g_release.destroyed, 0);

    // Both names must go: the nodes refer to the graphic and real tracks as well, so a held
    // instance would keep those alive without the sequence.
    Drop("heldSequence");
    Drop("heldInstance");
    CollectInSteps();
    CollectInSteps();
    EXPECT_EQ(CountRegistered(), 0);
    EXPECT_FALSE(AnimCurveManager::Contains(own)) << "own curves leave the curve table";
    EXPECT_TRUE(AnimCurveManager::Contains(tabled)) << "a curve named by index stays";
    EXPECT_EQ(Sequence_TrackTableCount(), 0);
    const std::lock_guard<std::mutex> guard(g_release.lock);
    EXPECT_EQ(g_release.destroyed, 1);
    EXPECT_EQ(g_release.clearedOn, std::this_thread::get_id()) << "the table work runs on the main thread";
    // A default id stands for no thread. Without this check the next one would also pass if the
    // destructor had never recorded anything.
    EXPECT_NE(g_release.destroyedOn, std::thread::id{});
    EXPECT_NE(g_release.destroyedOn, std::this_thread::get_id()) << "the release runs on the collector's thread";
}

// A link keeps its target alive; tracks that link each other in a loop are
// marked and reclaimed like any others.
TEST_F(SequenceCollector, LinkedTracksInALoopLiveTogetherAndGoTogether) {
    auto* first = Make(new CSequenceGraphicTrack());
    auto* second = Make(new CSequenceGraphicTrack());
    first->SetTag(std::make_unique<TagLink>(second->serial));
    second->SetTag(std::make_unique<TagLink>(first->serial));
    Hold("held", first);
    // Only the first track is held by name, so the second lives through the link alone.
    GC_CollectAll();
    // Just the two tracks were recorded, hence 2; their stores are not counted.
    EXPECT_EQ(CountRegistered(), 2);
    Drop("held");
    GC_CollectAll();
    EXPECT_EQ(CountRegistered(), 0);
    EXPECT_EQ(Sequence_TrackTableCount(), 0);
}

// Keys keep what they refer to while their keyframe lives: an embedded
// curve, a curve written through "curve" (in no table) and event texts
// written through "events"; all go with the keyframe.
TEST_F(SequenceCollector, KeysKeepTheirCurvesAndTextsWhileTheirKeyframeLives) {
    // The keyframe belongs to no store or sequence, so the global is its only holder later on.
    auto* keyframe = Make(new Keyframe<CRealTrackKey>());
    auto* real = Make(new CRealTrackKey());
    real->channel = 0;
    auto* embedded = Make(new CAnimCurve());
    embedded->AppendChannel(Make(Channel(ANIMCURVE_LINEAR, 16, {{0, 1}, {1, 2}})));
    Make(embedded->channels[0]->points[0]);
    Make(embedded->channels[0]->points[1]);
    // The embedded curve is read back through GetCurve further down, so the flag is set along with
    // the curve.
    real->usesEmbeddedCurve = 1;
    real->SetEmbeddedCurve(embedded);
    auto* colour = Make(new CColorTrackKey());
    colour->channel = 1;
    auto* written = Make(new CAnimCurve());
    auto* events = Make(new CMessageEventKey());
    events->channel = 2;
    keyframe->AdoptChannels(Channels({real, colour, events}));

    const LinkRecord curve = Var("curve"), texts = Var("events");
    EXPECT_EQ(RunOn(colour, [&](vnl::Frame& f) { vnl::Set(f, curve, AnimCurveTest::Hold(written)); }), "");
    EXPECT_EQ(RunOn(events, [&](vnl::Frame& f) {
                  vnl::Set(f, texts, vnl::Array(f, {vnl::Value("the keeper reaches the lighthouse"),
                                                    vnl::Value("the lantern beam is fired")}));
              }),
              "");
    // The key holds the very object that was written, not a copy, so the count below really tests
    // whether the key keeps it alive. The test stops here if that does not hold.
    ASSERT_EQ(colour->embeddedCurve, written);

    Hold("heldKeyframe", keyframe);
    for (int32_t i = 0; i < 3; ++i) {
        CollectInSteps();
        GC_CollectAll();
    }
    EXPECT_EQ(CountRegistered(), int32_t(made.size())) << "everything is reachable from the keyframe";
    EXPECT_EQ(colour->GetCurve(), written);
    EXPECT_EQ(events->events.size(), 2u);
    // Halfway between the points (0, 1) and (1, 2) a linear channel gives 1.5, which shows the
    // curve's points are still usable.
    EXPECT_FLOAT_EQ(real->GetCurve()->channels[0]->Evaluate(0.5f), 1.5f);

    Drop("heldKeyframe");
    CollectInSteps();
    CollectInSteps();
    EXPECT_EQ(CountRegistered(), 0);
}

class SequenceAudio : public SequenceCollector {
protected:
    void SetUp() override {
        SequenceCollector::SetUp();
        AudioHostTables tables;
        // Static, because the tables keep a pointer to it that is used after SetUp has returned.
        static constexpr ZQALLoggerFuncs kQuiet = {[](int32_t, const char*) {}};
        tables.logger = &kQuiet;
        Audio_SetHostTables(tables);
        // Set before Audio_Init, so the layer opens the test device and not a real output.
        zqalcSetOutputFactory(
            [] { return static_cast<ALCdevice_struct*>(new ALCdevice_test(AL_FORMAT_STEREO_FLOAT32, 48000)); });
        Audio_ResetInterface();
        Audio_Init();
        ASSERT_EQ(Audio_LayerState(), kAudioLayerRunning);
    }
    void TearDown() override {
        // SetUp may have stopped at its assertion, so the layer is only quit if it is running.
        if (Audio_LayerState() == kAudioLayerRunning) Audio_Quit();
        ZQAL_Quit();
        Audio_ResetInterface();
        zqalcSetOutputFactory(nullptr);
        Audio_SetHostTables(AudioHostTables{});
        Buffer_FreeAll();
        SequenceCollector::TearDown();
    }
};

TEST_F(SequenceAudio, AReclaimedInstanceStopsItsVoicesAndFreesItsEmitters) {
    const std::vector<uint8_t> bytes(1000, 0x40);
    const int32_t buffer = Buffer_Create(1000, 0, 1);
    Buffer_WriteBytes(buffer, bytes.data(), 1000);
    const int32_t sound = Audio_BufferSoundCreate(buffer, 4, 44100, 0, 1000, 0);
    ASSERT_GE(sound, 0);
    AudioPlayParams params;
    params.sound = sound;
    // A looping voice does not end by itself, so its silence at the end can be put down to the
    // reclaimed instance.
    params.loop = true;
    const int32_t voice = Audio_SoundPlay(params);
    ASSERT_GE(voice, 0);
    const int32_t emitter = Audio_EmitterCreate();
    ASSERT_TRUE(Audio_EmitterExists(emitter));

    auto* instance = Make(new CSequenceInstance());
    auto* key = Make(new CAudioTrackKey());
    instance->audioVoices.Insert(TrackPath{{instance, key}}, SequenceAudioVoice{voice, 1, emitter});
    // An entry without a voice and with an emitter number this test never created: reclaiming has
    // to get past it and still deal with the real entry.
    instance->audioVoices.Insert(TrackPath{{key}}, SequenceAudioVoice{-1, 1, emitter + 1000});
    Hold("held", instance);
    CollectInSteps();
    // Collecting while the instance is held must leave its voice and emitter alone.
    EXPECT_TRUE(Audio_SoundIsPlaying(voice));
    EXPECT_TRUE(Audio_EmitterExists(emitter));

    Drop("held");
    CollectInSteps();
    EXPECT_EQ(CountRegistered(), 0);
    EXPECT_FALSE(Audio_SoundIsPlaying(voice));
    EXPECT_FALSE(Audio_EmitterExists(emitter));
    // The sound belongs to the test, not to the instance, so it is still there to be freed.
    EXPECT_TRUE(Audio_BufferSoundFree(sound));
}

}  // namespace
}  // namespace sequence_collector_tests
