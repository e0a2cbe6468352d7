// Sync groups: the operations of a group and the interface functions.
#include "runner/audio/sync_group.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "runner/audio/al_error_check.h"
#include "runner/audio/audio_asset.h"
#include "runner/audio/audio_engine.h"
#include "runner/audio/audio_noise.h"
#include "runner/audio/decode_task.h"
#include "runner/audio/device/al_buffer.h"
#include "runner/audio/device/al_source.h"
#include "runner/audio/play_queue.h"
#include "runner/audio/playback_end_registry.h"
#include "runner/audio/voice_pool.h"
#include "runner/audio/zqal_errors.h"
#include "runner/audio/zqal_host.h"

namespace {

// The largest float: no later sound can steal a track's voice.
constexpr float kTrackPriority = std::numeric_limits<float>::max();

// Refusals go to the log and nowhere else: the operations return void, so a caller learns of one
// from the group's unchanged state.
void Refuse(const char* text) { ZQAL_Log(ZQAL_LOG_ERROR, "%s", text); }

}  // namespace

// The stored pointer is compared by address with the pool's entries and never followed itself,
// because the record behind it may have been destroyed with the pool. A match of the address is
// not enough either: the same record is reused for later sounds, so its instance id must still be
// the one noted in Play.
AudioNoise* SyncGroup::VoiceOf(const Track& track) {
    if (track.voice == nullptr || track.instanceId < 0) return nullptr;
    for (const std::unique_ptr<AudioNoise>& voice : Audio_Voices())
        if (voice.get() == track.voice) return voice->instanceId == uint32_t(track.instanceId) ? voice.get() : nullptr;
    return nullptr;
}

// Built afresh from the tracks rather than taken from sources_, since a source listed there may by
// now be playing another sound. The result can be shorter than the track list, so its indexes are
// not track indexes.
std::vector<int32_t> SyncGroup::LiveSources() const {
    std::vector<int32_t> sources;
    for (const Track& track : tracks_)
        if (const AudioNoise* voice = VoiceOf(track)) sources.push_back(voice->SourceName());
    return sources;
}

// Works through the tracks' voices, so it has to run before Reset unties them. Tracks whose voice
// has gone elsewhere are passed over, which keeps the new sound on that source from being noted as
// stopped.
void SyncGroup::MarkStopped() const {
    PlaybackEndRegistry* registry = PlaybackEndRegistry_Get();
    if (registry == nullptr) return;
    for (const Track& track : tracks_)
        if (const AudioNoise* voice = VoiceOf(track)) registry->MarkStopped(voice->SourceName());
}

// The tracks themselves and the loop setting stay, so the group can be played again. Voices are
// merely forgotten here, not released: a caller that still holds active ones must release them
// first, as AbandonPlay and ForceStop do.
void SyncGroup::Reset() {
    for (Track& track : tracks_) {
        track.voice = nullptr;
        track.instanceId = -1;
    }
    std::fill(stopFlags_.begin(), stopFlags_.end(), uint8_t(0));
    sources_.clear();
    state_ = kStopped;
}

void SyncGroup::Add(int32_t soundIndex) {
    if (state_ != kStopped && state_ != kStopping) {
        Refuse("Error: Cannot add assets to a sync group that isn't stopped\n");
        return;
    }
    // A track added during a fade has no voice, so VoiceOf gives null for it and it does not hold
    // up the end of the fade in Update. stopFlags_ grows along with tracks_ so that both keep the
    // same length.
    tracks_.push_back(Track{soundIndex, nullptr, -1});
    stopFlags_.push_back(0);
}

// A play that stopped at a track: the voices set up for the tracks before it
// never started. They are untied and released, so that nothing of the play
// stays behind and the next one starts from an empty source list.
void SyncGroup::AbandonPlay() {
    for (Track& track : tracks_) {
        if (AudioNoise* voice = VoiceOf(track)) {
            // Making a source its own leader unties it from the first track's source. This comes
            // before the release, because a released voice may be handed to an unrelated sound,
            // which must not stay tied to this group.
            zqalSourcei(voice->SourceName(), AL_SYNC_LEADER_ZQ, voice->SourceName());
            ZQAL_CHECK_AL_ERROR("Setting source sync leader", "Play");
            Audio_ReleaseNoise(voice);
        }
    }
    Reset();
}

