// Time sources: timers that call a script function or method after a period
// in seconds or in frames, a number of times or forever. Sources form trees;
// time flows from three built-in roots down to their descendants. The frame
// loop feeds real time into two roots, the update feeds the frame's delta
// time into the third and then processes all three trees, which fires the
// callbacks that are due. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/core/object.h"
#include "runner/core/rvalue.h"

struct ValueArray;

// Source classes (CTimeSource::type).
constexpr int32_t TIME_SOURCE_PLAIN = 0;
constexpr int32_t TIME_SOURCE_STATEFUL = 1;
constexpr int32_t TIME_SOURCE_CONFIGURABLE = 2;
constexpr int32_t TIME_SOURCE_SELF_DESTRUCTING = 3;

// States of stateful and configurable sources.
constexpr int32_t TIME_SOURCE_INITIAL = 0;
constexpr int32_t TIME_SOURCE_ACTIVE = 1;
constexpr int32_t TIME_SOURCE_PAUSED = 2;
constexpr int32_t TIME_SOURCE_STOPPED = 3;

// Period units.
constexpr int32_t TIME_SOURCE_SECONDS = 0;
constexpr int32_t TIME_SOURCE_FRAMES = 1;

// Ids of the built-in sources.
constexpr int32_t TIME_SOURCE_GLOBAL_ID = 0;
constexpr int32_t TIME_SOURCE_GAME_ID = 1;
constexpr int32_t TIME_SOURCE_CALL_LATER_ID = 2;

// Reference type of time-source handles.
constexpr uint32_t REF_TIME_SOURCE = 0x8000005;

class CConfigurableTimeSource;

// A tree node: pending time and owned children. The built-in roots 0 and 2.
class CTimeSource {
public:
    CTimeSource();
    virtual ~CTimeSource();
    CTimeSource(const CTimeSource&) = delete;
    CTimeSource& operator=(const CTimeSource&) = delete;

    // Deletes a child (with its tree) and takes it out of the list; given the
    // source itself, deletes every child.
    virtual void RemoveChild(CTimeSource* child);
    // The parent; the plain and stateful sources are their own parents.
    virtual CTimeSource* GetParent();
    // Hands time to the source: plain and stateful sources keep it pending.
    virtual void Tick(uint64_t time);
    // The source of this tree whose callback is running, or null.
    virtual CConfigurableTimeSource* FindRunningCallback();
    // Marks configurable sources for destruction; recursive also marks the
    // children (the plain source only forwards a recursive request).
    virtual void MarkDestroy(bool recursive);

    // Each child's Tick with the pending time, which is then cleared.
    void TickChildren();
    // Fires the children that are due and processes their trees; removes the
    // children marked for destruction. Safe against callbacks that create or
    // destroy sources.
    void Process();
    // A new configurable child (next id, this source as parent), configured;
    // null (nothing added) when the configuration was refused.
    CConfigurableTimeSource* AddConfigurable(double period, int32_t units, const RValue* callback,
                                             const RValue* arguments, int64_t repetitions,
                                             int32_t expiry);
    // A new self-destructing child, active at once; null when refused.
    CConfigurableTimeSource* AddSelfDestructing(double period, int32_t units,
                                                const RValue* callback, bool loop);
    // This source when the id matches, else a depth-first search of the children.
    CTimeSource* FindById(int32_t id);
    // State operations applied to the source and every descendant.
    void PauseTree();
    void ResumeTree();
    void StopTree();
    void SetStateTree(int32_t state);
    // The ids of the source and its descendants, depth first.
    void CollectIds(std::vector<int32_t>* ids) const;
    // True when child is in the live list (not removed during a pass).
    bool HasChild(const CTimeSource* child) const;

    bool IsStateful() const { return type != TIME_SOURCE_PLAIN; }
    bool IsConfigurable() const { return type >= TIME_SOURCE_CONFIGURABLE; }

    uint64_t pendingTime = 0;
    std::vector<CTimeSource*> children;
    // Removed while its parent's pass ran: it stays in the list, skipped,
    // until the pass ends and deletes it.
    bool removedInPass = false;
    // Passes of Process running on this source.
    int32_t passDepth = 0;
    int32_t type = TIME_SOURCE_PLAIN;
    int32_t id;

protected:
    explicit CTimeSource(int32_t sourceType);
    // Marks a child removed during a pass (it is found by id no more).
    void MarkRemoved(CTimeSource* child);
    // Deletes the children marked removed, keeping the others' order.
    void DeleteRemoved();
    // A node's own part of the tree state operations.
    virtual void PauseSelf() {}
    virtual void ResumeSelf() {}
    virtual void StopSelf() {}
    virtual void SetStateSelf(int32_t state) {}
};

