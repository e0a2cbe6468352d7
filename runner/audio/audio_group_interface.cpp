// The layer's audio-group interface over the group table.
#include <memory>
#include <vector>

#include "runner/audio/audio_asset.h"
#include "runner/audio/audio_group.h"
#include "runner/audio/voice_pool.h"
#include "runner/audio/zqal_host.h"

namespace {

// Hands back the result of ZQAL_SetLastError, so a caller can record the message and leave in one
// statement.
int32_t NoSuchGroup() {
    return ZQAL_SetLastError(ZQAL_NO_SUCH_INDEX, "Index did not map to an existing audio group\n");
}

int32_t NoSuchAsset() {
    return ZQAL_SetLastError(ZQAL_NO_SUCH_INDEX,
                             "An audio asset from the given audio group with the given index could not be found\n");
}

// The sound in slot `slot` drops its buffer and takes data.
void SetAssetData(int32_t group, size_t slot, AudioAsset* asset, const uint8_t* data) {
    // A loader still preparing the sound, or a voice still playing its
    // buffer, must be done with it before the buffer goes.
    if (AudioGroup* owner = AudioGroups().Find(group)) owner->ReleaseLoader();
    // The slot is the sound's position in the asset table, which is what a voice carries as its
    // soundIndex. The index within the group would stop the wrong voices.
    Audio_StopVoicesOfSound(uint32_t(slot), true);
    asset->FreeALBuffer();
    // Only the pointer is stored, so the memory has to stay valid for as long as the sound uses
    // it.
    asset->data = data;
}

}  // namespace

int32_t ZQAL_GroupCreate(const char* name, const char* fileName, int32_t* id) {
    if (id == nullptr) return ZQAL_NullArgument();
    // The two parameters serve as lists of length one. Their addresses need to last only for this
    // call, since the group copies both strings.
    return ZQAL_GroupCreateList(&name, &fileName, 1, id);
}

int32_t ZQAL_GroupCreateList(const char* const* names, const char* const* fileNames, int32_t count, int32_t* firstId) {
    // The lists may be null when count is 0 or less. No group is made then, and firstId receives
    // the id the next group would get.
    if (firstId == nullptr || (count > 0 && (names == nullptr || fileNames == nullptr))) return ZQAL_NullArgument();
    *firstId = AudioGroups().Count();
    for (int32_t i = 0; i < count; ++i) {
        // A null entry in either list is accepted: the group's constructor turns it into an empty
        // string.
        if (AudioGroups().Create(names[i], fileNames[i]) == nullptr) {
            return ZQAL_SetLastError(ZQAL_FAILED, "Failed to create audio group\n");
        }
    }
    // One pass over the sounds gives every new group its own, in table order.
    for (const std::unique_ptr<AudioAsset>& asset : Audio_AssetTables().assets) {
        // Older groups were given their sounds when they were created, and adding them again would
        // list them twice. With 3 groups present and 2 more made, firstId is 3 and only sounds
        // with groupId 3 or 4 go on.
        if (asset == nullptr || asset->groupId < *firstId) continue;
        // A groupId beyond the last group finds nothing yet; its sounds are added when a later
        // call creates that group.
        if (AudioGroup* group = AudioGroups().Find(asset->groupId)) group->AddSound(asset.get());
    }
    return ZQAL_OK;
}

int32_t ZQAL_GroupGetCount(int32_t* count) {
    if (count == nullptr) return ZQAL_NullArgument();
    *count = AudioGroups().Count();
    return ZQAL_OK;
}

int32_t ZQAL_GroupGetName(int32_t group, const char** name) {
    if (name == nullptr) return ZQAL_NullArgument();
    *name = AudioGroups().GetName(group);
    return ZQAL_OK;
}

int32_t ZQAL_GroupGetFilename(int32_t group, const char** fileName) {
    if (fileName == nullptr) return ZQAL_NullArgument();
    *fileName = AudioGroups().GetFileName(group);
    return ZQAL_OK;
}

int32_t ZQAL_GroupGetState(int32_t group, int32_t* state) {
    if (state == nullptr) return ZQAL_NullArgument();
    const AudioGroup* found = AudioGroups().Find(group);
    if (found == nullptr) return NoSuchGroup();
    *state = found->state;
    return ZQAL_OK;
}

// An unknown id gives progress 0 and ZQAL_OK. A caller that must tell it from an unloaded group
// can ask ZQAL_GroupGetState, which reports the missing group.
int32_t ZQAL_GroupGetLoadProgress(int32_t group, double* progress) {
    if (progress == nullptr) return ZQAL_NullArgument();
    *progress = AudioGroups().GetLoadProgress(group);
    return ZQAL_OK;
}

int32_t ZQAL_GroupGetNumAssets(int32_t group, int32_t* count) {
    if (count == nullptr) return ZQAL_NullArgument();
    const AudioGroup* found = AudioGroups().Find(group);
    if (found == nullptr) return NoSuchGroup();
    *count = int32_t(found->sounds.size());
    return ZQAL_OK;
}

