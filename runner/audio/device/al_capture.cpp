// The capture device, the device-name block and the zqalc capture calls.
#include "runner/audio/device/al_capture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runner/audio/device/capture_ring.h"
#include "runner/audio/zqal_host.h"

namespace {

// Moves recorded sound from the back end to the caller: RunCapture takes packets into packet_,
// ConvertAndStore turns them into 16-bit samples in output_ and writes those to the ring, and
// ReadInput empties it. Each pass is driven either by the device's own thread or by
// ALC_RunCaptureDevices, as g_threaded decides. Starting and stopping only flip a flag; packets
// are drained from the moment the stream is open. ALC_BuildCaptureDeviceList must run first, since
// a device opens only under a name found in the block it fills.
constexpr int32_t kCaptureSleepMilliseconds = 10;
// The back end reports a failed open only as a null stream, so the log prints this fixed value as
// the result.
constexpr uint32_t kOpenFailure = 0xFFFFFFFFu;

char g_nameBlock[kCaptureNameBlockBytes] = {};
bool g_threaded = true;
// Devices with an open stream. No lock guards the list: the capture threads do not touch it, and
// opening, closing and the manual pass belong to the main thread.
std::vector<ALCdevice_capture*> g_openDevices;

// Steps from name to name, so "Mic" and "Line" are compared at offsets 0 and 4 and the NUL at 9
// ends the search. The match is exact, and an empty name is never found.
bool InNameBlock(const char* name) {
    for (int32_t at = 0; at < kCaptureNameBlockBytes && g_nameBlock[at] != '\0';) {
        const size_t length = strnlen(g_nameBlock + at, size_t(kCaptureNameBlockBytes - at));
        if (std::strcmp(g_nameBlock + at, name) == 0) return true;
        at += int32_t(length) + 1;
    }
    return false;
}

int32_t FrameBytes(const ALCaptureFormat& format) { return format.bits / 8 * format.channels; }

}  // namespace

ALCdevice_capture::ALCdevice_capture(const char* name) : name_(name != nullptr ? name : "") {}

ALCdevice_capture::~ALCdevice_capture() {
    // The capture thread writes to the ring, so it has to be joined before the ring is destroyed.
    CloseInput();
    CaptureRing_Destroy(ring_);
}

void ALCdevice_capture::OpenInput(int32_t sampleRate, int32_t bufferSize) {
    if (stream_ != nullptr) return;
    ALCaptureFormat format;
    format.rate = sampleRate;
    stream_ = zqalcCaptureBackend().open(name_.c_str(), sampleRate, &format);
    if (stream_ == nullptr) {
        ZQAL_Log(ZQAL_LOG_ERROR, "m_pDevice->Activate failed with return 0x%08x\n", kOpenFailure);
        return;
    }
    streamFormat_ = format;
    ZQAL_Log(ZQAL_LOG_NOTE, "Using audio input with stream format: %d Hz - %d channel(s) - %d bits/sample\n",
             format.rate, format.channels, format.bits);
    // The size counts samples and the ring counts bytes: 32,000 becomes 64,000 bytes, two seconds
    // at 16,000 Hz. The product is taken in 64 bits so that a large size is capped and does not
    // overflow.
    ring_ = CaptureRing_Create(int32_t(std::clamp<int64_t>(int64_t(bufferSize) * 2, 2, INT32_MAX)));
    g_openDevices.push_back(this);
    // The thread starts last because its first pass already uses the stream, its format and the
    // ring.
    if (g_threaded) ZQAL_ThreadFunctions().create(&thread, &ALCdevice_capture::ThreadMain, this);
}

void ALCdevice_capture::CloseInput() {
    // The join comes before the close, as the thread may be inside a back end call on this stream.
    // A second call finds both pointers null and does nothing, which the destructor relies on
    // after an explicit close.
    if (thread != nullptr) {
        ZQAL_ThreadFunctions().join(thread);
        thread = nullptr;
    }
    if (stream_ == nullptr) return;
    zqalcCaptureBackend().close(stream_);
    stream_ = nullptr;
    g_openDevices.erase(std::remove(g_openDevices.begin(), g_openDevices.end(), this), g_openDevices.end());
}

void ALCdevice_capture::StartInput() { capturing_.store(1); }

void ALCdevice_capture::StopInput() { capturing_.store(0); }

int32_t ALCdevice_capture::ReadInput(void* destination, int32_t samples) {
    if (ring_ == nullptr || destination == nullptr || samples <= 0) return 0;
    // Two bytes per sample, computed in 64 bits; the cap of INT32_MAX - 1 is even, so the request
    // stays a whole number of samples.
    return CaptureRing_Read(ring_, destination, int32_t(std::min<int64_t>(int64_t(samples) * 2, INT32_MAX - 1)));
}

int32_t ALCdevice_capture::InputAvailable() { return ring_ != nullptr ? CaptureRing_Available(ring_) / 2 : 0; }

