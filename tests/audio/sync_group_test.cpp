// Sync groups on the test device with the fake clock: the interface's checks,
// the states and refusals of the operations, the fade of a stop finished by
// the tick, a play while stopping, tracks of different lengths, voices that
// no later sound can steal, a play refused at its second track leaving
// nothing behind, and the group paused and resumed by pause-all. A tone and
// its inverse in one group cancel on every output frame only when they start,
// pause and resume on the same frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runner/audio/audio_engine.h"
#include "runner/audio/audio_group.h"
#include "runner/audio/sync_group.h"
#include "tests/audio/audio_layer_support.h"

namespace sync_group_tests {

namespace {

class SyncGroups : public AudioLayer {
protected:
    int32_t Group(bool loop = false) {
        int32_t group = -1;
        EXPECT_EQ(ZQAL_SyncGroupCreate(loop, &group), ZQAL_OK);
        return group;
    }
    int32_t Add(int32_t group, int32_t sound) {
        int32_t track = -9;
        EXPECT_EQ(ZQAL_SyncGroupAddSound(group, sound, &track), ZQAL_OK);
        return track;
    }
    static SyncGroup* Of(int32_t group) { return AudioEngine_Get()->GetSyncGroup(group); }
    static bool Playing(int32_t group) {
        bool playing = false;
        EXPECT_EQ(ZQAL_SyncGroupIsPlaying(group, &playing), ZQAL_OK);
        return playing;
    }
    static bool Paused(int32_t group) {
        bool paused = false;
        EXPECT_EQ(ZQAL_SyncGroupIsPaused(group, &paused), ZQAL_OK);
        return paused;
    }
    static int32_t ActiveVoices() {
        int32_t active = 0;
        for (const auto& voice : Audio_Voices()) active += voice->active;
        return active;
    }
    // Whether every track still has the voice its play set up.
    static bool TracksHoldTheirVoices(int32_t group) {
        for (const SyncGroup::Track& track : Of(group)->Tracks()) {
            bool held = false;
            for (const auto& voice : Audio_Voices())
                held = held || (voice.get() == track.voice && voice->instanceId == uint32_t(track.instanceId) &&
                                voice->active != 0);
            if (!held) return false;
        }
        return true;
    }
    // The largest |sample| of channel 0 in the last render.
    float Loudest(int32_t frames = 800) {
        float loudest = 0.0f;
        for (int32_t i = 0; i < frames; ++i) loudest = std::max(loudest, std::fabs(Device()->Sample(i, 0)));
        return loudest;
    }
    bool LoggedLast(const std::string& line) const {
        return !CapturedLogLines().empty() && CapturedLogLines().back() == line;
    }
};

TEST_F(SyncGroups, TheInterfaceChecksItsArgumentsTheEngineAndTheHandle) {
    const int32_t sound = BufferSound();
    bool flag = false;
    double seconds = -1;
    int32_t out = -1;
    EXPECT_EQ(ZQAL_SyncGroupCreate(false, nullptr), ZQAL_NULL_ARGUMENT);
    EXPECT_EQ(ZQAL_SyncGroupIsPlaying(0, nullptr), ZQAL_NULL_ARGUMENT);
    EXPECT_EQ(ZQAL_SyncGroupGetPlaybackPosition(0, nullptr), ZQAL_NULL_ARGUMENT);
    EXPECT_EQ(ZQAL_SyncGroupAddSound(0, sound, nullptr), ZQAL_NULL_ARGUMENT);
    for (const int32_t handle : {-1, 0, 7}) {
        EXPECT_EQ(ZQAL_SyncGroupPlay(handle), ZQAL_NO_SUCH_INDEX) << handle;
        EXPECT_STREQ(ZQAL_GetLastError(), "Index did not map to an existing audio sync group\n");
        EXPECT_EQ(ZQAL_SyncGroupIsPaused(handle, &flag), ZQAL_NO_SUCH_INDEX);
        EXPECT_EQ(ZQAL_SyncGroupFree(handle), ZQAL_NO_SUCH_INDEX);
    }
    const int32_t group = Group();
    EXPECT_EQ(group, 0);
    // The sound is checked before the group.
    EXPECT_EQ(ZQAL_SyncGroupAddSound(9, 99999, &out), ZQAL_NO_SUCH_INDEX);
    EXPECT_STREQ(ZQAL_GetLastError(), "Index did not map to an existing audio asset\n");
    while (AudioGroups().Count() < 2) AudioGroups().Create("audiogroup_music", "audiogroup1.dat");
    AudioGroups().Find(1)->SetState(kAudioGroupUnloaded);
    Audio_GetAsset(sound)->groupId = 1;
    EXPECT_EQ(ZQAL_SyncGroupAddSound(9, sound, &out), ZQAL_NOT_ALLOWED);
    EXPECT_STREQ(ZQAL_GetLastError(), "Audio group for asset has not been loaded\n");
    Audio_GetAsset(sound)->groupId = 0;
    EXPECT_EQ(ZQAL_SyncGroupGetPlaybackPosition(group, &seconds), ZQAL_OK);
    EXPECT_EQ(seconds, 0.0) << "stopped";
    // A freed group's slot is the next group's.
    EXPECT_EQ(Group(), 1);
    EXPECT_EQ(ZQAL_SyncGroupFree(group), ZQAL_OK);
    EXPECT_EQ(Group(), group);

    ZQAL_Quit();
    EXPECT_EQ(ZQAL_SyncGroupCreate(false, &out), ZQAL_NOT_INITIALISED);
    EXPECT_STREQ(ZQAL_GetLastError(), "Audio engine is in an uninitialised state\n");
    EXPECT_EQ(ZQAL_SyncGroupPause(0), ZQAL_NOT_INITIALISED);
}

TEST_F(SyncGroups, TheOperationsRefuseWhatTheirStateDoesNotAllow) {
    const int32_t first = BufferSound(2.0), second = BufferSound(2.0, -0.25f);
    const int32_t group = Group();
    const struct {
        int32_t (*operation)(int32_t);
        const char* refusal;
    } whileStopped[] = {
        {ZQAL_SyncGroupPlay, "2:Error: Cannot play a sync group that contains no tracks\n"},
        {ZQAL_SyncGroupPause, "2:Error: Cannot pause a sync group that isn't playing\n"},
        {ZQAL_SyncGroupResume, "2:Error: Cannot resume a sync group that isn't paused\n"},
        {ZQAL_SyncGroupStop, "2:Error: Cannot stop a sync group that isn't playing\n"},
    };
    for (const auto& c : whileStopped) {
        EXPECT_EQ(c.operation(group), ZQAL_OK) << c.refusal;
        EXPECT_TRUE(LoggedLast(c.refusal)) << c.refusal;
        EXPECT_EQ(Of(group)->GetState(), SyncGroup::kStopped);
    }
    EXPECT_EQ(Add(group, first), 0);
    EXPECT_EQ(Add(group, second), 1);
    ASSERT_EQ(ZQAL_SyncGroupPlay(group), ZQAL_OK);
    EXPECT_TRUE(Playing(group));
    EXPECT_EQ(Of(group)->Sources().size(), 2u);

    // Add while playing: refused, and the answer is still the last track.
    EXPECT_EQ(Add(group, first), 1);
    EXPECT_TRUE(LoggedLast("2:Error: Cannot add assets to a sync group that isn't stopped\n"));
    EXPECT_EQ(ZQAL_SyncGroupPlay(group), ZQAL_OK);
    EXPECT_TRUE(LoggedLast("2:Error: Cannot play a sync group that isn't stopped\n"));
    EXPECT_EQ(ZQAL_SyncGroupResume(group), ZQAL_OK);
    EXPECT_TRUE(LoggedLast("2:Error: Cannot resume a sync group that isn't paused\n"));
    ASSERT_EQ(ZQAL_SyncGroupPause(group), ZQAL_OK);
    EXPECT_TRUE(Paused(group));
    EXPECT_TRUE(Playing(group)) << "a paused group counts as playing";
    EXPECT_EQ(ZQAL_SyncGroupPause(group), ZQAL_OK);
    EXPECT_TRUE(LoggedLast("2:Error: Cannot pause a sync group that isn't playing\n"));
    EXPECT_EQ(Add(group, first), 1);
    ASSERT_EQ(ZQAL_SyncGroupResume(group), ZQAL_OK);
    EXPECT_FALSE(Paused(group));
    EXPECT_EQ(Of(group)->TrackCount(), 2);
}

TEST_F(SyncGroups, AStopFadesUntilTheTickAndAPlayWhileStoppingStartsAgainWithATrackAddedMeanwhile) {
    const int32_t tone = BufferSound(2.0), inverse = BufferSound(2.0, -0.25f), third = BufferSound(2.0, 0.5f);
    const int32_t group = Group();
    Add(group, tone);
    Add(group, inverse);
    ASSERT_EQ(ZQAL_SyncGroupPlay(group), ZQAL_OK);
    Frame();
    Frame();
    const int32_t firstId = Of(group)->Tracks()[0].instanceId;
    ASSERT_EQ(ZQAL_SyncGroupStop(group), ZQAL_OK);
    EXPECT_EQ(Of(group)->GetState(), SyncGroup::kStopping);
    EXPECT_FALSE(Playing(group));

    // Accepted while stopping: no voice, counted as ended by the tick.
    EXPECT_EQ(Add(group, third), 2);
    EXPECT_EQ(Of(group)->Tracks()[2].voice, nullptr);
    Frame();
    Frame();
    EXPECT_EQ(Of(group)->GetState(), SyncGroup::kStopped) << "the fades ended";
    EXPECT_EQ(ActiveVoices(), 0);
    EXPECT_TRUE(Of(group)->Sources().empty());

    // Stopping again, then a play: the fading tracks stop at once and all
    // three start from the beginning on new instances.
    ASSERT_EQ(ZQAL_SyncGroupPlay(group), ZQAL_OK);
    Frame();
    ASSERT_EQ(ZQAL_SyncGroupStop(group), ZQAL_OK);
    ASSERT_EQ(Of(group)->GetState(), SyncGroup::kStopping);
    ASSERT_EQ(ZQAL_SyncGroupPlay(group), ZQAL_OK);
    EXPECT_EQ(Of(group)->GetState(), SyncGroup::kPlaying);
    EXPECT_EQ(Of(group)->Sources().size(), 3u);
    EXPECT_EQ(ActiveVoices(), 3);
    EXPECT_GT(Of(group)->Tracks()[0].instanceId, firstId);
    double seconds = -1;
    ASSERT_EQ(ZQAL_SyncGroupGetPlaybackPosition(group, &seconds), ZQAL_OK);
    EXPECT_EQ(seconds, 0.0);
    // The tone and its inverse cancel; the third track alone is heard.
    Frame();
    Frame();
    for (int32_t i = 0; i < 800; ++i) ASSERT_NEAR(Device()->Sample(i, 0), Device()->Sample(0, 0), 1e-6f) << i;
    EXPECT_GT(Loudest(), 0.1f);
}

TEST_F(SyncGroups, AGroupPlaysUntilItsLongestTrackEndsAndItsPositionFollowsTheFirst) {
    const int32_t shortSound = BufferSound(0.1), longSound = BufferSound(0.3);
    const int32_t group = Group();
    Add(group, longSound);
    Add(group, shortSound);
    ASSERT_EQ(ZQAL_SyncGroupPlay(group), ZQAL_OK);
    Frame();
    double seconds = -1;
    ASSERT_EQ(ZQAL_SyncGroupGetPlaybackPosition(group, &seconds), ZQAL_OK);
    EXPECT_NEAR(seconds, 800.0 / 48000.0, 1e-4);
    for (int frame = 0; frame < 12; ++frame) Frame();  // 0.22 s in all
    EXPECT_TRUE(Playing(group)) << "the short track ended, the long one plays";
    ASSERT_EQ(ZQAL_SyncGroupGetPlaybackPosition(group, &seconds), ZQAL_OK);
    EXPECT_NEAR(seconds, 13 * 800.0 / 48000.0, 1e-4);
    for (int frame = 0; frame < 8; ++frame) Frame();
    EXPECT_FALSE(Playing(group));
    EXPECT_EQ(ActiveVoices(), 0);
}

TEST_F(SyncGroups, TrackVoicesAreNeverStolenAndPauseAllPausesTheGroup) {
    const int32_t group = Group();
    Add(group, BufferSound(2.0));
    Add(group, BufferSound(2.0, -0.25f));
    ASSERT_EQ(ZQAL_SyncGroupPlay(group), ZQAL_OK);
    const int32_t other = BufferSound(2.0, 0.1f);
    for (int32_t i = 0; i < 128; ++i) {
        AudioPlayParams params;
        params.sound = other;
        params.priority = std::numeric_limits<float>::max();
        int32_t id = -2;
        ASSERT_EQ(ZQAL_AudioPlay(&params, &id), ZQAL_OK);
    }
    EXPECT_TRUE(TracksHoldTheirVoices(group));

    // Pause-all pauses the playing group and resume-all resumes it; a
    // stopped group is passed over without a word.
    const int32_t idle = Group();
    CapturedLogLines().clear();
    ASSERT_EQ(ZQAL_AudioPauseAll(), ZQAL_OK);
    EXPECT_TRUE(Paused(group));
    ASSERT_EQ(ZQAL_AudioResumeAll(), ZQAL_OK);
    EXPECT_FALSE(Paused(group));
    EXPECT_TRUE(Playing(group));
    EXPECT_FALSE(Playing(idle));
    EXPECT_TRUE(CapturedLogLines().empty()) << CapturedLogLines().front();
}

TEST_F(SyncGroups, APlayRefusedAtItsSecondTrackLeavesNothingAndTheNextOneStartsBothTogether) {
    while (AudioGroups().Count() < 2) AudioGroups().Create("audiogroup_music", "audiogroup1.dat");
    AudioGroup* music = AudioGroups().Find(1);
    music->SetState(kAudioGroupLoaded);
    const int32_t tone = BufferSound(2.0), inverse = BufferSound(2.0, -0.25f);
    Audio_GetAsset(inverse)->groupId = 1;
    const int32_t group = Group();
    Add(group, tone);
    Add(group, inverse);
    music->SetState(kAudioGroupUnloaded);
    ASSERT_EQ(ZQAL_SyncGroupPlay(group), ZQAL_OK);
    EXPECT_TRUE(LoggedLast("2:Error: Failed to play sync group - playback configuration was invalid\n"));
    EXPECT_EQ(Of(group)->GetState(), SyncGroup::kStopped);
    EXPECT_EQ(ActiveVoices(), 0);
    EXPECT_TRUE(Of(group)->Sources().empty());
    for (const SyncGroup::Track& track : Of(group)->Tracks()) EXPECT_EQ(track.instanceId, -1);
    Frame();
    EXPECT_EQ(Loudest(), 0.0f) << "nothing of the refused play sounds";

    // Loaded again: both start on the same frame and cancel, also after a
    // pause and resume between frames.
    music->SetState(kAudioGroupLoaded);
    ASSERT_EQ(ZQAL_SyncGroupPlay(group), ZQAL_OK);
    EXPECT_EQ(Of(group)->Sources().size(), 2u);
    Frame();
    EXPECT_EQ(Loudest(), 0.0f);
    ASSERT_EQ(ZQAL_SyncGroupPause(group), ZQAL_OK);
    Frame();
    ASSERT_EQ(ZQAL_SyncGroupResume(group), ZQAL_OK);
    Frame();
    EXPECT_EQ(Loudest(), 0.0f);
    music->SetState(kAudioGroupUnloaded);
}

}  // namespace

}  // namespace sync_group_tests
