// The animation state on the figure: mixing one animation into another and
// into the empty animation, clearing, the listener's calls (event keys,
// completion, across loops and backwards), listeners that set, clear or
// dispose while they are told, and timing numbers that are not numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runner/sprite/skeleton/animation_apply.h"
#include "runner/sprite/skeleton/animation_state.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "tests/sprite/skeleton/skeleton_fixture.h"

namespace skeleton_state_tests {

using namespace skel;
using namespace skeleton_fixture;

// A comparison with NaN is false, so a plain "below 0" check lets it through. The tests therefore
// feed it in separately from negative and infinite values.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Members are declared in the order they are built from one another: skeleton and stateData from
// the figure's data, then state from stateData. Destruction runs in reverse, so the state goes
// before the data it was built on. Keep that order when adding members.
struct Rig {
    Figure figure = ReadFigure();
    std::unique_ptr<Skeleton> skeleton;
    std::unique_ptr<AnimationStateData> stateData;
    AnimationStatePtr state;
    std::vector<std::string> log;
    Rig() {
        EXPECT_NE(figure.data, nullptr);
        // A constructor cannot use a fatal gtest assertion, so a figure that fails to load is
        // recorded here and leaves state null. That is why the tests assert on r.state before they
        // use it.
        if (!figure.data) return;
        skeleton = std::make_unique<Skeleton>(*figure.data);
        stateData = std::make_unique<AnimationStateData>(*figure.data);
        state.reset(new AnimationState(*stateData));
        // The state keeps the address of this Rig's log, so the Rig has to stay where it was
        // constructed while listener calls can still arrive.
        state->rendererObject = &log;
        state->listener = RecordListenerCall;
    }
    // The name has to be one of the figure's animations, as the lookup result is dereferenced
    // without a check.
    const Animation& Anim(const char* name) const { return *figure.data->FindAnimation(name); }
    // Another listener and its pointer; false without a state.
    bool Listen(AnimationStateListener l, void* p) {
        // Listener and pointer are replaced together because a listener casts rendererObject to
        // the type it expects: ReentrantListener needs a Reentry there, not the string log.
        if (!state) return false;
        state->listener = l;
        state->rendererObject = p;
        return true;
    }
    // Hands over the calls logged so far and leaves the log empty, so each expectation sees just
    // the calls made since the previous Take. A bare Take() discards calls a test does not care
    // about.
    std::vector<std::string> Take() { return std::exchange(log, {}); }
};

// A bone's seven channels.
std::vector<float> Channels(const Bone& b) { return {b.rotation, b.x, b.y, b.scaleX, b.scaleY, b.shearX, b.shearY}; }
std::vector<float> Colour(const Slot& s) { return {s.color.r, s.color.g, s.color.b, s.color.a}; }

// Whether the animation keys a bone channel (in the order of Channels).
bool KeysBone(const Animation& a, int32_t bone, int channel) {
    for (const Timeline* t : a.timelines) {
        bool onBone = false;
        int32_t target = 0;
        uint8_t channels = 0;
        // Bit c of the mask stands for index c of Channels: x (index 1) is tested with 2, shearY
        // (index 6) with 64. The target is compared with a bone index only once onBone is known to
        // be true.
        if (Timeline_Keys(*t, &onBone, &target, &channels) && onBone && target == bone && (channels & (1 << channel))) {
            return true;
        }
    }
    return false;
}

// The figure posed by one animation alone at a time.
std::unique_ptr<Skeleton> PosedAlone(const SkeletonData& data, const Animation* a, float time) {
    // A new skeleton starts in the setup pose, so channels the animation does not key keep their
    // setup values, and a null animation gives the setup pose itself. Looping is on, so a time
    // past the duration wraps; no event list is passed, as only the pose matters.
    auto s = std::make_unique<Skeleton>(data);
    if (a != nullptr) Animation_Apply(*a, *s, -1, time, true, nullptr, 1, MixBase::Setup);
    return s;
}

TEST(AnimationState, MixingFromOneAnimationToAnother) {
    Rig r;
    ASSERT_NE(r.state, nullptr);
    EXPECT_EQ(r.stateData->GetMix(&r.Anim("walk"), &r.Anim("run")), 0) << "the default mix";
    ASSERT_TRUE(r.stateData->SetMix("walk", "run", 0.2f));
    // An unknown name is refused with false. The checks below show the stored mix is still 0.2 and
    // that a mix has a direction: setting walk to run leaves run to walk at the default 0.
    EXPECT_FALSE(r.stateData->SetMix("walk", "nobody", 1));
    EXPECT_EQ(r.stateData->GetMix(&r.Anim("walk"), &r.Anim("run")), 0.2f);
    EXPECT_EQ(r.stateData->GetMix(&r.Anim("run"), &r.Anim("walk")), 0);

    TrackEntry* walk = r.state->SetAnimation(0, "walk", true);
    ASSERT_NE(walk, nullptr);
    // 0.45 s lies after walk hides the head at 0.3 s and before its step key at 0.5 s, so the pose
    // has changed while the log holds nothing but the start call.
    r.state->Update(0.45f);
    r.state->Apply(*r.skeleton);
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"start 0 walk"}));
    const Slot& head = *r.skeleton->slots[1];
    const Slot& clip = *r.skeleton->slots[4];
    EXPECT_EQ(head.GetAttachment(), nullptr) << "walk hides the head from 0.3 s";
    EXPECT_NE(clip.GetAttachment(), nullptr);

    TrackEntry* run = r.state->SetAnimation(0, "run", true);
    ASSERT_NE(run, nullptr);
    // The old entry is not dropped when a new one is set: it hangs on the new entry's mixingFrom
    // until the mix is over. The duration is the one stored for this pair of animations.
    EXPECT_EQ(run->mixingFrom, walk);
    EXPECT_EQ(run->mixDuration, 0.2f);
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"interrupt 0 walk", "start 0 run"}));
    // Applied before any time has passed, so the mix has not advanced yet. Attachments cannot be
    // blended and switch at once, while the bones are still to move over.
    r.state->Apply(*r.skeleton);
    EXPECT_EQ(clip.GetAttachment(), nullptr) << "run's attachment key takes over at once";
    EXPECT_NE(head.GetAttachment(), nullptr) << "a slot only walk keys shows its setup attachment at once";
    // Both entries advance during a mix: walk goes from 0.45 to 0.55 and run from 0 to 0.1. The
    // mix time is then 0.1 of 0.2 s, which gives the weight of 0.5 used by the checks below.
    r.state->Update(0.1f);
    EXPECT_FLOAT_EQ(walk->trackTime, 0.55f);
    EXPECT_FLOAT_EQ(run->trackTime, 0.1f);
    EXPECT_FLOAT_EQ(run->mixTime, 0.1f);
    r.state->Apply(*r.skeleton);
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"event 0 run shout 0 0 ''"}))
        << "walk's step at 0.5 s is not delivered: only the current entry's keys are";

    // Each bone channel at mix weight 0.5: halfway from walk's value (or
    // the setup one where walk does not key it) to run's (or the setup one).
    const SkeletonData& data = *r.figure.data;
    const auto setup = PosedAlone(data, nullptr, 0);
    const auto walkAlone = PosedAlone(data, &r.Anim("walk"), 0.55f);
    const auto runAlone = PosedAlone(data, &r.Anim("run"), 0.1f);
    for (size_t b = 0; b < data.bones.size(); ++b) {
        const std::vector<float> got = Channels(*r.skeleton->bones[b]), s = Channels(*setup->bones[b]);
        const std::vector<float> a = Channels(*walkAlone->bones[b]), z = Channels(*runAlone->bones[b]);
        for (int c = 0; c < 7; ++c) {
            SCOPED_TRACE(std::string(data.bones[b]->name) + " channel " + std::to_string(c));
            // A channel the animation does not key takes the setup value on that side, so a
            // channel keyed by walk alone moves back towards setup, and one keyed by run alone
            // moves away from it.
            const float from = KeysBone(r.Anim("walk"), int32_t(b), c) ? a[size_t(c)] : s[size_t(c)];
            const float to = KeysBone(r.Anim("run"), int32_t(b), c) ? z[size_t(c)] : s[size_t(c)];
            EXPECT_NEAR(got[size_t(c)], (from + to) / 2, 1e-4);
        }
    }
    EXPECT_NEAR(r.skeleton->bones[1]->rotation, (walkAlone->bones[1]->rotation + 30.0f) / 2, 1e-4) << "hip: keyed by both";
    // Written out in numbers so it does not lean on the helpers: the setup x is 30 and walk adds 2
    // at 0.55 s, so half weight leaves 31.
    EXPECT_NEAR(r.skeleton->bones[4]->x, 30 + 2.0f / 2, 1e-4) << "upper arm x: keyed by walk only, halfway back";
    const std::vector<float> walkHead = Colour(*walkAlone->slots[1]), runHead = Colour(*runAlone->slots[1]);
    for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(Colour(head)[c], (walkHead[c] + runHead[c]) / 2, 1e-4);

    // The mix time reaches 0.2 s, the full duration, so this Update unhooks walk and reports end
    // before dispose. The next Apply must match run alone at 0.2 s, with nothing of walk left in
    // any bone channel.
    r.state->Update(0.1f);
    EXPECT_EQ(run->mixingFrom, nullptr) << "the mix is complete after 0.2 s";
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"end 0 walk", "dispose 0 walk"}));
    r.state->Apply(*r.skeleton);
    const auto runAt02 = PosedAlone(data, &r.Anim("run"), 0.2f);
    for (size_t b = 0; b < data.bones.size(); ++b) {
        const std::vector<float> got = Channels(*r.skeleton->bones[b]), want = Channels(*runAt02->bones[b]);
        for (size_t c = 0; c < 7; ++c) EXPECT_NEAR(got[c], want[c], 1e-4) << data.bones[b]->name << " " << c;
    }
}

