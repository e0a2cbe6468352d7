/*
 * Opens an output device through the installed factory and, when that gives none or a step fails,
 * puts a soundless one in its place. Both device classes drive the mixer the same way: render a
 * block, then advance the sources by as many frames. The silent one does this on its own thread,
 * which StartOutput creates and StopOutput joins; the test one does it inside the caller's Render.
 * The change signal is a pair of atomics that both constructors consult through ALC_MarkCatchUp.
 */
#include "runner/audio/device/al_output.h"

#include <cmath>
#include <cstring>

#include "runner/audio/audio_clock.h"
#include "runner/audio/audio_mixer.h"
#include "runner/audio/device/al_buffer.h"
#include "runner/audio/device/al_capture.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/zqal_host.h"

namespace {

ALCOutputFactory g_outputFactory = nullptr;
std::atomic<int32_t> g_changePending{1};
std::atomic<uint8_t> g_firstDevice{1};

constexpr int64_t kNanosecondsPerSecond = 1000000000;

bool OpenAndStart(ALCdevice_struct* device, bool checked) {
    // The result is dropped so that an error left by earlier calls is not blamed on this device.
    zqalGetError();
    device->OpenOutput("null");
    if (checked && zqalGetError() != AL_NO_ERROR) return false;
    SetSpeakerLayout(device);
    if (checked && zqalGetError() != AL_NO_ERROR) return false;
    device->ResetOutput();
    if (checked && zqalGetError() != AL_NO_ERROR) return false;
    device->StartOutput();
    if (checked && zqalGetError() != AL_NO_ERROR) return false;
    return true;
}

}  // namespace

void zqalcSetOutputFactory(ALCOutputFactory factory) { g_outputFactory = factory; }
ALCOutputFactory zqalcGetOutputFactory() { return g_outputFactory; }

std::atomic<int32_t>& ALC_ChangePending() { return g_changePending; }
std::atomic<uint8_t>& ALC_FirstDevice() { return g_firstDevice; }

void ALC_SignalDefaultDeviceChanged() {
    g_changePending.exchange(0);
    g_firstDevice.store(0);
}

void ALC_ResetChangeSignal() {
    g_changePending.store(1);
    g_firstDevice.store(1);
}

void ALC_MarkCatchUp(ALCdevice_struct* device) {
    // The marker is read but not set back, so one signal marks more than one later device.
    if (g_firstDevice.load() == 0) device->catchUp = 1;
}

ALCdevice_struct* zqalcOpenDevice(const char* /*name*/) {
    if (g_outputFactory != nullptr) {
        if (ALCdevice_struct* device = g_outputFactory()) {
            if (OpenAndStart(device, true)) return device;
            // The failure may have come before StartOutput, so a factory's device must bear being
            // stopped and closed without having started.
            device->StopOutput();
            device->CloseOutput();
            delete device;
        }
    }
    ZQAL_Log(ZQAL_LOG_WARNING, "Warning: Could not initialize audio output device. Falling back to dummy device.\n");
    ZQAL_Log(ZQAL_LOG_WARNING, "Note: No audio will be heard.\n");
    auto* silent = new ALCdevice_null;
    OpenAndStart(silent, false);
    return silent;
}

bool zqalcCloseDevice(ALCdevice_struct* device) {
    if (device == nullptr) return true;
    device->StopOutput();
    device->CloseOutput();
    delete device;
    return true;
}

const char* zqalcGetString(ALCdevice_struct* device, int32_t code) {
    if (code == ALC_DEVICE_SPECIFIER) return device != nullptr ? "ZQOpenAL Device" : nullptr;
    if (code == ALC_CAPTURE_DEVICE_SPECIFIER) {
        if (device == nullptr) return ALC_BuildCaptureDeviceList();
        ZQAL_Log(ZQAL_LOG_DEVICE, "ZQOpenAl zqalcGetString currently does not support getting the name of a device\n");
        return nullptr;
    }
    ZQAL_Log(ZQAL_LOG_DEVICE, "zqalcGetString: unsupported parameter 0x%x\n", unsigned(code));
    return nullptr;
}

ALCdevice_null::ALCdevice_null() { ALC_MarkCatchUp(this); }

// After zqalcCloseDevice this second stop finds both pointers null and does nothing.
ALCdevice_null::~ALCdevice_null() { StopOutput(); }

