// Decoder streams over fixture files: WAV header refusals and hostile
// headers, lengths and loop-point clamps, looping sections, seeking, the
// Vorbis streams and their info readers, the whole-block decode, and the
// data writer's WAV and Ogg images read back.
#include <gtest/gtest.h>

#include <ogg/ogg.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "runner/audio/vorbis_stream.h"
#include "runner/audio/wav_stream.h"
#include "tests/audio/audio_layer_support.h"
#include "tests/audio/stream_fixtures.h"
#include "tests/support/heap_peak.h"

namespace {

// Builds sound images, opens streams on them and compares state, error text and decoded frames. A
// stream goes from Open to STREAM_OPEN or STREAM_ERROR; Decode fills a chunk and notes a section
// wherever the position jumps; without a loop the end gives STREAM_ENDED, from which Seek revives
// it. WAV data has to come back exactly, while Vorbis is compared with a tolerance or with its own
// earlier decode. Streams keep their error text, whereas the info readers and the whole-block
// decode report through the log that the layer fixture captures.
class Streams : public AudioLayer {
protected:
    // Returns the path written. A second file in the same test needs its own name if a stream is
    // still open on the first.
    std::string WavFile(const databuild::WavDescription& wav, const std::string& name = "sound.wav") {
        return folder.Write(name, databuild::WriteWav(wav));
    }
    FixtureFolder folder;
};

// Returns the description and not the image, so a test can change header fields or add chunks
// before it is written.
databuild::WavDescription Tone(int64_t frames, int32_t channels = 1, int32_t rate = 44100) {
    databuild::WavDescription wav;
    wav.sampleRate = rate;
    wav.channels = channels;
    wav.samples = databuild::PcmBytes(ToneSamples(frames, channels, rate));
    return wav;
}

TEST(SoundFixtureWriter, WavHeaderIsCanonicalAndOggIsTheSameOnEveryBuild) {
    databuild::WavDescription wav = Tone(10, 2, 22050);
    const std::vector<uint8_t> image = databuild::WriteWav(wav);
    // A 44-byte header, then 10 frames x 2 channels x 2 bytes.
    ASSERT_EQ(image.size(), 44u + 40u);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes of the file. Its two low bytes are enough for a
    // value of 76.
    EXPECT_EQ(image[4] | image[5] << 8, int(image.size() - 8));
    EXPECT_EQ(std::string(image.begin() + 8, image.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(image[16], 16);
    EXPECT_EQ(std::string(image.begin() + 36, image.begin() + 40), "data");
    EXPECT_EQ(image[40], 40);

    const std::vector<int16_t> samples = ToneSamples(5000, 2);
    // Two encodings of the same samples must match byte for byte, so nothing in the image may vary
    // from call to call.
    EXPECT_EQ(OggImage(samples, 2, 44100), OggImage(samples, 2, 44100));
}

TEST_F(Streams, WavWrittenByTheWriterReadsBackExactly) {
    for (int32_t channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const std::vector<int16_t> samples = ToneSamples(30000, channels, 22050);
        const std::string path = folder.Write("tone.wav", WavImage(samples, channels, 22050));
        WavFileStream stream(path.c_str());
        stream.Open();
        ASSERT_EQ(stream.GetState(), STREAM_OPEN) << stream.GetErrorMessage();
        EXPECT_EQ(stream.GetInfo().channels, channels);
        EXPECT_EQ(stream.GetInfo().sampleRate, 22050);
        EXPECT_EQ(DecodeAll(stream), samples);
        EXPECT_EQ(stream.GetState(), STREAM_ENDED);
        // Closed before the next pass writes tone.wav again under the same name.
        stream.Close();
    }
}

TEST_F(Streams, EightBitWavStaysUnsigned) {
    databuild::WavDescription wav;
    wav.bitsPerSample = 8;
    wav.channels = 2;
    wav.sampleRate = 11025;
    // Two stereo frames with both ends of the unsigned range and its middle, 128. A conversion to
    // signed or to 16 bits would change the bytes or their count.
    wav.samples = {0, 128, 255, 7};
    WavFileStream stream(WavFile(wav).c_str());
    stream.Open();
    ASSERT_EQ(stream.GetState(), STREAM_OPEN);
    OwnedChunk chunk;
    stream.Decode(&chunk.chunk);
    EXPECT_EQ(chunk.chunk.GetFormat(), AL_FORMAT_STEREO8);
    ASSERT_EQ(chunk.chunk.GetFilled(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(chunk.memory.begin(), chunk.memory.begin() + 4), wav.samples);
}

TEST_F(Streams, WavHeadersThatAreRefused) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*edit)(databuild::WavDescription&);
        const char* message;
    };
    const Case cases[] = {
        {"96000 Hz", [](databuild::WavDescription& w) { w.sampleRate = 96000; },
         "Invalid 'fmt' subchunk: Sample rate is not supported\n"},
        {"24-bit", [](databuild::WavDescription& w) { w.bitsPerSample = 24; },
         "Invalid 'fmt' subchunk: Bit depth is not supported\n"},
        {"6 channels", [](databuild::WavDescription& w) { w.channels = 6; },
         "Invalid 'fmt' subchunk: Number of channels is not supported\n"},
        {"float", [](databuild::WavDescription& w) { w.formatTag = 3; },
         "Invalid 'fmt' subchunk: Format is not uncompressed PCM\n"},
        {"byte rate", [](databuild::WavDescription& w) { w.byteRate = 1; },
         "Invalid 'fmt' subchunk: Byte rate is invalid\n"},
        {"block align", [](databuild::WavDescription& w) { w.blockAlign = 3; },
         "Invalid 'fmt' subchunk: Block align is invalid\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Starts from a valid mono 16-bit description and changes one field, so the message shows
        // which check refused it. For comparison, the right block align here is 2.
        databuild::WavDescription wav = Tone(100);
        test.edit(wav);
        WavFileStream stream(WavFile(wav).c_str());
        stream.Open();
        EXPECT_EQ(stream.GetState(), STREAM_ERROR);
        EXPECT_EQ(stream.GetErrorMessage(), test.message);
    }
}

TEST_F(Streams, HostileAndTruncatedWavFilesFailCleanly) {
    const std::vector<uint8_t> good = databuild::WriteWav(Tone(100));
    // Overwrites bytes in place and keeps the length. In this image the RIFF size is at 4, the
    // WAVE mark at 8 and the first chunk's header at 12.
    auto edited = [&](size_t at, const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> copy = good;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + std::ptrdiff_t(at));
        return copy;
    };
    // The cuts fall on the borders of the layout: 12 bytes end after the RIFF header, 30 leave 10
    // of the 16 fmt bytes, and 36 end just after the fmt chunk. The 4 GB chunk takes the place of
    // fmt, and skipping it must lead past the end of the file, not wrap round into it.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"empty", {}, "Failed to read RIFF header\n"},
        {"11 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 11), "Failed to read RIFF header\n"},
        {"not RIFF", edited(0, {'R', 'I', 'F', 'X'}), "File is not of RIFF format\n"},
        {"RIFF size 3", edited(4, {3, 0, 0, 0}), "RIFF chunk size is invalid\n"},
        {"not WAVE", edited(8, {'A', 'V', 'I', ' '}), "File is not of WAV format\n"},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12), "Failed to find 'fmt' subchunk\n"},
        {"fmt cut short", std::vector<uint8_t>(good.begin(), good.begin() + 30), "Failed to read 'fmt' subchunk\n"},
        {"no data chunk", std::vector<uint8_t>(good.begin(), good.begin() + 36), "Failed to find 'data' subchunk\n"},
        {"chunk of 4 GB", edited(12, {'J', 'U', 'N', 'K', 0xFF, 0xFF, 0xFF, 0xFF}), "Failed to find 'fmt' subchunk\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        WavFileStream stream(folder.Write("bad.wav", test.bytes).c_str());
        stream.Open();
        EXPECT_EQ(stream.GetState(), STREAM_ERROR);
        EXPECT_EQ(stream.GetErrorMessage(), test.message);
    }
    // A data chunk that claims more than the file holds plays what is there.
    std::vector<uint8_t> cut(good.begin(), good.end() - 51);
    WavFileStream stream(folder.Write("cut.wav", cut).c_str());
    stream.Open();
    ASSERT_EQ(stream.GetState(), STREAM_OPEN);
    EXPECT_EQ(DecodeAll(stream).size(), 74u);  // 149 bytes: the cut frame is dropped
    EXPECT_EQ(stream.GetState(), STREAM_ENDED);
}

