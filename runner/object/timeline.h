// Time lines: assets of moments (an integer time and an action, either an
// event of the game data or a script added at run time), the table of time
// lines with their names, the TMLN reader and the running of one moment.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runner/object/event.h"

struct CInstance;

// The action of a moment: an event record it owns, or a script reference,
// or nothing. The stored entry value of a script reference is
// script number * 2 + 1.
class MomentAction {
public:
    // Deletes the record with its code entry.
    struct EventDeleter {
        void operator()(CEvent* event) const;
    };
    using OwnedEvent = std::unique_ptr<CEvent, EventDeleter>;

    MomentAction() = default;
    static MomentAction Event(OwnedEvent event);
    static MomentAction Script(int32_t script);

    const CEvent* event() const { return event_.get(); }
    bool IsScript() const { return script_ >= 0; }
    int32_t script() const { return script_; }
    // The entry value: 0 for nothing, script * 2 + 1 for a script; an event
    // answers 2 (any even non-zero value names a record).
    int64_t Entry() const;
    // Runs the action on self with other.
    void Run(CInstance* self, CInstance* other) const;

private:
    OwnedEvent event_;
    int32_t script_ = -1;
};

class CTimeLine {
public:
    CTimeLine() = default;
    virtual ~CTimeLine() = default;

    // Drops every moment (deleting the event records).
    void Clear();
    int32_t MomentCount() const { return int32_t(times_.size()); }
    // The smallest index whose time is at least x; the count when none.
    int32_t FirstMomentAtOrAfter(double x) const;
    // The largest index whose time is at most x; -1 when none.
    int32_t LastMomentAtOrBefore(double x) const;
    // The time of moment k, 0 outside the moments.
    int32_t MomentTime(int32_t k) const;
    // The entry value of moment k (see MomentAction::Entry), 0 outside.
    int64_t MomentEntry(int32_t k) const;
    // The action of moment k, null outside.
    const MomentAction* Moment(int32_t k) const;
    // Index of the moment at time t, -1 when none.
    int32_t FindMoment(int32_t t) const;
    // Sets the moment at t to run the script, inserting it in time order
    // when there is none.
    void AddScriptMoment(int32_t t, int32_t script);
    // Removes the moment at exactly t; nothing when there is none.
    void DeleteMoment(int32_t t);
    // Appends a moment (the data's order is kept as stored).
    void AppendMoment(int32_t t, MomentAction action);

private:
    std::vector<MomentAction> moments_;
    std::vector<int32_t> times_;
};

// Where the TMLN chunk lies: the whole file (offsets count from its start).
struct TimelineChunkSource {
    const uint8_t* file = nullptr;
    size_t fileSize = 0;
    const uint8_t* chunk = nullptr;  // inside file
    uint32_t chunkSize = 0;
};

// Releases any previous table and makes an empty one.
void Timeline_InitTables();
// Reads every entry of the chunk, each checked against the file first. False,
// with the reason in error and an empty table, when the chunk is malformed.
bool Timeline_LoadChunk(const TimelineChunkSource& source, std::string* error);
// Replaces the table with the loaded time lines (null: an empty slot) and
// their names in the game data. The chunk reader's last step.
void Timeline_EnterLoaded(std::vector<std::pair<std::unique_ptr<CTimeLine>, const char*>> loaded);
// The start-up step: visits every moment; always true.
bool TimeLine_Prepare();
CTimeLine* Timeline_Get(int32_t index);
bool Timeline_Exists(int32_t index);
// Table length, empty slots included.
int32_t Timeline_Count();
// Number of existing time lines.
int32_t Timeline_CountLoaded();
// The name, or "<undefined>" for no time line.
const char* Timeline_GetName(int32_t index);
// The lowest index of an existing time line of exactly that name, -1 when none.
int32_t Timeline_FindByName(const char* text);
// The indices of the existing time lines, ascending.
void Timeline_ListIndices(std::vector<int32_t>* out);
// Appends a new empty time line named "__newtimeline<index>"; its index.
int32_t Timeline_Add();
// Deletes the time line; its index is not reused. False when there is none.
bool Timeline_Delete(int32_t index);
// Deletes every time line and the table.
void Timeline_FreeAll();

// Runs moment k of time line L on instance with other: nothing while a room
// change is pending; the current event reads type 100000, object L and
// number the moment's time meanwhile.
void PerformTimelineMoment(CInstance* instance, CInstance* other, int32_t timeline, int32_t moment);

// Installs the time-line entries of the object services and the built-ins
// (in place of their rows of the resource family, which must exist).
void Timeline_InstallServices();
void Builtins_Timeline_Install();
