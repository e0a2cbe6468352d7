// The time-source classes: the tree, ticking and processing, configuration,
// firing and the state operations.
#include "runner/time/time_source.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/object_kinds.h"
#include "runner/core/reference.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_call.h"

namespace {

// Ids come from one counter that every constructor advances.
int32_t g_nextId = 0;

// The largest period that converts to int64 without overflow.
constexpr double kLargestPeriod = 9.223372036854775e18;
// Equals 2^63 - 1024, the last double below 2^63. kLargestPeriod rounds to the same double, so a
// clamped period and the largest converted one agree.
constexpr int64_t kClampedPeriod = 0x7FFFFFFFFFFFFC00;

// The period stored for a configuration, in microseconds or frames. A period
// that is not a number counts as too low rather than reaching the integer
// conversion.
int64_t StoredPeriod(double period, int32_t units) {
    // Frame periods are whole numbers of ticks. 0.5 is raised to 1, and 2.7 gives the second
    // warning and is truncated to 2.
    if (units == TIME_SOURCE_FRAMES) {
        if (!(period >= 1.0)) {
            g_pDebugConsole->Output(
                "Warning: Frame-based time source period was too low and will be clipped (min: "
                "1).\n");
            period = 1.0;
        } else if (period != std::floor(period)) {
            g_pDebugConsole->Output(
                "Warning: Non-integral period for a frame-based time source will be converted to "
                "an integer.\n");
        }
        // The comparison has to come before the cast, because converting an out-of-range double to
        // int64 is undefined behaviour.
        return period > kLargestPeriod ? kClampedPeriod : static_cast<int64_t>(period);
    }
    if (!(period >= 1e-6)) {
        g_pDebugConsole->Output(
            "Warning: Second-based time source period was too low and will be clipped (min: "
            "1e-6).\n");
        period = 1e-6;
    }
    // Seconds become whole microseconds, the fraction cut off: 0.5 gives 500000 and the minimum
    // 1e-6 gives 1. The result is therefore at least 1, which Fire relies on when it takes a
    // remainder by the period.
    const double microseconds = period * 1000000.0;
    return microseconds > kLargestPeriod ? kClampedPeriod : static_cast<int64_t>(microseconds);
}

// Sets callbackRunning for the duration of a call, also when it throws.
struct RunningScope {
    explicit RunningScope(bool* flag) : flag_(flag) { *flag_ = true; }
    // Writes through a pointer into the source, so the source must still exist when the call ends.
    // RemoveChild keeps to that by only marking children while a pass runs.
    ~RunningScope() { *flag_ = false; }
    bool* flag_;
};

}  // namespace

// CTimeSource

CTimeSource::CTimeSource() : CTimeSource(TIME_SOURCE_PLAIN) {}

// Takes its id here, before any configuration is checked, so a source that is refused later still
// uses one up.
CTimeSource::CTimeSource(int32_t sourceType) : type(sourceType), id(g_nextId++) {}

// Deletes the whole subtree first, then drops this source's registry entry, so that a later
// look-up by id cannot return freed memory. Sources that were never registered pass through this
// unharmed.
CTimeSource::~CTimeSource() {
    for (CTimeSource* child : children) delete child;
    TimeSource_ForgetDeleted(this);
}

void CTimeSource::RemoveChild(CTimeSource* child) {
    if (passDepth > 0) {
        // The pass walks the list by position: the children are only marked
        // here and deleted when it ends.
        for (CTimeSource* c : children) {
            // Passing the source itself stands for all children, so then each one is marked;
            // otherwise just the matching one is.
            if (c == child || child == this) MarkRemoved(c);
        }
        return;
    }
    if (child == this) {
        // The list is emptied before the first delete, so it never holds pointers to children that
        // are already gone.
        std::vector<CTimeSource*> all;
        all.swap(children);
        for (CTimeSource* c : all) delete c;
        return;
    }
    auto it = std::find(children.begin(), children.end(), child);
    // A pointer that is not a direct child is ignored and not deleted; grandchildren have to be
    // removed through their own parent.
    if (it == children.end()) return;
    children.erase(it);
    delete child;
}

// May be called twice for one child, by a callback's RemoveChild and again by Process; the second
// call does nothing. The registry entry goes at once although the object lives until the pass
// ends, so scripts stop finding the id immediately.
void CTimeSource::MarkRemoved(CTimeSource* child) {
    if (child->removedInPass) return;
    child->removedInPass = true;
    TimeSource_ForgetDeleted(child);
}

