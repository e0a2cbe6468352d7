/*
 * Plays the mixer's output through an SDL device. OpenOutput takes a hold on SDL's audio
 * subsystem, opens the device and records the rate, channels and format it got; StartOutput
 * unpauses it, and from then on SDL's audio thread runs Callback for each period. StopOutput
 * closes the device and must come before CloseOutput, which gives up the subsystem.
 */
#include "platform/audio/sdl/sdl_audio.h"

#include <SDL2/SDL.h>

#include <cstring>

#include "platform/audio/audio_platform.h"
#include "runner/audio/audio_mixer.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_output.h"
#include "runner/audio/zqal_host.h"

int32_t SdlAudio_FloatFormat(int32_t channels) {
    switch (channels) {
        case 1: return AL_FORMAT_MONO_FLOAT32;
        case 2: return AL_FORMAT_STEREO_FLOAT32;
        case 4: return AL_FORMAT_QUAD32;
        case 6: return AL_FORMAT_51CHN32;
        case 7: return AL_FORMAT_61CHN32;
        case 8: return AL_FORMAT_71CHN32;
        default: return 0;
    }
}

ALCdevice_struct* SdlAudio_CreateDevice() { return new ALCdevice_sdl; }

ALCdevice_sdl::ALCdevice_sdl() { ALC_MarkCatchUp(this); }

// Both calls do nothing when there is nothing left to release, so an earlier stop or close by the
// owner is harmless.
ALCdevice_sdl::~ALCdevice_sdl() {
    StopOutput();
    CloseOutput();
}

bool ALCdevice_sdl::Open(int allowed, SDL_AudioSpec* have) {
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &ALCdevice_sdl::Callback;
    want.userdata = this;
    // The sample format is not among the changes OpenOutput allows, so SDL converts if needed and
    // Callback can count on 32-bit floats.
    id_ = SDL_OpenAudioDevice(nullptr, 0, &want, have, allowed);
    return id_ != 0;
}

void ALCdevice_sdl::OpenOutput(const char* /*name*/) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        ZQAL_Log(ZQAL_LOG_ERROR, "Error: SDL audio could not start: %s\n", SDL_GetError());
        zqal_SetError(zqalcGetCurrentContext(), AL_INVALID_VALUE);
        return;
    }
    // Set before the device is opened, so that CloseOutput releases the subsystem even when
    // opening fails.
    subsystem_ = true;
    SDL_AudioSpec have;
    bool opened = Open(SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE, &have);
    if (opened && SdlAudio_FloatFormat(have.channels) == 0) {
        // A channel count without a speaker layout: stereo instead.
        SDL_CloseAudioDevice(id_);
        // Without the channels flag SDL converts from stereo itself; the rate may still differ
        // from 48000.
        opened = Open(SDL_AUDIO_ALLOW_FREQUENCY_CHANGE, &have);
    }
    if (!opened) {
        ZQAL_Log(ZQAL_LOG_ERROR, "Error: SDL could not open an audio output: %s\n", SDL_GetError());
        id_ = 0;
        zqal_SetError(zqalcGetCurrentContext(), AL_INVALID_VALUE);
        return;
    }
    // SDL opens devices paused, so these fields are filled in before the first callback reads
    // them.
    sampleRate = have.freq;
    channelCount = have.channels;
    format = SdlAudio_FloatFormat(have.channels);
    PlatformAudio_SetOpenOutputId(id_);
}

void ALCdevice_sdl::CloseOutput() {
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
    }
}

void ALCdevice_sdl::StartOutput() {
    if (id_ != 0) SDL_PauseAudioDevice(id_, 0);
}

void ALCdevice_sdl::StopOutput() {
    if (id_ == 0) return;
    // Withdrawn before the close, so a late removal notice for this id no longer matches; an id
    // published by another device is left alone.
    if (PlatformAudio_OpenOutputId() == id_) PlatformAudio_SetOpenOutputId(0);
    SDL_CloseAudioDevice(id_);
    id_ = 0;
}

void SDLCALL ALCdevice_sdl::Callback(void* self, Uint8* stream, int length) {
    auto* device = static_cast<ALCdevice_sdl*>(self);
    // SDL hands the buffer over uninitialised; a period with no mixer yet
    // plays silence.
    std::memset(stream, 0, size_t(length));
    // Bytes to frames: 8192 bytes of stereo float are 8192 / (2 * 4) = 1024 frames.
    const int32_t frames = length / (device->channelCount * int32_t(sizeof(float)));
    if (frames <= 0) return;
    MixClock_CatchUp(device, frames);
    AudioMixer_Render(device, stream, frames, true);
    AudioMixer_AdvanceSources(device, frames);
}