// Works in two passes: the first checks each track and gives it a voice tied to the leader, the
// second queues decoding and registers the voices, and then one call starts the sources. A failure
// in the first pass goes through AbandonPlay, which leaves the group stopped.
void SyncGroup::Play() {
    // ForceStop ends in Reset, so a fading group passes the check below and starts again with an
    // empty source list.
    if (state_ == kStopping) ForceStop();
    if (state_ != kStopped) {
        Refuse("Error: Cannot play a sync group that isn't stopped\n");
        return;
    }
    if (tracks_.empty()) {
        Refuse("Error: Cannot play a sync group that contains no tracks\n");
        return;
    }
    // Kept for the whole call, since the second pass reads the asset out of the request that Init
    // and Validate worked on in the first.
    std::vector<NoisePlayParams> requests(tracks_.size());
    for (size_t i = 0; i < tracks_.size(); ++i) {
        Track& track = tracks_[i];
        NoisePlayParams& request = requests[i];
        request.Init(track.soundIndex, kTrackPriority, loop_ != 0);
        // A true answer means the request was rejected. The current track has no voice at this
        // point, so AbandonPlay touches the earlier ones alone.
        if (request.Validate()) {
            Refuse("Error: Failed to play sync group - playback configuration was invalid\n");
            AbandonPlay();
            return;
        }
        // This may cut off another sound of lower priority to free its voice. That sound stays
        // stopped even if a later track makes the whole play fail.
        AudioNoise* voice = Audio_GetSoundSourceToPlay(track.soundIndex, kTrackPriority);
        if (voice == nullptr) {
            Refuse("Error: Failed to play sync group - could not acquire voice for channel\n");
            AbandonPlay();
            return;
        }
        Audio_ForgetQueueVoice(voice, request.soundIndex);
        sources_.push_back(voice->SourceName());
        // The first source pushed becomes the leader, and is set as its own leader too. With
        // sources 7, 9 and 12 the calls are 7 to 7, 9 to 7 and 12 to 7.
        zqalSourcei(voice->SourceName(), AL_SYNC_LEADER_ZQ, sources_.front());
        ZQAL_CHECK_AL_ERROR("Setting source sync leader", "Play");
        voice->Init(request);
        // Must be set before the next turn of the loop: the pool treats a voice that is neither
        // active nor stopping as free and would hand the same one to the next track.
        voice->active = 1;
        track.voice = voice;
        // Read after Init, so that the id noted is the one the voice carries for this play;
        // VoiceOf compares against it from here on.
        track.instanceId = int32_t(voice->instanceId);
    }
    // Decoding and the registry only once every track has its voice, so that
    // a play that stops at a track leaves no task and no entry behind.
    AudioEngine* engine = AudioEngine_Get();
    PlaybackEndRegistry* registry = PlaybackEndRegistry_Get();
    for (size_t i = 0; i < tracks_.size(); ++i) {
        const AudioAsset* asset = requests[i].asset;
        AudioNoise* voice = tracks_[i].voice;
        if (asset->IsDecoded()) {
            if (engine != nullptr) engine->AddDecodeTask(std::make_unique<DecodeTask>(*asset, *voice));
        } else {
            zqalBufferName(asset->bufferName, asset->name.c_str());
            ZQAL_CHECK_AL_ERROR("Setting source buffer name", "Play");
        }
        if (registry != nullptr) registry->Register(voice->SourceName(), tracks_[i].instanceId, tracks_[i].soundIndex);
    }
    // One call for the whole list, rather than one per source, is what lets the tracks begin
    // together.
    zqalSourcePlayv(int32_t(sources_.size()), sources_.data());
    ZQAL_CHECK_AL_ERROR("Playing sources", "Play");
    state_ = kPlaying;
}

void SyncGroup::Pause() {
    if (state_ != kPlaying) {
        Refuse("Error: Cannot pause a sync group that isn't playing\n");
        return;
    }
    // Taking sources_ here instead would also pause an unrelated sound that has since taken over a
    // track's voice.
    const std::vector<int32_t> sources = LiveSources();
    zqalSourcePausev(int32_t(sources.size()), sources.data());
    ZQAL_CHECK_AL_ERROR("Pausing sources", "Pause");
    state_ = kPaused;
}

void SyncGroup::Resume() {
    if (state_ != kPaused) {
        Refuse("Error: Cannot resume a sync group that isn't paused\n");
        return;
    }
    // Tracks that lost their voice during the pause are left out and stay silent; the others carry
    // on.
    const std::vector<int32_t> sources = LiveSources();
    zqalSourcePlayv(int32_t(sources.size()), sources.data());
    ZQAL_CHECK_AL_ERROR("Playing sources", "Resume");
    state_ = kPlaying;
}

