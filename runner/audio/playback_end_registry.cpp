// The playback-end registry.
#include "runner/audio/playback_end_registry.h"

#include <algorithm>
#include <atomic>

#include "runner/audio/zqal_host.h"

namespace {

// Read by the mixer's thread, written by the main thread at start-up and
// shutdown while no device thread runs.
std::atomic<PlaybackEndRegistry*> g_registry{nullptr};

}  // namespace

PlaybackEndRegistry::PlaybackEndRegistry() : lock_(ZQAL_MutexFunctions().create()) {}

PlaybackEndRegistry::~PlaybackEndRegistry() { ZQAL_MutexFunctions().destroy(lock_); }

// Entries are appended, so a source replayed before the next Collect keeps the earlier play in
// front of the new one.
void PlaybackEndRegistry::Register(int32_t sourceName, int32_t instanceId, int32_t soundIndex) {
    ZQALMutexLock lock(lock_);
    pending_[sourceName].push_back({instanceId, soundIndex, 0});
}

// Both callers already hold lock_, which guards pending_ and stopped_ together.
void PlaybackEndRegistry::NoteStop(int32_t sourceName, bool byRequest) {
    std::deque<PlaybackEndEntry>& entries = pending_[sourceName];
    // A source's name appears in stopped_ once for each of its stops not yet collected. With one
    // pending entry and one waiting stop, 1 >= 1 drops a second stop, so a later play on that
    // source can't be ended by it. A source with no entry gives 0 >= 0 and is dropped too.
    const auto waiting = size_t(std::count(stopped_.begin(), stopped_.end(), sourceName));
    if (waiting >= entries.size()) return;
    // The request concerns the sound playing now, which is the newest entry, while Collect takes
    // the oldest.
    if (byRequest) entries.back().stoppedByRequest = 1;
    stopped_.push_back(sourceName);
}

void PlaybackEndRegistry::MarkStopped(int32_t sourceName) {
    ZQALMutexLock lock(lock_);
    NoteStop(sourceName, true);
}

void PlaybackEndRegistry::AddStoppedSources(std::vector<int32_t>& names) {
    ZQALMutexLock lock(lock_);
    for (int32_t name : names) NoteStop(name, false);
    names.clear();
}

// Finished entries follow the order in which the stops were noted, across all sources.
void PlaybackEndRegistry::Collect() {
    ZQALMutexLock lock(lock_);
    for (int32_t name : stopped_) {
        std::deque<PlaybackEndEntry>& entries = pending_[name];
        // The counting rule keeps a noted stop from outliving its entry; a
        // Flush in between empties both.
        if (entries.empty()) continue;
        finished_.push_back(entries.front());
        entries.pop_front();
    }
    stopped_.clear();
}

// Entries come out by ascending source name and oldest first within a source, not in the order
// they stopped. An entry whose source had already stopped by itself is flagged as well.
void PlaybackEndRegistry::Flush() {
    ZQALMutexLock lock(lock_);
    for (auto& [name, entries] : pending_) {
        for (PlaybackEndEntry& entry : entries) {
            entry.stoppedByRequest = 1;
            finished_.push_back(entry);
        }
    }
    pending_.clear();
    // A name left here would count as a waiting stop against the source's next entry.
    stopped_.clear();
}

// The entry is written only when true is returned.
bool PlaybackEndRegistry::PopFinished(PlaybackEndEntry* entry) {
    ZQALMutexLock lock(lock_);
    if (finished_.empty()) return false;
    *entry = finished_.front();
    finished_.pop_front();
    return true;
}

bool PlaybackEndRegistry_Create() {
    if (g_registry.load() != nullptr) return false;
    g_registry.store(new PlaybackEndRegistry);
    return true;
}

// The pointer becomes null before the registry is deleted, so later calls of the getter find none.
void PlaybackEndRegistry_Destroy() { delete g_registry.exchange(nullptr); }

PlaybackEndRegistry* PlaybackEndRegistry_Get() { return g_registry.load(); }
