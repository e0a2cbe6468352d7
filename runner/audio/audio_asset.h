// The audio layer's sound records (AudioAsset) and the tables that hold
// them, with the decoding of a sound index into its table and slot: 0 to
// 99999 the sound assets, 100000 + n buffer sounds, 200000 + n play queues,
// 300000 + n streams, 400000 and up sound-instance ids. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runner/audio/fading_gain.h"

class AudioNoise;

constexpr int64_t kAudioBufferSoundBase = 100000;
constexpr int64_t kAudioQueueBase = 200000;
constexpr int64_t kAudioStreamBase = 300000;
constexpr int64_t kAudioInstanceBase = 400000;

struct AudioAsset {
    AudioAsset() { gain.Init(1.0f); }
    ~AudioAsset() { FadingGain_Drop(&gain); }
    AudioAsset(const AudioAsset&) = delete;
    AudioAsset& operator=(const AudioAsset&) = delete;

    // Streamed or compressed: the samples come from a decode task.
    bool IsDecoded() const { return streamed != 0 || compressed != 0; }

    std::string name;
    FadingGain gain;
    float pitch = 1.0f;
    double loopStart = 0.0;  // seconds
    double loopEnd = 0.0;    // seconds; 0 plays to the end
    const uint8_t* data = nullptr;
    int32_t scriptBufferId = 0;
    int32_t indexInGroup = 0;
    int32_t bufferName = -1;  // the device-layer buffer; 0 or less for none
    uint8_t streamed = 0;
    uint8_t compressed = 0;
    uint8_t decodeOnLoad = 0;
    uint8_t unlisted = 0;
    const uint8_t* image = nullptr;
    uint32_t imageLength = 0;
    std::string filePath;
    double duration = -1.0;  // seconds; -1 unknown
    int32_t sampleRate = 0;
    int32_t channels = 0;
    float defaultStartPosition = 0.0f;  // seconds
    int32_t groupId = 0;
    int32_t queueDataType = 0;
    int32_t queueChannels = 0;
    AudioNoise* queueVoice = nullptr;
    uint8_t isQueue = 0;
    uint8_t queueEventsWanted = 0;
};

// The layer's sound tables; an empty slot is a null entry.
struct AudioAssetTables {
    std::vector<std::unique_ptr<AudioAsset>> assets;
    std::vector<std::unique_ptr<AudioAsset>> bufferSounds;
    std::vector<std::unique_ptr<AudioAsset>> queues;
    std::vector<std::unique_ptr<AudioAsset>> streams;
};
AudioAssetTables& Audio_AssetTables();
// Destroys every record of every table and empties them (the layer's
// shutdown).
void Audio_ClearAssetTables();

// The sound a sound index names, or null: negative values, instance ids, a
// slot outside its table and an empty slot name nothing.
AudioAsset* Audio_GetAsset(int64_t soundIndex);
// True exactly for 200000 to 299999.
inline bool Audio_IsQueueIndex(int64_t value) { return value >= kAudioQueueBase && value < kAudioStreamBase; }
inline bool Audio_IsInstanceId(int64_t value) { return value >= kAudioInstanceBase; }
