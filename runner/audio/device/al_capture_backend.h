// The contract of a capture back end: what the platform gives the device
// layer's capture devices. A back end lists the recording devices by name,
// opens one by that name as a stream of its own format, and hands over the
// frames it has captured packet by packet. The device layer converts them
// (ALCdevice_capture); the back end never sees the ring or the layer.
//
// A back end provides, all of them non-null:
//   listDevices       the recording devices' names (UTF-8), in the
//                     platform's order; none when the platform has no
//                     capture at all. Main thread.
//   open              opens the named device, asking for the wanted rate as
//                     mono 32-bit float; on success fills the format the
//                     stream delivers in (rate, channels, bits per sample)
//                     and answers the stream, else null. The stream starts
//                     capturing at once. Main thread.
//   nextPacketFrames  the frames of the next packet waiting (0: none). The
//                     capture thread.
//   takeFrames        moves up to `frames` whole frames of that packet into
//                     destination (room for exactly that many); sets silent
//                     when the platform marked them silent; answers the
//                     frames moved. The capture thread.
//   close             stops and frees the stream. Main thread, once the
//                     capture thread has been joined.
// Until one is installed, the null back end serves: no devices, no opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The format a capture stream delivers in.
struct ALCaptureFormat {
    int32_t rate = 16000;
    int32_t channels = 1;
    int32_t bits = 32;
};

struct ALCaptureBackend {
    void (*listDevices)(std::vector<std::string>* names);
    void* (*open)(const char* name, int32_t rate, ALCaptureFormat* format);
    int32_t (*nextPacketFrames)(void* stream);
    int32_t (*takeFrames)(void* stream, void* destination, int32_t frames, bool* silent);
    void (*close)(void* stream);
};

// Installs the back end (copied; null puts the null back end back). Main
// thread, while no capture device is open.
void zqalcSetCaptureBackend(const ALCaptureBackend* backend);
// Whether a back end other than the null one is installed.
bool zqalcCaptureBackendInstalled();
// The installed back end (the null one when none is).
const ALCaptureBackend& zqalcCaptureBackend();
