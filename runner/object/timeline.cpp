// The time-line records, their table and the running of one moment.
#include "runner/object/timeline.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "runner/core/rvalue.h"
#include "runner/vm/code.h"
#include "runner/vm/script.h"
#include "runner/vm/vm_error.h"

namespace {

// Script numbers from here up are script ids already.
constexpr int32_t kScriptIdBase = 100000;

// A slot whose timeline is null is empty but still takes up its index, so the indices of later
// time lines do not shift.
struct TimelineSlot {
    std::unique_ptr<CTimeLine> timeline;
    const char* name = nullptr;       // points into the game data, or at owned
    // Held through a pointer because slots move when the table grows: the string object stays at
    // its heap address, so name keeps pointing at valid characters. A string stored directly in
    // the slot could carry short text along with it and leave name dangling.
    std::unique_ptr<std::string> owned;  // the name of a run-time time line
};

// The position in this table is the time line's index. Deleting empties a slot without erasing it;
// the table shrinks only when it is freed as a whole.
std::vector<TimelineSlot> g_timelines;

}  // namespace

void MomentAction::EventDeleter::operator()(CEvent* event) const {
    if (event == nullptr) return;
    // The code entry goes first, since its pointer can only be read while the event record still
    // exists.
    delete event->code;
    delete event;
}

MomentAction MomentAction::Event(OwnedEvent event) {
    MomentAction a;
    a.event_ = std::move(event);
    return a;
}

MomentAction MomentAction::Script(int32_t script) {
    MomentAction a;
    // Every negative number becomes -1, which IsScript rejects, so such a moment has entry 0 and
    // running it does nothing.
    a.script_ = script < 0 ? -1 : script;
    return a;
}

int64_t MomentAction::Entry() const {
    // Widened before doubling so that a large script number cannot overflow. Script 3 gives 7; the
    // result is odd, so it never collides with the 0 or 2 below.
    if (IsScript()) return int64_t(script_) * 2 + 1;
    return event_ != nullptr ? 2 : 0;
}

void MomentAction::Run(CInstance* self, CInstance* other) const {
    if (IsScript()) {
        // Both numberings are accepted: 3 becomes 100003, while 100003 is passed on as it is.
        const int32_t id = script_ >= kScriptIdBase ? script_ : kScriptIdBase + script_;
        RValue result{};
        // The script's return value is discarded, but it must start as a valid value and be freed
        // after the call.
        RValue_InitUndefined(&result);
        Script_Call(id, self, other, 0, &result, nullptr);
        RValue_Free(&result);
    } else if (event_ != nullptr) {
        event_->Execute(self, other);
    }
}

// Both vectors are parallel, index k of one belonging to index k of the other, so they are always
// emptied, extended and cut together.
void CTimeLine::Clear() {
    moments_.clear();
    times_.clear();
}

// A linear scan in stored order. With times 10, 20, 30, x = 15 gives 1 and x = 31 gives 3, the
// count, which callers must not use as an index.
int32_t CTimeLine::FirstMomentAtOrAfter(double x) const {
    for (int32_t k = 0; k < MomentCount(); ++k) {
        if (double(times_[k]) >= x) return k;
    }
    return MomentCount();
}

// Scans from the end: with times 10, 20, 30, x = 25 gives 1 and x = 5 gives -1.
int32_t CTimeLine::LastMomentAtOrBefore(double x) const {
    for (int32_t k = MomentCount() - 1; k >= 0; --k) {
        if (double(times_[k]) <= x) return k;
    }
    return -1;
}

// A moment may really lie at time 0, so the result alone does not tell whether k was in range.
int32_t CTimeLine::MomentTime(int32_t k) const {
    return k >= 0 && k < MomentCount() ? times_[k] : 0;
}

int64_t CTimeLine::MomentEntry(int32_t k) const {
    return k >= 0 && k < MomentCount() ? moments_[k].Entry() : 0;
}

const MomentAction* CTimeLine::Moment(int32_t k) const {
    return k >= 0 && k < MomentCount() ? &moments_[k] : nullptr;
}

int32_t CTimeLine::FindMoment(int32_t t) const {
    for (int32_t k = 0; k < MomentCount(); ++k) {
        if (times_[k] == t) return k;
    }
    return -1;
}

void CTimeLine::AddScriptMoment(int32_t t, int32_t script) {
    const int32_t found = FindMoment(t);
    if (found >= 0) {
        // The assignment releases the old action, including an event record it owned; the time
        // entry stays as it is.
        moments_[found] = MomentAction::Script(script);
        return;
    }
    // After the last moment whose time is below t.
    int32_t at = 0;
    // The scan does not stop early, because appended moments need not be sorted. Times 10, 30 with
    // t = 20 give position 1; times 10, 30, 5 give position 3.
    for (int32_t k = 0; k < MomentCount(); ++k) {
        if (times_[k] < t) at = k + 1;
    }
    moments_.insert(moments_.begin() + at, MomentAction::Script(script));
    times_.insert(times_.begin() + at, t);
}

void CTimeLine::DeleteMoment(int32_t t) {
    const int32_t k = FirstMomentAtOrAfter(double(t));
    // The search may land on a later moment: with times 10, 20, 30, t = 15 finds index 1, whose
    // time 20 differs, so nothing is removed.
    if (k >= MomentCount() || times_[k] != t) return;
    moments_.erase(moments_.begin() + k);
    times_.erase(times_.begin() + k);
}

void CTimeLine::AppendMoment(int32_t t, MomentAction action) {
    moments_.push_back(std::move(action));
    times_.push_back(t);
}

