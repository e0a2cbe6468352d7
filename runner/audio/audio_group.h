// Audio groups: the sounds gathered under one group id, the group file image
// they are prepared from, the loader thread that prepares them, the four
// states with their log lines, the group's gain; the process-wide group
// table with its loaded-ids and data-to-free queues; and the layer's group
// interface (ZQAL_Group*). Main thread, except the loader thread's work.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "runner/audio/fading_gain.h"

struct AudioAsset;

constexpr int32_t kAudioGroupUnloaded = 0;
constexpr int32_t kAudioGroupLoading = 1;
constexpr int32_t kAudioGroupLoaded = 2;
constexpr int32_t kAudioGroupUnloading = 3;

class AudioGroup {
public:
    // State 0, no data, no sounds, gain 1.
    AudioGroup(int32_t groupId, const char* groupName, const char* groupFileName);
    // Joins a running loader; the gain leaves the fading list.
    ~AudioGroup();
    AudioGroup(const AudioGroup&) = delete;
    AudioGroup& operator=(const AudioGroup&) = delete;

    // Appends the sound; a group that is loading or loaded prepares it at once.
    void AddSound(AudioAsset* sound);
    // Fades the gain to max(gain, 0) over max(milliseconds, 0).
    void SetGain(float value, int32_t milliseconds);
    float GetGain() const { return gain.Get(); }
    // A new state is logged ("Audio group %d -> %s\n", level 5); becoming
    // loaded joins the loader and queues the id for PollLoaded.
    void SetState(int32_t newState);
    // Joins and closes the loader thread, if there is one.
    void ReleaseLoader();
    // Whether any active voice (stopping ones too) plays a sound of the group.
    bool HasActiveVoice() const;
    // True while a decode task of one of the group's sounds is alive: it may
    // still read the group file image.
    bool HasDecodeTask() const;
    // Deletes every sound's buffer; the sounds let go of the group's image.
    void FreeBuffers();

    int32_t state = kAudioGroupUnloaded;
    int32_t id = 0;
    std::atomic<uint8_t> loaded{0};  // set by the loader once every sound is prepared
    void* data = nullptr;            // the group file image, from Load to the end of the unload
    std::string name;
    std::string fileName;
    void* loaderThread = nullptr;
    std::vector<AudioAsset*> sounds;
    // The sounds the running load prepares, in asset-table order, fixed
    // when the load starts: the loader reads nothing else of the tables.
    std::vector<AudioAsset*> toPrepare;
    FadingGain gain;
};

// The process-wide registry of groups. Ids come from a counter from 0 and
// groups are never removed before shutdown, so a group's id is its position.
class AudioGroupTable {
public:
    // A new group with the next id; never null.
    AudioGroup* Create(const char* name, const char* fileName);
    AudioGroup* Find(int32_t id) const;
    int32_t Count() const { return int32_t(groups_.size()); }
    // "" for an unknown id.
    const char* GetName(int32_t id) const;
    const char* GetFileName(int32_t id) const;
    // 100 for group 0 and for a loaded group; 0 otherwise (no partial progress).
    double GetLoadProgress(int32_t id) const;
    // True for group 0, else when the group exists in the loaded state.
    bool IsLoaded(int32_t id) const;
    // Starts loading a group that exists, is not group 0, has sounds and is
    // unloaded: state 1, the image kept, a loader thread started. False (and
    // nothing logged) otherwise.
    bool Load(int32_t id, void* data);
    // Starts unloading a loaded group other than 0: state 3 and its voices
    // fade out. False otherwise.
    bool Unload(int32_t id);
    // The oldest id that became loaded, or -1.
    int32_t PollLoaded();
    // The oldest group image the host may now free, or null.
    void* PollDataToFree();
    // Once per layer tick: gains advance; an unloading group without active
    // voices frees its buffers, hands its image back and becomes unloaded; a
    // loading group whose loader finished becomes loaded. Under fixed-frame
    // delivery the loader is joined first, so a load started in one frame is
    // loaded by the next frame's tick.
    void Tick();
    // Joins every loader thread still running.
    void JoinLoaders();
    // Destroys every group (their images go to the data-to-free queue, which
    // the host still empties afterwards) and restarts the ids at 0.
    void Clear();

private:
    std::vector<std::unique_ptr<AudioGroup>> groups_;
    std::deque<int32_t> loadedIds_;
    std::deque<void*> dataToFree_;

    friend class AudioGroup;
};

AudioGroupTable& AudioGroups();

// Every active voice of a sound of the group id fades out.
void Audio_StopGroupVoices(int32_t groupId);

// The layer's group interface. Each answers a ZQALResult code; null outs
// give 3. Ids that name no group give 5 "Index did not map to an existing
// audio group\n" where noted.
int32_t ZQAL_GroupCreate(const char* name, const char* fileName, int32_t* id);
// Creates count groups at once (names[i], fileNames[i]), the first id into
// firstId: the sounds are looked through once for all of them.
int32_t ZQAL_GroupCreateList(const char* const* names, const char* const* fileNames, int32_t count, int32_t* firstId);
int32_t ZQAL_GroupGetCount(int32_t* count);
// "" for an id that names no group.
int32_t ZQAL_GroupGetName(int32_t group, const char** name);
int32_t ZQAL_GroupGetFilename(int32_t group, const char** fileName);
// 5 for no group.
int32_t ZQAL_GroupGetState(int32_t group, int32_t* state);
int32_t ZQAL_GroupGetLoadProgress(int32_t group, double* progress);
// 5 for no group.
int32_t ZQAL_GroupGetNumAssets(int32_t group, int32_t* count);
// Every asset index of the group id in table order, at most capacity of them
// (ZQAL_GroupGetNumAssets gives the count to size ids for).
int32_t ZQAL_GroupGetAssetIds(int32_t group, int32_t* ids, int32_t capacity);
// 5 for no group.
int32_t ZQAL_GroupGetGain(int32_t group, float* gain);
int32_t ZQAL_GroupSetGain(int32_t group, float gain, int32_t milliseconds);
// The first sound of the group with that index within the group drops its
// buffer and takes the data (a 32-bit length, then the file image); 5 when
// there is none.
int32_t ZQAL_GroupSetAssetData(int32_t group, int32_t indexInGroup, const uint8_t* data);
// The same for the indices 0 to count - 1 at once, data[i] for index i, in
// one pass over the sounds; 5 when an index has no sound (the others still
// take theirs).
int32_t ZQAL_GroupSetAssetDataList(int32_t group, const uint8_t* const* data, int32_t count);
// The layer owns data until ZQAL_GroupPollDataToFree hands it back. 4 when
// the load cannot start.
int32_t ZQAL_GroupLoad(int32_t group, void* data);
// 4 when the unload cannot start.
int32_t ZQAL_GroupUnload(int32_t group);
// Every active voice of the group's sounds fades out. Always 0.
int32_t ZQAL_GroupStopAll(int32_t group);
// 8 when nothing became loaded.
int32_t ZQAL_GroupPollLoaded(int32_t* group);
// 8 when no image is waiting to be freed. Also after ZQAL_Quit, which hands
// back the images of groups it destroys.
int32_t ZQAL_GroupPollDataToFree(void** data);
