// The cost one read of outside bytes may take. A reader sets the budget from
// the size of its input at the start and charges every entry it makes, every
// text it copies and every list it sizes; entries that point at the same bytes
// again and again then run it out, and the read is refused instead of taking
// memory or time out of proportion to the input. Any thread (one per read).
#pragma once

#include <cstdint>
#include <cstring>

class LoadBudget {
public:
    explicit LoadBudget(uint64_t units) : left_(units) {}

    // Takes n units; false, with nothing taken, when fewer are left.
    bool Take(uint64_t n) {
        if (n > left_) return false;
        Charge(n);
        return true;
    }
    // Takes count items of size units each, the product checked first.
    bool TakeItems(uint64_t count, uint64_t size) {
        if (size != 0 && count > left_ / size) return false;
        Charge(count * size);
        return true;
    }
    // Takes the bytes of a copied text with its terminator (null: nothing).
    bool TakeText(const char* text) { return text == nullptr || Take(uint64_t(std::strlen(text)) + 1); }
    // Takes up to n units and answers how many were taken: for readers that
    // keep as much as the input can hold instead of refusing.
    uint64_t TakeUpTo(uint64_t n) {
        const uint64_t taken = n < left_ ? n : left_;
        Charge(taken);
        return taken;
    }

    uint64_t Left() const { return left_; }

    // Units every budget of the calling thread has given out so far: the
    // work a reader did, which the readers' cost tests compare between
    // inputs of different sizes.
    static uint64_t TakenOnThisThread() { return takenOnThisThread_; }

private:
    void Charge(uint64_t n) {
        left_ -= n;
        takenOnThisThread_ += n;
    }

    uint64_t left_;
    static inline thread_local uint64_t takenOnThisThread_ = 0;
};
