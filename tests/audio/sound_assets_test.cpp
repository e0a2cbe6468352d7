// Sound assets on the test device: what each type code makes of a sound's
// image and how each kind then plays, a hostile image failing only its own
// sound, buffer sounds, the queries on sounds and instances, and the
// sound-level loop points with their clipping warnings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/audio/sound_asset_support.h"

namespace {

using SoundAssets = SoundAssetLayer;

// A line counts only when it matches in full, so callers pass the number and colon in front and
// the newline at the end; part of a message finds nothing.
bool Logged(const std::string& line) {
    const std::vector<std::string>& lines = CapturedLogLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Registers one sound per code and reads the flags back from the asset. Of the codes tried, 1, 99
// and 100 give streamed and compressed together, 102, 103 and 104 set one flag apiece, and -5, 0,
// 101, 105 and 9000 set none, so an odd code ends as a plain sound and not as a failure.
TEST_F(SoundAssets, TypeCodesChooseHowASoundIsHeld) {
    const struct {
        int32_t code;
        uint8_t streamed, compressed, decodeOnLoad, unlisted;
    } cases[] = {
        {-5, 0, 0, 0, 0}, {0, 0, 0, 0, 0},   {1, 1, 1, 0, 0},   {99, 1, 1, 0, 0}, {100, 1, 1, 0, 0},
        {101, 0, 0, 0, 0}, {102, 0, 1, 0, 0}, {103, 0, 0, 1, 0}, {104, 0, 0, 0, 1}, {105, 0, 0, 0, 0},
        {9000, 0, 0, 0, 0},
    };
    // Indexes follow the order of registration from 0, so code -5 gets 0, code 0 gets 1 and code
    // 9000 gets 10. The slot checks at the end rely on this: slot 1 belongs to "snd_0".
    int32_t expected = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.code);
        const std::string name = "snd_" + std::to_string(test.code);
        const int32_t index = Register(name.c_str(), test.code);
        EXPECT_EQ(index, expected++);
        const AudioAsset& asset = Asset(index);
        EXPECT_EQ(asset.streamed, test.streamed);
        EXPECT_EQ(asset.compressed, test.compressed);
        EXPECT_EQ(asset.decodeOnLoad, test.decodeOnLoad);
        EXPECT_EQ(asset.unlisted, test.unlisted);
        // Registering sets the flags but makes no AL buffer; 0 stands for none. The next test
        // finds names above 0 once the start-up has prepared the group.
        EXPECT_EQ(asset.bufferName, 0);
        int32_t found = -1;
        // The name has to lead back to the index that the registration returned.
        EXPECT_EQ(ZQAL_AudioFind(name.c_str(), &found), ZQAL_OK);
        EXPECT_EQ(found, index);
    }
    AudioSoundDescription description;
    int32_t index = 0;
    // Either pointer being null is refused with the same code. The message carries its own
    // newline, which the comparison has to include.
    EXPECT_EQ(ZQAL_AudioCreate(nullptr, &index), ZQAL_NULL_ARGUMENT);
    EXPECT_EQ(ZQAL_AudioCreate(&description, nullptr), ZQAL_NULL_ARGUMENT);
    EXPECT_STREQ(ZQAL_GetLastError(), "A given parameter was nullptr\n");

    // An empty slot that still has its name is not taken over. (The search
    // for a free slot starts at the first that may be free, which whoever
    // empties a slot lowers.)
    Audio_AssetTables().assets[1].reset();
    Audio_AssetTables().firstFree = 1;
    description.name = "snd_late";
    // Slot 1 has lost its asset but still holds the name "snd_0", and that leftover name is enough
    // for a refusal; the call does not move on to a later slot.
    EXPECT_EQ(ZQAL_AudioCreate(&description, &index), ZQAL_FAILED);
    EXPECT_STREQ(ZQAL_GetLastError(), "Audio index already contains asset data\n");
    // With the name gone too, the same description is accepted and lands in slot 1. The refused
    // attempt has therefore not pushed the search past that slot.
    Audio_AssetTables().names[1].clear();
    ASSERT_EQ(ZQAL_AudioCreate(&description, &index), ZQAL_OK);
    EXPECT_EQ(index, 1);
}

