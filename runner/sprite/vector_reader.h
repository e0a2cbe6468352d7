// The cursor the vector sprite readers walk their data with: a DataView over
// the block with a read position, each count checked against the words left
// before anything is sized by it, every word read charged to the load
// budget, and the first failure kept as the reader's error text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runner/core/load_budget.h"
#include "runner/gfx/data_view.h"

class VectorReader {
public:
    // Reads from offset start of the size bytes of data (offsets in errors
    // count from data). words is charged one unit a word read (and what the
    // reader makes from them); error receives the first failure, prefixed
    // with the tag.
    VectorReader(const uint8_t* data, size_t size, uint64_t start, const char* tag, LoadBudget* words,
                 std::string* error)
        : view_(data, size, tag, error), at_(start), words_(words) {}

    bool U32(uint32_t* out, const char* what) {
        if (!Charge(1, what) || !view_.U32(at_, out, what)) return false;
        at_ += 4;
        return true;
    }
    bool S32(int32_t* out, const char* what) {
        uint32_t v = 0;
        if (!U32(&v, what)) return false;
        *out = int32_t(v);
        return true;
    }
    bool F32(float* out, const char* what) {
        if (!Charge(1, what) || !view_.F32(at_, out, what)) return false;
        at_ += 4;
        return true;
    }
    // n words read and thrown away.
    bool Skip(uint64_t n, const char* what) {
        if (!Room(n, 1, what) || !Charge(n, what)) return false;
        at_ += 4 * n;
        return true;
    }
    // True when count items of wordsEach words fit the words left: checked
    // before a list of count items is sized. Charges nothing; the items'
    // words are charged as they are read.
    bool Room(uint64_t count, uint64_t wordsEach, const char* what) { return view_.Fits(at_, count, 4 * wordsEach, what); }
    // length bytes, padded to a multiple of 4, at the cursor.
    bool Bytes(uint64_t length, const uint8_t** out, const char* what) {
        const uint64_t padded = (length + 3) / 4;
        if (!Room(padded, 1, what) || !Charge(padded, what)) return false;
        *out = view_.File() + at_;
        at_ += 4 * padded;
        return true;
    }
    // Charges work made from the data that is not a word of it (textures,
    // masks) to the budget.
    bool Charge(uint64_t units, const char* what) {
        if (!words_->Take(units)) return view_.Fail("%s: the data asks for more than it holds", what);
        return true;
    }
    DataView& View() { return view_; }

private:
    DataView view_;
    uint64_t at_;
    LoadBudget* words_;
};