// A source with a state; the built-in root 1 (the game's time).
class CStatefulTimeSource : public CTimeSource {
public:
    CStatefulTimeSource();
    // Sets the source and every descendant active.
    virtual void Start();

    int32_t state = TIME_SOURCE_INITIAL;

protected:
    explicit CStatefulTimeSource(int32_t sourceType);
    void PauseSelf() override;
    void ResumeSelf() override;
    void StopSelf() override;
    void SetStateSelf(int32_t newState) override;
};

// Keeps the method object a source calls alive for the collector.
struct TSCallback_GCProxy : ZQObjectBase {
    // Registered, kind 7, kept alive in the object container, holding method.
    explicit TSCallback_GCProxy(ZQObjectBase* method);
    bool Mark(uint32_t* liveBits, int32_t bitCount) override;
    void Free(bool keepSmallMap) override;
    void FreeDeferred(bool keepSmallMap, DecrefQueue* queue) override;

    ZQObjectBase* method;
};

// A timer with a period, a callback and its arguments, repetitions and a state.
class CConfigurableTimeSource : public CStatefulTimeSource {
public:
    // An unconfigured source under parent (kind unset callback, state 0).
    explicit CConfigurableTimeSource(CTimeSource* parent);
    ~CConfigurableTimeSource() override;

    CTimeSource* GetParent() override { return parent; }
    void Tick(uint64_t time) override;
    CConfigurableTimeSource* FindRunningCallback() override;
    void MarkDestroy(bool recursive) override;
    // Restores the repetitions when none remain, then activates the tree.
    void Start() override;
    // One firing: repetitions counted, the state or elapsed time updated,
    // then the callback called with the arguments.
    virtual void Fire();

    // Checks and stores a configuration; the source and its descendants go
    // to state 0. Raises the runtime errors of a bad unit, callback,
    // argument array, repetition count or expiry type, and answers false
    // (nothing changed) when the error reporter lets it continue.
    bool Configure(double period, int32_t units, const RValue* callback, const RValue* arguments,
                   int64_t repetitions, int32_t expiry);
    // Back to state 0 with every repetition remaining and nothing elapsed.
    void Reset();
    // Replaces the callback (a method object is held through a proxy).
    void SetCallback(const RValue* value);

    // Read-outs: the period and the time remaining in the source's units
    // (seconds for seconds sources).
    double PeriodInUnits() const;
    double TimeRemainingInUnits() const;

    int64_t elapsed = 0;  // microseconds or frames since the last firing
    int64_t period = 1;   // same unit, at least 1
    bool destroyMark = false;
    CTimeSource* parent;
    TSCallback_GCProxy* callbackProxy = nullptr;
    RValue callback;
    ValueArray* argumentArray = nullptr;  // private copy, kept alive in the object container
    std::vector<RValue*> argumentPointers;
    int32_t units = TIME_SOURCE_SECONDS;
    int64_t repetitions = 1;  // -1 forever
    int64_t repetitionsRemaining = 1;
    int64_t repetitionsCompleted = 0;
    int32_t expiryType = 1;
    bool callbackRunning = false;

protected:
    void StopSelf() override;

private:
    void ReleaseCallback();
    void ReleaseArguments();
};

// A configurable source destroyed after its last repetition instead of stopping.
class CSelfDestructingTimeSource : public CConfigurableTimeSource {
public:
    explicit CSelfDestructingTimeSource(CTimeSource* parent);
};

// The built-in roots; null before TimeSources_CreateBuiltins and after
// TimeSources_Shutdown.
CTimeSource* TimeSource_Global();
CStatefulTimeSource* TimeSource_Game();
CTimeSource* TimeSource_CallLaterRoot();

// Creates the three roots (ids 0, 1, 2) and the registry holding 0 and 1;
// parts that exist already are kept. Early start-up.
void TimeSources_CreateBuiltins();
// Deletes the roots with their trees and empties the registry; the next
// creation starts the ids at 0 again. Shutdown.
void TimeSources_Shutdown();
// The frame loop's real time, in microseconds, for roots 0 and 2.
void TimeSources_TickRealTime(int64_t microseconds);
// Once per update: the pending real time and the frame's delta time
// (microseconds) are handed down, then the three trees are processed.
void TimeSources_Step(int64_t frameDeltaMicroseconds);

// The registered source of an id, or null.
CTimeSource* TimeSource_Find(int32_t id);
// Enters a source under its id; takes an id out (0 and 1 stay).
void TimeSource_Register(CTimeSource* source);
void TimeSource_Unregister(int32_t id);
// Call-later sources plus registered sources, less the two built-ins.
int32_t TimeSource_CountScriptSources();
// Takes a source that is being deleted out of the registry, so that no id
// names a deleted source.
void TimeSource_ForgetDeleted(const CTimeSource* source);
// Starts the id counter at 0 again, for the roots of a new run. Shutdown only.
void TimeSource_ResetIds();
