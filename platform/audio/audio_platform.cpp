/*
 * Holds the process-wide audio settings that tests, start-up and the device layer share: which
 * output to make first, the test device's format, the open output's id and the installed capture
 * table. PlatformAudio_InstallOutput turns the choice into a factory when it runs, so a later
 * PlatformAudio_SetChoice has no effect until it runs again.
 */
#include "platform/audio/audio_platform.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

AudioOutputChoice g_choice = AudioOutputChoice::Platform;
int32_t g_testFormat = AL_FORMAT_STEREO16;
int32_t g_testRate = 48000;
// Atomic because a removal can be reported on a different thread from the one that opens or closes
// the output.
std::atomic<uint32_t> g_openOutputId{0};
const ALCaptureBackend* g_platformCapture = nullptr;

}  // namespace

void PlatformAudio_SetChoice(AudioOutputChoice choice) { g_choice = choice; }

AudioOutputChoice PlatformAudio_Choice() {
    const char* silent = std::getenv(kAudioSilentEnv);
    if (silent != nullptr && silent[0] != '\0' && std::strcmp(silent, "0") != 0) return AudioOutputChoice::Silent;
    return g_choice;
}

void PlatformAudio_InstallOutput(ALCOutputFactory platformFactory) {
    switch (PlatformAudio_Choice()) {
        case AudioOutputChoice::Platform: zqalcSetOutputFactory(platformFactory); break;
        case AudioOutputChoice::Test: zqalcSetOutputFactory(PlatformAudio_CreateTestDevice); break;
        case AudioOutputChoice::Silent: zqalcSetOutputFactory(nullptr); break;
    }
}

void PlatformAudio_SetTestFormat(int32_t formatCode, int32_t rate) {
    g_testFormat = formatCode;
    g_testRate = rate;
}

ALCdevice_struct* PlatformAudio_CreateTestDevice() { return new ALCdevice_test(g_testFormat, g_testRate); }

void PlatformAudio_SetOpenOutputId(uint32_t id) { g_openOutputId.store(id); }
uint32_t PlatformAudio_OpenOutputId() { return g_openOutputId.load(); }

void PlatformAudio_OnDeviceRemoved(uint32_t id, bool capture) {
    // Id 0 is turned away before the comparison, since it would otherwise match the "none open"
    // value.
    if (capture || id == 0 || id != g_openOutputId.load()) return;
    ALC_SignalDefaultDeviceChanged();
}

void PlatformAudio_InstallCapture(const ALCaptureBackend& platform) {
    if (zqalcCaptureBackendInstalled()) return;
    zqalcSetCaptureBackend(&platform);
    // The address is kept, so the table must outlive the matching PlatformAudio_ResetCapture.
    g_platformCapture = &platform;
}

void PlatformAudio_ResetCapture() {
    // The open function identifies the table, so one that a test put in later is left installed.
    if (g_platformCapture != nullptr && zqalcCaptureBackend().open == g_platformCapture->open)
        zqalcSetCaptureBackend(nullptr);
    g_platformCapture = nullptr;
}