TEST_F(Streams, MissingFileFailsToOpen) {
    // Both kinds of file stream have to report a missing file with the same text.
    for (int32_t kind = 0; kind < 2; ++kind) {
        std::unique_ptr<CompressedAudioStream> stream;
        if (kind == 0)
            stream = std::make_unique<WavFileStream>(folder.Path("none.wav").c_str());
        else
            stream = std::make_unique<VorbisFileStream>(folder.Path("none.ogg").c_str());
        stream->Open();
        EXPECT_EQ(stream->GetState(), STREAM_ERROR);
        EXPECT_EQ(stream->GetErrorMessage(), "Failed to open file stream\n");
    }
}

TEST_F(Streams, LengthAndLoopPointClamps) {
    WavFileStream stream(WavFile(Tone(110250, 2, 44100)).c_str());
    stream.Open();
    ASSERT_EQ(stream.GetState(), STREAM_OPEN);
    EXPECT_EQ(stream.GetTotalFrames(), 110250);
    // 110,250 frames at 44,100 Hz.
    EXPECT_DOUBLE_EQ(stream.GetInfo().length, 2.5);
    EXPECT_EQ(stream.GetLoopEnd(), 110250);

    // The steps run in order on one stream, so a step can depend on the ones before. With the end
    // at 44,100, a start of 1.5 s (66,150) is held to 44,099; with the start at 22,050, an end of
    // 0.25 s (11,025) becomes 22,051. A negative start gives frame 0 here, while the device
    // layer's buffers count negative times as large.
    const struct {
        const char* name;
        bool start;
        double seconds;
        int64_t frames;
    } steps[] = {
        {"end 0 is the end", false, 0.0, 110250},
        {"end past the end", false, 9.0, 110250},
        {"end 1 s", false, 1.0, 44100},
        {"start past the loop end", true, 1.5, 44099},
        {"start past the end", true, 3.0, 110249},
        {"start negative", true, -1.0, 0},
        {"start NaN", true, std::nan(""), 0},
        {"start 0.5 s", true, 0.5, 22050},
        {"end before the start", false, 0.25, 22051},
        {"end negative", false, -2.0, 1},
        {"end huge", false, 1e300, 110250},
        {"start huge", true, 1e300, 110249},
        {"start -huge", true, -1e300, 0},
        {"end infinite", false, std::numeric_limits<double>::infinity(), 110250},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.start) {
            stream.SetLoopStart(step.seconds);
            EXPECT_EQ(stream.GetLoopStart(), step.frames);
        } else {
            stream.SetLoopEnd(step.seconds);
            EXPECT_EQ(stream.GetLoopEnd(), step.frames);
        }
    }
}

