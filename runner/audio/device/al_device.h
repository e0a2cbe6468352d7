// The device layer's output device record: its sample format and rate, the
// output channels and the speaker each carries, and the pan table that
// spatialised sources read. The device classes that open real or silent
// outputs derive from it.
#pragma once

#include <cstdint>

#include "runner/audio/device/al_codes.h"

// Speaker ids, as the channel map and the pan table's columns hold them.
enum SpeakerId : int32_t {
    kSpeakerFrontLeft = 0,
    kSpeakerFrontRight = 1,
    kSpeakerFrontCentre = 2,
    kSpeakerLowFrequency = 3,
    kSpeakerBackLeft = 4,
    kSpeakerBackRight = 5,
    kSpeakerBackCentre = 6,
    kSpeakerSideLeft = 7,
    kSpeakerSideRight = 8,
};

constexpr int32_t kSpeakerCount = 9;
constexpr int32_t kPanRows = 512;

struct ALCdevice_struct {
    ALenum format = AL_FORMAT_STEREO16;
    int32_t sampleRate = 48000;
    int32_t updateSize = 1600;  // frames per period of the silent device
    int32_t listenerMask = 1;
    int32_t channelCount = 2;
    int32_t channelMap[kSpeakerCount] = {};              // speaker id of each output channel
    float panTable[kPanRows][kSpeakerCount] = {};        // gain of each speaker id per direction index
    uint8_t catchUp = 0;            // created after a default-device change: the first period catches up
    void* thread = nullptr;         // the device's worker thread (host thread handle)
    void* periodBuffer = nullptr;   // the silent device's output buffer (host allocator)

    ALCdevice_struct() = default;
    ALCdevice_struct(const ALCdevice_struct&) = delete;
    ALCdevice_struct& operator=(const ALCdevice_struct&) = delete;
    virtual ~ALCdevice_struct() = default;

    // Writes the output order of the multichannel formats into the channel
    // map; mono, stereo and unknown formats keep the map as it is. Called by
    // SetSpeakerLayout.
    virtual void SetChannelOrder();
    // The output and input operations. Failures are reported through the
    // device layer's error word; the base does nothing.
    virtual void OpenOutput(const char* /*name*/) {}
    virtual void CloseOutput() {}
    virtual void ResetOutput() {}
    virtual void StartOutput() {}
    virtual void StopOutput() {}
    virtual void Spare1() {}
    virtual void Spare2() {}
    virtual void OpenInput(int32_t /*sampleRate*/, int32_t /*bufferSize*/) {}
    virtual void CloseInput() {}
    virtual void StartInput() {}
    virtual void StopInput() {}
    // Answers the bytes read.
    virtual int32_t ReadInput(void* /*destination*/, int32_t /*samples*/) { return 0; }
    virtual int32_t InputAvailable() { return 0; }
};

// Fills the channel count, the channel map and the pan table for the
// device's format, then applies its channel order. Once per opened device,
// before the mixer reads it; an unknown format leaves the count and map and
// gives an all-zero pan table.
void SetSpeakerLayout(ALCdevice_struct* device);

// The direction, in radians, of pan-table row k (0..511): 0 ahead, +pi/2
// right, -pi behind, -pi/2 left; the inverse of PanAngleIndex.
float PanRowAngle(int32_t k);

// The angle index 0..511 of a direction given by its forward component a and
// rightward component b: 0 ahead, 128 right, 256 behind, 384 left. It follows
// |b| / (|a| + |b|) around the circle rather than the true angle.
int32_t PanAngleIndex(float a, float b);

// The device layer's configuration lookup. No settings are stored: every
// key answers the default it is asked with.
const char* ALConfig_GetString(const char* key, const char* fallback);
bool ALConfig_GetBool(const char* key, bool fallback);
