// AudioGroup and AudioGroupTable: loading on a loader thread, the state
// changes with their log lines, unloading once no voice plays the group.
#include "runner/audio/audio_group.h"

#include <cassert>

#include "runner/audio/audio_asset.h"
#include "runner/audio/audio_engine.h"
#include "runner/audio/decode_task_manager.h"
#include "runner/audio/audio_noise.h"
#include "runner/audio/voice_pool.h"
#include "runner/audio/zqal_host.h"
#include "runner/core/jobs.h"

namespace {

// The one table behind AudioGroups(). AudioGroup is its friend and reaches into it from SetState
// to queue an id that became loaded.
AudioGroupTable g_groups;

const char* StateName(int32_t state) {
    switch (state) {
        case kAudioGroupUnloaded: return "Unloaded";
        case kAudioGroupLoading: return "Loading...";
        case kAudioGroupLoaded: return "Loaded";
        case kAudioGroupUnloading: return "Unloading...";
        default: return "";
    }
}

void LogState(const AudioGroup& group) {
    ZQAL_Log(ZQAL_LOG_TRACE, "Audio group %d -> %s\n", group.id, StateName(group.state));
}

// The loader thread: prepares the group's sounds, then says so.
int32_t LoadGroup(void* argument) {
    auto* group = static_cast<AudioGroup*>(argument);
    // Walks toPrepare and not sounds, because AddSound may append to sounds on the main thread
    // while this loop runs.
    for (AudioAsset* sound : group->toPrepare) sound->Prepare();
    // Set after the last Prepare, so a Tick that reads 1 also sees every sound prepared. The
    // group's state is left to the main thread.
    group->loaded.exchange(1);
    return 0;
}

// A soundIndex of kAudioBufferSoundBase or more is never looked up in the asset table, so such a
// voice counts for no group.
bool PlaysGroup(const AudioNoise& voice, int32_t groupId) {
    if (voice.active == 0 || voice.soundIndex >= kAudioBufferSoundBase) return false;
    const AudioAsset* asset = Audio_GetAsset(voice.soundIndex);
    return asset != nullptr && asset->groupId == groupId;
}

}  // namespace

// Matches voices by their asset's groupId alone, so no group with that id needs to exist in the
// table.
void Audio_StopGroupVoices(int32_t groupId) {
    for (const std::unique_ptr<AudioNoise>& voice : Audio_Voices())
        if (PlaysGroup(*voice, groupId)) Audio_StopSoundNoise(voice.get(), false);
}

AudioGroupTable& AudioGroups() { return g_groups; }

AudioGroup::AudioGroup(int32_t groupId, const char* groupName, const char* groupFileName)
    : id(groupId), name(groupName != nullptr ? groupName : ""), fileName(groupFileName != nullptr ? groupFileName : "") {
    gain.Init(1.0f);
}

AudioGroup::~AudioGroup() {
    // The loader thread holds a bare pointer to this group, so it has to end before the members
    // are destroyed.
    ReleaseLoader();
    FadingGain_Drop(&gain);
}

void AudioGroup::AddSound(AudioAsset* sound) {
    // A running load fixed its toPrepare when it started and a loaded group is past its load, so
    // neither would get to this sound later. In the other two states the sound waits for the next
    // Load.
    if (state == kAudioGroupLoading || state == kAudioGroupLoaded) sound->Prepare();
    sounds.push_back(sound);
}

// Out-of-range input is clamped, not refused: SetGain(-0.5f, -20) becomes gain 0 at once, as
// Set(0, 0).
void AudioGroup::SetGain(float value, int32_t milliseconds) {
    // NaN counts as below 0.
    gain.Set(value > 0.0f ? value : 0.0f, milliseconds > 0 ? milliseconds : 0);
}

void AudioGroup::SetState(int32_t newState) {
    // Setting the same state again must do nothing, or the id would be queued in loadedIds_ twice
    // for one load.
    if (newState == state) return;
    state = newState;
    LogState(*this);
    if (newState != kAudioGroupLoaded) return;
    // Tick comes here after reading loaded as 1, which is the loader's last act, so this join
    // waits only for the thread to return.
    ReleaseLoader();
    g_groups.loadedIds_.push_back(id);
}

void AudioGroup::ReleaseLoader() {
    // The pointer is null before the first load and again after a join, so repeated calls are
    // harmless and a thread is joined once.
    if (loaderThread == nullptr) return;
    ZQAL_ThreadFunctions().join(loaderThread);
    loaderThread = nullptr;
}

bool AudioGroup::HasActiveVoice() const {
    for (const std::unique_ptr<AudioNoise>& voice : Audio_Voices())
        if (PlaysGroup(*voice, id)) return true;
    return false;
}

bool AudioGroup::HasDecodeTask() const {
    const AudioEngine* engine = AudioEngine_Get();
    // Without an engine, or without its task manager, the answer is false and does not hold up an
    // unload.
    DecodeTaskManager* manager = engine != nullptr ? engine->DecodeTasks() : nullptr;
    return manager != nullptr && DecodeTaskManager_HoldsTaskOf(manager, sounds);
}

void AudioGroup::FreeBuffers() {
    for (AudioAsset* sound : sounds) {
        sound->FreeALBuffer();
        // Both point into the group file, which goes back to the host.
        sound->image = nullptr;
        sound->imageLength = 0;
        sound->data = nullptr;
    }
}

