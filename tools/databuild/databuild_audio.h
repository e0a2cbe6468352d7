// Sound files for the game-data writer and for test fixtures: RIFF/WAVE
// images of PCM samples (with room for unusual layouts a reader must cope
// with) and Ogg Vorbis encoding over libvorbisenc, byte-identical from one
// build to the next.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace databuild {

// A chunk written as given: a four-character id and its payload (a pad byte
// follows an odd payload).
struct WavExtraChunk {
    std::string id;
    std::vector<uint8_t> payload;
};

// One WAV image. samples are the data chunk's bytes as stored (8-bit
// unsigned or 16-bit little-endian signed, interleaved). The fmt fields
// default from the others; set them to write a file that lies about itself.
struct WavDescription {
    int32_t sampleRate = 44100;
    int32_t channels = 1;
    int32_t bitsPerSample = 16;
    int32_t formatTag = 1;
    int32_t byteRate = -1;    // -1: rate x channels x bits / 8
    int32_t blockAlign = -1;  // -1: channels x bits / 8
    uint32_t fmtExtraBytes = 0;  // zero bytes after the 16-byte fmt body
    std::vector<uint8_t> samples;
    std::vector<WavExtraChunk> before;  // between the RIFF header and fmt
    std::vector<WavExtraChunk> after;   // after the data chunk
};

// The image: "RIFF", size, "WAVE", the chunks before, "fmt ", "data", the
// chunks after. With nothing extra it is the canonical 44-byte header.
std::vector<uint8_t> WriteWav(const WavDescription& wav);

// 16-bit interleaved samples as the bytes of a data chunk.
std::vector<uint8_t> PcmBytes(const std::vector<int16_t>& samples);

// Ogg Vorbis of 16-bit interleaved samples at a VBR quality (-0.1 .. 1),
// with a fixed stream serial number and no comment but the library's
// vendor string; empty with the reason in error on failure.
std::vector<uint8_t> EncodeOggVorbis(const std::vector<int16_t>& samples, int32_t channels, int32_t sampleRate,
                                     float quality, std::string* error);

}  // namespace databuild