// Compacts the list in place. With A, B and C where B is marked, A stays in slot 0, C moves to
// slot 1 and the list shrinks to two. The write position never passes the read position, so no
// unread entry is overwritten.
void CTimeSource::DeleteRemoved() {
    size_t kept = 0;
    for (CTimeSource* child : children) {
        if (child->removedInPass) {
            delete child;
        } else {
            children[kept++] = child;
        }
    }
    children.resize(kept);
}

// A walk up the tree ends at a source that is its own parent, not at null.
CTimeSource* CTimeSource::GetParent() {
    return this;
}

void CTimeSource::Tick(uint64_t time) {
    // Adds up, because several ticks may arrive before the next TickChildren: 16000 and then 17000
    // microseconds are handed down as 33000.
    pendingTime += time;
}

CConfigurableTimeSource* CTimeSource::FindRunningCallback() {
    for (CTimeSource* child : children) {
        if (CConfigurableTimeSource* running = child->FindRunningCallback()) return running;
    }
    return nullptr;
}

// Without recursive there is nothing to do here, since only configurable sources carry a destroy
// mark. Their override sets it and then calls this for the children.
void CTimeSource::MarkDestroy(bool recursive) {
    if (!recursive) return;
    for (CTimeSource* child : children) child->MarkDestroy(true);
}

void CTimeSource::TickChildren() {
    for (CTimeSource* child : children) child->Tick(pendingTime);
    // Cleared so that the same time is not handed down twice.
    pendingTime = 0;
}

void CTimeSource::Process() {
    // Callbacks may create and destroy sources. Nothing leaves the list while
    // the pass runs (removed children are marked and deleted at its end), so
    // the pass walks it by position; sources added meanwhile, past the count
    // taken here, wait for the next pass.
    ++passDepth;
    const size_t count = children.size();
    for (size_t i = 0; i < count; ++i) {
        CTimeSource* child = children[i];
        if (child->removedInPass) continue;
        // IsConfigurable tests the type number, which is what makes the static_cast valid; a new
        // class numbered from TIME_SOURCE_CONFIGURABLE up must derive from
        // CConfigurableTimeSource.
        auto* configurable =
            child->IsConfigurable() ? static_cast<CConfigurableTimeSource*>(child) : nullptr;
        // A source marked before its turn neither fires nor has its children processed; it goes
        // straight to removal below.
        if (!configurable || !configurable->destroyMark) {
            // Fires at most once per pass, even when several periods have gone by since the last
            // one.
            if (configurable && configurable->state == TIME_SOURCE_ACTIVE &&
                configurable->elapsed >= configurable->period) {
                configurable->Fire();
            }
            // The callback just run may have removed this source, in which case its children must
            // not fire either.
            if (child->removedInPass) continue;
            child->Process();
        }
        // Catches a mark set before the pass, by the callback, or by Fire after the last
        // repetition of a self-destructing source.
        if (configurable && configurable->destroyMark) MarkRemoved(child);
    }
    // A callback can start another pass on the same source. Only the outermost one deletes,
    // because the outer loops still hold positions in the list.
    if (--passDepth == 0) DeleteRemoved();
}

CConfigurableTimeSource* CTimeSource::AddConfigurable(double period, int32_t units,
                                                      const RValue* callback,
                                                      const RValue* arguments, int64_t repetitions,
                                                      int32_t expiry) {
    // A refused configuration may raise: the new source must not leak then.
    auto source = std::make_unique<CConfigurableTimeSource>(this);
    if (!source->Configure(period, units, callback, arguments, repetitions, expiry)) return nullptr;
    // The pointer is released only after push_back, so the source is still freed if growing the
    // list throws.
    children.push_back(source.get());
    return source.release();
}

CConfigurableTimeSource* CTimeSource::AddSelfDestructing(double period, int32_t units,
                                                         const RValue* callback, bool loop) {
    auto source = std::make_unique<CSelfDestructingTimeSource>(this);
    // A loop asks for -1 repetitions, which never run out; otherwise the source fires once. No
    // argument array is passed, so the callback is called without arguments.
    if (!source->Configure(period, units, callback, nullptr, loop ? -1 : 1, 1)) return nullptr;
    // Must follow Configure, which puts the source back into the initial state.
    source->state = TIME_SOURCE_ACTIVE;
    children.push_back(source.get());
    return source.release();
}

CTimeSource* CTimeSource::FindById(int32_t wanted) {
    if (id == wanted) return this;
    for (CTimeSource* child : children) {
        // Skipping a removed child also hides everything below it.
        if (child->removedInPass) continue;
        if (CTimeSource* found = child->FindById(wanted)) return found;
    }
    return nullptr;
}

