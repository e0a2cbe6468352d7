// Fuzz target for Ogg Vorbis from memory: the input is the sound's bytes. A
// memory stream opens it and decodes a bounded number of chunks, plainly,
// looping and after a seek; then the info reader and the whole-block decode
// (which must refuse lengths no buffer takes) run on it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "runner/audio/vorbis_stream.h"
#include "tests/fuzz/audio_fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    audio_fuzz::StartLayer();
    static std::vector<uint8_t> memory(BUFFER_CHUNK_BYTES);
    BufferChunk chunk;
    chunk.Init(memory.data(), memory.size(), 0);
    {
        VorbisMemoryStream stream(data, size);
        stream.Open();
        for (int32_t i = 0; i < 6 && stream.GetState() == STREAM_OPEN; ++i) {
            if (i == 3) {
                stream.SetLoop(true);
                stream.SetLoopEnd(0.01);
                stream.Seek(0.0);
            }
            chunk.Reset();
            stream.Decode(&chunk);
        }
        stream.Close();
    }
    StreamInfo info;
    VorbisInfo_ReadMemory(data, size, &info);
    // Decoding whole costs up to the declared length; inputs that declare a
    // lot but hold little are exactly what it must handle.
    std::unique_ptr<DecodedBlock> block = Vorbis_DecodeMemoryBlock(data, size);
    if (block && block->chunk.GetFilled() > block->chunk.GetCapacity()) __builtin_trap();
    return 0;
}