// Group 0 is prepared by the start-up: 103 decoded whole into a buffer that
// owns its samples, 102 kept compressed, 101 and 104 read from WAV. Each
// then plays what its image holds; 104 is missing from the count and list.
TEST_F(SoundAssets, EachKindPlaysFromWhatItsTypeCodeMade) {
    // 9600 mono samples at 48000 Hz are 0.2 seconds. Both images are built from this one wave, so
    // the kinds differ in how they are held and not in what they were made from.
    const std::vector<int16_t> saw = SawSamples(9600);
    const std::vector<uint8_t> ogg = OggImage(saw, 1, 48000);
    const std::vector<uint8_t> wav = WavImage(saw, 1, 48000);
    int32_t decoded = -1, compressed = -1, plain = -1, hidden = -1;
    // The sounds are registered inside the callback so that they exist when the start-up prepares
    // their group. The lambda captures by reference, which is how the four indexes get out to the
    // checks below.
    StartWith(1, [&] {
        decoded = Register("snd_decoded", 103, &ogg);
        compressed = Register("snd_compressed", 102, &ogg);
        plain = Register("snd_plain", 101, &wav);
        hidden = Register("snd_hidden", 104, &wav);
    });
    // Encoding need not give back the same samples, so the two Ogg sounds are compared with what
    // the decoder makes of the image, and the two WAV sounds with the saw itself.
    const std::vector<int16_t> fromOgg = DecodedSamples(ogg);

    EXPECT_GT(Asset(decoded).bufferName, 0);
    EXPECT_EQ(Asset(decoded).compressed, 0);
    {
        // The buffer is looked up and read while the context lock is held. The braces end the lock
        // before the voices below are started and rendered.
        ALContextLock lock(Context());
        const ALbuffer* buffer = ALbuffer_Find(Asset(decoded).bufferName);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->ownsData, 1);
        // The length counts frames. The image is mono, so one frame is one sample and the two
        // sizes can be compared directly.
        EXPECT_EQ(buffer->length, fromOgg.size());
    }
    // The decoding line is logged for code 103 and not for 102, which shows that the compressed
    // sound was left undecoded by the start-up.
    EXPECT_TRUE(Logged("4:Decoding snd_decoded...\n"));
    EXPECT_FALSE(Logged("4:Decoding snd_compressed...\n"));
    EXPECT_EQ(Asset(compressed).bufferName, 0);
    // The stored data has four bytes in front of the image. The image pointer skips them and the
    // image length leaves them out, so it equals the size of the Ogg file alone.
    EXPECT_EQ(Asset(compressed).image, Asset(compressed).data + 4);
    EXPECT_EQ(Asset(compressed).imageLength, ogg.size());
    EXPECT_GT(Asset(plain).bufferName, 0);
    EXPECT_GT(Asset(hidden).bufferName, 0);

    int32_t count = 0;
    ASSERT_EQ(ZQAL_AudioGetCount(&count), ZQAL_OK);
    // Four sounds are registered but three are counted, since the one with code 104 is unlisted.
    // It still got its buffer above and plays below.
    EXPECT_EQ(count, 3);
    // Filling with -1 makes an entry that the call did not write stand out, as no sound has that
    // index.
    std::vector<int32_t> ids(size_t(count), -1);
    ASSERT_EQ(ZQAL_AudioGetIds(ids.data(), count), ZQAL_OK);
    EXPECT_EQ(ids, (std::vector<int32_t>{decoded, compressed, plain}));
    // A smaller array than the count is filled and never passed.
    std::vector<int32_t> fewer(3, -1);
    // The array holds three entries but the call is told two, so the third must keep its -1. The
    // ids come in index order, which makes the first two the decoded and the compressed sound.
    ASSERT_EQ(ZQAL_AudioGetIds(fewer.data(), 2), ZQAL_OK);
    EXPECT_EQ(fewer, (std::vector<int32_t>{decoded, compressed, -1}));

    // One row per kind: the sound, whether it has to pass through the decoder while it plays, and
    // the samples it should then give. Code 103 was decoded at load, so it plays from its buffer
    // although its image was Ogg.
    const struct {
        const char* name;
        int32_t sound;
        bool throughDecoder;
        const std::vector<int16_t>* samples;
    } plays[] = {
        {"103", decoded, false, &fromOgg},
        {"102", compressed, true, &fromOgg},
        {"101", plain, false, &saw},
        {"104", hidden, false, &saw},
    };
    for (const auto& play : plays) {
        SCOPED_TRACE(play.name);
        // The compressed sound has no AL buffer to play from, so it is begun as a stream and its
        // voice is marked as decoded. The other three go through the plain start.
        AudioNoise* voice = play.throughDecoder ? StartStream(play.sound) : Play(play.sound);
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(voice->decoded, play.throughDecoder ? 1 : 0);
        ExpectHeard(RenderPeriods(6), *play.samples, 4000);
        Audio_StopSoundNoise(voice, true);
        // The period after the stop is rendered and thrown away, so whatever it holds is not
        // compared with the samples of the next kind.
        RenderPeriods(1);
    }
}

