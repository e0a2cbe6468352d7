// The mixer's inner loops: the mixing functions that read a source's buffers
// at its position and resample them to the device rate, and the channel mix
// that adds the result into a bus buffer with per-channel gain ramps. All of
// them run on the device's thread under the mixer's locks, allocate nothing
// and change nothing in the source or its buffers.
#pragma once

#include <cstdint>

#include "runner/audio/device/al_buffer.h"
#include "runner/audio/device/al_device.h"
#include "runner/audio/device/al_source.h"

// Renders up to frames interleaved frames (with the buffer's channel count)
// of the source from its position in buffer, and the buffers queued after
// it, into out. Returns the frames produced: every frame read at a position
// inside the data counts, the last one included, and rendering stops at the
// first position past it.
using MixSignature = int32_t(float* out, int32_t frames, const ALbuffer* buffer, const ALsource* source,
                             const ALCdevice_struct* device);
using MixFunction = MixSignature*;

// The six mixing functions: unsigned 8-bit, signed 16-bit and float samples,
// mono or interleaved stereo.
MixSignature MixMono8, MixMono16, MixMonoFloat, MixStereo8, MixStereo16, MixStereoFloat;

// The mixing function for a buffer's channel count and bytes per sample, or
// null when the layer has none (no channels, more than two, 0, 3 or 8 bytes).
MixFunction GetMixFunction(int32_t channels, int32_t bytesPerSample);

// The source's resampling step in 14-bit fixed point for one device period:
// trunc(effective pitch ratio x pitch x buffer rate / device rate x 16384) in
// single precision. 16384 plays at the recorded speed; a ratio that is not a
// positive number holds the source still, one too large is held at the
// largest step the frame arithmetic takes.
uint32_t MixStep(const ALsource* source, const ALbuffer* buffer, const ALCdevice_struct* device);

// A mixing function's read position: a frame of a buffer with its 14-bit
// fraction, and the frame it is interpolated with.
struct MixCursor {
    const ALbuffer* buffer = nullptr;
    uint32_t frame = 0;
    uint32_t fraction = 0;
    const ALbuffer* partnerBuffer = nullptr;
    uint32_t partnerFrame = 0;
    int32_t channels = 0;
    bool looping = false;
};

// One output frame's move of the cursor by step: around the loop, into the
// next queued buffer of the same sample format, then on to the new partner.
// False when no data follows; the cursor is then not to be read. The three
// differ only in the sample size the queued buffers must have.
bool AdvanceFrame8(MixCursor* cursor, uint32_t step);
bool AdvanceFrame16(MixCursor* cursor, uint32_t step);
bool AdvanceFrameFloat(MixCursor* cursor, uint32_t step);

// How much of source channel sourceChannel reaches output channel
// outputChannel: 1 for mono sources (their gains carry the panning); for
// stereo sources by the output channel count and the channel's speaker.
float StereoRouting(const ALCdevice_struct* device, int32_t sourceChannels, int32_t outputChannels,
                    int32_t sourceChannel, int32_t outputChannel);

// Adds frameCount rendered frames (sourceChannels interleaved) into output
// (outputChannels interleaved) from output frame firstFrame. Each output
// channel's gain ramps from previous to next over rampLength frames and
// holds next after; a ramp length below 1, or a step too small to hear,
// uses the previous gains throughout.
void MixIntoOutput(const ALCdevice_struct* device, int32_t sourceChannels, const float* input,
                   int32_t outputChannels, float* output, const SourceMixParams& previous,
                   const SourceMixParams& next, int32_t rampLength, int32_t firstFrame, int32_t frameCount);
