// Streams from files: their records in the stream table.
#include "runner/audio/audio_stream.h"

#include <memory>
#include <vector>

#include "runner/audio/audio_asset.h"
#include "runner/audio/audio_engine.h"
#include "runner/audio/compressed_stream.h"
#include "runner/audio/voice_pool.h"
#include "runner/audio/vorbis_stream.h"
#include "runner/audio/wav_stream.h"
#include "runner/audio/zqal_host.h"

// Registers a file as a stream and takes it away again. Creating claims a slot in the shared
// stream table, fills the record, then asks the Vorbis or WAV reader for length, rate and
// channels; what the reader finds does not change the result code. Freeing maps the index back to
// its slot, stops the voices and empties the slot.
int32_t ZQAL_StreamCreate(const char* path, bool compressed, int32_t* index) {
    if (path == nullptr || index == nullptr) return ZQAL_NullArgument();
    if (AudioEngine_Get() == nullptr) return ZQAL_NotStarted();
    std::vector<std::unique_ptr<AudioAsset>>& table = Audio_AssetTables().streams;
    const size_t slot = Audio_NewAssetSlot(table);
    AudioAsset& stream = *table[slot];
    stream.bufferName = 0;
    stream.channels = 1;
    stream.streamed = 1;
    stream.compressed = compressed ? 1 : 0;
    stream.name = path;
    stream.filePath = path;
    *index = int32_t(kAudioStreamBase + int64_t(slot));

    StreamInfo info;
    if (compressed)
        VorbisInfo_ReadFile(path, &info);
    else
        WavInfo_ReadFile(path, &info);
    stream.duration = info.length;
    // Rate and channels are replaced only by positive values, so without a channel count the
    // stream stays mono as set above.
    if (info.sampleRate > 0) stream.sampleRate = info.sampleRate;
    if (info.channels > 0) stream.channels = info.channels;
    return ZQAL_OK;
}

int32_t ZQAL_StreamFree(int32_t index) {
    if (AudioEngine_Get() == nullptr) return ZQAL_NotStarted();
    std::vector<std::unique_ptr<AudioAsset>>& table = Audio_AssetTables().streams;
    const int64_t slot = int64_t(index) - kAudioStreamBase;
    // Indices from 400000 are instance ids: 400000 gives slot 100000, the first one refused.
    if (slot < 0 || slot >= 100000 || size_t(slot) >= table.size() || table[size_t(slot)] == nullptr)
        return ZQAL_SetLastError(ZQAL_NO_SUCH_INDEX, "Index did not map to an existing audio stream\n");
    Audio_StopVoicesOfSound(uint32_t(index), true);
    table[size_t(slot)].reset();
    return ZQAL_OK;
}