// A hostile image touches only its own sound, logged: one that claims 2^40
// frames keeps what it holds (never the claimed length), a broken one gets no
// buffer; the run and the other sounds of the group go on.
TEST_F(SoundAssets, HostileImagesTouchOnlyTheirOwnSound) {
    // The wave for the undamaged sound, 0.1 seconds at 48000 Hz.
    const std::vector<int16_t> saw = SawSamples(4800);
    // Several audio pages, so that the last one's end is what the length
    // is taken from.
    const std::vector<uint8_t> huge =
        WithLastGranule(OggImage(ToneSamples(123457, 1, 32000), 1, 32000), int64_t(1) << 40);
    // Sixty-four equal bytes cannot open with the RIFF tag that a WAV file needs, so this image
    // fails at its header.
    const std::vector<uint8_t> junk(64, 0x5A);
    const std::vector<uint8_t> wav = WavImage(saw, 1, 48000);
    int32_t hostile = -1, broken = -1, good = -1;
    // The good sound is registered behind both damaged ones, so a load that gave up at the first
    // trouble would leave it without a buffer.
    StartWith(1, [&] {
        // Code 103 has the image decoded whole at load, where the claimed length matters most:
        // 2^40 mono frames of 16 bits would ask for 2^41 bytes, or 2 TiB, while the image really
        // holds 123457 frames.
        hostile = Register("snd_hostile", 103, &huge);
        broken = Register("snd_broken", 101, &junk);
        good = Register("snd_good", 101, &wav);
    });
    // A wrong length is a warning and the sound keeps a buffer; an image that cannot be read is an
    // error and its buffer name stays 0.
    EXPECT_GT(Asset(hostile).bufferName, 0);
    EXPECT_TRUE(Logged("3:Warning: Memory stream did not finish where expected\n"));
    EXPECT_EQ(Asset(broken).bufferName, 0);
    EXPECT_TRUE(Logged("2:Error: Failed to create AL buffer from file image\n"));
    EXPECT_GT(Asset(good).bufferName, 0);
    int32_t loaded = -1;
    // The group is still reported as loaded, with its number 0, although one of its sounds has no
    // buffer. The -1 beforehand shows that the number was written.
    EXPECT_EQ(ZQAL_GroupPollLoaded(&loaded), ZQAL_OK);
    EXPECT_EQ(loaded, 0);
    AudioNoise* voice = Play(good);
    ASSERT_NE(voice, nullptr);
    ExpectHeard(RenderPeriods(4), saw, 2000);
}

