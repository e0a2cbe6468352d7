// The device layer's capture side: the list of recording devices, the
// capture device that converts what its back end captures to 16-bit mono at
// 16,000 Hz into a two-second ring on a thread of its own, and the zqalc
// calls of the audio layer's inputs.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "runner/audio/device/al_capture_backend.h"
#include "runner/audio/device/al_device.h"

struct CaptureRing;

constexpr int32_t ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
constexpr int32_t ALC_CAPTURE_SAMPLES = 0x312;

// The rate every capture ring holds.
constexpr int32_t kCaptureRate = 16000;
// One packet's raw bytes and its converted samples at most.
constexpr int32_t kCapturePacketBytes = 8192;
constexpr int32_t kCaptureOutputSamples = 2048;
// The size of the process-wide device-name block.
constexpr int32_t kCaptureNameBlockBytes = 1024;

class ALCdevice_capture : public ALCdevice_struct {
public:
    explicit ALCdevice_capture(const char* name);
    ~ALCdevice_capture() override;

    // Opens the back end's stream and records its format, makes the ring of
    // 2 x size bytes and starts the capture thread (unless capture threads
    // are off). A failure logs and leaves the device without a stream.
    void OpenInput(int32_t sampleRate, int32_t bufferSize) override;
    // Stops and joins the thread, then closes the stream.
    void CloseInput() override;
    void StartInput() override;
    void StopInput() override;
    // Reads up to samples 16-bit samples; answers the bytes read.
    int32_t ReadInput(void* destination, int32_t samples) override;
    // The samples waiting in the ring.
    int32_t InputAvailable() override;

    // One pass of the capture thread: every packet waiting is converted
    // (silence while not capturing) and written to the ring. The thread,
    // or the main thread when capture threads are off.
    void RunCapture();

    bool HasStream() const { return stream_ != nullptr; }
    const ALCaptureFormat& StreamFormat() const { return streamFormat_; }
    CaptureRing* Ring() const { return ring_; }

private:
    static int32_t ThreadMain(void* self);
    void ConvertAndStore(int32_t frames);

    std::string name_;
    CaptureRing* ring_ = nullptr;
    void* stream_ = nullptr;
    ALCaptureFormat streamFormat_;
    std::atomic<uint8_t> capturing_{0};
    uint8_t packet_[kCapturePacketBytes] = {};
    int16_t output_[kCaptureOutputSamples] = {};
};

// Converts frames of one packet in the stream format into out (room for
// kCaptureOutputSamples): one channel of 16 bits is copied; one or two
// channels of 32-bit float are resampled to 16,000 Hz with a 14-bit step
// (two channels averaged), keeping one sample fewer than written. Answers
// the samples kept; 0 when 2,048 were written with input left (the packet
// is dropped); -1 for a format it does not handle.
int32_t ALC_ConvertCapturePacket(const void* packet, int32_t frames, const ALCaptureFormat& format, int16_t* out);
// The resampling step of a stream rate: trunc(rate / 16000 x 16384).
int64_t ALC_CaptureStep(int32_t rate);
// The frames of one piece of a packet: as many as fit the packet buffer and
// convert to 2,048 samples at most, so that a larger packet is converted in
// pieces rather than dropped; 0 for a frame the buffer cannot hold.
int32_t ALC_CapturePieceFrames(const ALCaptureFormat& format);

// Rebuilds the device-name block from the back end: NUL-terminated names
// ended by an empty name, 1,024 bytes at most. Main thread.
const char* ALC_BuildCaptureDeviceList();

// Opens the named device (exactly as the list names it) at 16,000 Hz with a
// 32,000-byte buffer; rate, format and size are not used. Null, logged,
// when the name is not in the list or the device does not open. Main thread.
ALCdevice_struct* zqalcCaptureOpenDevice(const char* name, int32_t rate, int32_t format, int32_t bufferSize);
void zqalcCaptureStart(ALCdevice_struct* device);
// Stops and closes the device, then destroys it. True.
bool zqalcCaptureCloseDevice(ALCdevice_struct* device);
void zqalcCaptureSamples(ALCdevice_struct* device, void* destination, int32_t samples);
// ALC_CAPTURE_SAMPLES with a destination and a size above 0 stores the
// samples waiting; other codes are logged and store nothing.
void zqalcGetIntegerv(ALCdevice_struct* device, int32_t code, int32_t size, int32_t* destination);

// Whether open capture devices run their own threads (on by default). Off,
// nothing captures until ALC_RunCaptureDevices is called. Main thread, while
// no capture device is open.
void zqalcSetCaptureThreaded(bool threaded);
// One capture pass of every open capture device; nothing while capture
// threads are on. Main thread.
void ALC_RunCaptureDevices();