// The state operations share this shape: the node's own hook, then the children. A plain source
// has empty hooks but still passes the operation on.
void CTimeSource::PauseTree() {
    PauseSelf();
    for (CTimeSource* child : children) child->PauseTree();
}

// Resumes every paused descendant, including one that was paused on its own before the tree was.
void CTimeSource::ResumeTree() {
    ResumeSelf();
    for (CTimeSource* child : children) child->ResumeTree();
}

void CTimeSource::StopTree() {
    StopSelf();
    for (CTimeSource* child : children) child->StopTree();
}

void CTimeSource::SetStateTree(int32_t newState) {
    SetStateSelf(newState);
    for (CTimeSource* child : children) child->SetStateTree(newState);
}

// Appends to the list without clearing it, so one vector can gather several trees.
void CTimeSource::CollectIds(std::vector<int32_t>* ids) const {
    ids->push_back(id);
    for (const CTimeSource* child : children) child->CollectIds(ids);
}

bool CTimeSource::HasChild(const CTimeSource* child) const {
    auto it = std::find(children.begin(), children.end(), child);
    return it != children.end() && !(*it)->removedInPass;
}

// CStatefulTimeSource

CStatefulTimeSource::CStatefulTimeSource() : CStatefulTimeSource(TIME_SOURCE_STATEFUL) {}

CStatefulTimeSource::CStatefulTimeSource(int32_t sourceType) : CTimeSource(sourceType) {}

// Goes through SetStateTree and not through the children's own Start, so their repetition counts
// and elapsed times stay as they are.
void CStatefulTimeSource::Start() {
    SetStateTree(TIME_SOURCE_ACTIVE);
}

void CStatefulTimeSource::PauseSelf() {
    if (state == TIME_SOURCE_ACTIVE) state = TIME_SOURCE_PAUSED;
}

void CStatefulTimeSource::ResumeSelf() {
    if (state == TIME_SOURCE_PAUSED) state = TIME_SOURCE_ACTIVE;
}

// A source that was never started stays in the initial state, so stopping a tree does not make it
// look as if it had run.
void CStatefulTimeSource::StopSelf() {
    if (state != TIME_SOURCE_INITIAL) state = TIME_SOURCE_STOPPED;
}

void CStatefulTimeSource::SetStateSelf(int32_t newState) {
    state = newState;
}

// TSCallback_GCProxy

TSCallback_GCProxy::TSCallback_GCProxy(ZQObjectBase* held)
    : ZQObjectBase(Object_DefaultCapacity(), static_cast<int32_t>(VALUE_UNSET)), method(held) {
    objectKind = OBJECT_KIND_CONTAINER;
    GC_RegisterObject(this);
    GC_WriteBarrier(this, method);
    ObjectContainer_Add(this);
}

// This keeps a method struct alive when the script itself no longer refers to it, for as long as
// the proxy is marked.
bool TSCallback_GCProxy::Mark(uint32_t* liveBits, int32_t bitCount) {
    if (!ZQObjectBase::Mark(liveBits, bitCount)) return false;
    if (method != nullptr) GC_MarkObject(method, false, this);
    return true;
}

// The proxy is made with new in SetCallback and deletes itself here, after the base has finished;
// nothing may touch it afterwards.
void TSCallback_GCProxy::Free(bool keepSmallMap) {
    ZQObjectBase::Free(keepSmallMap);
    delete this;
}

void TSCallback_GCProxy::FreeDeferred(bool keepSmallMap, DecrefQueue* queue) {
    ZQObjectBase::FreeDeferred(keepSmallMap, queue);
    delete this;
}

// CConfigurableTimeSource

CConfigurableTimeSource::CConfigurableTimeSource(CTimeSource* owner)
    : CStatefulTimeSource(TIME_SOURCE_CONFIGURABLE), parent(owner) {
    // SetCallback releases the old value before storing a new one, even on the first Configure, so
    // the callback must be a valid unset value from the start.
    callback.flags = 0;
    RValue_InitUnset(&callback);
}

// Releases only what this class holds; the children are deleted by the base destructor, which runs
// after this one.
CConfigurableTimeSource::~CConfigurableTimeSource() {
    ReleaseCallback();
    ReleaseArguments();
}