// Covers the life of a buffer sound: slot numbering and reuse, the length in whole frames, the
// sample formats and the refusals. The parts build on each other, since later index checks count
// the slots filled before them.
TEST_F(SoundAssets, BufferSoundsReuseFreedSlotsAndCountWholeFrames) {
    const std::vector<uint8_t> bytes(64, 0x40);
    int32_t first = -1, second = -1, third = -1;
    // After the data come the script's own buffer number, the data type, the rate, the byte
    // offset, the length in bytes and the channel setting. Here that is script buffer 7, type 0,
    // 1000 Hz, offset 0, 16 bytes and setting 0.
    ASSERT_EQ(ZQAL_BufferSoundCreate(bytes.data(), 7, 0, 1000, 0, 16, 0, &first), ZQAL_OK);
    ASSERT_EQ(ZQAL_BufferSoundCreate(bytes.data(), 8, 0, 1000, 0, 16, 0, &second), ZQAL_OK);
    // A buffer sound's index is 100000 plus its slot in the list of buffer sounds, which keeps it
    // apart from the indexes of the asset table.
    EXPECT_EQ(first, 100000);
    EXPECT_EQ(second, 100001);
    int32_t scriptBuffer = -1;
    ASSERT_EQ(ZQAL_BufferSoundFree(first, &scriptBuffer), ZQAL_OK);
    // Freeing hands back the script buffer number given at creation, 7 for the first sound.
    EXPECT_EQ(scriptBuffer, 7);
    ASSERT_EQ(ZQAL_BufferSoundCreate(bytes.data(), 9, 0, 1000, 0, 16, 0, &third), ZQAL_OK);
    // The freed slot 0 is filled again before the list grows, so index 100000 now means a
    // different sound than it did before.
    EXPECT_EQ(third, 100000);

    // 17 bytes of stereo 16-bit: 4 whole frames.
    int32_t odd = -1;
    ASSERT_EQ(ZQAL_BufferSoundCreate(bytes.data(), 1, 0, 1000, 3, 17, 1, &odd), ZQAL_OK);
    float duration = 0.0f;
    ASSERT_EQ(ZQAL_AudioGetDuration(odd, &duration), ZQAL_OK);
    // 4 frames at 1000 Hz last 0.004 seconds; the 17th byte, a quarter of a frame, adds nothing.
    EXPECT_FLOAT_EQ(duration, 0.004f);
    // The name is made from the index. Slots 0 and 1 are taken, so this is "buffer sound: 100002".
    EXPECT_EQ(Asset(odd).name, "buffer sound: " + std::to_string(odd));
    EXPECT_EQ(Asset(odd).channels, 2);
    {
        ALContextLock lock(Context());
        const ALbuffer* buffer = ALbuffer_Find(Asset(odd).bufferName);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->length, 4u);
        // The buffer points into the caller's bytes at offset 3 and not at a copy, so that memory
        // has to stay in place for as long as the sound can play.
        EXPECT_EQ(buffer->data, bytes.data() + 3);
    }

    // Data type 1 gives 8-bit samples and 0 gives 16-bit; channel setting 0 gives mono and 1
    // stereo. The formats are OpenAL's mono 8, mono 16, stereo 8 and stereo 16. In the last row
    // type 2 and setting 3 are neither, and the result is mono 16.
    const struct {
        int32_t dataType, channelSetting;
        ALenum format;
    } formats[] = {{1, 0, 0x1100}, {0, 0, 0x1101}, {1, 1, 0x1102}, {0, 1, 0x1103}, {2, 3, 0x1101}};
    for (const auto& test : formats) {
        SCOPED_TRACE(test.format);
        int32_t index = -1;
        // 32 bytes divide evenly into frames of 1, 2 and 4 bytes, so no row is affected by the cut
        // to whole frames.
        ASSERT_EQ(ZQAL_BufferSoundCreate(bytes.data(), 0, test.dataType, 22050, 0, 32, test.channelSetting, &index),
                  ZQAL_OK);
        // The lock is taken after the sound is made and ends with the round, so no sound is
        // created while it is held.
        ALContextLock lock(Context());
        EXPECT_EQ(ALbuffer_Find(Asset(index).bufferName)->format, test.format);
    }

    // Not one whole frame: refused, and no slot is left behind.
    const size_t slots = Audio_AssetTables().bufferSounds.size();
    int32_t refused = -1;
    // 3 bytes are less than one stereo 16-bit frame of 4 bytes, so the frame count is 0 and the
    // call fails. The list must keep its size, or failed calls would use up indexes.
    EXPECT_EQ(ZQAL_BufferSoundCreate(bytes.data(), 0, 0, 1000, 0, 3, 1, &refused), ZQAL_FAILED);
    EXPECT_STREQ(ZQAL_GetLastError(), "Failed to buffer the given data\n");
    EXPECT_EQ(Audio_AssetTables().bufferSounds.size(), slots);
    EXPECT_EQ(ZQAL_BufferSoundCreate(bytes.data(), 0, 0, 1000, 0, 4, 0, nullptr), ZQAL_NULL_ARGUMENT);

    ASSERT_EQ(ZQAL_BufferSoundFree(second, &scriptBuffer), ZQAL_OK);
    // Four ways to miss: just below the first index, a slot freed the line before, one past the
    // end of the list, and far past it. Eight slots exist by now, so the third is 100008. The cast
    // is needed because the list must have a single type.
    for (int32_t index : {99999, second, int32_t(100000 + slots), 250000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(ZQAL_BufferSoundFree(index, &scriptBuffer), ZQAL_NO_SUCH_INDEX);
        EXPECT_STREQ(ZQAL_GetLastError(), "Index did not map to an existing buffer sound\n");
    }
    // The third sound still exists, so the null pointer is the only reason for this refusal.
    EXPECT_EQ(ZQAL_BufferSoundFree(third, nullptr), ZQAL_NULL_ARGUMENT);
}

