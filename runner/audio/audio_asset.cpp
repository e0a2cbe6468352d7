// The sound tables and sound-index decoding.
#include "runner/audio/audio_asset.h"

namespace {

AudioAssetTables g_tables;

}  // namespace

AudioAssetTables& Audio_AssetTables() { return g_tables; }

void Audio_ClearAssetTables() {
    g_tables.assets.clear();
    g_tables.bufferSounds.clear();
    g_tables.queues.clear();
    g_tables.streams.clear();
}

AudioAsset* Audio_GetAsset(int64_t soundIndex) {
    if (soundIndex < 0 || Audio_IsInstanceId(soundIndex)) return nullptr;
    std::vector<std::unique_ptr<AudioAsset>>* table = &g_tables.assets;
    switch (soundIndex / kAudioBufferSoundBase) {
        case 1: table = &g_tables.bufferSounds; break;
        case 2: table = &g_tables.queues; break;
        case 3: table = &g_tables.streams; break;
        default: break;
    }
    const int64_t slot = soundIndex % kAudioBufferSoundBase;
    if (size_t(slot) >= table->size()) return nullptr;
    return (*table)[size_t(slot)].get();
}
