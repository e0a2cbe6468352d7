// Counted copies of a call's argument values, kept on the stack up to 2048
// bytes and released however the call ends, also when a script error unwinds
// it. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/core/rvalue.h"

class ArgumentCopies {
public:
    // Copies of count values laid out one after another.
    ArgumentCopies(const RValue* source, int32_t count) : count_(count < 0 ? 0 : count) {
        Reserve();
        for (int32_t i = 0; i < count_; ++i) RValue_CopyConstruct(&values_[i], &source[i]);
    }
    // Copies of the values that count pointers point at.
    ArgumentCopies(RValue* const* sources, int32_t count) : count_(count < 0 ? 0 : count) {
        Reserve();
        for (int32_t i = 0; i < count_; ++i) RValue_CopyConstruct(&values_[i], sources[i]);
    }
    ~ArgumentCopies() {
        for (int32_t i = 0; i < count_; ++i) RValue_Free(&values_[i]);
    }
    ArgumentCopies(const ArgumentCopies&) = delete;
    ArgumentCopies& operator=(const ArgumentCopies&) = delete;

    // The copies, or null when there are none.
    RValue* Values() { return count_ > 0 ? values_ : nullptr; }

private:
    static constexpr int32_t kStackCount = int32_t(2048 / sizeof(RValue));

    void Reserve() {
        if (count_ <= kStackCount) return;
        heap_.resize(size_t(count_));
        values_ = heap_.data();
    }

    int32_t count_;
    RValue stack_[kStackCount];
    RValue* values_ = stack_;
    std::vector<RValue> heap_;
};
