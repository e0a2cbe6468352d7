// The output side of the device layer: opening the output device (the
// installed first choice, else the silent device), closing it, its name, the
// default-device change signal, and the two devices the layer itself has:
// the silent device, which mixes on real-time pacing and throws the audio
// away, and the test device, which renders only when asked.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "runner/audio/device/al_device.h"

// The first choice of zqalcOpenDevice: makes a device with the base
// defaults; null means none (the silent device serves).
using ALCOutputFactory = ALCdevice_struct* (*)();
// Installs the first choice. Main thread, while no device is open.
void zqalcSetOutputFactory(ALCOutputFactory factory);
ALCOutputFactory zqalcGetOutputFactory();

// Opens the first choice (open, speaker layout, reset, start, the error word
// checked after each); on failure logs the two fall-back lines at level 3 and
// opens the silent device. Never null. The name is ignored.
ALCdevice_struct* zqalcOpenDevice(const char* name);
// Stops, closes and destroys the device. True.
bool zqalcCloseDevice(ALCdevice_struct* device);
// 0x1005 gives "ZQOpenAL Device" for a device; no device gives null. 0x310
// without a device rebuilds and gives the capture devices' name block
// (ALC_BuildCaptureDeviceList); with one it is logged and gives null. Other
// codes are logged at level 1 and give null.
const char* zqalcGetString(ALCdevice_struct* device, int32_t code);

constexpr int32_t ALC_DEVICE_SPECIFIER = 0x1005;

// The default-device change signal: the change-pending flag (1 idle, 0 a
// change waits for the frame tick) and the first-device marker (1 until the
// first signal). Devices created once the marker is clear catch up once.
std::atomic<int32_t>& ALC_ChangePending();
std::atomic<uint8_t>& ALC_FirstDevice();
// A change of the default output: flag := 0, marker := 0. Any thread.
void ALC_SignalDefaultDeviceChanged();
// Both back to idle (tests).
void ALC_ResetChangeSignal();
// Sets a new device's catch-up flag when a change was signalled before.
void ALC_MarkCatchUp(ALCdevice_struct* device);

// The silent device: a host thread renders whole update-size periods on the
// audio clock's pacing into a period buffer that nobody hears.
class ALCdevice_null : public ALCdevice_struct {
public:
    ALCdevice_null();
    ~ALCdevice_null() override;
    void StartOutput() override;
    void StopOutput() override;

    // The period buffer and the first period's start (now). StartOutput runs
    // it before the thread starts.
    void BeginPeriods();
    // One check of the thread: renders and advances every whole period that
    // has passed since the last; false while none has. The thread calls it.
    bool RunDuePeriods();

private:
    static int32_t ThreadMain(void* self);
    int64_t periodStart_ = 0;
    int64_t periodNanoseconds_ = 0;
};

// The test device: no thread; renders n frames into its capture buffer only
// when Render is called (catch-up, render, advance), in any format the
// layer knows.
class ALCdevice_test : public ALCdevice_struct {
public:
    // format: a device format code (0x1101 mono 16-bit ... 0x1212 7.1 float).
    ALCdevice_test(int32_t formatCode, int32_t rate);
    // One period of frames; the capture holds exactly that period afterwards
    // (what it held before when no mixer exists yet).
    void Render(int32_t frames);
    const std::vector<uint8_t>& Capture() const { return capture_; }
    // Sample s of the last period as a float (16-bit scaled to -1..1).
    float Sample(int32_t frame, int32_t channel) const;
    int16_t Sample16(int32_t frame, int32_t channel) const;

private:
    std::vector<uint8_t> capture_;
};