void CConfigurableTimeSource::Tick(uint64_t time) {
    // Assigned, not added, because TickChildren passes it on and clears it before this call
    // returns.
    pendingTime = time;
    // A seconds source adds the microseconds handed in, a frames source adds 1 per tick whatever
    // the time. The children are ticked in any state, so pausing just this node does not hold them
    // back.
    if (state == TIME_SOURCE_ACTIVE)
        elapsed += units == TIME_SOURCE_SECONDS ? static_cast<int64_t>(time) : 1;
    TickChildren();
}

CConfigurableTimeSource* CConfigurableTimeSource::FindRunningCallback() {
    if (callbackRunning) return this;
    return CTimeSource::FindRunningCallback();
}

void CConfigurableTimeSource::MarkDestroy(bool recursive) {
    // Only a mark: the parent's Process takes the source out on its next visit.
    destroyMark = true;
    CTimeSource::MarkDestroy(recursive);
}

void CConfigurableTimeSource::Start() {
    // After the last repetition Fire leaves elapsed equal to the period. Without clearing it, a
    // restarted source would be due at the very next pass. The completed count is kept.
    if (repetitionsRemaining == 0) {
        repetitionsRemaining = repetitions;
        elapsed = 0;
    }
    CStatefulTimeSource::Start();
}

void CConfigurableTimeSource::StopSelf() {
    // A finished source keeps elapsed at the period, so its time remaining goes on reading as 0
    // after a stop.
    if (state == TIME_SOURCE_INITIAL || repetitionsRemaining == 0) return;
    state = TIME_SOURCE_STOPPED;
    elapsed = 0;
}

void CConfigurableTimeSource::Fire() {
    // The counts, state and elapsed time are settled before the callback runs, so the script reads
    // current values, and whatever it sets by stopping or reconfiguring the source is not
    // overwritten afterwards.
    ++repetitionsCompleted;
    // An endless source holds -1, which is neither counted down nor equal to 0, so it never takes
    // the finishing branch.
    if (repetitionsRemaining > 0) --repetitionsRemaining;
    if (repetitionsRemaining == 0) {
        // A self-destructing source goes after its last repetition instead
        // of stopping.
        if (type == TIME_SOURCE_SELF_DESTRUCTING) {
            destroyMark = true;
        } else {
            state = TIME_SOURCE_STOPPED;
        }
        elapsed = period;
    } else {
        // Keeps the overrun so the timer does not drift: with a period of 100000 and 250000
        // elapsed, 50000 remain and the extra whole period is dropped. When fired early at 40000,
        // elapsed becomes -60000, so the early firing takes the place of the one that was due.
        elapsed = elapsed >= period ? elapsed % period : elapsed - period;
    }

    // The callback may reconfigure this source, so the call works on its own
    // copies of the callee and the argument list. A callable value is a
    // number, a function reference or a method struct, which the proxy (or
    // the value the script holds) keeps alive: a plain copy is enough.
    const RValue callee = callback;
    std::vector<RValue*> arguments = argumentPointers;
    RValue result;
    result.flags = 0;
    RValue_InitUndefined(&result);
    auto* global = reinterpret_cast<CInstance*>(GC_GlobalObject());
    try {
        // While the flag is set, FindRunningCallback can tell which source the running script was
        // called from.
        RunningScope running(&callbackRunning);
        VM_CallMethod(global, global, &result, static_cast<int32_t>(arguments.size()), &callee,
                      arguments.empty() ? nullptr : arguments.data());
    } catch (...) {
        RValue_Free(&result);
        throw;
    }
    RValue_Free(&result);
}

