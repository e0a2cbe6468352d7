// The audio configuration ./run uses, on real threads: the runner's own host
// tables (memory, files, logging, mutexes, threads), four threaded decode
// workers and SDL's output on its dummy driver, whose callback thread mixes.
// A group of compressed, decode-on-load and plain sounds is loaded on its
// loader thread, played (the compressed ones decode on the workers while the
// callback mixes), unloaded while they play and handed back, three times
// over, then the layer shuts down. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/audio/audio_platform.h"
#include "platform/audio/sdl/sdl_audio.h"
#include "runner/app/audio_host.h"
#include "runner/audio/audio_asset.h"
#include "runner/audio/audio_group.h"
#include "runner/audio/audio_main.h"
#include "runner/audio/audio_noise.h"
#include "runner/audio/decode_task_manager.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/sound_instance.h"
#include "runner/core/memory_manager.h"
#include "runner/sound/audio_chunks.h"
#include "tests/audio/stream_fixtures.h"

namespace {

constexpr int32_t kMusic = 1;

class RunnerAudioThreads : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        DecodeTaskManager_SetThreaded(1);
        PlatformAudio_SetChoice(AudioOutputChoice::Platform);
        ASSERT_TRUE(AudioHost_Install());
        const std::vector<int16_t> tone = ToneSamples(48000, 1, 48000);
        wav_ = WavImage(tone, 1, 48000);
        ogg_ = OggImage(tone, 1, 48000);
    }
    void TearDown() override {
        ZQAL_Quit();
        Audio_FreeReturnedGroupImages();
        ZQAL_SetAllocator(nullptr);
        ZQAL_SetFileSystem(nullptr);
        ZQAL_SetLogger(nullptr);
        ZQAL_SetMutexFunctions(nullptr);
        ZQAL_SetThreadFunctions(nullptr);
    }

    // Registers a sound as the sound chunk does.
    int32_t Register(const char* name, int32_t typeCode, int32_t group, int32_t indexInGroup) {
        AudioSoundDescription description;
        description.name = name;
        description.typeCode = typeCode;
        description.groupId = group;
        description.indexInGroup = indexInGroup;
        description.duration = 1.0f;
        int32_t index = -1;
        EXPECT_EQ(ZQAL_AudioCreate(&description, &index), ZQAL_OK);
        return index;
    }
    // A group file image in tracked memory, as a group file read gives one:
    // each sound's image with its length before it. The sounds get pointers
    // into it and the layer takes it.
    bool LoadGroup(const std::vector<const std::vector<uint8_t>*>& images) {
        size_t size = 0;
        for (const std::vector<uint8_t>* image : images) size += 4 + image->size();
        auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
        size_t at = 0;
        for (int32_t slot = 0; slot < int32_t(images.size()); ++slot) {
            const uint32_t length = uint32_t(images[size_t(slot)]->size());
            std::memcpy(block + at, &length, 4);
            std::memcpy(block + at + 4, images[size_t(slot)]->data(), length);
            if (ZQAL_GroupSetAssetData(kMusic, slot, block + at) != ZQAL_OK) return false;
            at += 4 + length;
        }
        return ZQAL_GroupLoad(kMusic, block) == ZQAL_OK;
    }
    // Frames of the main thread, as the runner's frame runs them, until the
    // group is in the state.
    bool FramesUntil(int32_t state) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            Frame();
            int32_t now = -1;
            ZQAL_GroupGetState(kMusic, &now);
            if (now == state) return true;
        }
        return false;
    }
    void Frame() {
        ZQAL_Tick();
        ZQAL_SubTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }

    std::vector<uint8_t> wav_;
    std::vector<uint8_t> ogg_;
};

TEST_F(RunnerAudioThreads, PlayDecodeAndUnloadWithTheRunnersTablesAndSdlsCallbackThread) {
    int32_t id = -1;
    ASSERT_EQ(ZQAL_GroupCreate("audiogroup_default", "", &id), ZQAL_OK);
    ASSERT_EQ(ZQAL_GroupCreate("music", "audiogroup1.dat", &id), ZQAL_OK);
    const int32_t background = Register("snd_background", 0, 0, 0);
    std::vector<uint8_t> backgroundData = LengthPrefixed(wav_);
    ASSERT_EQ(ZQAL_GroupSetAssetData(0, 0, backgroundData.data()), ZQAL_OK);
    const std::vector<int32_t> sounds = {Register("snd_compressed", 102, kMusic, 0),
                                         Register("snd_decoded", 103, kMusic, 1), Register("snd_plain", 101, kMusic, 2),
                                         Register("snd_compressed2", 102, kMusic, 3)};
    // As the runner's start-up does: SDL's output first, then the layer.
    PlatformAudio_InstallOutput(SdlAudio_CreateDevice);
    ASSERT_EQ(ZQAL_Init(), ZQAL_OK);
    ASSERT_NE(dynamic_cast<ALCdevice_sdl*>(zqalcGetCurrentContext()->device), nullptr) << "SDL's dummy output";
    ASSERT_TRUE(DecodeTaskManager_ThreadedSetting() != 0);

    AudioPlayParams loop;
    loop.sound = background;
    loop.loop = true;
    int32_t instance = -1;
    ASSERT_EQ(ZQAL_AudioPlay(&loop, &instance), ZQAL_OK);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(LoadGroup({&ogg_, &ogg_, &wav_, &ogg_}));
        ASSERT_TRUE(FramesUntil(kAudioGroupLoaded));
        for (const int32_t sound : sounds) {
            AudioPlayParams params;
            params.sound = sound;
            params.loop = true;
            ASSERT_EQ(ZQAL_AudioPlay(&params, &instance), ZQAL_OK);
        }
        for (int i = 0; i < 10; ++i) Frame();
        ASSERT_EQ(ZQAL_GroupUnload(kMusic), ZQAL_OK);
        ASSERT_TRUE(FramesUntil(kAudioGroupUnloaded));
        Audio_FreeReturnedGroupImages();
    }
    ASSERT_EQ(ZQAL_Quit(), ZQAL_OK);
}

}  // namespace