TEST(AnimationState, TheEmptyAnimationReturnsTheSetupPoseAndClearingKeepsThePose) {
    Rig r;
    ASSERT_NE(r.state, nullptr);
    r.state->SetAnimation(0, "walk", true);
    r.state->SetAnimation(1, "wave", false);
    // The skin is chosen and the slots reset before the first Apply, so the animations work on the
    // skin's attachments. The comparison skeleton below gets the same two calls; without them its
    // attachments could not be expected to match.
    r.skeleton->SetSkin("casual");
    r.skeleton->SetSlotsToSetupPose();
    r.state->Update(0.6f);
    r.state->Apply(*r.skeleton);
    ASSERT_FALSE(r.skeleton->slots[2]->deform.empty()) << "wave deforms the arm";
    ASSERT_NE(r.skeleton->drawOrder, r.skeleton->slots) << "walk reorders";

    TrackEntry* empty = r.state->SetEmptyAnimation(0, 0.5f);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->animation, &r.state->EmptyAnimation());
    EXPECT_EQ(empty->animation->duration, 0);
    EXPECT_TRUE(empty->animation->timelines.empty());
    EXPECT_EQ(empty->mixDuration, 0.5f);
    r.state->SetEmptyAnimation(1, 0.5f);
    r.Take();
    // Two steps of 0.25 s add up to exactly the 0.5 s mix. The completes come with the first step;
    // walk and wave end in the second, when the mix time reaches the duration.
    for (int i = 0; i < 2; ++i) {
        r.state->Update(0.25f);
        r.state->Apply(*r.skeleton);
    }
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"complete 0 <empty>", "complete 1 <empty>", "end 0 walk",
                                                  "dispose 0 walk", "end 1 wave", "dispose 1 wave"}))
        << "the empty animation is complete at once (its duration is 0)";
    Skeleton setup(*r.figure.data);
    setup.SetSkin("casual");
    setup.SetSlotsToSetupPose();
    for (size_t b = 0; b < setup.bones.size(); ++b) {
        const std::vector<float> got = Channels(*r.skeleton->bones[b]), want = Channels(*setup.bones[b]);
        for (size_t c = 0; c < 7; ++c) EXPECT_NEAR(got[c], want[c], 1e-4) << setup.bones[b]->data.name << " " << c;
    }
    for (size_t s = 0; s < setup.slots.size(); ++s) {
        EXPECT_EQ(Colour(*r.skeleton->slots[s]), Colour(*setup.slots[s])) << setup.slots[s]->data.name;
        EXPECT_EQ(r.skeleton->slots[s]->GetAttachment(), setup.slots[s]->GetAttachment());
    }
    EXPECT_TRUE(r.skeleton->slots[2]->deform.empty());
    EXPECT_EQ(r.skeleton->drawOrder, r.skeleton->slots);

    // Clearing: the entries leave at once, the pose stays as it is.
    r.state->SetAnimation(0, "run", false);
    r.state->Update(0.2f);
    r.state->Apply(*r.skeleton);
    r.Take();
    // The values are copied out because the bones are live objects. They are later compared
    // exactly, without a tolerance: with no entry on a track, Update and Apply must not write to
    // the bones at all.
    std::vector<std::vector<float>> before;
    for (const Bone* b : r.skeleton->bones) before.push_back(Channels(*b));
    r.state->ClearTrack(0);
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"end 0 run", "dispose 0 run"}));
    EXPECT_EQ(r.state->GetCurrent(0), nullptr);
    r.state->Update(0.2f);
    r.state->Apply(*r.skeleton);
    for (size_t b = 0; b < before.size(); ++b) EXPECT_EQ(Channels(*r.skeleton->bones[b]), before[b]);
    // Clearing a track that is already empty, or an index that was never used, does nothing and
    // tells the listener nothing.
    r.state->ClearTrack(0);
    r.state->ClearTrack(7);
    EXPECT_TRUE(r.Take().empty());
}