bool CConfigurableTimeSource::Configure(double newPeriod, int32_t newUnits,
                                        const RValue* newCallback, const RValue* arguments,
                                        int64_t newRepetitions, int32_t expiry) {
    // The checks all come before the first store, so a refused call leaves the old configuration
    // in use. Each one returns after raising because the error may let execution continue.
    if (newUnits != TIME_SOURCE_SECONDS && newUnits != TIME_SOURCE_FRAMES) {
        g_pDebugConsole->Output(
            "Error: Time source units were invalid and so the period could not be validated.\n");
        Core_RaiseError("Illegal time source unit type: %d", newUnits);
        return false;
    }
    if (!newCallback || !RValue_IsCallable(newCallback)) {
        Core_RaiseError("Time source callback must be a method or function");
        return false;
    }
    if (arguments) {
        const ValueArray* array = RValue_Kind(arguments) == VALUE_ARRAY ? arguments->arr : nullptr;
        // An empty array may come without item storage; one with a length must have it.
        if (!array || (array->length > 0 && array->items == nullptr)) {
            Core_RaiseError("Time source callback arguments must be an array");
            return false;
        }
    }
    // Accepts -1 for endless and any positive count; 0 and -2 are refused.
    if (newRepetitions == 0 || newRepetitions < -1) {
        Core_RaiseError("Illegal time source repetition value: %d",
                        static_cast<int32_t>(newRepetitions));
        return false;
    }
    if (expiry != 0 && expiry != 1) {
        Core_RaiseError("Illegal time source expiry type: %d", expiry);
        return false;
    }

    period = StoredPeriod(newPeriod, newUnits);
    units = newUnits;
    repetitions = newRepetitions;
    expiryType = expiry;
    SetCallback(newCallback);
    ReleaseArguments();
    if (arguments) {
        ValueArray* source = arguments->arr;
        // Cloning gives up one of the source's references, but the caller's
        // value still holds the array: keep its count right so that a shared
        // array is still copied before a write.
        if (Array_CopyOnWrite) ++source->refcount;
        // A private copy, so later changes to the script's array do not alter the arguments.
        // argumentPointers points into its items, so the copy must live as long as they do.
        argumentArray = ValueArray_CloneRange(source, Array_CurrentOwnerToken, 0, ARRAY_ALL);
        ObjectContainer_Add(argumentArray->owner);
        for (int32_t i = 0; i < argumentArray->length; ++i)
            argumentPointers.push_back(&argumentArray->items[i]);
    }
    // Reconfiguring a running source also halts it and its descendants until they are started
    // again.
    SetStateTree(TIME_SOURCE_INITIAL);
    elapsed = 0;
    repetitionsCompleted = 0;
    repetitionsRemaining = repetitions;
    return true;
}

// Descendants only get their state reset; their own counts and elapsed times are untouched. The
// period, callback and arguments stay configured.
void CConfigurableTimeSource::Reset() {
    SetStateTree(TIME_SOURCE_INITIAL);
    repetitionsRemaining = repetitions;
    elapsed = 0;
    repetitionsCompleted = 0;
}

void CConfigurableTimeSource::SetCallback(const RValue* value) {
    ReleaseCallback();
    if (RValue_Kind(value) == VALUE_OBJECT && value->obj != nullptr) {
        // The proxy keeps the struct alive for the collector while the callback value only carries
        // its pointer. The two are set and dropped together, and ReleaseCallback tells the cases
        // apart by the proxy.
        callbackProxy = new TSCallback_GCProxy(value->obj);
        RValue_InitObject(&callback, value->obj);
        return;
    }
    RValue_CopyConstruct(&callback, value);
}

double CConfigurableTimeSource::PeriodInUnits() const {
    return units == TIME_SOURCE_FRAMES ? static_cast<double>(period)
                                       : static_cast<double>(period) / 1e6;
}

double CConfigurableTimeSource::TimeRemainingInUnits() const {
    // Between a tick and the following pass elapsed can exceed the period, so the difference is
    // held at 0. A period of 2000000 with 500000 elapsed reads as 1.5 seconds.
    const int64_t remaining = std::max<int64_t>(period - elapsed, 0);
    return units == TIME_SOURCE_FRAMES ? static_cast<double>(remaining)
                                       : static_cast<double>(remaining) / 1e6;
}

void CConfigurableTimeSource::ReleaseCallback() {
    if (callbackProxy) {
        // The struct value is held through the proxy, not counted here.
        ObjectContainer_Remove(callbackProxy);
        // Not deleted here: once it is out of the container, the collector frees it through Free
        // or FreeDeferred.
        callbackProxy = nullptr;
        RValue_InitUnset(&callback);
        return;
    }
    RValue_Free(&callback);
    RValue_InitUnset(&callback);
}

void CConfigurableTimeSource::ReleaseArguments() {
    // The pointers go first, since they refer to items of the array let go below. Calling this
    // again with nothing held is harmless.
    argumentPointers.clear();
    if (argumentArray) {
        ObjectContainer_Remove(argumentArray->owner);
        argumentArray = nullptr;
    }
}

// CSelfDestructingTimeSource

CSelfDestructingTimeSource::CSelfDestructingTimeSource(CTimeSource* owner)
    : CConfigurableTimeSource(owner) {
    // Replaces the type set by the base constructor. Fire tests this number to choose destruction
    // over stopping.
    type = TIME_SOURCE_SELF_DESTRUCTING;
}

void TimeSource_ResetIds() {
    // Valid only when the old roots are gone, because the next three sources made must get the ids
    // 0, 1 and 2.
    g_nextId = 0;
}
