// RIFF/WAVE file streams of uncompressed PCM: the header parser, the stream
// that plays the data chunk through the engine's file access, and the info
// reader.
#pragma once

#include <cstdint>
#include <string>

#include "runner/audio/compressed_stream.h"

// Little-endian fields of RIFF data.
// True for the sample rates a WAV sound may have (5512, 11025, 22050, 32000,
// 44100 and 48000 Hz), for streams and in-memory images alike.
bool Wav_RateSupported(uint32_t rate);
inline uint16_t Wav_ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Wav_ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The header of a WAV file as the parser found it.
struct WavHeaderParser {
    struct Riff {
        char tag[4];
        uint32_t chunkSize;
        char form[4];
    };
    struct Fmt {
        uint16_t formatTag;
        uint16_t channels;
        uint32_t sampleRate;
        uint32_t byteRate;
        uint16_t blockAlign;
        uint16_t bitsPerSample;
    };

    // Reads the RIFF header, then chunks until a fmt and a data chunk are
    // known; on failure the message is set and the file forgotten (the
    // caller closes it).
    void Parse(AudioFile* handle);

    Riff riff{};
    Fmt fmt{};
    uint32_t dataSize = 0;
    uint32_t dataOffset = 0;
    AudioFile* file = nullptr;
    std::string errorMessage;
};

class WavFileStream : public CompressedAudioStream {
public:
    explicit WavFileStream(const char* path);
    ~WavFileStream() override { Close(); }
    void Open() override;
    void Close() override;
    void Fail(const char* message) override;
    // Plays the data chunk and nothing after it; a failed file seek fails
    // the stream.
    void Decode(BufferChunk* chunk) override;
    void Seek(double seconds) override;

private:
    static void Opened(AudioFile* file, void* self);
    static void Failed(void* self);
    void ClearFile();
    // Seeks the file to the frame; false (and the stream failed) when the
    // file would not move there.
    bool SeekToFrame(int64_t frame);
    // The frame the file position stands at; false (and the stream failed)
    // when the file cannot tell.
    bool TellPosition();

    std::string path_;
    WavHeaderParser parser_;
};

// Fills out from a WAV file; logs why at level 2 when it does not open,
// leaving out as it was.
void WavInfo_ReadFile(const char* path, StreamInfo* out);
