// Buffer sounds: sounds over the bytes of a script buffer, in a table of
// their own (sound index 100000 + slot).
#include <cstdio>
#include <memory>

#include "runner/audio/al_error_check.h"
#include "runner/audio/audio_asset.h"
#include "runner/audio/audio_sound_queries.h"
#include "runner/audio/device/al_buffer.h"
#include "runner/audio/voice_pool.h"
#include "runner/audio/zqal_host.h"

namespace {

// Empties the slot; an appended slot goes again, so a failure leaves none.
void DropSlot(std::vector<std::unique_ptr<AudioAsset>>& table, size_t slot) {
    table[slot].reset();
    // Only the last slot may be removed: taking one from the middle would shift the later sounds
    // and change their indices.
    if (slot + 1 == table.size()) table.pop_back();
}

}  // namespace

// Claims a slot, generates a device buffer and hands it the bytes, then fills in the rest of the
// record. Either device error drops the slot again, and the index is written only on success.
int32_t ZQAL_BufferSoundCreate(const uint8_t* data, int32_t scriptBufferId, int32_t dataType, int32_t sampleRate,
                               int32_t offset, int32_t length, int32_t channelSetting, int32_t* index) {
    if (index == nullptr) return ZQAL_NullArgument();
    std::vector<std::unique_ptr<AudioAsset>>& table = Audio_AssetTables().bufferSounds;
    const size_t slot = Audio_NewAssetSlot(table);
    AudioAsset& sound = *table[slot];
    const int32_t soundIndex = int32_t(kAudioBufferSoundBase + int64_t(slot));

    zqalGenBuffers(1, &sound.bufferName);
    if (ZQAL_CHECK_AL_ERROR("Generating buffer", "ZQAL_BufferSoundCreate") != 0) {
        DropSlot(table, slot);
        return ZQAL_SetLastError(ZQAL_FAILED, "Failed to generate an audio buffer for a buffer sound\n");
    }
    const bool stereo = channelSetting == 1;
    const bool eightBit = dataType == 1;
    const ALenum format = stereo ? (eightBit ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16)
                                 : (eightBit ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16);
    const int32_t channels = stereo ? 2 : 1;
    const int32_t bytesPerSample = eightBit ? 1 : 2;
    // For 16-bit stereo a frame is 4 bytes, so a length of 88203 gives 22050 frames and 88200
    // whole bytes; at 44100 Hz that lasts 0.5 seconds.
    const int32_t frames = length / (bytesPerSample * channels);
    // The device layer takes whole frames only; a trailing part frame is
    // not part of the sound.
    const int32_t wholeBytes = frames * bytesPerSample * channels;
    // The offset is added only to a non-null pointer, so missing data reaches the device layer as
    // null. The bytes are not copied, so the script buffer has to outlive the sound.
    zqalBufferData(sound.bufferName, format, data != nullptr ? data + offset : nullptr, wholeBytes, sampleRate);
    if (ZQAL_CHECK_AL_ERROR("Buffering data", "ZQAL_BufferSoundCreate") != 0) {
        DropSlot(table, slot);
        return ZQAL_SetLastError(ZQAL_FAILED, "Failed to buffer the given data\n");
    }
    sound.channels = channels;
    sound.sampleRate = sampleRate;
    // A rate of 0 or less gives -1, the mark for an unknown duration, and avoids the division.
    sound.duration = sampleRate > 0 ? double(frames) / double(sampleRate) : -1.0;
    // Kept only to be handed back when the sound is freed.
    sound.scriptBufferId = scriptBufferId;
    // The longest text is 14 characters plus 11 for an int32, so 32 bytes hold it with its
    // terminator.
    char name[32];
    std::snprintf(name, sizeof name, "buffer sound: %d", soundIndex);
    sound.name = name;
    *index = soundIndex;
    return ZQAL_OK;
}

int32_t ZQAL_BufferSoundFree(int32_t index, int32_t* scriptBufferId) {
    if (scriptBufferId == nullptr) return ZQAL_NullArgument();
    std::vector<std::unique_ptr<AudioAsset>>& table = Audio_AssetTables().bufferSounds;
    const int64_t slot = int64_t(index) - kAudioBufferSoundBase;
    if (slot < 0 || size_t(slot) >= table.size() || table[size_t(slot)] == nullptr)
        return ZQAL_SetLastError(ZQAL_NO_SUCH_INDEX, "Index did not map to an existing buffer sound\n");
    // No source may keep the buffer the record deletes.
    Audio_StopVoicesOfSound(uint32_t(index), true);
    *scriptBufferId = table[size_t(slot)]->scriptBufferId;
    // The id had to be read before this, since the record goes here. The slot itself stays, empty,
    // so other sounds keep their indices and a later create can reuse it.
    table[size_t(slot)].reset();
    return ZQAL_OK;
}
