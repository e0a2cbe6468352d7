// A capture back end for tests: recording devices a test names, opened in
// the format the test chooses, each open stream delivering every packet the
// test queues while it is open (any thread). With capture threads off (zqalcSetCaptureThreaded(false)) a test
// runs the capture thread's pass by hand (ALC_RunCaptureDevices), so no
// test waits in real time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "runner/audio/device/al_capture.h"
#include "runner/audio/device/al_capture_backend.h"

class FakeCapture {
public:
    struct Packet {
        std::vector<uint8_t> bytes;
        int32_t frames = 0;
        int32_t taken = 0;
        bool silent = false;
    };

    static FakeCapture& Get() {
        static FakeCapture fake;
        return fake;
    }

    // Installs the back end with one device, "Fake Microphone", in 16,000 Hz
    // mono float; forgets what an earlier test left.
    void Install() {
        std::lock_guard<std::mutex> hold(mutex_);
        devices = {"Fake Microphone"};
        format = ALCaptureFormat{};
        openFails = false;
        opens = 0;
        closes = 0;
        for (Stream* stream : streams_) stream->packets.clear();
        static constexpr ALCaptureBackend kBackend = {List, Open, NextPacketFrames, TakeFrames, Close};
        zqalcSetCaptureBackend(&kBackend);
    }
    void Uninstall() { zqalcSetCaptureBackend(nullptr); }

    // A packet of frames in the open format (bytes: frames x frame size),
    // for every stream open now.
    void Queue(std::vector<uint8_t> bytes, int32_t frames, bool silent = false) {
        std::lock_guard<std::mutex> hold(mutex_);
        for (Stream* stream : streams_) stream->packets.push_back(Packet{bytes, frames, 0, silent});
    }
    // A packet of 32-bit float samples, interleaved.
    void QueueFloats(const std::vector<float>& samples, int32_t channels, bool silent = false) {
        std::vector<uint8_t> bytes(samples.size() * sizeof(float));
        if (!bytes.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
        Queue(std::move(bytes), int32_t(samples.size()) / channels, silent);
    }
    // A packet of 16-bit mono samples.
    void QueueInt16(const std::vector<int16_t>& samples) {
        std::vector<uint8_t> bytes(samples.size() * sizeof(int16_t));
        if (!bytes.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
        Queue(std::move(bytes), int32_t(samples.size()));
    }
    // The packets the open streams have still to deliver.
    size_t PacketsWaiting() {
        std::lock_guard<std::mutex> hold(mutex_);
        size_t waiting = 0;
        for (const Stream* stream : streams_) waiting += stream->packets.size();
        return waiting;
    }
    int32_t OpenStreams() {
        std::lock_guard<std::mutex> hold(mutex_);
        return int32_t(streams_.size());
    }

    // Set before a device opens (main thread).
    std::vector<std::string> devices;
    ALCaptureFormat format;
    bool openFails = false;
    int32_t opens = 0;
    int32_t closes = 0;

private:
    struct Stream {
        ALCaptureFormat format;
        std::deque<Packet> packets;
    };

    static int32_t FrameBytes(const ALCaptureFormat& f) { return f.bits / 8 * f.channels; }

    static void List(std::vector<std::string>* names) { *names = Get().devices; }
    static void* Open(const char* name, int32_t rate, ALCaptureFormat* out) {
        FakeCapture& fake = Get();
        std::lock_guard<std::mutex> hold(fake.mutex_);
        bool known = false;
        for (const std::string& device : fake.devices) known = known || device == name;
        if (!known || fake.openFails || rate != kCaptureRate) return nullptr;
        ++fake.opens;
        *out = fake.format;
        auto* stream = new Stream{fake.format, {}};
        fake.streams_.push_back(stream);
        return stream;
    }
    static int32_t NextPacketFrames(void* handle) {
        const auto* stream = static_cast<Stream*>(handle);
        std::lock_guard<std::mutex> hold(Get().mutex_);
        return stream->packets.empty() ? 0 : stream->packets.front().frames - stream->packets.front().taken;
    }
    static int32_t TakeFrames(void* handle, void* destination, int32_t frames, bool* silent) {
        auto* stream = static_cast<Stream*>(handle);
        const int32_t frameBytes = FrameBytes(stream->format);
        std::lock_guard<std::mutex> hold(Get().mutex_);
        if (stream->packets.empty()) return 0;
        Packet& packet = stream->packets.front();
        const int32_t moved = std::min(frames, packet.frames - packet.taken);
        std::memcpy(destination, packet.bytes.data() + size_t(packet.taken) * size_t(frameBytes),
                    size_t(moved) * size_t(frameBytes));
        packet.taken += moved;
        *silent = packet.silent;
        if (packet.taken == packet.frames) stream->packets.pop_front();
        return moved;
    }
    static void Close(void* handle) {
        auto* stream = static_cast<Stream*>(handle);
        FakeCapture& fake = Get();
        std::lock_guard<std::mutex> hold(fake.mutex_);
        fake.streams_.erase(std::remove(fake.streams_.begin(), fake.streams_.end(), stream), fake.streams_.end());
        delete stream;
        ++fake.closes;
    }

    std::mutex mutex_;
    std::vector<Stream*> streams_;
};