// A buffer sound freed while it plays: its voice stops at once, before the
// buffer goes.
TEST_F(SoundAssets, FreeingAPlayingBufferSoundStopsItsVoiceFirst) {
    // One second of sound at 48000 Hz, so that the voice has not run out by itself when the sound
    // is freed two periods later.
    const std::vector<int16_t> samples(48000, 4000);
    int32_t sound = -1;
    // The length is given in bytes, two for each 16-bit sample, which makes 96000.
    ASSERT_EQ(ZQAL_BufferSoundCreate(reinterpret_cast<const uint8_t*>(samples.data()), 3, 0, 48000, 0,
                                     int32_t(samples.size() * 2), 0, &sound),
              ZQAL_OK);
    AudioNoise* voice = Play(sound);
    ASSERT_NE(voice, nullptr);
    RenderPeriods(2);
    int32_t scriptBuffer = -1;
    ASSERT_EQ(ZQAL_BufferSoundFree(sound, &scriptBuffer), ZQAL_OK);
    // Checked with no period rendered in between, so the stop has to be complete when the call
    // returns and not wait for a fade.
    EXPECT_EQ(voice->active, 0);
    EXPECT_EQ(Source(voice)->state, AL_STOPPED);
    // The source has let go of the buffer as well; a pointer left here would lead to a buffer that
    // is gone.
    EXPECT_EQ(Source(voice)->currentBuffer, nullptr);
    // The mixer runs on for two periods to show that nothing in it still needs the freed buffer.
    RenderPeriods(2);
}

