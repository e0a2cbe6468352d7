// Sound fixtures for the decoder tests: tones as 16-bit samples, WAV and Ogg
// Vorbis images made by the data writer, files in a temporary folder, and
// reading a stream out whole.
#pragma once

#include <unistd.h>
#include <gtest/gtest.h>

#include <ogg/ogg.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runner/audio/buffer_queue.h"
#include "runner/audio/compressed_stream.h"
#include "tools/databuild/databuild_audio.h"

// frames x channels interleaved samples of a ramp-modulated sine, distinct
// in every channel, so misplaced frames show.
inline std::vector<int16_t> ToneSamples(int64_t frames, int32_t channels, int32_t rate = 44100) {
    std::vector<int16_t> samples;
    samples.reserve(size_t(frames * channels));
    for (int64_t f = 0; f < frames; ++f)
        for (int32_t c = 0; c < channels; ++c)
            samples.push_back(int16_t(12000.0 * std::sin(2.0 * 3.14159265358979 * (220.0 + 110.0 * c) * double(f) / rate)));
    return samples;
}

// A 16-bit WAV image of the samples.
inline std::vector<uint8_t> WavImage(const std::vector<int16_t>& samples, int32_t channels, int32_t rate) {
    databuild::WavDescription wav;
    wav.sampleRate = rate;
    wav.channels = channels;
    wav.samples = databuild::PcmBytes(samples);
    return databuild::WriteWav(wav);
}

inline std::vector<uint8_t> OggImage(const std::vector<int16_t>& samples, int32_t channels, int32_t rate) {
    std::string error;
    std::vector<uint8_t> ogg = databuild::EncodeOggVorbis(samples, channels, rate, 0.6f, &error);
    EXPECT_FALSE(ogg.empty()) << error;
    return ogg;
}

// The Ogg image with the last page's granule position (its end frame)
// replaced and the page's checksum made good again.
inline std::vector<uint8_t> WithLastGranule(std::vector<uint8_t> ogg, int64_t granule) {
    size_t at = ogg.size() - 4;
    while (at > 0 && std::memcmp(&ogg[at], "OggS", 4) != 0) --at;
    uint8_t* header = &ogg[at];
    std::memcpy(header + 6, &granule, 8);
    ogg_page page;
    page.header = header;
    page.header_len = 27 + header[26];
    page.body = header + page.header_len;
    page.body_len = 0;
    for (int i = 0; i < header[26]; ++i) page.body_len += header[27 + i];
    ogg_page_checksum_set(&page);
    return ogg;
}

// A sound's data as the layer keeps it: a 32-bit byte length, then the
// file image.
inline std::vector<uint8_t> LengthPrefixed(const std::vector<uint8_t>& image) {
    std::vector<uint8_t> data(4);
    const uint32_t length = uint32_t(image.size());
    std::memcpy(data.data(), &length, 4);
    data.insert(data.end(), image.begin(), image.end());
    return data;
}

// Files in a folder of their own, removed with the object.
class FixtureFolder {
public:
    FixtureFolder() {
        folder_ = std::filesystem::temp_directory_path() /
                  ("vandrel_audio_" + std::to_string(getpid()) + "_" +
                   std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(folder_);
    }
    ~FixtureFolder() {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string path = (folder_ / name).string();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

private:
    std::filesystem::path folder_;
};

// A chunk over memory of its own.
struct OwnedChunk {
    explicit OwnedChunk(size_t bytes = BUFFER_CHUNK_BYTES) : memory(bytes) { chunk.Init(memory.data(), bytes, 0); }
    std::vector<uint8_t> memory;
    BufferChunk chunk;
    const int16_t* Samples() const { return reinterpret_cast<const int16_t*>(memory.data()); }
    size_t SampleCount() const { return size_t(chunk.GetFilled() / 2); }
};

// Decodes chunk after chunk until the stream stops being open (or a bound
// is passed); the 16-bit samples in order.
inline std::vector<int16_t> DecodeAll(CompressedAudioStream& stream, size_t maxSamples = 1u << 24) {
    std::vector<int16_t> out;
    OwnedChunk chunk;
    while (stream.GetState() == STREAM_OPEN && out.size() < maxSamples) {
        chunk.chunk.Reset();
        stream.Decode(&chunk.chunk);
        out.insert(out.end(), chunk.Samples(), chunk.Samples() + chunk.SampleCount());
    }
    return out;
}

// The largest difference between two sample runs of equal length.
inline int32_t LargestDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    int32_t largest = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(int32_t(a[i]) - int32_t(b[i])));
    return largest;
}
