// The SDL2 output device: SDL's audio thread asks the mixer for each period
// in 32-bit float at the rate and channel count SDL gives.
#pragma once

#include <SDL2/SDL_audio.h>

#include "runner/audio/device/al_device.h"

class ALCdevice_sdl : public ALCdevice_struct {
public:
    ALCdevice_sdl();
    ~ALCdevice_sdl() override;
    // Opens SDL's default output; a failure sets the error word to 0xA003.
    void OpenOutput(const char* name) override;
    void CloseOutput() override;
    void StartOutput() override;
    // Closes the SDL device (waiting for a running callback).
    void StopOutput() override;
    SDL_AudioDeviceID DeviceId() const { return id_; }

private:
    static void SDLCALL Callback(void* self, Uint8* stream, int length);
    bool Open(int allowed, SDL_AudioSpec* have);

    SDL_AudioDeviceID id_ = 0;
    bool subsystem_ = false;
};

// The format code of a float output of that many channels; 0 for counts the
// layer has no layout for.
int32_t SdlAudio_FloatFormat(int32_t channels);
// The device layer's first choice: a new SDL2 device.
ALCdevice_struct* SdlAudio_CreateDevice();