TEST(AnimationState, AMixOfZeroTakesOverAtOnceAndTheOldEntryLeavesAtTheNextUpdate) {
    Rig r;
    ASSERT_NE(r.state, nullptr);
    r.state->SetAnimation(0, "walk", true);
    r.state->Update(0.5f);
    r.state->Apply(*r.skeleton);
    TrackEntry* run = r.state->SetAnimation(0, "run", true);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->mixDuration, 0);
    r.state->Apply(*r.skeleton);
    const auto runAlone = PosedAlone(*r.figure.data, &r.Anim("run"), 0);
    for (size_t b = 0; b < runAlone->bones.size(); ++b) {
        const std::vector<float> got = Channels(*r.skeleton->bones[b]), want = Channels(*runAlone->bones[b]);
        for (size_t c = 0; c < 7; ++c) EXPECT_NEAR(got[c], want[c], 1e-4) << runAlone->bones[b]->data.name;
    }
    EXPECT_NE(run->mixingFrom, nullptr) << "walk stays until the next update";
    r.Take();
    // Ending the old entry is the work of Update, not of SetAnimation or Apply. A step of 0
    // seconds is enough to trigger it once the mix has no time left to run.
    r.state->Update(0);
    EXPECT_EQ(run->mixingFrom, nullptr);
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"end 0 walk", "dispose 0 walk"}));
}