// Every section of a looping decode starts where it should, and the frames
// are those of the file taken around the loop with nothing lost or doubled.
void ExpectLoopedDecode(CompressedAudioStream& stream, const std::vector<int16_t>& file, int32_t channels,
                        int64_t loopStart, int64_t loopEnd, int32_t tolerance) {
    // The stream has to be open and at frame 0, because the first section is expected to start
    // there.
    stream.SetLoop(true);
    stream.SetLoopStart(double(loopStart) / stream.GetInfo().sampleRate);
    stream.SetLoopEnd(double(loopEnd) / stream.GetInfo().sampleRate);
    // The points went in as seconds, so this makes sure that the division and the conversion back
    // did not shift them by a frame.
    ASSERT_EQ(stream.GetLoopStart(), loopStart);
    ASSERT_EQ(stream.GetLoopEnd(), loopEnd);
    // Room for three times the frames up to the loop end, at 2 bytes per sample. With a loop of
    // 1000..1500 that is 4,500 frames: one pass of 1,500 and six of 500.
    OwnedChunk chunk(size_t(loopEnd) * size_t(channels) * 2 * 3);
    stream.Decode(&chunk.chunk);
    ASSERT_EQ(stream.GetState(), STREAM_OPEN) << stream.GetErrorMessage();
    // A looping stream does not end, so one Decode fills the chunk completely and leaves the
    // stream open.
    ASSERT_EQ(chunk.chunk.GetSpace(), 0u);
    const BufferSectionList& sections = chunk.chunk.GetSections();
    ASSERT_GE(sections.size(), 3u);
    EXPECT_EQ(sections[0].streamFrame, 0u);
    for (size_t i = 1; i < sections.size(); ++i) {
        EXPECT_EQ(sections[i].streamFrame, uint64_t(loopStart)) << i;
        // The first pass runs from frame 0 to the loop end and later ones cover just the loop. For
        // 1000..1500, section 1 begins at chunk frame 1500 and section 2 at 2000.
        EXPECT_EQ(sections[i].chunkFrame, uint64_t(loopEnd + int64_t(i - 1) * (loopEnd - loopStart))) << i;
    }
    std::vector<int16_t> expected;
    // The loop end is exclusive: after frame loopEnd - 1 comes loopStart.
    for (int64_t f = 0; expected.size() < chunk.SampleCount(); f = f + 1 == loopEnd ? loopStart : f + 1)
        for (int32_t c = 0; c < channels; ++c) expected.push_back(file[size_t(f * channels + c)]);
    const std::vector<int16_t> got(chunk.Samples(), chunk.Samples() + chunk.SampleCount());
    EXPECT_LE(LargestDifference(got, expected), tolerance);
}

