// The SDL2 output device and the output choice: a failed SDL open falls
// back to the silent device with both warning lines, SDL's dummy driver
// opens a stereo float device whose callback mixes, the environment forces
// the silent device, and a removal of the open output signals a change.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_platform.h"
#include "platform/audio/sdl/sdl_audio.h"
#include "platform/window/sdl/sdl_events.h"
#include "runner/audio/audio_mixer.h"
#include "runner/audio/device/al_buffer.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_output.h"
#include "runner/audio/device/al_source.h"
#include "runner/audio/zqal_host.h"

namespace {

// The logger callback is a lambda without captures and can't reach the fixture, so the lines are
// kept in a function-level static.
std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
}

// The audio library and the environment are global to the process, so both ends of each test put
// them back: SetUp against what ran before, TearDown against what this test changed.
class SdlAudio : public ::testing::Test {
protected:
    void SetUp() override {
        ZQAL_SetAllocator(nullptr);
        ZQAL_SetFileSystem(nullptr);
        // Static, so the table still exists after SetUp returns, while the tests log through it.
        static constexpr ZQALLoggerFuncs kCapture = {
            [](int32_t level, const char* text) { Lines().push_back(std::to_string(level) + ":" + text); }};
        ZQAL_SetLogger(&kCapture);
        ZQAL_SetMutexFunctions(nullptr);
        ZQAL_SetThreadFunctions(nullptr);
        Lines().clear();
        ALC_ResetChangeSignal();
        // A value set in the shell that runs the tests would otherwise force the silent device.
        unsetenv(kAudioSilentEnv);
        // Reading the error also clears it, so one left by an earlier test is not carried over.
        zqalGetError();
    }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv(kAudioSilentEnv);
        zqalcSetOutputFactory(nullptr);
        PlatformAudio_SetChoice(AudioOutputChoice::Platform);
        ALC_ResetChangeSignal();
        ZQAL_SetLogger(nullptr);
    }
};

