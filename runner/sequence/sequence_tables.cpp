// The track table and the evaluation path stack.
#include "runner/sequence/sequence_tables.h"

#include <memory>
#include <vector>

#include "runner/core/int_hash_map.h"
#include "runner/core/log.h"
#include "runner/sequence/sequence_track.h"

namespace {

// Null until the first initialisation or the first track added, and again after
// Sequence_FreeTables. The lookups and counts below therefore treat a null table as an empty one.
std::unique_ptr<IntHashMap<CSequenceBaseTrack>> g_trackTable;
// Kept unsigned so that the count wraps instead of overflowing.
uint32_t g_nextSerial = 0;

// The stack's array holds capacity entries, the first count in use.
struct PathStack {
    std::vector<CSequenceBaseClass*> entries;
    int32_t count = 0;
};
PathStack g_pathStack;

}  // namespace

// A walk calls this before each visit and must stop at false. With a budget of 2 the first two
// calls succeed, the third reports, and later ones fail silently.
bool SequenceWalkBudget::Take() {
    if (left > 0) {
        --left;
        return true;
    }
    Report();
    return false;
}

void SequenceWalkBudget::Report() {
    if (!reported) {
        Core_OutputPrintf("Sequence %s stopped after %d tracks and keys: its sequences nest too many paths\n", walk,
                          SEQUENCE_MOST_TRACK_VISITS);
    }
    reported = true;
    // Also ends a budget that still had visits left when Report was called directly, so every
    // later Take fails.
    left = 0;
}

// Replaces an existing table with an empty one, so tracks registered earlier are no longer found.
// The serial counter is not reset.
void Sequence_InitTables() {
    g_trackTable = std::make_unique<IntHashMap<CSequenceBaseTrack>>(8);
    Sequence_FreePathStack();
}

void Sequence_TrackTableAdd(CSequenceBaseTrack* track) {
    if (!g_trackTable) g_trackTable = std::make_unique<IntHashMap<CSequenceBaseTrack>>(8);
    // The serial is the key, so it must be set before this call and stay the same until the track
    // is removed.
    g_trackTable->Insert(track->serial, track);
}

void Sequence_TrackTableRemove(const CSequenceBaseTrack* track) {
    // A table released at exit is not made again for the tracks still dying.
    if (g_trackTable && g_trackTable->Get(track->serial) == track) g_trackTable->Remove(track->serial);
}

CSequenceBaseTrack* Sequence_FindTrack(int32_t serial) {
    return g_trackTable ? g_trackTable->Get(serial) : nullptr;
}

int32_t Sequence_TrackTableCount() { return g_trackTable ? g_trackTable->Count() : 0; }
int32_t Sequence_TrackTableCapacity() { return g_trackTable ? g_trackTable->Capacity() : 0; }

// Returns the count before adding one, so the first serial is 0. After 2147483647 the serials go
// on from the most negative int32.
int32_t Sequence_NextTrackSerial() { return int32_t(g_nextSerial++); }

void Sequence_PushActive(CSequenceBaseClass* object) {
    std::vector<CSequenceBaseClass*>& entries = g_pathStack.entries;
    // Capacity doubles when full, 1, 2, 4, 8: the fifth push grows the array from 4 to 8.
    if (size_t(g_pathStack.count) == entries.size()) entries.resize(entries.empty() ? 1 : entries.size() * 2);
    entries[size_t(g_pathStack.count++)] = object;
}

void Sequence_PopActive() {
    // The freed slot is cleared so that no old pointer stays behind in the spare capacity. Popping
    // an empty stack does nothing.
    if (g_pathStack.count > 0) g_pathStack.entries[size_t(--g_pathStack.count)] = nullptr;
}

int32_t Sequence_ActiveCount() { return g_pathStack.count; }
int32_t Sequence_ActiveCapacity() { return int32_t(g_pathStack.entries.size()); }

CSequenceBaseClass* Sequence_ActiveAt(int32_t index) {
    return index >= 0 && index < g_pathStack.count ? g_pathStack.entries[size_t(index)] : nullptr;
}

bool Sequence_ActiveContains(const CSequenceBaseClass* object) {
    for (int32_t i = 0; i < g_pathStack.count; ++i) {
        if (g_pathStack.entries[size_t(i)] == object) return true;
    }
    return false;
}

TrackPath Sequence_ActivePath() {
    const auto begin = g_pathStack.entries.begin();
    // Copies only the count entries in use, not the spare null slots after them.
    return TrackPath{std::vector<CSequenceBaseClass*>(begin, begin + g_pathStack.count)};
}

void Sequence_ActivePathInto(TrackPath* out) {
    const auto begin = g_pathStack.entries.begin();
    // Assigning into the caller's vector reuses its storage, which spares an allocation when one
    // path object is filled repeatedly.
    out->items.assign(begin, begin + g_pathStack.count);
}

// Takes the whole array away, so that code run during the suspension starts with an empty path and
// cannot disturb the suspended one. The count is saved before it is zeroed.
SequencePathSuspension::SequencePathSuspension() : count_(g_pathStack.count) {
    entries_.swap(g_pathStack.entries);
    g_pathStack.count = 0;
}

// Puts the saved path back; anything still on the temporary stack is dropped. Nested suspensions
// must therefore end in reverse order, as scoped objects do.
SequencePathSuspension::~SequencePathSuspension() {
    entries_.swap(g_pathStack.entries);
    g_pathStack.count = count_;
}

void Sequence_FreePathStack() {
    // Swapping with an empty temporary releases the memory; clear would keep the capacity.
    std::vector<CSequenceBaseClass*>().swap(g_pathStack.entries);
    g_pathStack.count = 0;
}

// Tracks destroyed after this find no table and skip their removal, while adding a track would
// make a new one.
void Sequence_FreeTables() { g_trackTable.reset(); }
