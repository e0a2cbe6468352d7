// The member-name slots of a fixed list of names, for built-ins that build
// result structs: looked up on first use, and again after Forget (a new
// game makes its variable-name tables anew). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/vm/code_variable.h"

template <size_t N>
class NameSlots {
public:
    explicit constexpr NameSlots(const char* const (&names)[N]) : names_(names) {}

    // The slot of names[key].
    int32_t operator[](size_t key) {
        if (!found_) {
            for (size_t i = 0; i < N; ++i) slots_[i] = Variable_FindOrAddName(names_[i]);
            found_ = true;
        }
        return slots_[key];
    }
    void Forget() { found_ = false; }

private:
    const char* const (&names_)[N];
    int32_t slots_[N] = {};
    bool found_ = false;
};
