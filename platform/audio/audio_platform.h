// The audio output's platform side without SDL: which output device the
// audio layer tries first, the signal that the open output went away, and
// the capture back end's installation.
#pragma once

#include <cstdint>

#include "runner/audio/device/al_capture_backend.h"
#include "runner/audio/device/al_output.h"

enum class AudioOutputChoice {
    Platform,  // the platform's output (SDL2), falling back to the silent device
    Test,      // the test device: renders only when asked
    Silent,    // the silent device alone
};

// The environment variable that forces the silent device when set to a
// value other than "0" or empty.
constexpr const char* kAudioSilentEnv = "VANDREL_AUDIO_SILENT";

// Sets the choice (tests and the harness ask for the test device). Main
// thread, before the output opens.
void PlatformAudio_SetChoice(AudioOutputChoice choice);
// The choice in force: the silent device when the environment asks for it,
// else the one set (the platform's by default).
AudioOutputChoice PlatformAudio_Choice();
// Installs the device layer's first choice for the choice in force; the
// platform's output is made by platformFactory.
void PlatformAudio_InstallOutput(ALCOutputFactory platformFactory);

// The test device's format when the test device is chosen: 16-bit stereo
// at 48,000 Hz unless a test sets another.
void PlatformAudio_SetTestFormat(int32_t formatCode, int32_t rate);
// Makes a test device in the format set.
ALCdevice_struct* PlatformAudio_CreateTestDevice();

// The platform id of the open output (0: none). The output device sets it.
void PlatformAudio_SetOpenOutputId(uint32_t id);
uint32_t PlatformAudio_OpenOutputId();
// A platform audio device went away: when it is the open output (and not a
// capture device) the default-device change is signalled, and the frame
// tick re-opens the output. Any thread.
void PlatformAudio_OnDeviceRemoved(uint32_t id, bool capture);

// Installs the platform's capture back end unless a test installed its own
// first. Main thread, at start-up.
void PlatformAudio_InstallCapture(const ALCaptureBackend& platform);
// Puts the null capture back end back when PlatformAudio_InstallCapture
// installed the platform's (a test's own stays). The runner's end.
void PlatformAudio_ResetCapture();