// Asks the same questions of a streamed sound, a plain one, a buffer sound and an instance playing
// that buffer sound, then goes through the refusals. The part that removes the sound under its
// voice has to come last, as the earlier queries need it.
TEST_F(SoundAssets, QueriesOnSoundsAndInstances) {
    AudioSoundDescription music;
    music.name = "snd_music";
    music.filePath = "bundle/music.ogg";
    music.typeCode = 100;
    music.gain = 0.5f;
    music.groupId = 2;
    music.duration = 90.0f;
    int32_t streamed = -1;
    ASSERT_EQ(ZQAL_AudioCreate(&music, &streamed), ZQAL_OK);
    const int32_t beep = Register("snd_beep", 101, nullptr, 0, 1.0f);
    // Written straight into the asset so that the pitch query has a value other than the 1.0 the
    // instance reports.
    Asset(beep).pitch = 1.5f;
    const int32_t buffered = BufferSound(2.0);
    AudioNoise* voice = Play(buffered);
    ASSERT_NE(voice, nullptr);
    const int32_t instance = int32_t(voice->instanceId);

    bool flag = false;
    EXPECT_EQ(ZQAL_AudioExists(beep, &flag), ZQAL_OK);
    EXPECT_TRUE(flag);
    EXPECT_EQ(ZQAL_AudioExists(instance, &flag), ZQAL_OK);
    EXPECT_TRUE(flag);
    // A negative number, an unused asset index, an unused buffer sound slot and an id that no
    // instance has. Asking whether they exist is no error: the call succeeds and answers false.
    for (int32_t nothing : {-1, 77, 100500, 499999}) {
        EXPECT_EQ(ZQAL_AudioExists(nothing, &flag), ZQAL_OK);
        EXPECT_FALSE(flag) << nothing;
    }

    float value = 0.0f;
    EXPECT_EQ(ZQAL_AudioGetDuration(streamed, &value), ZQAL_OK);
    EXPECT_FLOAT_EQ(value, 90.0f);
    EXPECT_EQ(ZQAL_AudioGetDuration(instance, &value), ZQAL_OK);
    // An instance has the duration of the sound it plays, the 2 seconds asked for above.
    EXPECT_FLOAT_EQ(value, 2.0f);
    EXPECT_EQ(ZQAL_AudioGetGain(streamed, &value), ZQAL_OK);
    EXPECT_FLOAT_EQ(value, 0.5f);
    EXPECT_EQ(ZQAL_AudioGetPitch(beep, &value), ZQAL_OK);
    EXPECT_FLOAT_EQ(value, 1.5f);
    EXPECT_EQ(ZQAL_AudioGetPitch(instance, &value), ZQAL_OK);
    EXPECT_FLOAT_EQ(value, 1.0f);

    // Starts as a real string so that the null for a sound without a path is seen to be written by
    // the call.
    const char* text = "untouched";
    EXPECT_EQ(ZQAL_AudioGetPath(streamed, &text), ZQAL_OK);
    EXPECT_STREQ(text, "bundle/music.ogg");
    EXPECT_EQ(ZQAL_AudioGetPath(beep, &text), ZQAL_OK);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(ZQAL_AudioGetName(beep, &text), ZQAL_OK);
    EXPECT_STREQ(text, "snd_beep");
    // A buffer sound is outside the asset table's names.
    EXPECT_EQ(ZQAL_AudioGetName(instance, &text), ZQAL_OK);
    EXPECT_EQ(text, nullptr);

    int32_t number = -1;
    EXPECT_EQ(ZQAL_AudioGetGroupId(streamed, &number), ZQAL_OK);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(ZQAL_AudioGetIdFromVoice(instance, &number), ZQAL_OK);
    EXPECT_EQ(number, buffered);
    bool isStreamed = false;
    EXPECT_EQ(ZQAL_AudioGetType(streamed, &isStreamed), ZQAL_OK);
    EXPECT_TRUE(isStreamed);
    // A sound has no listener mask. The call still succeeds but leaves the output alone, so the 77
    // stays; the instance gives 1.
    number = 77;
    EXPECT_EQ(ZQAL_AudioGetListenerMask(beep, &number), ZQAL_OK);
    EXPECT_EQ(number, 77);
    EXPECT_EQ(ZQAL_AudioGetListenerMask(instance, &number), ZQAL_OK);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(ZQAL_AudioFind("snd_nothing", &number), ZQAL_OUT_OF_DOMAIN);
    EXPECT_STREQ(ZQAL_GetLastError(), "Name did not map to an existing audio asset\n");

    EXPECT_EQ(ZQAL_AudioGetDuration(555, &value), ZQAL_NO_SUCH_INDEX);
    EXPECT_STREQ(ZQAL_GetLastError(), "Index did not map to an existing audio asset\n");
    // The number itself decides which refusal comes back: 555 is looked up as a sound, while one
    // in the range of instance ids is reported as a missing instance.
    EXPECT_EQ(ZQAL_AudioGetGain(instance + 1000, &value), ZQAL_NO_SUCH_INSTANCE);
    EXPECT_STREQ(ZQAL_GetLastError(), "Index did not map to an existing sound instance\n");
    // The two queries that take one kind of index refuse the other: a sound has no voice to trace
    // back, and an instance has no type.
    EXPECT_EQ(ZQAL_AudioGetIdFromVoice(beep, &number), ZQAL_NO_SUCH_INSTANCE);
    EXPECT_EQ(ZQAL_AudioGetType(instance, &isStreamed), ZQAL_NO_SUCH_INDEX);

    // The calls run while the table is being built and just their codes are kept, so the loop
    // below compares results and calls nothing.
    const struct {
        const char* name;
        int32_t code;
    } nulls[] = {
        {"Exists", ZQAL_AudioExists(beep, nullptr)},
        {"GetCount", ZQAL_AudioGetCount(nullptr)},
        {"GetIds", ZQAL_AudioGetIds(nullptr, 1)},
        {"GetDuration", ZQAL_AudioGetDuration(beep, nullptr)},
        {"GetName", ZQAL_AudioGetName(beep, nullptr)},
        {"Find", ZQAL_AudioFind(nullptr, &number)},
        {"GetListenerMask", ZQAL_AudioGetListenerMask(beep, nullptr)},
        {"LoopGetStart", ZQAL_LoopGetStart(beep, nullptr)},
    };
    for (const auto& test : nulls) EXPECT_EQ(test.code, ZQAL_NULL_ARGUMENT) << test.name;

    // The voice plays on, but its sound is gone.
    Audio_AssetTables().bufferSounds[size_t(buffered - 100000)].reset();
    EXPECT_EQ(ZQAL_AudioGetDuration(instance, &value), ZQAL_FAILED);
    EXPECT_STREQ(ZQAL_GetLastError(), "Sound instance did not map to a valid audio asset\n");
    EXPECT_EQ(ZQAL_LoopSetEnd(instance, 0.5), ZQAL_FAILED);
    Audio_StopSoundNoise(voice, true);
}