void SyncGroup::PauseIfPlaying() {
    // Testing the state first keeps a pause of everything from logging a refusal for groups that
    // are not playing.
    if (state_ == kPlaying) Pause();
}

void SyncGroup::ResumeIfPaused() {
    if (state_ == kPaused) Resume();
}

void SyncGroup::Stop() {
    if (state_ != kPlaying && state_ != kPaused) {
        Refuse("Error: Cannot stop a sync group that isn't playing\n");
        return;
    }
    // Done before the fade, while the tracks still have their voices: if the sources stop at once,
    // Reset below clears the links the marks are found through.
    MarkStopped();
    std::vector<AudioNoise*> voices;
    std::vector<size_t> owners;
    for (size_t i = 0; i < tracks_.size(); ++i) {
        if (AudioNoise* voice = VoiceOf(tracks_[i])) {
            voices.push_back(voice);
            owners.push_back(i);
        } else {
            // A track whose voice went elsewhere has nothing left to fade.
            stopFlags_[i] = 1;
        }
    }
    std::vector<int32_t> sources(voices.size());
    for (size_t k = 0; k < voices.size(); ++k) sources[k] = voices[k]->SourceName();
    // Filled with 1 beforehand, so an entry that the device layer does not write counts as stopped
    // and its voice is released.
    std::vector<int32_t> stoppedAtOnce(voices.size(), 1);
    zqalSourceFadeStopv(int32_t(sources.size()), sources.data(), stoppedAtOnce.data());
    ZQAL_CHECK_AL_ERROR("Fading sources", "Stop");
    bool allStopped = true;
    for (size_t k = 0; k < voices.size(); ++k) {
        stopFlags_[owners[k]] = stoppedAtOnce[k] != 0 ? 1 : 0;
        if (stoppedAtOnce[k] != 0)
            Audio_ReleaseNoise(voices[k]);
        else
            allStopped = false;
    }
    // With no live voice left the loop above does not run, allStopped stays true and the group is
    // stopped right away. Otherwise the fading voices stay active, and Update resets the group
    // once they no longer are.
    if (allStopped)
        Reset();
    else
        state_ = kStopping;
}

void SyncGroup::ForceStop() {
    if (state_ == kStopped) {
        Refuse("Error: Cannot force stop a sync group that is already stopped\n");
        return;
    }
    // A stopping group was marked when Stop began its fade, so it is not marked a second time.
    if (state_ == kPlaying || state_ == kPaused) MarkStopped();
    const std::vector<int32_t> sources = LiveSources();
    zqalSourceStopv(int32_t(sources.size()), sources.data());
    ZQAL_CHECK_AL_ERROR("Stopping sources", "ForceStop");
    // A track added while the group was stopping has no voice to release.
    for (const Track& track : tracks_)
        if (AudioNoise* voice = VoiceOf(track)) Audio_ReleaseNoise(voice);
    // Comes last, because the stop call and the release above both find their voices through the
    // tracks.
    Reset();
}

// One active voice is enough to keep the group as it is. A track whose voice was taken by another
// sound counts as ended, so losing voices cannot keep a group playing for good. Paused groups are
// examined too, and stay paused while a voice is active.
void SyncGroup::Update() {
    if (state_ == kStopped) return;
    for (const Track& track : tracks_) {
        const AudioNoise* voice = VoiceOf(track);
        if (voice != nullptr && voice->active != 0) return;
    }
    Reset();
}

// The first track stands for the group, as the others are tied to it. If its voice is lost the
// answer is 0, even while later tracks still sound.
double SyncGroup::PlaybackPosition() const {
    if ((state_ != kPlaying && state_ != kPaused) || tracks_.empty()) return 0.0;
    const AudioNoise* first = VoiceOf(tracks_.front());
    if (first == nullptr) return 0.0;
    float seconds = 0.0f;
    zqalGetSourcef(first->SourceName(), AL_SEC_OFFSET, &seconds);
    ZQAL_CHECK_AL_ERROR("Getting source offset", "GetPlaybackPosition");
    return seconds;
}