TEST_F(Streams, LoopingWavWritesOneSectionPerPass) {
    const std::vector<int16_t> file = ToneSamples(4000, 2, 22050);
    WavFileStream stream(folder.Write("loop.wav", WavImage(file, 2, 22050)).c_str());
    stream.Open();
    ExpectLoopedDecode(stream, file, 2, 1000, 1500, 0);
}

TEST_F(Streams, LoopingVorbisWritesOneSectionPerPass) {
    const std::vector<int16_t> file = ToneSamples(20000, 2, 22050);
    const std::vector<uint8_t> ogg = OggImage(file, 2, 22050);
    VorbisMemoryStream stream(ogg.data(), ogg.size());
    stream.Open();
    ASSERT_EQ(stream.GetState(), STREAM_OPEN) << stream.GetErrorMessage();
    // Vorbis does not give back the source samples, so the stream's own straight decode serves as
    // the reference. The tolerance can then be 0, which also requires decoding after a seek to
    // repeat the same samples exactly.
    std::vector<int16_t> decoded = DecodeAll(stream);
    // The decode above ran the stream to its end; the looped decode needs it open and at frame 0
    // again.
    stream.Seek(0.0);
    ExpectLoopedDecode(stream, decoded, 2, 3000, 9000, 0);
}

TEST_F(Streams, EndedStreamRevivedBySeekDecodesFromFrameZero) {
    const std::vector<int16_t> file = ToneSamples(3000, 1, 22050);
    const std::vector<uint8_t> ogg = OggImage(file, 1, 22050);
    VorbisMemoryStream vorbis(ogg.data(), ogg.size());
    WavFileStream wav(folder.Write("seek.wav", WavImage(file, 1, 22050)).c_str());
    for (CompressedAudioStream* stream : {static_cast<CompressedAudioStream*>(&vorbis), static_cast<CompressedAudioStream*>(&wav)}) {
        stream->Open();
        ASSERT_EQ(stream->GetState(), STREAM_OPEN);
        const std::vector<int16_t> first = DecodeAll(*stream);
        ASSERT_EQ(stream->GetState(), STREAM_ENDED);
        // At the end the position is the frame count, not the last frame.
        EXPECT_EQ(stream->GetPosition(), 3000);
        stream->Seek(0.0);
        EXPECT_EQ(stream->GetState(), STREAM_OPEN);
        EXPECT_EQ(stream->GetPosition(), 0);
        OwnedChunk chunk;
        stream->Decode(&chunk.chunk);
        // Without a loop there is no jump, so the whole sound is one section starting at frame 0.
        ASSERT_EQ(chunk.chunk.GetSections().size(), 1u);
        EXPECT_EQ(chunk.chunk.GetSections()[0].streamFrame, 0u);
        EXPECT_EQ(std::vector<int16_t>(chunk.Samples(), chunk.Samples() + chunk.SampleCount()), first);
        // NaN is frame 0 too, and a loop covering an ended position revives.
        stream->Seek(std::nan(""));
        EXPECT_EQ(stream->GetPosition(), 0);
        stream->Close();
    }
}