void Timeline_EnterLoaded(std::vector<std::pair<std::unique_ptr<CTimeLine>, const char*>> loaded) {
    Timeline_FreeAll();
    g_timelines.resize(loaded.size());
    for (size_t i = 0; i < loaded.size(); ++i) {
        // A null entry leaves its slot empty, so the entries after it keep their positions as
        // indices.
        if (loaded[i].first == nullptr) continue;
        g_timelines[i].timeline = std::move(loaded[i].first);
        // Only the pointer is stored, so the characters must outlive the table.
        g_timelines[i].name = loaded[i].second;
    }
}

void Timeline_InitTables() {
    Timeline_FreeAll();
}

bool TimeLine_Prepare() {
    // The moments are bound already; visiting them keeps the current event
    // in step with what a compiler of actions would report.
    const int32_t savedType = g_CurrentEventType;
    const int32_t savedNumber = g_CurrentEventNumber;
    const int32_t savedObject = g_CurrentEventObject;
    for (int32_t i = 0; i < Timeline_Count(); ++i) {
        const CTimeLine* t = Timeline_Get(i);
        if (t == nullptr) continue;
        for (int32_t k = 0; k < t->MomentCount(); ++k) {
            g_CurrentEventType = EVENT_TIMELINE_MOMENT;
            g_CurrentEventNumber = t->MomentTime(k);
            g_CurrentEventObject = i;
        }
    }
    g_CurrentEventType = savedType;
    g_CurrentEventNumber = savedNumber;
    g_CurrentEventObject = savedObject;
    return true;
}

CTimeLine* Timeline_Get(int32_t index) {
    // An index in range can still yield null, for an empty slot. Functions that go on to use a
    // slot's contents rely on this check first.
    if (index < 0 || index >= Timeline_Count()) return nullptr;
    return g_timelines[size_t(index)].timeline.get();
}

bool Timeline_Exists(int32_t index) {
    return Timeline_Get(index) != nullptr;
}

int32_t Timeline_Count() {
    return int32_t(g_timelines.size());
}

int32_t Timeline_CountLoaded() {
    return int32_t(std::count_if(g_timelines.begin(), g_timelines.end(),
                                 [](const TimelineSlot& s) { return s.timeline != nullptr; }));
}

const char* Timeline_GetName(int32_t index) {
    if (!Timeline_Exists(index)) return "<undefined>";
    const char* name = g_timelines[size_t(index)].name;
    return name != nullptr ? name : "";
}

int32_t Timeline_FindByName(const char* text) {
    if (text == nullptr) return -1;
    for (int32_t i = 0; i < Timeline_Count(); ++i) {
        const TimelineSlot& s = g_timelines[size_t(i)];
        // The name is tested for null before the comparison, as a string view cannot be built from
        // a null pointer.
        if (s.timeline != nullptr && s.name != nullptr && std::string_view(s.name) == text) return i;
    }
    return -1;
}

void Timeline_ListIndices(std::vector<int32_t>* out) {
    for (int32_t i = 0; i < Timeline_Count(); ++i) {
        if (Timeline_Exists(i)) out->push_back(i);
    }
}

int32_t Timeline_Add() {
    const int32_t index = Timeline_Count();
    TimelineSlot slot;
    slot.timeline = std::make_unique<CTimeLine>();
    // Large enough for any index: 13 characters of prefix, at most 10 digits and the terminator
    // make 24.
    char name[32];
    std::snprintf(name, sizeof name, "__newtimeline%d", index);
    slot.owned = std::make_unique<std::string>(name);
    slot.name = slot.owned->c_str();
    g_timelines.push_back(std::move(slot));
    return index;
}

bool Timeline_Delete(int32_t index) {
    if (!Timeline_Exists(index)) return false;
    TimelineSlot& s = g_timelines[size_t(index)];
    s.timeline->Clear();
    s.timeline.reset();
    s.owned.reset();
    // For a run-time time line the name pointed into the string just freed, so it must be cleared
    // with it.
    s.name = nullptr;
    return true;
}

void Timeline_FreeAll() {
    for (TimelineSlot& s : g_timelines) {
        if (s.timeline != nullptr) s.timeline->Clear();
    }
    g_timelines.clear();
}

void PerformTimelineMoment(CInstance* instance, CInstance* other, int32_t timeline, int32_t moment) {
    if (Event_RoomChangePending()) return;
    const CTimeLine* t = Timeline_Get(timeline);
    if (t == nullptr) return;
    const MomentAction* action = t->Moment(moment);
    // A moment without an action returns here, before any of the event state is touched.
    if (action == nullptr || action->Entry() == 0) return;
    const int32_t savedType = g_CurrentEventType;
    const int32_t savedNumber = g_CurrentEventNumber;
    const int32_t savedObject = g_CurrentEventObject;
    const ErrorContext savedContext = g_ErrorContext;
    g_CurrentEventType = EVENT_TIMELINE_MOMENT;
    g_CurrentEventObject = timeline;
    // The number is the moment's time, not its index: with times 10, 20, 30, moment 2 reports 30.
    g_CurrentEventNumber = t->MomentTime(moment);
    // An error report names the time line and the moment's time.
    g_ErrorContext.eventType = EVENT_TIMELINE_MOMENT;
    g_ErrorContext.eventNumber = g_CurrentEventNumber;
    g_ErrorContext.objectIndex = timeline;
    // Restoring in a destructor puts the previous event and error context back on every way out of
    // the call, an exception that unwinds through it included, so moments run from inside other
    // events leave the outer state intact.
    struct Restore {
        int32_t type, number, object;
        ErrorContext context;
        ~Restore() {
            g_CurrentEventType = type;
            g_CurrentEventNumber = number;
            g_CurrentEventObject = object;
            g_ErrorContext = context;
        }
    } restore{savedType, savedNumber, savedObject, savedContext};
    action->Run(instance, other);
}