TEST_F(SdlAudio, AFailedOpenFallsBackToTheSilentDevice) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    PlatformAudio_InstallOutput(SdlAudio_CreateDevice);
    ALCdevice_struct* device = zqalcOpenDevice(nullptr);
    // The open still succeeds. Only the type of the device tells that the fallback took place.
    ASSERT_NE(dynamic_cast<ALCdevice_null*>(device), nullptr);
    EXPECT_EQ(device->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(device->sampleRate, 48000);
    EXPECT_EQ(device->updateSize, 1600);
    ASSERT_GE(Lines().size(), 2u);
    // Counted from the end, since other lines may come before the two warnings.
    EXPECT_EQ(Lines()[Lines().size() - 2],
              "3:Warning: Could not initialize audio output device. Falling back to dummy device.\n");
    EXPECT_EQ(Lines().back(), "3:Note: No audio will be heard.\n");
    EXPECT_STREQ(zqalcGetString(device, ALC_DEVICE_SPECIFIER), "ZQOpenAL Device");
    EXPECT_EQ(zqalcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
    // An unknown parameter gives null and an error line, unlike the missing device above, for
    // which only null is checked.
    EXPECT_EQ(zqalcGetString(device, 0x1004), nullptr);
    EXPECT_EQ(Lines().back(), "1:zqalcGetString: unsupported parameter 0x1004\n");
    EXPECT_TRUE(zqalcCloseDevice(device));
}

TEST_F(SdlAudio, TheChoiceFollowsTheSettingAndTheEnvironment) {
    // The test output is chosen although the SDL factory is the one offered, so the choice wins
    // over the factory.
    PlatformAudio_SetChoice(AudioOutputChoice::Test);
    PlatformAudio_InstallOutput(SdlAudio_CreateDevice);
    ALCdevice_struct* device = zqalcOpenDevice(nullptr);
    EXPECT_NE(dynamic_cast<ALCdevice_test*>(device), nullptr);
    zqalcCloseDevice(device);
    EXPECT_TRUE(Lines().empty());

    // The environment overrides the choice made in code without erasing it: once the variable is
    // "0", which counts as off, Test is back.
    setenv(kAudioSilentEnv, "1", 1);
    EXPECT_EQ(PlatformAudio_Choice(), AudioOutputChoice::Silent);
    PlatformAudio_InstallOutput(SdlAudio_CreateDevice);
    device = zqalcOpenDevice(nullptr);
    EXPECT_NE(dynamic_cast<ALCdevice_null*>(device), nullptr);
    EXPECT_EQ(Lines().size(), 2u);
    zqalcCloseDevice(device);
    setenv(kAudioSilentEnv, "0", 1);
    EXPECT_EQ(PlatformAudio_Choice(), AudioOutputChoice::Test);
}

TEST_F(SdlAudio, FloatFormatsByChannelCount) {
    const struct {
        int32_t channels, format;
    } cases[] = {{1, 0x10010}, {2, 0x10011}, {4, 0x1206}, {6, 0x120C}, {7, 0x120F}, {8, 0x1212}, {3, 0}, {5, 0}};
    for (const auto& test : cases) EXPECT_EQ(SdlAudio_FloatFormat(test.channels), test.format) << test.channels;
}

// SDL's dummy driver runs the callback on its own thread at real-time pace.
TEST_F(SdlAudio, TheDummyDriverOpensAFloatDeviceWhoseCallbackMixes) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ALCcontext_struct* context = zqalcCreateContext(nullptr);
    zqalcMakeContextCurrent(context);
    AudioMixer* mixer = AudioMixer_Create();
    AudioMixer_SetCurrent(mixer);
    // At 48,000 Hz this is ten seconds of sound, twice the five seconds of sleep in the wait
    // below, so the source should still be playing when its offset is read.
    std::vector<int16_t> frames(480000, 1000);
    int32_t buffer = 0;
    zqalGenBuffers(1, &buffer);
    zqalBufferData(buffer, AL_FORMAT_MONO16, frames.data(), int32_t(frames.size() * 2), 48000);
    int32_t id = 0;
    zqalGenSources(1, &id);
    zqalSourcei(id, AL_BUFFER, buffer);
    // The source is already playing when the device opens, so the callback has something to mix
    // from its first run.
    zqalSourcePlay(id);

    PlatformAudio_InstallOutput(SdlAudio_CreateDevice);
    ALCdevice_struct* device = zqalcOpenDevice(nullptr);
    auto* sdl = dynamic_cast<ALCdevice_sdl*>(device);
    ASSERT_NE(sdl, nullptr);
    EXPECT_EQ(device->format, AL_FORMAT_STEREO_FLOAT32);
    EXPECT_EQ(device->channelCount, 2);
    // This id is what ties SDL's removal event to the open output in the second half of the test.
    EXPECT_EQ(PlatformAudio_OpenOutputId(), sdl->DeviceId());
    context->device = device;

    // Waits for the callback to have moved the source on.
    int32_t offset = 0;
    // Polls for up to 500 steps of 10 ms and ends at the first movement, so a slow machine gets
    // time without slowing the usual run.
    for (int attempt = 0; attempt < 500 && offset == 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        zqalGetSourcei(id, AL_SAMPLE_OFFSET, &offset);
    }
    EXPECT_GT(offset, 0);

    // The removal of the open output (not of a capture device, not of
    // another device) signals a default-device change.
    SdlEventTranslator translator;
    std::deque<WindowEvent> events;
    SDL_Event removed{};
    removed.type = SDL_AUDIODEVICEREMOVED;
    // The first event names another device and the second has the right id but is a capture
    // device. Each differs in one field, so both conditions are tested separately.
    removed.adevice.which = sdl->DeviceId() + 1;
    translator.Translate(removed, nullptr, &events);
    removed.adevice.which = sdl->DeviceId();
    removed.adevice.iscapture = 1;
    translator.Translate(removed, nullptr, &events);
    // The two flags rest at 1 and drop to 0 when a change is signalled, so 1 here means that both
    // events were ignored.
    EXPECT_EQ(ALC_ChangePending().load(), 1);
    EXPECT_EQ(ALC_FirstDevice().load(), 1);
    removed.adevice.iscapture = 0;
    translator.Translate(removed, nullptr, &events);
    EXPECT_EQ(ALC_ChangePending().load(), 0);
    EXPECT_EQ(ALC_FirstDevice().load(), 0);
    // The removal goes to the audio side only; no window event comes out of the translator.
    EXPECT_TRUE(events.empty());

    // The device is closed first because its callback runs on another thread and mixes from the
    // source, mixer and context that are taken down after it.
    zqalcCloseDevice(device);
    EXPECT_EQ(PlatformAudio_OpenOutputId(), 0u);
    zqalSourceStop(id);
    AudioMixer_Destroy(mixer);
    zqalcDestroyContext(context);
    MixClock_Reset();
}

}  // namespace
