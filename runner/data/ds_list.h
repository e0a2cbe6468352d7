// ds_list: a growable array of script values, index 0 first. Storage past
// the count always holds the real 0. Main thread, except that other threads
// may build lists while holding "DsMutex".
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

struct DS_GCProxy;

// A random draw in 0..n-1 (the runtime's generator), for Shuffle.
using DsRandomInt = uint32_t (*)(int32_t n);

class CDS_List {
public:
    CDS_List() = default;
    // Clears the list (destroying marked nested structures) and frees it.
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    // Appends; the capacity grows by 16 below 128 slots, else by an eighth.
    void Add(const RValue* value);
    // Stores at 0 <= index <= count, shifting later items up; else nothing.
    void Insert(int32_t index, const RValue* value);
    // Stores at index, extending the list with real 0s past its end; the
    // old value is copied to old when given. A negative index raises
    // "DS_LIST index is negative (%d)\n", an index of kMaxLength or more
    // "DS_LIST index is too large (%d)\n"; either changes nothing.
    void Set(int32_t index, const RValue* value, RValue* old = nullptr);
    // The most slots a Set may extend the list to (256 MiB of values): far
    // past any game's list, and a size the 32-bit count grows to safely.
    static constexpr int32_t kMaxLength = 1 << 24;
    // Overwrites an item in [0, count); otherwise raises
    // "ds_list_replace :: Trying to access an out-of-bounds index [| %d]".
    void Replace(int32_t index, const RValue* value);
    // Removes the item, shifting later ones down; out of range: nothing.
    void Delete(int32_t index);
    // The first index whose item equals the value within DsPrecision, or -1.
    int32_t FindIndex(const RValue* value) const;
    // The slot of an item, or null outside [0, count).
    RValue* GetItem(int32_t index) const;
    int32_t Size() const { return count_; }
    bool Empty() const { return count_ == 0; }
    int32_t Capacity() const { return capacity_; }
    // Sorts items ascending or descending; numbers go before strings that
    // are not numbers. The order of equal items is unspecified.
    void Sort(bool ascending);
    // 8 x count swaps of two slots drawn with random (first i1, then i2).
    void Shuffle(DsRandomInt random);
    // Makes the list a copy of the source (marks kept); null clears it.
    void Assign(const CDS_List* source);
    // Destroys the nested structures its marked items name, empties the
    // list (the storage stays) and lets the proxy go. Holds "DsMutex".
    void Clear();

    // The content as the hex text of its byte stream (a new block, free
    // with MemoryManager_Free); null when its records would take more than
    // DS_WRITE_MAX_BYTES.
    char* WriteToString() const;
    // Replaces the content from a text of WriteToString (or an older
    // version; legacy asks for the legacy record layout). False, with the
    // content unchanged, for a text of another kind.
    bool ReadFromString(const char* text, bool legacy);
    // The collector's walk over the items (from the proxy).
    void MarkValues(DS_GCProxy* owner) const;

private:
    void Reserve(int32_t capacity);
    void Store(int32_t index, const RValue* value);

    int32_t count_ = 0;
    int32_t capacity_ = 0;
    RValue* items_ = nullptr;
    DS_GCProxy* proxy_ = nullptr;
};
