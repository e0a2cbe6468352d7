// The SDL2 capture back end. Each list and each open holds SDL's audio
// subsystem for as long as it needs it; SDL counts the holds, so the output
// device's hold is not disturbed.
#include "platform/audio/sdl/sdl_capture.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "runner/audio/device/al_capture.h"

namespace {

struct SdlCaptureStream {
    SDL_AudioDeviceID id = 0;
    int32_t frameBytes = 0;
};

void ListDevices(std::vector<std::string>* names) {
    // No audio subsystem: no capture devices.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i) {
        if (const char* name = SDL_GetAudioDeviceName(i, 1)) names->push_back(name);
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void* Open(const char* name, int32_t rate, ALCaptureFormat* format) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = nullptr;
    SDL_AudioSpec have;
    SDL_zero(have);
    // The rate and channels the device has stay as they are: the capture
    // device resamples and mixes down itself.
    const SDL_AudioDeviceID id =
        SDL_OpenAudioDevice(name, 1, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    format->rate = have.freq;
    format->channels = have.channels;
    format->bits = int32_t(SDL_AUDIO_BITSIZE(have.format));
    auto* stream = new SdlCaptureStream;
    stream->id = id;
    stream->frameBytes = std::max(1, format->bits / 8 * format->channels);
    SDL_PauseAudioDevice(id, 0);
    return stream;
}

int32_t NextPacketFrames(void* handle) {
    const auto* stream = static_cast<SdlCaptureStream*>(handle);
    const Uint32 queued = std::min<Uint32>(SDL_GetQueuedAudioSize(stream->id), Uint32(kCapturePacketBytes));
    return int32_t(queued / Uint32(stream->frameBytes));
}

int32_t TakeFrames(void* handle, void* destination, int32_t frames, bool* silent) {
    const auto* stream = static_cast<SdlCaptureStream*>(handle);
    *silent = false;
    if (frames <= 0) return 0;
    const Uint32 bytes = SDL_DequeueAudio(stream->id, destination, Uint32(frames) * Uint32(stream->frameBytes));
    return int32_t(bytes / Uint32(stream->frameBytes));
}

void Close(void* handle) {
    auto* stream = static_cast<SdlCaptureStream*>(handle);
    SDL_CloseAudioDevice(stream->id);
    delete stream;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

constexpr ALCaptureBackend kBackend = {ListDevices, Open, NextPacketFrames, TakeFrames, Close};

}  // namespace

const ALCaptureBackend& SdlCapture_Backend() { return kBackend; }