// Tracks apply in index order, each chain's keyed properties starting from
// their setup values: a higher track takes what it keys, the lower keeps
// the rest.
TEST(AnimationState, AHigherTrackTakesWhatItKeys) {
    Rig r;
    ASSERT_NE(r.state, nullptr);
    r.state->SetAnimation(0, "walk", true);
    r.state->SetAnimation(1, "run", true);
    r.state->Update(0.55f);
    r.state->Apply(*r.skeleton);
    const auto walkAlone = PosedAlone(*r.figure.data, &r.Anim("walk"), 0.55f);
    EXPECT_NEAR(r.skeleton->bones[1]->rotation, 30, 1e-4) << "hip: run on track 1";
    EXPECT_NEAR(r.skeleton->bones[4]->x, walkAlone->bones[4]->x, 1e-4) << "upper arm: only walk keys it";
    EXPECT_EQ(r.skeleton->slots[4]->GetAttachment(), nullptr) << "run hides the clip";
    // Draw orders hold pointers to a skeleton's own slots, so two skeletons can only be compared
    // through the slot indices.
    auto order = [](const Skeleton& s) {
        std::vector<int32_t> indices;
        for (const Slot* slot : s.drawOrder) indices.push_back(slot->data.index);
        return indices;
    };
    EXPECT_EQ(order(*r.skeleton), order(*walkAlone)) << "walk's draw order stays";
    // Makes sure walk really reorders the slots at this time; otherwise the check above would pass
    // even if the draw order had never been touched.
    EXPECT_NE(order(*r.skeleton), order(Skeleton(*r.figure.data)));
}