TEST_F(Streams, WavSeekThatFailsFailsTheStream) {
    WavFileStream stream(WavFile(Tone(1000)).c_str());
    stream.Open();
    // A time before the start is an error here, unlike a negative loop start, which is held to
    // frame 0, and unlike NaN, which seeks to frame 0.
    stream.Seek(-1.0);
    EXPECT_EQ(stream.GetState(), STREAM_ERROR);
    EXPECT_EQ(stream.GetErrorMessage(), "Failed to seek in file stream\n");
    // The first stream has not been closed, so this one gets a file of its own.
    WavFileStream far(WavFile(Tone(1000), "far.wav").c_str());
    far.Open();
    // The time is far beyond what a frame number can hold. It must end in an error and not in some
    // converted position.
    far.Seek(1e300);
    EXPECT_EQ(far.GetState(), STREAM_ERROR);
}

TEST_F(Streams, LongFmtChunkAndTrailingChunksPlayExactlyTheData) {
    databuild::WavDescription wav = Tone(500, 2, 22050);
    wav.fmtExtraBytes = 4;  // a 20-byte fmt chunk
    // Chunks on both sides of the data: the reader has to skip the first to find fmt, and must not
    // count the later ones as frames.
    wav.before = {{"JUNK", {1, 2, 3, 4}}};
    wav.after = {{"LIST", std::vector<uint8_t>(64, 0x55)}, {"id3 ", std::vector<uint8_t>(9, 0x7F)}};
    WavFileStream stream(WavFile(wav).c_str());
    stream.Open();
    ASSERT_EQ(stream.GetState(), STREAM_OPEN) << stream.GetErrorMessage();
    EXPECT_EQ(stream.GetTotalFrames(), 500);
    EXPECT_EQ(DecodeAll(stream), ToneSamples(500, 2, 22050));
    // Looping over the end of the data never reads the LIST chunk either.
    stream.SetLoop(true);
    stream.Seek(0.0);
    // Exactly three passes of 500 frames at 4 bytes each, so the last wrap falls on the very end
    // of the chunk.
    OwnedChunk chunk(500 * 4 * 3);
    stream.Decode(&chunk.chunk);
    // The wrap at the chunk's very end still marks the next pass.
    ASSERT_EQ(chunk.chunk.GetSections().size(), 4u);
    // Sections start at chunk frames 0, 500, 1000 and 1500; the last has no frames in this chunk
    // yet.
    EXPECT_EQ(chunk.chunk.GetSections()[3].chunkFrame, 1500u);
    const std::vector<int16_t> got(chunk.Samples(), chunk.Samples() + chunk.SampleCount());
    std::vector<int16_t> thrice = ToneSamples(500, 2, 22050);
    for (int i = 0; i < 2; ++i) thrice.insert(thrice.end(), thrice.begin(), thrice.begin() + 1000);
    EXPECT_EQ(got, thrice);
}

