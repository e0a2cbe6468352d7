// The record of a sync group, a set of sounds (its tracks) played in step:
// every track gets its voice first, every track's source is tied to the
// first track's, and the device layer starts, pauses and stops them all in
// one call. The engine's table holds the groups; the interface functions
// (ZQAL_SyncGroup*) are below. Main thread.
#pragma once

#include <cstdint>
#include <vector>

class AudioNoise;

class SyncGroup {
public:
    enum State : int32_t { kStopped = 0, kPlaying = 1, kPaused = 2, kStopping = 3 };

    // One sound of the group; the voice and its instance id while a play
    // set one up (the voice is only ever used after checking that the pool
    // still holds it for that id).
    struct Track {
        int32_t soundIndex = 0;
        AudioNoise* voice = nullptr;
        int32_t instanceId = -1;
    };

    explicit SyncGroup(bool loop) : loop_(loop) {}
    bool Loop() const { return loop_; }
    State GetState() const { return state_; }
    int32_t TrackCount() const { return int32_t(tracks_.size()); }
    const std::vector<Track>& Tracks() const { return tracks_; }
    const std::vector<int32_t>& Sources() const { return sources_; }

    // Each operation logs its refusal at level 2 and leaves the group as it
    // was. Add: stopped or stopping only.
    void Add(int32_t soundIndex);
    // Stopped (or stopping, force-stopped first), with tracks: every track
    // gets a voice of the largest priority, then all start in one call. A
    // track that cannot play leaves the group stopped with no voice held.
    void Play();
    // Playing only / paused only, every source in one call.
    void Pause();
    void Resume();
    // Playing or paused: every source fades out in one call; the group is
    // stopped when all stopped at once, else stopping until the tick finds
    // the fades done.
    void Stop();
    // Any state but stopped: every source stops at once in one call.
    void ForceStop();
    // The tick: a group whose tracks have all ended becomes stopped.
    void Update();
    // ZQAL_AudioPauseAll and ZQAL_AudioResumeAll: a playing group pauses, a
    // paused one resumes; others are left without a word.
    void PauseIfPlaying();
    void ResumeIfPaused();
    // Playing or paused: the first source's offset in seconds; else 0.
    double PlaybackPosition() const;

private:
    // The track's voice while the pool holds it for the track's id, else null.
    static AudioNoise* VoiceOf(const Track& track);
    // The sources of the tracks whose voices are still theirs, track order.
    std::vector<int32_t> LiveSources() const;
    void MarkStopped() const;
    void Reset();
    void AbandonPlay();

    std::vector<Track> tracks_;
    std::vector<int32_t> sources_;
    std::vector<uint8_t> stopFlags_;
    State state_ = kStopped;
    int32_t loop_ = 0;
};

// The interface. Each answers 3 for a null out argument, then 2 without an
// engine, then 5 "Index did not map to an existing audio sync group\n" for a
// handle that names no group; refusals of the operations still answer 0.
int32_t ZQAL_SyncGroupCreate(bool loop, int32_t* group);
// Force-stops a group that is not stopped, then destroys it.
int32_t ZQAL_SyncGroupFree(int32_t group);
// The sound is checked first (5 no such asset, 4 its audio group not
// loaded); out = the number of tracks - 1, also when the group refused.
int32_t ZQAL_SyncGroupAddSound(int32_t group, int32_t sound, int32_t* track);
int32_t ZQAL_SyncGroupPlay(int32_t group);
int32_t ZQAL_SyncGroupPause(int32_t group);
int32_t ZQAL_SyncGroupResume(int32_t group);
int32_t ZQAL_SyncGroupStop(int32_t group);
int32_t ZQAL_SyncGroupIsPlaying(int32_t group, bool* playing);
int32_t ZQAL_SyncGroupIsPaused(int32_t group, bool* paused);
int32_t ZQAL_SyncGroupGetPlaybackPosition(int32_t group, double* seconds);