TEST_F(SoundAssets, LoopPointsClipWithTheirWarnings) {
    // The last argument is the duration, 2 seconds, which is the upper limit for the loop points
    // below.
    const int32_t sound = Register("snd_loop", 101, nullptr, 0, 2.0f);
    const struct {
        const char* name;
        // The loop points the sound holds before the call. An end of 0 stands for the duration: a
        // start of 2.5 is then clipped to 2.0, and the warning names 2.000000 as the loop end.
        double startBefore, endBefore;
        bool setEnd;
        // The value passed in and the one read back. With a start of 1.0, an end of 0.5 is raised
        // to 1.0; with an end of 0.75, a start of 1.0 is lowered to 0.75.
        double value, stored;
        // Null means that no warning is expected, except in the row with a value that is not a
        // number, where the log is left unchecked.
        const char* warning;
    } cases[] = {
        {"end below 0", 0.0, 0.0, true, -1.0, 0.0,
         "3:Warning: Loop end (-1.000000) was clipped to 0.000000 as it cannot be less than the loop start "
         "(0.000000)\n"},
        {"end past the duration", 0.0, 0.0, true, 3.0, 2.0,
         "3:Warning: Loop end (3.000000) was clipped to 2.000000 as it cannot be greater than the duration\n"},
        {"end below the start", 1.0, 0.0, true, 0.5, 1.0,
         "3:Warning: Loop end (0.500000) was clipped to 1.000000 as it cannot be less than the loop start "
         "(1.000000)\n"},
        {"end within", 0.5, 0.0, true, 1.5, 1.5, nullptr},
        {"start above an end of 0", 0.0, 0.0, false, 2.5, 2.0,
         "3:Warning: Loop start (2.500000) was clipped to 2.000000 as it cannot be greater than the loop end "
         "(2.000000)\n"},
        {"start above the end", 0.0, 0.75, false, 1.0, 0.75,
         "3:Warning: Loop start (1.000000) was clipped to 0.750000 as it cannot be greater than the loop end "
         "(0.750000)\n"},
        {"start below 0", 0.5, 0.0, false, -0.5, 0.0,
         "3:Warning: Loop start was clipped to 0.000000 as it cannot be negative (-0.500000)\n"},
        {"start not a number", 0.5, 0.0, false, std::nan(""), 0.0, nullptr},
        {"start within", 0.0, 1.0, false, 0.25, 0.25, nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Written directly into the asset, since the setters would clip these values too and log
        // warnings of their own.
        Asset(sound).loopStart = test.startBefore;
        Asset(sound).loopEnd = test.endBefore;
        CapturedLogLines().clear();
        ASSERT_EQ(test.setEnd ? ZQAL_LoopSetEnd(sound, test.value) : ZQAL_LoopSetStart(sound, test.value), ZQAL_OK);
        double stored = -1.0;
        ASSERT_EQ(test.setEnd ? ZQAL_LoopGetEnd(sound, &stored) : ZQAL_LoopGetStart(sound, &stored), ZQAL_OK);
        EXPECT_DOUBLE_EQ(stored, test.stored);
        if (test.warning != nullptr) {
            // The whole log is compared, so a second warning from the same call would fail the
            // case.
            EXPECT_EQ(CapturedLogLines(), std::vector<std::string>{test.warning});
        } else if (!std::isnan(test.value)) {
            EXPECT_TRUE(CapturedLogLines().empty());
        }
    }

    // Without a valid duration there is no upper limit to clip against, so both setters fail
    // instead of storing the value.
    Asset(sound).duration = -1.0;
    EXPECT_EQ(ZQAL_LoopSetEnd(sound, 1.0), ZQAL_FAILED);
    EXPECT_STREQ(ZQAL_GetLastError(), "Audio asset did not have a valid duration\n");
    EXPECT_EQ(ZQAL_LoopSetStart(sound, 1.0), ZQAL_FAILED);
    // Queues are refused with a message of their own, even though their index exists; the unknown
    // index 4321 gets the same code but the usual message.
    const int32_t queue = QueueSound();
    EXPECT_EQ(ZQAL_LoopSetEnd(queue, 1.0), ZQAL_NO_SUCH_INDEX);
    EXPECT_STREQ(ZQAL_GetLastError(), "Audio queues do not support looping operations\n");
    EXPECT_EQ(ZQAL_LoopSetState(queue, true), ZQAL_NO_SUCH_INDEX);
    EXPECT_EQ(ZQAL_LoopSetStart(4321, 1.0), ZQAL_NO_SUCH_INDEX);
    EXPECT_STREQ(ZQAL_GetLastError(), "Index did not map to an existing audio asset\n");
}

// The sound's loop points reach the voices that play it; the loop state is
// an instance's only.
TEST_F(SoundAssets, SoundLoopPointsReachItsVoices) {
    const int32_t sound = BufferSound(2.0);
    AudioNoise* voice = Play(sound);
    ASSERT_NE(voice, nullptr);
    const int32_t instance = int32_t(voice->instanceId);
    ASSERT_EQ(ZQAL_LoopSetEnd(sound, 1.5), ZQAL_OK);
    ASSERT_EQ(ZQAL_LoopSetStart(sound, 0.5), ZQAL_OK);
    double seconds = 0.0;
    // The instance was already playing when the sound's points were set, and it reports them
    // without being started again.
    ASSERT_EQ(ZQAL_LoopGetEnd(instance, &seconds), ZQAL_OK);
    EXPECT_DOUBLE_EQ(seconds, 1.5);
    ASSERT_EQ(ZQAL_LoopGetStart(instance, &seconds), ZQAL_OK);
    EXPECT_DOUBLE_EQ(seconds, 0.5);
    {
        ALContextLock lock(Context());
        // The buffer holds the points in frames: 1.5 seconds at 48000 Hz are 72000, and 0.5
        // seconds are 24000.
        EXPECT_EQ(Source(voice)->currentBuffer->loopEnd, 72000u);
        EXPECT_EQ(Source(voice)->currentBuffer->loopStart, 24000u);
    }
    bool loop = true;
    EXPECT_EQ(ZQAL_LoopGetState(sound, &loop), ZQAL_NO_SUCH_INSTANCE);
    EXPECT_EQ(ZQAL_LoopSetState(sound, true), ZQAL_NO_SUCH_INSTANCE);
    ASSERT_EQ(ZQAL_LoopSetState(instance, true), ZQAL_OK);
    ASSERT_EQ(ZQAL_LoopGetState(instance, &loop), ZQAL_OK);
    EXPECT_TRUE(loop);
    // An instance also takes a loop end of its own, here below the 1.5 that came from its sound.
    ASSERT_EQ(ZQAL_LoopSetEnd(instance, 1.0), ZQAL_OK);
    ASSERT_EQ(ZQAL_LoopGetEnd(instance, &seconds), ZQAL_OK);
    EXPECT_DOUBLE_EQ(seconds, 1.0);
    EXPECT_EQ(ZQAL_LoopGetEnd(instance + 5, &seconds), ZQAL_NO_SUCH_INSTANCE);
}

}  // namespace
