// Fuzz target for WAV file streams: the input is the file, served from
// memory through the layer's file table. It is opened and, when it opens,
// decoded chunk by chunk plainly, looping and after seeks; the info reader
// parses it too. Every run must end with the file closed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/audio/buffer_queue.h"
#include "runner/audio/wav_stream.h"
#include "tests/fuzz/audio_fuzz_host.h"

namespace {

void DecodeSome(CompressedAudioStream& stream, BufferChunk& chunk, int32_t chunks) {
    for (int32_t i = 0; i < chunks && stream.GetState() == STREAM_OPEN; ++i) {
        chunk.Reset();
        stream.Decode(&chunk);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    audio_fuzz::StartLayer();
    audio_fuzz::ServeFile(data, size);
    static std::vector<uint8_t> memory(4096);
    BufferChunk chunk;
    chunk.Init(memory.data(), memory.size(), 0);
    {
        WavFileStream stream("input.wav");
        stream.Open();
        if (stream.GetState() == STREAM_OPEN) {
            DecodeSome(stream, chunk, 8);
            stream.SetLoop(true);
            stream.SetLoopStart(0.001);
            stream.SetLoopEnd(0.002);
            stream.Seek(0.0);
            DecodeSome(stream, chunk, 4);
            stream.Seek(1e9);
            DecodeSome(stream, chunk, 2);
        }
        stream.Close();
    }
    audio_fuzz::CheckClosed();
    StreamInfo info;
    WavInfo_ReadFile("input.wav", &info);
    audio_fuzz::CheckClosed();
    return 0;
}