TEST_F(Streams, VorbisFileAndMemoryStreamsAgreeWithTheSource) {
    const std::vector<int16_t> file = ToneSamples(44100, 2, 44100);
    const std::vector<uint8_t> ogg = OggImage(file, 2, 44100);
    VorbisMemoryStream memory(ogg.data(), ogg.size());
    VorbisFileStream onDisk(folder.Write("tone.ogg", ogg).c_str());
    // The same image from memory and from disk must give the same length and pass the same
    // comparison.
    for (CompressedAudioStream* stream : {static_cast<CompressedAudioStream*>(&memory), static_cast<CompressedAudioStream*>(&onDisk)}) {
        stream->Open();
        ASSERT_EQ(stream->GetState(), STREAM_OPEN) << stream->GetErrorMessage();
        EXPECT_EQ(stream->GetTotalFrames(), 44100);
        EXPECT_EQ(stream->GetInfo().channels, 2);
        EXPECT_DOUBLE_EQ(stream->GetInfo().length, 1.0);
        const std::vector<int16_t> decoded = DecodeAll(*stream);
        ASSERT_EQ(decoded.size(), file.size());
        // The coding is lossy, so samples may differ from the source by up to 1,200 of the 32,767
        // range, but the number of samples must match exactly.
        EXPECT_LE(LargestDifference(decoded, file), 1200);
        stream->Close();
    }
    StreamInfo info;
    // The info readers fill a record straight from a file or from memory, without a stream opened
    // by the caller.
    VorbisInfo_ReadFile(folder.Path("tone.ogg").c_str(), &info);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_DOUBLE_EQ(info.length, 1.0);
    StreamInfo fromMemory;
    VorbisInfo_ReadMemory(ogg.data(), ogg.size(), &fromMemory);
    EXPECT_EQ(fromMemory.channels, 2);
    StreamInfo wavInfo;
    WavInfo_ReadFile(folder.Write("tone.wav", WavImage(file, 2, 44100)).c_str(), &wavInfo);
    EXPECT_DOUBLE_EQ(wavInfo.length, 1.0);
    EXPECT_EQ(wavInfo.channels, 2);
    // Nothing is logged when reading succeeds, which is what makes the log lines of the failure
    // test below meaningful.
    EXPECT_TRUE(CapturedLogLines().empty());
}

TEST_F(Streams, InfoReadersLogWhyAndLeaveTheRecord) {
    const std::vector<uint8_t> junk(300, 0x41);
    StreamInfo info;
    VorbisInfo_ReadMemory(junk.data(), junk.size(), &info);
    VorbisInfo_ReadFile(folder.Write("junk.ogg", junk).c_str(), &info);
    VorbisInfo_ReadFile(folder.Path("none.ogg").c_str(), &info);
    WavInfo_ReadFile(folder.Write("junk.wav", junk).c_str(), &info);
    // One record went through four failed reads and still has the values it was created with: rate
    // 0 and length -1.
    EXPECT_EQ(info.sampleRate, 0);
    EXPECT_EQ(info.length, -1.0);
    // The lines are in the order of the calls. The memory reader logs the bare reason; the file
    // readers put their own text in front and add a reason when the file could be opened.
    const std::vector<std::string> expected = {
        "2:Bitstream/page/packet is not Vorbis data.\n",
        // The reason's own line end ends the line: one newline, not two.
        "2:Error: Failed to open file stream: Bitstream/page/packet is not Vorbis data.\n",
        "2:Error: Failed to open file stream\n",
        "2:Error: Failed to open file stream: File is not of RIFF format\n",
    };
    EXPECT_EQ(CapturedLogLines(), expected);
}

