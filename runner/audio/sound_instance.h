// Sound instances: playing a sound on a voice, and the operations on what
// plays. A value below 400000 is a sound index and stands for every voice
// of that sound; from 400000 it is an instance id, found only while its
// voice is active and not stopping. Each interface function answers a
// ZQALResult code; null outs give 3. Main thread.
#pragma once

#include <cstdint>

struct AudioAsset;
struct AudioPlayParams;
struct PlaybackEndEntry;
class AudioNoise;

// Starts the set-up voice's source for the sound: a play queue needs queued
// buffers ("Error: Audio queue has no queued buffers\n"), a decoded sound
// gets its decode task, another sound needs its buffer. A started voice is
// active; one that did not start leaves its emitter. True when started.
bool Audio_StartSoundNoise(AudioAsset* sound, AudioNoise* voice);
// Pauses / plays again the source of a voice that is active and not
// stopping; the play takes the voice's listener mask.
void Audio_PauseSoundNoise(AudioNoise* voice);
void Audio_ResumeSoundNoise(AudioNoise* voice);
// Whether the voice's source is paused, or waits for data to go on paused.
bool Audio_NoiseIsPaused(const AudioNoise* voice);
// Sets the voice's (the sound's) gain at once and writes the effective gain
// of the voice (of each of the sound's sounding voices) to its source.
void setGainForNoiseImmediate(AudioNoise* voice, float gain);
void setGainForSoundImmediate(int32_t soundIndex, float gain);

// Plays the runner's request: out is the new instance id, or -1 when the
// request was refused (the reason, if any, in the log). A request refused
// after its voice was set up has used up an id. 0 either way.
int32_t ZQAL_AudioPlay(const AudioPlayParams* params, int32_t* id);
// Stops with a fade; an instance not found is left alone (0).
int32_t ZQAL_AudioStop(int32_t index);
int32_t ZQAL_AudioPause(int32_t index);
int32_t ZQAL_AudioResume(int32_t index);
// Every sync group, then every active voice; 2 before start-up.
int32_t ZQAL_AudioPauseAll();
int32_t ZQAL_AudioResumeAll();
// Sound: a voice of it that is not stopping plays (paused counts) / is
// paused. Instance: the voice's own state; an unknown instance is not
// playing (0) but fails the paused test (6).
int32_t ZQAL_AudioIsPlaying(int32_t index, bool* playing);
int32_t ZQAL_AudioIsPaused(int32_t index, bool* paused);
// max(gain, 0), NaN giving 0; faded linearly over milliseconds, or set at
// once for 0.
int32_t ZQAL_AudioSetGain(int32_t index, float gain, int32_t milliseconds);
// max(pitch, smallest normal float), written to the sounding sources.
int32_t ZQAL_AudioSetPitch(int32_t index, float pitch);
// Instances only.
int32_t ZQAL_AudioSetListenerMask(int32_t index, int32_t mask);
// Sound: its default start position. Instance: the source's offset, or the
// requested start while the mixer has not started it yet.
int32_t ZQAL_AudioGetPlaybackPosition(int32_t index, float* seconds);
// Sound: its default start position, below its duration (7 otherwise); a
// play queue cannot seek (5). Instance: a seek, never checked against the
// duration. max(seconds, 0), NaN giving 0.
int32_t ZQAL_AudioSetPlaybackPosition(int32_t index, float seconds);
// The oldest end-of-playback entry; 8 when none.
int32_t ZQAL_PollPlaybackEnded(PlaybackEndEntry* entry);