void ALCdevice_null::StartOutput() {
    if (thread != nullptr) return;
    // Must come before the thread exists, as RunDuePeriods uses the buffer and the start time at
    // once.
    BeginPeriods();
    ZQAL_ThreadFunctions().create(&thread, &ALCdevice_null::ThreadMain, this);
}

void ALCdevice_null::BeginPeriods() {
    // A buffer already held is kept at its size, so format and updateSize must not change until
    // StopOutput frees it.
    if (periodBuffer == nullptr) {
        const size_t bytes = size_t(zqalFormatBytes(format)) * size_t(zqalFormatChannels(format)) * size_t(updateSize);
        periodBuffer = ZQAL_Allocator().allocate(bytes);
    }
    periodStart_ = AudioClock_Now();
    // Cut to whole microseconds: 1024 frames at 48000 Hz last 21333.33 us, stored as 21333000 ns.
    periodNanoseconds_ = int64_t(std::trunc(double(updateSize) / double(sampleRate) * 1000000.0)) * 1000;
}

void ALCdevice_null::StopOutput() {
    if (thread != nullptr) {
        // Joined before the buffer is freed, because the thread renders into it until then.
        ZQAL_ThreadFunctions().join(thread);
        thread = nullptr;
    }
    if (periodBuffer != nullptr) {
        ZQAL_Allocator().free(periodBuffer);
        periodBuffer = nullptr;
    }
}

bool ALCdevice_null::RunDuePeriods() {
    // At 48000 Hz, 50 ms make 2400 frames: two periods of 1024 are rendered and 352 frames stay
    // due. They are not lost, since periodStart_ moves by whole periods and not to the present
    // time. updateSize must be above 0 or the loop would not end.
    int64_t due = int64_t(double(AudioClock_Now() - periodStart_) / double(kNanosecondsPerSecond) * double(sampleRate));
    if (due < updateSize) return false;
    while (due >= updateSize) {
        AudioMixer_Render(this, periodBuffer, updateSize, true);
        AudioMixer_AdvanceSources(this, updateSize);
        due -= updateSize;
        periodStart_ += periodNanoseconds_;
    }
    return true;
}

int32_t ALCdevice_null::ThreadMain(void* self) {
    auto* device = static_cast<ALCdevice_null*>(self);
    const ZQALThreadFuncs& threads = ZQAL_ThreadFunctions();
    while (!threads.shouldStop(device->thread)) {
        if (!device->RunDuePeriods()) threads.sleep(1);
    }
    return 0;
}

ALCdevice_test::ALCdevice_test(int32_t formatCode, int32_t rate) {
    format = formatCode;
    sampleRate = rate;
    SetSpeakerLayout(this);
    ALC_MarkCatchUp(this);
}

void ALCdevice_test::Render(int32_t frames) {
    const size_t bytes = size_t(zqalFormatBytes(format)) * size_t(zqalFormatChannels(format)) * size_t(frames);
    // Grows but never shrinks, so Capture().size() follows the largest period so far.
    if (capture_.size() < bytes) capture_.resize(bytes);
    MixClock_CatchUp(this, frames);
    AudioMixer_Render(this, capture_.data(), frames, true);
    AudioMixer_AdvanceSources(this, frames);
}

float ALCdevice_test::Sample(int32_t frame, int32_t channel) const {
    // Samples are interleaved: frame 3, channel 1 of stereo is index 7. A sample past the end of
    // the capture reads as 0.
    const size_t index = size_t(frame) * size_t(channelCount) + size_t(channel);
    if (zqalFormatBytes(format) == 2) return float(Sample16(frame, channel)) / 32768.0f;
    float value = 0.0f;
    if ((index + 1) * sizeof(float) <= capture_.size()) std::memcpy(&value, &capture_[index * sizeof(float)], sizeof value);
    return value;
}

int16_t ALCdevice_test::Sample16(int32_t frame, int32_t channel) const {
    const size_t index = size_t(frame) * size_t(channelCount) + size_t(channel);
    int16_t value = 0;
    if ((index + 1) * sizeof(int16_t) <= capture_.size())
        std::memcpy(&value, &capture_[index * sizeof(int16_t)], sizeof value);
    return value;
}