AudioGroup* AudioGroupTable::Create(const char* name, const char* fileName) {
    // The size before the push is the new id: the first group gets 0, the next 1. Find depends on
    // id and position staying equal.
    const int32_t id = int32_t(groups_.size());
    // Each group is a separate heap object, so the raw pointers held by callers and by the loader
    // thread survive growth of the vector.
    groups_.push_back(std::make_unique<AudioGroup>(id, name, fileName));
    return groups_.back().get();
}

AudioGroup* AudioGroupTable::Find(int32_t id) const {
    if (id < 0 || size_t(id) >= groups_.size()) return nullptr;
    return groups_[size_t(id)].get();
}

const char* AudioGroupTable::GetName(int32_t id) const {
    const AudioGroup* group = Find(id);
    // Points into the group's own string, so it is good only while the group lives and its name is
    // unchanged; Clear ends it.
    return group != nullptr ? group->name.c_str() : "";
}

const char* AudioGroupTable::GetFileName(int32_t id) const {
    const AudioGroup* group = Find(id);
    return group != nullptr ? group->fileName.c_str() : "";
}

double AudioGroupTable::GetLoadProgress(int32_t id) const {
    // Load refuses group 0, so its state field never tells that it is ready. It is answered before
    // the lookup, and so even with an empty table.
    if (id == 0) return 100.0;
    const AudioGroup* group = Find(id);
    return group != nullptr && group->state == kAudioGroupLoaded ? 100.0 : 0.0;
}

bool AudioGroupTable::IsLoaded(int32_t id) const {
    if (id == 0) return true;
    const AudioGroup* group = Find(id);
    return group != nullptr && group->state == kAudioGroupLoaded;
}

bool AudioGroupTable::Load(int32_t id, void* data) {
    AudioGroup* group = Find(id);
    // Group 0 is the data file's, prepared at start-up.
    if (id == 0 || group == nullptr || group->sounds.empty() || group->state != kAudioGroupUnloaded) return false;
    group->state = kAudioGroupLoading;
    LogState(*group);
    group->data = data;
    // The flag may still be 1 from an earlier load. Left so, the next Tick would report the group
    // loaded before the new thread was done.
    group->loaded.store(0);
    // toPrepare may be rewritten only while no loader is walking it.
    group->ReleaseLoader();
    group->toPrepare.clear();
    for (const std::unique_ptr<AudioAsset>& asset : Audio_AssetTables().assets)
        if (asset != nullptr && asset->groupId == id) group->toPrepare.push_back(asset.get());
    // Started last, once the cleared flag and the finished toPrepare are in place for the thread
    // to use.
    ZQAL_ThreadFunctions().create(&group->loaderThread, LoadGroup, group);
    return true;
}

bool AudioGroupTable::Unload(int32_t id) {
    AudioGroup* group = Find(id);
    if (id == 0 || group == nullptr || group->state != kAudioGroupLoaded) return false;
    group->state = kAudioGroupUnloading;
    LogState(*group);
    // Only asks the voices to stop. Buffers and image stay until a later Tick finds that nothing
    // uses them.
    Audio_StopGroupVoices(id);
    return true;
}

int32_t AudioGroupTable::PollLoaded() {
    if (loadedIds_.empty()) return -1;
    const int32_t id = loadedIds_.front();
    loadedIds_.pop_front();
    return id;
}

void* AudioGroupTable::PollDataToFree() {
    // Null means an empty queue here, which is why Tick and Clear push only images that are not
    // null.
    if (dataToFree_.empty()) return nullptr;
    void* data = dataToFree_.front();
    dataToFree_.pop_front();
    return data;
}

void AudioGroupTable::Tick() {
    for (const std::unique_ptr<AudioGroup>& group : groups_) {
        // Comes before the test for group 0, whose gain fades like the others although its state
        // is not managed here.
        group->gain.Update();
        if (group->id == 0) continue;
        if (group->state == kAudioGroupUnloading) {
            // The image goes back to the host only once nothing reads it: no
            // voice plays the group and no decoder still holds a task of it.
            if (group->HasActiveVoice() || group->HasDecodeTask()) continue;
            // Must come before the image is queued: the host may free the image at its next poll,
            // and no sound may still point into it then.
            group->FreeBuffers();
            if (group->data != nullptr) dataToFree_.push_back(group->data);
            group->data = nullptr;
            group->state = kAudioGroupUnloaded;
            LogState(*group);
        } else if (group->state == kAudioGroupLoading) {
            // After the join the loaded flag is 1, so the next line completes the load in this
            // same tick, however slow the thread was.
            if (Jobs_FixedFrameDelivery()) group->ReleaseLoader();
            if (group->loaded.load() != 0) group->SetState(kAudioGroupLoaded);
        }
    }
}

void AudioGroupTable::JoinLoaders() {
    // Joining does not change the state: a group whose loader ended here still counts as loading
    // until a Tick reads its flag.
    for (const std::unique_ptr<AudioGroup>& group : groups_) group->ReleaseLoader();
}

void AudioGroupTable::Clear() {
    // Every loader first: none may still be making buffers when one is freed.
    JoinLoaders();
    for (const std::unique_ptr<AudioGroup>& group : groups_) {
        if (group->data == nullptr) continue;
        group->FreeBuffers();
        dataToFree_.push_back(group->data);
        group->data = nullptr;
    }
    groups_.clear();
    // Ids start from 0 again, so a 2 left in the queue would be reported for a new group 2 that
    // was never loaded.
    loadedIds_.clear();
}