TEST(AnimationState, EventKeysAndCompletionOncePerSpanForwardOnly) {
    Rig r;
    ASSERT_NE(r.state, nullptr);
    TrackEntry* run = r.state->SetAnimation(0, "run", true);
    ASSERT_NE(run, nullptr);
    r.Take();
    struct Step {
        const char* what;
        float update;        // seconds, or below 0: set the track time by hand to -update
        std::vector<std::string> calls;
    };
    // Run lasts 0.4 s, with shout at 0.1 and step at 0.3. Going from 0.2 to 0.55 therefore passes
    // step at 0.3, the end at 0.4 and shout at 0.5, told in that order. A step over three loops
    // still tells each key and the completion once, and a key exactly at the start of a span is
    // not told again.
    const Step steps[] = {
        {"first apply at 0", 0, {}},
        {"to 0.2", 0.2f, {"event 0 run shout 0 0 ''"}},
        {"the same time again", 0, {}},
        {"to 0.55, across the end", 0.35f,
         {"event 0 run step 3 2 'right'", "complete 0 run", "event 0 run shout 0 0 ''"}},
        {"moved back to 0.05", -0.05f, {}},
        {"forward again to 0.15", 0.1f, {"event 0 run shout 0 0 ''"}},
        {"three loops in one step", 1.2f, {"event 0 run step 3 2 'right'", "complete 0 run", "event 0 run shout 0 0 ''"}},
        // 1.35 s is 0.15 into its loop, 1.1 s 0.3 into the loop before:
        // later within a loop, but back in time.
        {"moved back across a loop's start to 1.1", -1.1f, {}},
        {"forward again to 1.25, past the loop's end", 0.15f, {"complete 0 run"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Update ignores negative steps, so moving back means writing trackTime directly. An entry
        // of 0 goes through Update and leaves the time where it is.
        if (s.update < 0) {
            run->trackTime = -s.update;
        } else {
            r.state->Update(s.update);
        }
        r.state->Apply(*r.skeleton);
        EXPECT_EQ(r.Take(), s.calls);
    }

    // Not looping: complete once, when the end is reached.
    TrackEntry* once = r.state->SetAnimation(2, "run", false);
    ASSERT_NE(once, nullptr);
    // The count is the highest used index plus one, so it includes track 1, which was skipped and
    // has no current entry.
    EXPECT_EQ(r.state->TrackCount(), 3);
    EXPECT_EQ(r.state->GetCurrent(1), nullptr);
    r.Take();
    r.state->ClearTrack(0);
    r.Take();
    // Past run's end at 0.4 s in a single jump: both keys and the completion are told by one
    // Apply. Track 0 was cleared first so that its own run adds no calls.
    once->trackTime = 0.5f;
    r.state->Apply(*r.skeleton);
    EXPECT_EQ(r.Take(), (std::vector<std::string>{"event 2 run shout 0 0 ''", "event 2 run step 3 2 'right'",
                                                  "complete 2 run"}));
    r.state->Update(1);
    r.state->Apply(*r.skeleton);
    EXPECT_TRUE(r.Take().empty()) << "the end is reached once";
}

// Listeners that change the tracks or free the state while they are told:
// nothing they do touches entries still being applied or delivered.
struct Reentry {
    // The mode picks what ReentrantListener does. The object belongs to the test and not to the
    // state, so its log can still be read after the listener has disposed the state.
    int mode = 0;
    int calls = 0;
    std::vector<std::string> log;
};

void ReentrantListener(AnimationState* state, EventType type, TrackEntry* entry, const Event* event) {
    auto* re = static_cast<Reentry*>(state->rendererObject);
    ++re->calls;
    // Logged before the switch acts, since after mode 3 disposes the state neither it nor the
    // entry may be touched.
    re->log.push_back(std::string(EventTypeName(type)) + " " + std::string(entry->animation->name));
    switch (re->mode) {
    case 1:  // on an event key: clear the track and set another animation on it
        if (type == EventType::Event) {
            state->ClearTrack(entry->trackIndex);
            // The entry was cleared one line earlier, yet its track index is read again here. That
            // relies on cleared entries staying valid until the delivery ends.
            state->SetAnimation(entry->trackIndex, "walk", true);
        }
        break;
    case 2:  // on start: clear the new entry at once
        if (type == EventType::Start) state->ClearTrack(entry->trackIndex);
        break;
    case 3:  // on the first event key: dispose the whole state
        if (type == EventType::Event) AnimationState::Dispose(state);
        break;
    case 4:  // on every call: update and apply from inside (nested deliveries wait)
        // Only calls that carry an event key step the state, by 0.3 s each time. The limit on
        // calls stops the nesting should the steps keep producing new keys.
        if (re->calls < 50 && event != nullptr) state->Update(0.3f);
        break;
    default: break;
    }
    (void)event;
}

TEST(AnimationState, AListenerMaySetClearOrDisposeWhileItIsTold) {
    {
        Rig r;
        Reentry re{1};
        ASSERT_TRUE(r.Listen(ReentrantListener, &re));
        r.state->SetAnimation(0, "run", true);
        r.state->SetAnimation(1, "run", true);
        // 0.35 s is past both of run's keys, at 0.1 and 0.3 s, so each track has two events to
        // tell when Apply runs.
        r.state->Update(0.35f);
        EXPECT_TRUE(r.state->Apply(*r.skeleton));
        ASSERT_NE(r.state->GetCurrent(0), nullptr);
        EXPECT_EQ(r.state->GetCurrent(0)->animation, &r.Anim("walk"));
        EXPECT_EQ(r.state->GetCurrent(1)->animation, &r.Anim("walk"));
        // Both tracks' keys were queued before the first was told; the run
        // entries they name were cleared meanwhile but stay valid until the
        // delivery ends.
        EXPECT_EQ(re.log[2], "event run");
        EXPECT_NE(std::find(re.log.begin(), re.log.end(), "dispose run"), re.log.end());
        r.state->Update(0.1f);
        EXPECT_TRUE(r.state->Apply(*r.skeleton));
    }
    {
        Rig r;
        Reentry re{2};
        ASSERT_TRUE(r.Listen(ReentrantListener, &re));
        // The start call is delivered before SetAnimation returns, so the entry may already be
        // gone by then. Callers have to check for null even when the name and track are valid.
        EXPECT_EQ(r.state->SetAnimation(0, "run", true), nullptr) << "the listener cleared it";
        EXPECT_EQ(r.state->GetCurrent(0), nullptr);
        EXPECT_EQ(re.log, (std::vector<std::string>{"start run", "end run", "dispose run"}));
    }
    {
        Rig r;
        Reentry re{3};
        ASSERT_TRUE(r.Listen(ReentrantListener, &re));
        // Ownership leaves the Rig because the listener disposes the state; the smart pointer
        // would otherwise free it a second time.
        AnimationState* state = r.state.release();
        state->SetAnimation(0, "run", true);
        state->SetAnimation(1, "run", true);
        state->Update(0.35f);
        // False means the state no longer exists and must not be used again. Of the four event
        // keys passed on the two tracks, just the first is told.
        EXPECT_FALSE(state->Apply(*r.skeleton)) << "the listener disposed the state";
        EXPECT_EQ(re.log.back(), "event run") << "nothing more is told once the state is disposed";
        EXPECT_EQ(std::count(re.log.begin(), re.log.end(), "event run"), 1);
    }
    {
        Rig r;
        Reentry re{4};
        ASSERT_TRUE(r.Listen(ReentrantListener, &re));
        r.state->SetAnimation(0, "run", true);
        r.state->Update(0.35f);
        EXPECT_TRUE(r.state->Apply(*r.skeleton));
        EXPECT_GT(r.state->GetCurrent(0)->trackTime, 0.35f);
    }
}

TEST(AnimationState, TimingNumbersThatAreNotNumbersNeitherHangNorBreakThePose) {
    Rig r;
    ASSERT_NE(r.state, nullptr);
    struct MixCase {
        float given, kept;
    };
    // NaN, infinite and negative mixes are stored as 0, while a finite value is kept however
    // large. The pair's mix and the default mix follow the same rule.
    for (const MixCase& c : {MixCase{kNaN, 0}, MixCase{-1, 0}, MixCase{kInf, 0}, MixCase{-kInf, 0}, MixCase{1e30f, 1e30f},
                             MixCase{0.25f, 0.25f}}) {
        r.stateData->SetMix("walk", "run", c.given);
        EXPECT_EQ(r.stateData->GetMix(&r.Anim("walk"), &r.Anim("run")), c.kept) << c.given;
        r.stateData->SetDefaultMix(c.given);
        EXPECT_EQ(r.stateData->DefaultMix(), c.kept);
    }
    // The last case left the default mix at 0.25, so it is put back to 0 before entries are set
    // below.
    r.stateData->SetDefaultMix(0);
    EXPECT_EQ(r.state->SetAnimation(-1, "run", true), nullptr);
    // Valid tracks run from 0 to kMaxTracks - 1, so the limit itself is refused. The cast two
    // lines down selects the overload that takes an animation rather than a name. None of the
    // refused calls creates a track, as the count of 0 confirms.
    EXPECT_EQ(r.state->SetAnimation(AnimationState::kMaxTracks, "run", true), nullptr);
    EXPECT_EQ(r.state->SetAnimation(0, "nobody", true), nullptr);
    EXPECT_EQ(r.state->SetAnimation(0, static_cast<const Animation*>(nullptr), true), nullptr);
    EXPECT_EQ(r.state->TrackCount(), 0);
    ASSERT_NE(r.state->SetEmptyAnimation(0, kNaN), nullptr);
    EXPECT_EQ(r.state->GetCurrent(0)->mixDuration, 0);

    TrackEntry* walk = r.state->SetAnimation(0, "walk", true);
    ASSERT_NE(walk, nullptr);
    // A NaN, infinite or negative step leaves the track time alone. A NaN time scale, tried next,
    // has the same effect on an ordinary step of 0.1 s.
    for (float seconds : {kNaN, -1.0f, kInf, -kInf}) {
        r.state->Update(seconds);
        EXPECT_EQ(walk->trackTime, 0) << seconds;
    }
    walk->timeScale = kNaN;
    r.state->Update(0.1f);
    EXPECT_EQ(walk->trackTime, 0);
    walk->timeScale = 1;
    auto finitePose = [&] {
        r.state->Apply(*r.skeleton);
        r.skeleton->UpdateWorldTransform();
        for (const Bone* b : r.skeleton->bones) {
            if (!std::isfinite(b->worldX) || !std::isfinite(b->worldY) || !std::isfinite(b->a)) return false;
        }
        return true;
    };
    // This value is finite, so Update accepts it. Wrapping it by taking off one duration at a time
    // would never finish, since subtracting a second from 1e30 leaves a float unchanged.
    r.state->Update(1e30f);
    EXPECT_TRUE(finitePose());
    // Written straight into the entry, past the checks in Update, so Apply has to cope with a bad
    // track time by itself.
    walk->trackTime = kNaN;
    EXPECT_TRUE(finitePose());
    walk->trackTime = -kInf;
    EXPECT_TRUE(finitePose());
    walk->trackTime = 0.3f;
    walk->mixDuration = kNaN;
    walk->mixTime = kInf;
    EXPECT_TRUE(finitePose());
    // With no usable mix duration the entry counts as fully mixed in.
    EXPECT_EQ(walk->MixWeight(), 1);

    // With a mix that never ends, setting again and again keeps the chain
    // (and each apply's work) bounded.
    r.stateData->SetMix("walk", "walk", 1e30f);
    // No Update runs between these calls, so no mix can finish and shorten the chain; only the
    // limit does. The count below is the current entry plus kMaxMixChain entries behind it.
    for (int i = 0; i < 500; ++i) r.state->SetAnimation(0, "walk", true);
    int chain = 0;
    for (const TrackEntry* e = r.state->GetCurrent(0); e != nullptr; e = e->mixingFrom) ++chain;
    EXPECT_EQ(chain, AnimationState::kMaxMixChain + 1);
    EXPECT_TRUE(finitePose());
}

// The drive the real runner repeats (tests/sprite/harness): the listener's
// calls of 60 updates, in order.
TEST(AnimationState, SixtyUpdatesOfTheFigureGiveTheseListenerCalls) {
    // Update n moves the times to n / 60 s: run (set at update 40) passes
    // 0.1 s at 45 and 0.3 s at 57, its 0.2 s mix from walk ends at 51;
    // the empty animation is complete at once, its 0.1 s mix ends at 55.
    const std::vector<std::string> expected = {
        "0: start 0 walk",
        "0: start 1 wave",
        "30: event 0 walk step 7 0.5 'left'",
        "40: interrupt 0 walk",
        "40: start 0 run",
        "45: event 0 run shout 0 0 ''",
        "50: interrupt 1 wave",
        "50: start 1 <empty>",
        "50: complete 1 <empty>",
        "51: end 0 walk",
        "51: dispose 0 walk",
        "55: end 1 wave",
        "55: dispose 1 wave",
        "57: event 0 run step 3 2 'right'",
        "61: end 1 <empty>",
        "61: dispose 1 <empty>",
    };
    // An entry set at update 40 also takes that update's step, so at update 45 it has had 6 steps,
    // or 0.1 s. Run's completion at 0.4 s would need 24 steps and fall on update 63, which is why
    // none is listed.
    EXPECT_EQ(DriveFigureState(), expected);
}

}  // namespace skeleton_state_tests
