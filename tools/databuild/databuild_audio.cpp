// WAV images and Ogg Vorbis encoding for sound data and fixtures.
#include "tools/databuild/databuild_audio.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstring>

namespace databuild {

namespace {

// Every stream gets the same serial number, so equal input gives equal bytes.
constexpr int kOggSerial = 0x56414E44;

// Low byte first on any host; bits above the low 16 are dropped, so 0x12345 is stored as 45 23.
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// Exactly four bytes go out: a shorter id is filled with spaces and a longer one is cut.
void PutId(std::vector<uint8_t>& out, const std::string& id) {
    for (size_t i = 0; i < 4; ++i) out.push_back(i < id.size() ? uint8_t(id[i]) : uint8_t(' '));
}

// The size field leaves out the pad byte: a 3-byte payload is stored with size 3 but takes 12
// bytes in all.
void PutChunk(std::vector<uint8_t>& out, const WavExtraChunk& chunk) {
    PutId(out, chunk.id);
    PutU32(out, uint32_t(chunk.payload.size()));
    out.insert(out.end(), chunk.payload.begin(), chunk.payload.end());
    if (chunk.payload.size() % 2 != 0) out.push_back(0);
}

// An ogg_page only points into the stream's own buffers, so its bytes are copied before the next
// call on that stream.
void AppendPage(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> WriteWav(const WavDescription& wav) {
    std::vector<uint8_t> out;
    PutId(out, "RIFF");
    PutU32(out, 0);  // patched below
    PutId(out, "WAVE");
    for (const WavExtraChunk& chunk : wav.before) PutChunk(out, chunk);
    const uint32_t block = uint32_t(wav.channels * wav.bitsPerSample / 8);
    PutId(out, "fmt ");
    PutU32(out, 16 + wav.fmtExtraBytes);
    PutU16(out, uint32_t(wav.formatTag));
    PutU16(out, uint32_t(wav.channels));
    PutU32(out, uint32_t(wav.sampleRate));
    // Any negative value selects the derived rate, while 0 is written as given. 16-bit stereo at
    // 44100 Hz has a block of 4 and so a rate of 176400.
    PutU32(out, wav.byteRate >= 0 ? uint32_t(wav.byteRate) : uint32_t(wav.sampleRate) * block);
    PutU16(out, wav.blockAlign >= 0 ? uint32_t(wav.blockAlign) : block);
    PutU16(out, uint32_t(wav.bitsPerSample));
    // The pad byte isn't counted in the fmt size: 3 extra bytes give size 19 and four zeros here.
    out.insert(out.end(), wav.fmtExtraBytes + wav.fmtExtraBytes % 2, 0);
    PutChunk(out, WavExtraChunk{"data", wav.samples});
    for (const WavExtraChunk& chunk : wav.after) PutChunk(out, chunk);
    // The RIFF size excludes its own id and size field: 4 sample bytes with nothing extra make a
    // 48-byte file and a size of 40.
    const uint32_t riffSize = uint32_t(out.size() - 8);
    std::memcpy(out.data() + 4, &riffSize, 4);  // little-endian host
    return out;
}

std::vector<uint8_t> PcmBytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    out.reserve(samples.size() * 2);
    for (int16_t s : samples) PutU16(out, uint16_t(s));
    return out;
}

std::vector<uint8_t> EncodeOggVorbis(const std::vector<int16_t>& samples, int32_t channels, int32_t sampleRate,
                                     float quality, std::string* error) {
    std::vector<uint8_t> out;
    // The channel count is tested first, which keeps the remainder from dividing by zero. Empty
    // samples pass and give a stream without audio frames.
    if (channels <= 0 || sampleRate <= 0 || samples.size() % size_t(channels) != 0) {
        *error = "samples do not divide into frames of the channel count";
        return out;
    }
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, sampleRate, quality) != 0) {
        vorbis_info_clear(&info);
        *error = "the encoder refused the channel count, rate or quality";
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    // The analysis state is built on info and the block on that state, so info must outlive both.
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, kOggSerial);

    ogg_packet header, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    ogg_page page;
    // The headers end a page of their own, as players expect.
    while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);

    const size_t frames = samples.size() / size_t(channels);
    constexpr size_t kStep = 1024;
    bool ended = false;
    for (size_t at = 0; !ended;) {
        // 2500 frames are fed as 1024, 1024 and 452; the next pass gets n == 0 and ends the
        // stream.
        const size_t n = std::min(kStep, frames - at);
        if (n == 0) {
            // Writing 0 frames tells the encoder that the input is over, so that it drains what it
            // holds and marks the last packet as end of stream.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            // The encoder wants one float array per channel, so the interleaved samples are split
            // up and scaled to -1 up to just below 1.
            float** buffer = vorbis_analysis_buffer(&dsp, int(n));
            for (size_t f = 0; f < n; ++f)
                for (int32_t c = 0; c < channels; ++c)
                    buffer[c][f] = float(samples[(at + f) * size_t(channels) + size_t(c)]) / 32768.0f;
            vorbis_analysis_wrote(&dsp, int(n));
            at += n;
        }
        // One step of input may complete no block or several, hence the loop.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            // No packet is taken here because the bitrate manager hands them out below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                // Pages come out only once they are full or the stream has ended; until then
                // packets wait in the stream.
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    AppendPage(out, page);
                    if (ogg_page_eos(&page) != 0) ended = true;
                }
            }
        }
        // Writes out whatever is still waiting, then ends the loop even if no page carried the end
        // mark.
        if (n == 0 && !ended) {
            while (ogg_stream_flush(&stream, &page) != 0) {
                AppendPage(out, page);
                if (ogg_page_eos(&page) != 0) ended = true;
            }
            ended = true;
        }
    }
    // Released in reverse order of setup, as the later objects refer to the earlier ones.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace databuild