void ALCdevice_capture::RunCapture() {
    if (stream_ == nullptr) return;
    const ALCaptureBackend& backend = zqalcCaptureBackend();
    const int32_t piece = ALC_CapturePieceFrames(streamFormat_);
    for (int32_t frames = backend.nextPacketFrames(stream_); frames > 0; frames = backend.nextPacketFrames(stream_)) {
        if (piece <= 0) {
            // Frames the packet buffer cannot hold: nothing of them is read.
            ZQAL_Log(ZQAL_LOG_ERROR, "Unhandled input format : %d channels, %d bits per sample\n",
                     streamFormat_.channels, streamFormat_.bits);
            return;
        }
        // A packet larger than the packet buffer is taken in pieces.
        const int32_t wanted = std::min(frames, piece);
        bool silent = false;
        const int32_t taken = backend.takeFrames(stream_, packet_, wanted, &silent);
        if (taken != wanted) {
            ZQAL_Log(ZQAL_LOG_ERROR, "m_captureClient->GetBuffer returning pNumFramesToRead not as expected (%d != %d)\n",
                     taken, wanted);
        }
        // With nothing taken the same packet could be offered again, so the pass ends here and
        // does not spin.
        if (taken <= 0) return;
        // Only what the back end delivered is converted, never more than asked.
        const int32_t delivered = std::min(taken, wanted);
        // While stopped, frames are still taken but zeroed, so the back end keeps draining and the
        // ring receives silence.
        if (silent || capturing_.load() == 0) std::memset(packet_, 0, size_t(delivered) * size_t(FrameBytes(streamFormat_)));
        ConvertAndStore(delivered);
    }
}

void ALCdevice_capture::ConvertAndStore(int32_t frames) {
    const int32_t kept = ALC_ConvertCapturePacket(packet_, frames, streamFormat_, output_);
    if (kept < 0) {
        ZQAL_Log(ZQAL_LOG_ERROR, "Unhandled input format : %d channels, %d bits per sample\n", streamFormat_.channels,
                 streamFormat_.bits);
        return;
    }
    // What the ring has no room for is dropped.
    if (kept > 0) CaptureRing_Write(ring_, output_, kept * int32_t(sizeof(int16_t)));
}

int32_t ALCdevice_capture::ThreadMain(void* self) {
    auto* device = static_cast<ALCdevice_capture*>(self);
    const ZQALThreadFuncs& threads = ZQAL_ThreadFunctions();
    // The stop request is looked at only between passes, so stopping can take one pass plus the 10
    // ms sleep.
    while (!threads.shouldStop(device->thread)) {
        device->RunCapture();
        threads.sleep(kCaptureSleepMilliseconds);
    }
    return 0;
}

const char* ALC_BuildCaptureDeviceList() {
    // Clearing the block supplies the NUL after each name and the empty name at the end, since
    // only the text is copied below. The returned pointer is to this shared block, which the next
    // call overwrites.
    std::memset(g_nameBlock, 0, sizeof g_nameBlock);
    std::vector<std::string> names;
    zqalcCaptureBackend().listDevices(&names);
    int32_t used = 0;
    for (size_t index = 0; index < names.size(); ++index) {
        // An empty name would end the list early; a name is its text up to
        // its first NUL.
        const size_t length = strnlen(names[index].c_str(), names[index].size());
        if (length == 0) continue;
        // The block keeps one byte for the empty name that ends it.
        if (int64_t(used) + int64_t(length) + 1 >= kCaptureNameBlockBytes) {
            ZQAL_Log(ZQAL_LOG_ERROR, "out of space for device string %d\n", int32_t(index));
            // The first name that does not fit ends the list, even if a later one is shorter. A
            // single name may have 1,022 bytes, leaving two for the NULs.
            break;
        }
        std::memcpy(g_nameBlock + used, names[index].c_str(), length);
        used += int32_t(length) + 1;
    }
    return g_nameBlock;
}

ALCdevice_struct* zqalcCaptureOpenDevice(const char* name, int32_t /*rate*/, int32_t /*format*/,
                                         int32_t /*bufferSize*/) {
    if (name == nullptr || !InNameBlock(name)) {
        ZQAL_Log(ZQAL_LOG_ERROR, "could not find device %s\n", name != nullptr ? name : "");
        return nullptr;
    }
    auto* device = new ALCdevice_capture(name);
    device->OpenInput(kCaptureRate, 32000);
    // OpenInput returns nothing, so a missing stream is the only sign that it failed.
    if (!device->HasStream()) {
        delete device;
        return nullptr;
    }
    return device;
}

void zqalcCaptureStart(ALCdevice_struct* device) {
    if (device != nullptr) device->StartInput();
}

bool zqalcCaptureCloseDevice(ALCdevice_struct* device) {
    if (device == nullptr) return true;
    // Clearing the flag first makes packets that the thread handles from then on silent while the
    // close waits for it.
    device->StopInput();
    device->CloseInput();
    delete device;
    return true;
}

void zqalcCaptureSamples(ALCdevice_struct* device, void* destination, int32_t samples) {
    // The byte count is not passed on; callers learn how much is ready from zqalcGetIntegerv.
    if (device != nullptr) device->ReadInput(destination, samples);
}

void zqalcGetIntegerv(ALCdevice_struct* device, int32_t code, int32_t size, int32_t* destination) {
    if (code != ALC_CAPTURE_SAMPLES) {
        ZQAL_Log(ZQAL_LOG_DEVICE, "ZQOpenAl zqalcGetIntegerv currently does not support parameter %d\n", code);
        return;
    }
    if (device == nullptr || destination == nullptr || size <= 0) return;
    *destination = device->InputAvailable();
}

// The flag is read both at opening and in ALC_RunCaptureDevices. Turning it off while a threaded
// device is open would let two threads run RunCapture on the same packet buffer and ring.
void zqalcSetCaptureThreaded(bool threaded) { g_threaded = threaded; }

void ALC_RunCaptureDevices() {
    // With threads on, the devices' own threads are the only writers.
    if (g_threaded) return;
    for (ALCdevice_capture* device : g_openDevices) device->RunCapture();
}
