// The SDL2 capture back end: with no audio driver there is no recording
// device; SDL's dummy driver lists its one capture device, which opens in
// the asked-for 16,000 Hz mono float and delivers silence into the ring; the
// platform's back end is installed only where no test put its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_platform.h"
#include "platform/audio/sdl/sdl_capture.h"
#include "runner/audio/device/al_capture.h"
#include "runner/audio/zqal_host.h"
#include "tests/audio/audio_test_support.h"

namespace sdl_capture_tests {

namespace {

// Puts the SDL back end in place for each test and takes it out again, since back end, threading
// and device list are shared by the whole process.
class SdlCapture : public ::testing::Test {
protected:
    void SetUp() override {
        InstallDefaultHostTables();
        InstallLogCapture();
        zqalcSetCaptureBackend(&SdlCapture_Backend());
        // With the capture thread off, the test moves the data itself by calling RunCapture, so
        // nothing else touches the ring while it is read.
        zqalcSetCaptureThreaded(false);
    }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        zqalcSetCaptureBackend(nullptr);
        zqalcSetCaptureThreaded(true);
        // Rebuilt after the back end is removed, so the names listed by this test do not stay
        // behind.
        ALC_BuildCaptureDeviceList();
        ZQAL_SetLogger(nullptr);
    }
};

TEST_F(SdlCapture, WithoutAnAudioDriverThereIsNoDevice) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    // The list is a block of names that each end in a zero byte, so a zero at the very start means
    // no names.
    EXPECT_EQ(ALC_BuildCaptureDeviceList()[0], '\0');
    EXPECT_EQ(zqalcCaptureOpenDevice("System audio capture device", 16000, 0, 32000), nullptr);
}

// SDL's dummy driver captures silence on its own thread at real-time pace.
TEST_F(SdlCapture, TheDummyDriversDeviceOpensAndDeliversSilence) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const char* block = ALC_BuildCaptureDeviceList();
    ASSERT_STREQ(block, "System audio capture device");
    // The byte after the first name's own zero would start a second name; a zero there ends the
    // list.
    EXPECT_EQ(block[std::strlen(block) + 1], '\0') << "one name";
    auto* device =
        static_cast<ALCdevice_capture*>(zqalcCaptureOpenDevice("System audio capture device", 16000, 0, 32000));
    ASSERT_NE(device, nullptr);
    // The stream runs in 32-bit samples, while the samples read below are 16-bit, so a conversion
    // lies between the two.
    EXPECT_EQ(device->StreamFormat().rate, 16000);
    EXPECT_EQ(device->StreamFormat().channels, 1);
    EXPECT_EQ(device->StreamFormat().bits, 32);
    EXPECT_EQ(CapturedLogLines().back(), "4:Using audio input with stream format: 16000 Hz - 1 channel(s) - 32 bits/sample\n");
    zqalcCaptureStart(device);
    // Waits up to 400 steps of 5 ms. RunCapture has to be called in each step, as no thread does
    // it here.
    for (int attempt = 0; attempt < 400 && device->InputAvailable() == 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        device->RunCapture();
    }
    // Without this check an empty ring would pass, because the loop over the samples would have
    // nothing to compare.
    ASSERT_GT(device->InputAvailable(), 0);
    std::vector<int16_t> samples(size_t(device->InputAvailable()));
    // InputAvailable counts samples but ReadInput returns bytes, two for each 16-bit sample.
    EXPECT_EQ(device->ReadInput(samples.data(), int32_t(samples.size())), int32_t(samples.size() * 2));
    for (const int16_t sample : samples) ASSERT_EQ(sample, 0);
    EXPECT_TRUE(zqalcCaptureCloseDevice(device));
}

TEST_F(SdlCapture, ThePlatformsBackEndIsInstalledOnlyWhereNoTestPutItsOwn) {
    // The fixture's back end would count as one put there by a test and block the install, so it
    // goes first.
    zqalcSetCaptureBackend(nullptr);
    PlatformAudio_InstallCapture(SdlCapture_Backend());
    EXPECT_TRUE(zqalcCaptureBackendInstalled());
    // The open function identifies a back end, as each table has its own.
    EXPECT_EQ(zqalcCaptureBackend().open, SdlCapture_Backend().open);
    // A reset removes the back end the platform installed; further down the same call must leave
    // kOwn alone.
    PlatformAudio_ResetCapture();
    EXPECT_FALSE(zqalcCaptureBackendInstalled());

    // Static, because the table is used through a pointer until TearDown removes it. Its functions
    // open nothing and list a single name that shows whose table is in use.
    static constexpr ALCaptureBackend kOwn = {
        [](std::vector<std::string>* names) { names->push_back("own"); },
        [](const char*, int32_t, ALCaptureFormat*) -> void* { return nullptr; }, [](void*) { return 0; },
        [](void*, void*, int32_t, bool*) { return 0; }, [](void*) {}};
    zqalcSetCaptureBackend(&kOwn);
    PlatformAudio_InstallCapture(SdlCapture_Backend());
    EXPECT_EQ(zqalcCaptureBackend().open, kOwn.open);
    PlatformAudio_ResetCapture();
    EXPECT_EQ(zqalcCaptureBackend().open, kOwn.open) << "a test's own stays";
    EXPECT_STREQ(ALC_BuildCaptureDeviceList(), "own");
}

}  // namespace

}  // namespace sdl_capture_tests