TEST_F(Streams, DecodeMemoryBlockGivesTheWholeSoundSilently) {
    // Long enough for several audio pages: the length is the last page's
    // end less the first page's start.
    const std::vector<int16_t> file = ToneSamples(123457, 1, 32000);
    const std::vector<uint8_t> ogg = OggImage(file, 1, 32000);
    std::unique_ptr<DecodedBlock> block = Vorbis_DecodeMemoryBlock(ogg.data(), ogg.size());
    ASSERT_NE(block, nullptr);
    // One channel of 2 bytes per frame, so 246,914 bytes, with no spare room left in the block.
    EXPECT_EQ(block->chunk.GetCapacity(), 123457u * 2);
    EXPECT_EQ(block->chunk.GetFilled(), 123457u * 2);
    EXPECT_EQ(block->chunk.GetFormat(), AL_FORMAT_MONO16);
    EXPECT_TRUE(CapturedLogLines().empty());

    // Lengths come from the last page's granule position, but the block
    // grows with what is decoded and keeps only that: a sound that declares
    // more than it holds ends early with the warning, whether it declares a
    // little more or far more than a buffer takes, and never costs the
    // declared length.
    for (const int64_t declared : {int64_t(200000), int64_t(1) << 40}) {
        // The samples stay the same; just the end position claimed by the last page changes. The
        // first value is some 76,500 frames too many, the second 2^40.
        const std::vector<uint8_t> longer = WithLastGranule(ogg, declared);
        heap_peak::Figures figures;
        std::unique_ptr<DecodedBlock> early;
        // The peak is measured around the decode alone. 2^40 mono frames would take 2 TiB, so
        // staying under the 4 MiB checked below shows that memory follows the decoded data and not
        // the claim.
        figures = heap_peak::Measure([&] { early = Vorbis_DecodeMemoryBlock(longer.data(), longer.size()); });
        ASSERT_NE(early, nullptr) << declared;
        // Without the true end the last block is not trimmed: a few
        // hundred frames more than the sound's own.
        EXPECT_GE(early->chunk.GetFilled(), 123457u * 2) << declared;
        // 8,192 bytes allow for up to 4,096 extra mono frames from the untrimmed last block.
        EXPECT_LE(early->chunk.GetFilled(), 123457u * 2 + 8192) << declared;
        // The block has been cut down to what was decoded, so its capacity shows the real length
        // and not the declared one.
        EXPECT_EQ(early->chunk.GetCapacity(), early->chunk.GetFilled()) << declared;
        EXPECT_LT(figures.peakBytes, 4 << 20) << declared;
        EXPECT_EQ(CapturedLogLines(), std::vector<std::string>{"3:Warning: Memory stream did not finish where expected\n"})
            << declared;
        // Emptied so that the next pass can compare the whole log with its own single warning.
        CapturedLogLines().clear();
    }
    const std::vector<uint8_t> junk(100, 0);
    // Data that cannot be opened gives no block at all, while a sound that ends early still gives
    // what it held.
    EXPECT_EQ(Vorbis_DecodeMemoryBlock(junk.data(), junk.size()), nullptr);
    EXPECT_EQ(CapturedLogLines().back(), "2:Bitstream/page/packet is not Vorbis data.\n");
}

TEST(VorbisErrorText, KnownAndUnknownCodes) {
    EXPECT_STREQ(VorbisErrorText(-3),
                 "There was an interruption in the data (one of: garbage between pages, loss of sync followed by "
                 "recapture, or a corrupt page)\n");
    EXPECT_STREQ(VorbisErrorText(-138), "Bitstream is not seekable.\n");
    // -139 is one past the last code tested with a text. It and 0, which is not an error, get the
    // general text and not a null pointer.
    EXPECT_STREQ(VorbisErrorText(-139), "Unknown error code.\n");
    EXPECT_STREQ(VorbisErrorText(0), "Unknown error code.\n");
}

}  // namespace
