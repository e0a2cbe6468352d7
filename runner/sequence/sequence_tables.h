// The sequence module's global tables: the track table (every live track
// under its serial) and the evaluation path stack (the sequence objects the
// evaluation has descended into, bottom first). Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/sequence/track_path.h"

class CSequenceBaseClass;
class CSequenceBaseTrack;

// Start-up, before the game data is read: an empty track table of 8 cells
// and an empty path stack.
void Sequence_InitTables();
// Lists a track under its serial (the table is made on first use).
void Sequence_TrackTableAdd(CSequenceBaseTrack* track);
// Takes the track's serial out when it is listed there for this track.
void Sequence_TrackTableRemove(const CSequenceBaseTrack* track);
// The live track of a serial, or null.
CSequenceBaseTrack* Sequence_FindTrack(int32_t serial);
// Entries and cells of the table; 0 and 0 once it is released.
int32_t Sequence_TrackTableCount();
int32_t Sequence_TrackTableCapacity();
// The next track serial: 0, 1, 2, ...
int32_t Sequence_NextTrackSerial();

// The deepest path stack a walk over nested sequences descends to: every
// nested sequence may hold its own chain of sub-tracks, so the depth is not
// bounded by the data's track depth.
constexpr int32_t SEQUENCE_MOST_PATH_DEPTH = 1024;
// The most tracks and keys one walk over a sequence instance's tracks
// visits. Sequences that key the next sequence several times multiply
// their paths (k keys over n levels make k^n), as many as a data file
// likes; past this many visits a walk stops, so that each stays bounded.
constexpr int32_t SEQUENCE_MOST_TRACK_VISITS = 1 << 16;

// The visits a walk may still make. Take spends one; false once none is
// left, when the walk is said to have stopped (once for the budget).
struct SequenceWalkBudget {
    explicit SequenceWalkBudget(const char* walkName) : walk(walkName) {}
    bool Take();
    // Spends the rest and says so.
    void Report();

    const char* walk;
    int32_t left = SEQUENCE_MOST_TRACK_VISITS;
    bool reported = false;
};

// Puts an object on top of the path stack (its array doubles when full,
// from one entry); Pop takes the top one off, nothing when empty.
void Sequence_PushActive(CSequenceBaseClass* object);
void Sequence_PopActive();
int32_t Sequence_ActiveCount();
int32_t Sequence_ActiveCapacity();
// Entry i from the bottom.
CSequenceBaseClass* Sequence_ActiveAt(int32_t index);
// Whether the object is on the stack.
bool Sequence_ActiveContains(const CSequenceBaseClass* object);
// The track path of the stack as it stands: a copy, bottom first.
TrackPath Sequence_ActivePath();
// The same into a path whose storage is reused: no allocation once it has
// held a path as deep.
void Sequence_ActivePathInto(TrackPath* out);

// Pushes an object for the scope and pops it at its end, also when a script
// error unwinds through it.
class SequencePathPush {
public:
    explicit SequencePathPush(CSequenceBaseClass* object) { Sequence_PushActive(object); }
    ~SequencePathPush() { Sequence_PopActive(); }
    SequencePathPush(const SequencePathPush&) = delete;
    SequencePathPush& operator=(const SequencePathPush&) = delete;
};

// Sets the stack aside for the scope, leaving it empty, and puts it back at
// the end: game code run in the middle of a walk (an instance's create
// event, say) starts its own paths from the bottom.
class SequencePathSuspension {
public:
    SequencePathSuspension();
    ~SequencePathSuspension();
    SequencePathSuspension(const SequencePathSuspension&) = delete;
    SequencePathSuspension& operator=(const SequencePathSuspension&) = delete;

private:
    std::vector<CSequenceBaseClass*> entries_;
    int32_t count_ = 0;
};

// Exit, first of the module's steps: the path stack's array is released.
void Sequence_FreePathStack();
// Exit, after the curves: the track table's cells are released.
void Sequence_FreeTables();
