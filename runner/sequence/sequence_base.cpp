/*
 * Hands out change stamps from one shared counter and gives sequence objects their common birth,
 * release and change test. An object takes a stamp when built and again in MarkChanged;
 * IsChangedSince compares it with the caller's, after at most one RefreshChangeStamp per counter
 * value. Both free calls end by deleting the object, so nothing may touch it afterwards.
 */
#include "runner/sequence/sequence_base.h"

#include "runner/core/gc.h"

namespace {
// Kept as an unsigned word so that the advance wraps instead of overflowing;
// read as the signed value the stamps compare.
uint32_t g_changeStamp = 1;
}  // namespace

int32_t Sequence_CurrentChangeStamp() { return int32_t(g_changeStamp); }

// Returns the value before the advance: at 5 it gives 5 and leaves 6, so the counter stands above
// the newest stamp.
int32_t Sequence_NextChangeStamp() {
    const int32_t stamp = int32_t(g_changeStamp);
    ++g_changeStamp;
    return stamp;
}

void Sequence_ResetChangeStamp() { g_changeStamp = 1; }

CSequenceBaseClass::CSequenceBaseClass() : ZQObjectBase(0, int32_t(VALUE_UNSET)) {
    objectKind = 0;
    GC_RegisterObject(this);
    changeStamp = Sequence_NextChangeStamp();
    refreshedStamp = changeStamp;
}

void CSequenceBaseClass::Free(bool keepSmallMap) {
    ZQObjectBase::Free(keepSmallMap);
    delete this;
}

void CSequenceBaseClass::FreeDeferred(bool keepSmallMap, DecrefQueue* queue) {
    ZQObjectBase::FreeDeferred(keepSmallMap, queue);
    delete this;
}

void CSequenceBaseClass::RefreshChangeStamp() {}

bool CSequenceBaseClass::IsChangedSince(int32_t stamp) {
    if (refreshedStamp < Sequence_CurrentChangeStamp()) {
        RefreshChangeStamp();
        refreshedStamp = Sequence_CurrentChangeStamp();
    }
    return stamp < changeStamp;
}

void CSequenceBaseClass::MarkChanged() { changeStamp = Sequence_NextChangeStamp(); }
