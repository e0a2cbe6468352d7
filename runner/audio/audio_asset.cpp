// The sound tables and sound-index decoding, the registration of the game
// data's sounds, and their preparation for playing.
#include "runner/audio/audio_asset.h"

#include <cstring>

#include "runner/audio/al_error_check.h"
#include "runner/audio/audio_group.h"
#include "runner/audio/decode_task.h"
#include "runner/audio/device/al_buffer.h"
#include "runner/audio/vorbis_stream.h"
#include "runner/audio/zqal_host.h"
#include "runner/core/murmur_hash.h"

namespace {

AudioAssetTables g_tables;

struct TypeFlags {
    uint8_t streamed;
    uint8_t compressed;
    uint8_t decodeOnLoad;
    uint8_t unlisted;
};

// Codes from 100 are exact kinds; 1 to 99 is the older form of a streamed
// Ogg Vorbis sound. 103 is Ogg Vorbis too, but only decode on load says so.
TypeFlags FlagsOfTypeCode(int32_t code) {
    if (code <= 0) return {0, 0, 0, 0};
    if (code <= 100) return {1, 1, 0, 0};
    switch (code) {
        case 102: return {0, 1, 0, 0};
        case 103: return {0, 0, 1, 0};
        case 104: return {0, 0, 0, 1};
        default: return {0, 0, 0, 0};
    }
}

}  // namespace

int32_t AudioNameTraits::Hash(const char* name) {
    const uint32_t h = MurmurHash3_String(name) & 0x7FFFFFFFu;
    return h == 0 ? 1 : int32_t(h);
}

bool AudioNameTraits::Equal(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

AudioAsset::~AudioAsset() {
    FreeALBuffer();
    FadingGain_Drop(&gain);
}

AudioAssetTables& Audio_AssetTables() { return g_tables; }

void Audio_ClearAssetTables() {
    g_tables.nameMap.Destroy();
    g_tables.assets.clear();
    g_tables.firstFree = 0;
    g_tables.names.clear();
    g_tables.bufferSounds.clear();
    g_tables.queues.clear();
    g_tables.streams.clear();
}

size_t Audio_NewAssetSlot(std::vector<std::unique_ptr<AudioAsset>>& table) {
    size_t slot = 0;
    while (slot < table.size() && table[slot] != nullptr) ++slot;
    if (slot == table.size()) table.emplace_back();
    table[slot] = std::make_unique<AudioAsset>();
    return slot;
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

int32_t Audio_AssetCount() { return int32_t(g_tables.assets.size()); }

const char* Audio_AssetNameAt(int32_t index) {
    if (index < 0 || size_t(index) >= g_tables.names.size() || g_tables.names[size_t(index)].empty()) return nullptr;
    return g_tables.names[size_t(index)].c_str();
}

int32_t Audio_FindAsset(const char* name) {
    if (name == nullptr) return -1;
    const AudioNameEntry* entry = g_tables.nameMap.Find(name);
    return entry != nullptr ? entry->index : -1;
}

int32_t ZQAL_AudioCreate(const AudioSoundDescription* description, int32_t* index) {
    if (description == nullptr || index == nullptr)
        return ZQAL_NullArgument();
    std::vector<std::unique_ptr<AudioAsset>>& assets = g_tables.assets;
    // The search starts past the slots known to be taken, so a table of n
    // sounds is made in time linear in n.
    size_t slot = g_tables.firstFree;
    while (slot < assets.size() && assets[slot] != nullptr) ++slot;
    g_tables.firstFree = slot;
    if (slot < assets.size() && slot < g_tables.names.size() && !g_tables.names[slot].empty())
        return ZQAL_SetLastError(ZQAL_FAILED, "Audio index already contains asset data\n");

    auto asset = std::make_unique<AudioAsset>();
    asset->name = description->name != nullptr ? description->name : "";
    if (description->filePath != nullptr) asset->filePath = description->filePath;
    asset->gain.Set(description->gain, 0);
    asset->indexInGroup = description->indexInGroup;
    asset->bufferName = 0;
    asset->duration = description->duration;
    asset->groupId = description->groupId;
    const TypeFlags flags = FlagsOfTypeCode(description->typeCode);
    asset->streamed = flags.streamed;
    asset->compressed = flags.compressed;
    asset->decodeOnLoad = flags.decodeOnLoad;
    asset->unlisted = flags.unlisted;

    AudioAsset* record = asset.get();
    if (slot == assets.size()) assets.emplace_back();
    if (g_tables.names.size() < assets.size()) g_tables.names.resize(assets.size());
    assets[slot] = std::move(asset);
    g_tables.names[slot] = record->name;
    // Keyed by the record's own text, which lives as long as the record.
    g_tables.nameMap.Insert(AudioNameEntry{int32_t(slot), record->name.c_str(), 0});

    if (AudioGroup* group = AudioGroups().Find(record->groupId)) group->AddSound(record);
    *index = int32_t(slot);
    return ZQAL_OK;
}

void AudioAsset::Prepare() {
    if (data == nullptr || streamed != 0) return;
    uint32_t length = 0;
    std::memcpy(&length, data, sizeof length);
    if (decodeOnLoad != 0) {
        image = data + sizeof length;
        imageLength = length;
        bufferName = DecodeMemoryStream();
        zqalBufferOwnData(bufferName);
        ZQAL_CHECK_AL_ERROR("Flagging buffer", "Prepare");
        return;
    }
    if (compressed != 0) {
        image = data + sizeof length;
        imageLength = length;
        return;
    }
    const int32_t made = CreateBufferFromWavImage(data + sizeof length, length);
    if (ZQAL_CHECK_AL_ERROR("Creating buffer from image", "Prepare") != 0 || made == 0) {
        ZQAL_Log(ZQAL_LOG_ERROR, "Error: Failed to create AL buffer from file image\n");
        return;
    }
    bufferName = made;
}

int32_t AudioAsset::DecodeMemoryStream() {
    ZQAL_Log(ZQAL_LOG_NOTE, "Decoding %s...\n", name.c_str());
    int32_t buffer = 0;
    zqalGenBuffers(1, &buffer);
    ZQAL_CHECK_AL_ERROR("Generating buffer", "DecodeMemoryStream");
    // The block's size comes from lengths the data declares: the decoder
    // refuses (and logs) one too large for a buffer rather than asking for it.
    std::unique_ptr<DecodedBlock> block = Vorbis_DecodeMemoryBlock(image, imageLength);
    if (block == nullptr || block->chunk.GetFilled() == 0) {
        zqalDeleteBuffers(1, &buffer);
        return 0;
    }
    const BufferChunk& samples = block->chunk;
    zqalBufferData(buffer, samples.GetFormat(), samples.GetData(), int32_t(samples.GetFilled()),
                   samples.GetFrequency());
    // A buffer that did not take the samples would leave them with no owner
    // and the sound silent: the sound fails instead.
    if (ZQAL_CHECK_AL_ERROR("Buffering data", "DecodeMemoryStream") != 0) {
        zqalDeleteBuffers(1, &buffer);
        return 0;
    }
    block->Release();
    return buffer;
}

void AudioAsset::FreeALBuffer() {
    if (!zqalIsBuffer(bufferName)) return;
    zqalDeleteBuffers(1, &bufferName);
    ZQAL_CHECK_AL_ERROR("Deleting buffer", "FreeALBuffer");
    bufferName = -1;
}