namespace {

int32_t NoGroupError() {
    return ZQAL_SetLastError(ZQAL_NO_SUCH_INDEX, "Index did not map to an existing audio sync group\n");
}

// The group of a handle, with the checks every interface function makes in
// order (engine, then handle); null with *code set when one fails.
SyncGroup* FindGroup(int32_t handle, int32_t* code) {
    // On success *code is not written, so callers set it to ZQAL_OK beforehand and can return it
    // as it is.
    AudioEngine* engine = AudioEngine_Get();
    if (engine == nullptr) {
        *code = ZQAL_NotStarted();
        return nullptr;
    }
    SyncGroup* group = engine->GetSyncGroup(handle);
    if (group == nullptr) *code = NoGroupError();
    return group;
}

// Shared by the four plain operations. They return nothing, so the code tells whether the group
// was found, not whether it accepted the operation.
int32_t Apply(int32_t handle, void (SyncGroup::*operation)()) {
    int32_t code = ZQAL_OK;
    SyncGroup* group = FindGroup(handle, &code);
    if (group != nullptr) (group->*operation)();
    return code;
}

}  // namespace

int32_t ZQAL_SyncGroupCreate(bool loop, int32_t* group) {
    if (group == nullptr) return ZQAL_NullArgument();
    AudioEngine* engine = AudioEngine_Get();
    if (engine == nullptr) return ZQAL_NotStarted();
    *group = engine->AddSyncGroup(loop);
    return ZQAL_OK;
}

int32_t ZQAL_SyncGroupFree(int32_t handle) {
    int32_t code = ZQAL_OK;
    SyncGroup* group = FindGroup(handle, &code);
    if (group == nullptr) return code;
    // The state is tested first because ForceStop logs a refusal for a stopped group. Stopping has
    // to precede the removal, which takes away the tracks needed to find the voices.
    if (group->GetState() != SyncGroup::kStopped) group->ForceStop();
    AudioEngine_Get()->RemoveSyncGroup(handle);
    return ZQAL_OK;
}

int32_t ZQAL_SyncGroupAddSound(int32_t handle, int32_t sound, int32_t* track) {
    if (track == nullptr) return ZQAL_NullArgument();
    // FindGroup tests the engine again, but the test is needed here so that a missing engine is
    // reported before a bad sound. A bad sound in turn is reported before a bad handle.
    if (AudioEngine_Get() == nullptr) return ZQAL_NotStarted();
    const AudioAsset* asset = Audio_GetAsset(sound);
    if (asset == nullptr) return ZQAL_NoSoundError();
    // Group id 0 needs no loading check.
    if (asset->groupId != 0 && !AudioNoise_GroupIsLoaded(asset->groupId))
        return ZQAL_SetLastError(ZQAL_NOT_ALLOWED, "Audio group for asset has not been loaded\n");
    int32_t code = ZQAL_OK;
    SyncGroup* group = FindGroup(handle, &code);
    if (group == nullptr) return code;
    // If a playing group with two tracks refuses the sound, the answer is still 1, the index of
    // its last track. It cannot be -1, since a group must have tracks to be playing or paused.
    group->Add(sound);
    *track = group->TrackCount() - 1;
    return ZQAL_OK;
}

int32_t ZQAL_SyncGroupPlay(int32_t handle) { return Apply(handle, &SyncGroup::Play); }
int32_t ZQAL_SyncGroupPause(int32_t handle) { return Apply(handle, &SyncGroup::Pause); }
int32_t ZQAL_SyncGroupResume(int32_t handle) { return Apply(handle, &SyncGroup::Resume); }
int32_t ZQAL_SyncGroupStop(int32_t handle) { return Apply(handle, &SyncGroup::Stop); }

// A paused group counts as playing as well. During a fade-out both this and ZQAL_SyncGroupIsPaused
// answer false.
int32_t ZQAL_SyncGroupIsPlaying(int32_t handle, bool* playing) {
    if (playing == nullptr) return ZQAL_NullArgument();
    int32_t code = ZQAL_OK;
    const SyncGroup* group = FindGroup(handle, &code);
    if (group == nullptr) return code;
    *playing = group->GetState() == SyncGroup::kPlaying || group->GetState() == SyncGroup::kPaused;
    return ZQAL_OK;
}

int32_t ZQAL_SyncGroupIsPaused(int32_t handle, bool* paused) {
    if (paused == nullptr) return ZQAL_NullArgument();
    int32_t code = ZQAL_OK;
    const SyncGroup* group = FindGroup(handle, &code);
    if (group == nullptr) return code;
    *paused = group->GetState() == SyncGroup::kPaused;
    return ZQAL_OK;
}

int32_t ZQAL_SyncGroupGetPlaybackPosition(int32_t handle, double* seconds) {
    if (seconds == nullptr) return ZQAL_NullArgument();
    int32_t code = ZQAL_OK;
    const SyncGroup* group = FindGroup(handle, &code);
    if (group == nullptr) return code;
    *seconds = group->PlaybackPosition();
    return ZQAL_OK;
}
