// The record of a sync group, a set of sounds played in step. The engine's
// table holds them; their tracks and play operations come with the sync-group
// functions.
#pragma once

class SyncGroup {
public:
    explicit SyncGroup(bool loop) : loop_(loop) {}
    bool Loop() const { return loop_; }
    // The per-tick step, and pausing and resuming a playing (paused) group
    // with its tracks; nothing to do while a group has no tracks.
    void Update() {}
    void Pause() {}
    void Resume() {}

private:
    bool loop_;
};