// The number of ids written is not returned. A group without sounds, or a capacity of 0 or less,
// leaves ids untouched and still answers ZQAL_OK.
int32_t ZQAL_GroupGetAssetIds(int32_t group, int32_t* ids, int32_t capacity) {
    if (ids == nullptr) return ZQAL_NullArgument();
    const std::vector<std::unique_ptr<AudioAsset>>& assets = Audio_AssetTables().assets;
    int32_t written = 0;
    // The id is the table position, with null slots counted: if slots 0 and 2 belong to the group
    // and slot 1 is null, ids receives 0 and 2.
    for (size_t i = 0; i < assets.size() && written < capacity; ++i)
        if (assets[i] != nullptr && assets[i]->groupId == group) ids[written++] = int32_t(i);
    return ZQAL_OK;
}

int32_t ZQAL_GroupGetGain(int32_t group, float* gain) {
    if (gain == nullptr) return ZQAL_NullArgument();
    const AudioGroup* found = AudioGroups().Find(group);
    if (found == nullptr) return NoSuchGroup();
    *gain = found->GetGain();
    return ZQAL_OK;
}

int32_t ZQAL_GroupSetGain(int32_t group, float gain, int32_t milliseconds) {
    AudioGroup* found = AudioGroups().Find(group);
    if (found == nullptr) return NoSuchGroup();
    found->SetGain(gain, milliseconds);
    return ZQAL_OK;
}

// Matches on the asset's own groupId and indexInGroup without looking the group up, so a sound
// whose group has not been created can take data too.
int32_t ZQAL_GroupSetAssetData(int32_t group, int32_t indexInGroup, const uint8_t* data) {
    const std::vector<std::unique_ptr<AudioAsset>>& assets = Audio_AssetTables().assets;
    for (size_t i = 0; i < assets.size(); ++i) {
        AudioAsset* asset = assets[i].get();
        if (asset == nullptr || asset->groupId != group || asset->indexInGroup != indexInGroup) continue;
        SetAssetData(group, i, asset, data);
        return ZQAL_OK;
    }
    return NoSuchAsset();
}

int32_t ZQAL_GroupSetAssetDataList(int32_t group, const uint8_t* const* data, int32_t count) {
    // Nothing is asked for, so this succeeds before data is checked and a null list is accepted.
    if (count <= 0) return ZQAL_OK;
    if (data == nullptr) return ZQAL_NullArgument();
    // One flag for each index. It lets the first sound win when two share an index, as in
    // ZQAL_GroupSetAssetData, and keeps found a count of distinct indices.
    std::vector<bool> given(size_t(count), false);
    int32_t found = 0;
    const std::vector<std::unique_ptr<AudioAsset>>& assets = Audio_AssetTables().assets;
    for (size_t i = 0; i < assets.size() && found < count; ++i) {
        AudioAsset* asset = assets[i].get();
        // The range tests must stand before the look into given, which has just count entries;
        // sounds with higher indices are skipped, not treated as errors.
        if (asset == nullptr || asset->groupId != group || asset->indexInGroup < 0 || asset->indexInGroup >= count ||
            given[size_t(asset->indexInGroup)]) {
            continue;
        }
        given[size_t(asset->indexInGroup)] = true;
        ++found;
        // The slot i names the sound and indexInGroup picks its data. With count 2, if slot 5 has
        // index 1 and slot 9 has index 0, slot 5 takes data[1] and slot 9 takes data[0].
        SetAssetData(group, i, asset, data[asset->indexInGroup]);
    }
    // With count 3 and sounds only for indices 0 and 2, found ends at 2 and the call fails, after
    // both have taken their data.
    return found == count ? ZQAL_OK : NoSuchAsset();
}

int32_t ZQAL_GroupLoad(int32_t group, void* data) {
    // On failure data stays with the caller: the table stores the pointer only after its checks
    // have passed.
    if (!AudioGroups().Load(group, data)) return ZQAL_SetLastError(ZQAL_NOT_ALLOWED, "Failed to load audio group\n");
    return ZQAL_OK;
}

int32_t ZQAL_GroupUnload(int32_t group) {
    // Success means only that the unload has begun. The image arrives through
    // ZQAL_GroupPollDataToFree after a later Tick has released it.
    if (!AudioGroups().Unload(group))
        return ZQAL_SetLastError(ZQAL_NOT_ALLOWED, "Failed to unload audio group\n");
    return ZQAL_OK;
}

int32_t ZQAL_GroupStopAll(int32_t group) {
    // Works for group 0 as well, which Load and Unload refuse.
    Audio_StopGroupVoices(group);
    return ZQAL_OK;
}

int32_t ZQAL_GroupPollLoaded(int32_t* group) {
    if (group == nullptr) return ZQAL_NullArgument();
    const int32_t id = AudioGroups().PollLoaded();
    // The table answers -1 for an empty queue, and group is then left unwritten. Each call yields
    // one id, so a host drains the queue by calling until it gets this code.
    if (id < 0) return ZQAL_NOTHING_TO_REPORT;
    *group = id;
    return ZQAL_OK;
}

int32_t ZQAL_GroupPollDataToFree(void** data) {
    if (data == nullptr) return ZQAL_NullArgument();
    // The image leaves the queue here and is reported once, so a caller that drops the pointer
    // cannot ask for it again.
    void* block = AudioGroups().PollDataToFree();
    if (block == nullptr) return ZQAL_NOTHING_TO_REPORT;
    *data = block;
    return ZQAL_OK;
}
