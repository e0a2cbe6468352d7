// Scope guards for the owners that value writes report to the collector:
// the owner stack the write barrier reads, and the variable owner that
// Array_ReadElement names. Both are put back on every exit, also when a
// setter or a read raises a script error. Main thread only.
#pragma once

#include "runner/core/gc.h"
#include "runner/core/value_array.h"

// Pushes an owner for the writes of a scope and pops it however the scope ends.
class OwnerScope {
public:
    explicit OwnerScope(ZQObjectBase* owner) { OwnerStack_Push(owner); }
    ~OwnerScope() { OwnerStack_Pop(1); }
    OwnerScope(const OwnerScope&) = delete;
    OwnerScope& operator=(const OwnerScope&) = delete;
};

// Names the object holding the variable for Array_ReadElement, restoring
// the previous owner however the scope ends.
class VariableOwnerScope {
public:
    explicit VariableOwnerScope(ZQObjectBase* owner) : saved_(Array_VariableOwner) {
        Array_VariableOwner = owner;
    }
    ~VariableOwnerScope() { Array_VariableOwner = saved_; }
    VariableOwnerScope(const VariableOwnerScope&) = delete;
    VariableOwnerScope& operator=(const VariableOwnerScope&) = delete;

private:
    ZQObjectBase* saved_;
};
