// The playback-end registry: each play of a sound on a source leaves an
// entry under the source's name; a source that stops (on request or by
// itself in the mixer) moves its oldest pending entry to the finished queue
// at the next tick, from which the interface drains end-of-playback events.
// Every operation takes the registry's own lock, never held with another.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

struct PlaybackEndEntry {
    int32_t instanceId = 0;
    int32_t soundIndex = 0;
    uint8_t stoppedByRequest = 0;
};

class PlaybackEndRegistry {
public:
    // Needs the host's mutex table.
    PlaybackEndRegistry();
    ~PlaybackEndRegistry();
    PlaybackEndRegistry(const PlaybackEndRegistry&) = delete;
    PlaybackEndRegistry& operator=(const PlaybackEndRegistry&) = delete;

    // A play of anything but a play queue started on the source. Main thread.
    void Register(int32_t sourceName, int32_t instanceId, int32_t soundIndex);
    // The source was stopped on request: its latest entry is flagged and one
    // stop is noted, unless every entry already has one waiting. Main thread.
    void MarkStopped(int32_t sourceName);
    // Sources that stopped by themselves, under MarkStopped's counting rule
    // without the flag; empties names. The mixer's thread.
    void AddStoppedSources(std::vector<int32_t>& names);
    // Each noted stop moves its source's oldest entry to the finished queue.
    // The frame tick.
    void Collect();
    // Every pending entry becomes finished with its flag set; nothing stays
    // pending. When the voice count changes.
    void Flush();
    // Takes the oldest finished entry; false when there is none.
    bool PopFinished(PlaybackEndEntry* entry);

private:
    void NoteStop(int32_t sourceName, bool byRequest);

    void* lock_;
    std::map<int32_t, std::deque<PlaybackEndEntry>> pending_;
    std::deque<int32_t> stopped_;
    std::deque<PlaybackEndEntry> finished_;
};

// Created by the layer's start-up, destroyed by its shutdown; null between.
bool PlaybackEndRegistry_Create();
void PlaybackEndRegistry_Destroy();
PlaybackEndRegistry* PlaybackEndRegistry_Get();
