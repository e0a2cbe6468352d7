// The audio layer's sound records (AudioAsset) and the tables that hold
// them, with the decoding of a sound index into its table and slot: 0 to
// 99999 the sound assets, 100000 + n buffer sounds, 200000 + n play queues,
// 300000 + n streams, 400000 and up sound-instance ids. The creation of the
// game data's sounds (ZQAL_AudioCreate) and their preparation for playing.
// Main thread, except Prepare (below).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runner/audio/fading_gain.h"
#include "runner/core/hash_map.h"

class AudioNoise;

constexpr int64_t kAudioBufferSoundBase = 100000;
constexpr int64_t kAudioQueueBase = 200000;
constexpr int64_t kAudioStreamBase = 300000;
constexpr int64_t kAudioInstanceBase = 400000;

struct AudioAsset {
    AudioAsset() { gain.Init(1.0f); }
    // Frees the sound's buffer and takes its gain off the fading list.
    ~AudioAsset();
    AudioAsset(const AudioAsset&) = delete;
    AudioAsset& operator=(const AudioAsset&) = delete;

    // Streamed or compressed: the samples come from a decode task.
    bool IsDecoded() const { return streamed != 0 || compressed != 0; }

    // Makes the sound playable from its data: a decode-on-load image decoded
    // whole into a buffer, a compressed image kept for decoding while
    // playing, a WAV image read into a buffer. Nothing without data or for a
    // streamed sound. Runs on a group's loader thread or on the main thread;
    // touches only this record and the device layer.
    void Prepare();
    // Decodes the whole Ogg Vorbis image into a new buffer; its name, or 0
    // when nothing was decoded (logged).
    int32_t DecodeMemoryStream();
    // Deletes the sound's buffer when it names one; buffer name -1.
    void FreeALBuffer();

    std::string name;
    FadingGain gain;
    float pitch = 1.0f;
    double loopStart = 0.0;  // seconds
    double loopEnd = 0.0;    // seconds; 0 plays to the end
    const uint8_t* data = nullptr;  // a 32-bit byte length, then the file image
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

// What the runner passes for each sound of the game data.
struct AudioSoundDescription {
    const char* name = "";
    const char* filePath = nullptr;  // null: none
    int32_t typeCode = 0;
    float gain = 1.0f;
    int32_t groupId = 0;
    int32_t indexInGroup = 0;
    float duration = -1.0f;  // seconds
};

// The name map's slot: the position of the asset whose name text (owned by
// the record) is the key.
struct AudioNameEntry {
    int32_t index = 0;
    const char* name = nullptr;
    int32_t hash = 0;
};
struct AudioNameTraits : HashMapRules {
    using Key = const char*;
    using Entry = AudioNameEntry;
    static int32_t Hash(const char* name);
    static const char* KeyOf(const AudioNameEntry& entry) { return entry.name; }
    static bool Equal(const char* a, const char* b);
};

// The layer's sound tables; an empty slot is a null entry. The asset table
// has a parallel list of names and a map from name to position.
struct AudioAssetTables {
    std::vector<std::unique_ptr<AudioAsset>> assets;
    size_t firstFree = 0;  // every slot of assets below it is taken: who empties one lowers it
    std::vector<std::string> names;
    HashMap<AudioNameTraits> nameMap;
    std::vector<std::unique_ptr<AudioAsset>> bufferSounds;
    std::vector<std::unique_ptr<AudioAsset>> queues;
    std::vector<std::unique_ptr<AudioAsset>> streams;
};
AudioAssetTables& Audio_AssetTables();
// Puts a new record in the first empty slot of one of the tables, or in a
// slot appended to it; that slot.
size_t Audio_NewAssetSlot(std::vector<std::unique_ptr<AudioAsset>>& table);
// Destroys every record of every table and empties them, the names and the
// name map (the layer's shutdown).
void Audio_ClearAssetTables();

// The sound a sound index names, or null: negative values, instance ids, a
// slot outside its table and an empty slot name nothing.
AudioAsset* Audio_GetAsset(int64_t soundIndex);
// True exactly for 200000 to 299999.
inline bool Audio_IsQueueIndex(int64_t value) { return value >= kAudioQueueBase && value < kAudioStreamBase; }
inline bool Audio_IsInstanceId(int64_t value) { return value >= kAudioInstanceBase; }

// The number of slots of the asset table; the name at a position (null
// outside the table or for an empty name); the position of the asset of that
// name, or -1.
int32_t Audio_AssetCount();
const char* Audio_AssetNameAt(int32_t index);
int32_t Audio_FindAsset(const char* name);

// Registers a sound of the game data: fills a record from the description
// (the type code selects streamed, compressed, decode on load and unlisted),
// puts it in the first empty slot of the asset table or appends it, and adds
// it to its audio group when that exists (preparing it when the group is
// loading or loaded). 3 for null arguments; 1 "Audio index already contains
// asset data\n" when the empty slot still has a name.
int32_t ZQAL_AudioCreate(const AudioSoundDescription* description, int32_t* index);
