// ds_list storage, growth, search, sort, shuffle, copy and clear.
#include "runner/data/ds_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/owner_scope.h"
#include "runner/core/value_ops.h"
#include "runner/data/ds_sort.h"
#include "runner/data/ds_table.h"
#include "runner/data/ds_value.h"


// Keeps script values in one block grown by realloc, with count_ as the used length and capacity_
// as the allocated one. Storing a value first settles the collector proxy in proxy_, then writes
// the slot with that proxy as owner. Insert, Delete and Shuffle move slots as raw bytes, so
// ownership travels with the bytes and a slot left behind is reset rather than released. Clear
// destroys marked nested structures while the items still name them, and only then releases the
// slots and the proxy.
CDS_List::~CDS_List() {
    Clear();
    std::free(items_);
}

// Never shrinks. When realloc fails it throws before items_ or capacity_ changes, so the old block
// stays valid. Pointers from GetItem go stale once the block moves.
void CDS_List::Reserve(int32_t capacity) {
    if (capacity <= capacity_) return;
    void* grown = std::realloc(items_, static_cast<size_t>(capacity) * sizeof(RValue));
    if (grown == nullptr) throw std::bad_alloc();
    items_ = static_cast<RValue*>(grown);
    // Set depends on this fill: the slots it skips when extending become items without being
    // written.
    std::memset(static_cast<void*>(items_ + capacity_), 0,
                static_cast<size_t>(capacity - capacity_) * sizeof(RValue));
    capacity_ = capacity;
}

void CDS_List::Store(int32_t index, const RValue* value) {
    DsProxy_Ensure(proxy_, DS_KIND_LIST, this, value, nullptr);
    Ds_StoreValue(&items_[index], value, proxy_);
}

void CDS_List::Add(const RValue* value) {
    // From empty, the capacity runs 16, 32 and so on to 128, then 144, 162, 182, since 128 / 8 =
    // 16, 144 / 8 = 18 and 162 / 8 = 20.
    if (count_ >= capacity_) Reserve(capacity_ < 128 ? capacity_ + 16 : capacity_ + capacity_ / 8);
    Store(count_, value);
    ++count_;
}

void CDS_List::Insert(int32_t index, const RValue* value) {
    if (index < 0 || index > count_) return;
    if (count_ >= capacity_) Reserve(count_ + 16);
    DsProxy_Ensure(proxy_, DS_KIND_LIST, this, value, nullptr);
    // The shifted slots move whole; the freed slot is then raw storage.
    std::memmove(static_cast<void*>(items_ + index + 1), items_ + index,
                 static_cast<size_t>(count_ - index) * sizeof(RValue));
    // The slot still holds the bytes of the item now at index + 1. Storing over them would release
    // that item's value, so the slot is made a plain real first.
    RValue_InitReal(&items_[index], 0.0);
    items_[index].flags = 0;
    ++count_;
    Ds_StoreValue(&items_[index], value, proxy_);
}

void CDS_List::Set(int32_t index, const RValue* value, RValue* old) {
    if (index < 0) {
        Core_RaiseError("DS_LIST index is negative (%d)\n", index);
        return;
    }
    if (index >= kMaxLength) {
        Core_RaiseError("DS_LIST index is too large (%d)\n", index);
        return;
    }
    if (index >= count_) {
        // On a list of 2 items, index 5 gives count 6 and leaves slots 2 to 4 as zeroes.
        count_ = index + 1;
        if (count_ >= capacity_) Reserve(count_ + 16);
    }
    if (old != nullptr) RValue_Assign(old, &items_[index]);
    Store(index, value);
}

void CDS_List::Replace(int32_t index, const RValue* value) {
    if (index < 0 || index >= count_) {
        Core_RaiseError("ds_list_replace :: Trying to access an out-of-bounds index [| %d]", index);
        return;
    }
    Store(index, value);
}

void CDS_List::Delete(int32_t index) {
    if (index < 0 || index >= count_) return;
    Ds_ClearSlot(&items_[index]);
    std::memmove(static_cast<void*>(items_ + index), items_ + index + 1,
                 static_cast<size_t>(count_ - index - 1) * sizeof(RValue));
    --count_;
    // The last slot's bytes now live one place lower, or were cleared above if it was the one
    // deleted, so it is zeroed without a second release.
    std::memset(static_cast<void*>(items_ + count_), 0, sizeof(RValue));
}

int32_t CDS_List::FindIndex(const RValue* value) const {
    const double precision = DsPrecision.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < count_; ++i) {
        if (RValue_Compare(&items_[i], value, precision, false) == 0) return i;
    }
    return -1;
}

RValue* CDS_List::GetItem(int32_t index) const {
    if (index < 0 || index >= count_) return nullptr;
    return &items_[index];
}

void CDS_List::Sort(bool ascending) {
    Ds_MergeSort(items_, count_, ascending ? 1 : -1, DsPrecision.load(std::memory_order_relaxed),
                 [](const RValue& item) { return &item; });
}

void CDS_List::Shuffle(DsRandomInt random) {
    // The product is 64-bit because 8 times a 32-bit count could overflow. 3 items give 24 swaps
    // and 48 draws; an empty list makes none, so random is not called with 0.
    const int64_t swaps = 8 * static_cast<int64_t>(count_);
    for (int64_t n = 0; n < swaps; ++n) {
        const uint32_t i1 = random(count_);
        const uint32_t i2 = random(count_);
        RValue held;
        std::memcpy(static_cast<void*>(&held), &items_[i1], sizeof(RValue));
        std::memcpy(static_cast<void*>(&items_[i1]), &items_[i2], sizeof(RValue));
        std::memcpy(static_cast<void*>(&items_[i2]), &held, sizeof(RValue));
    }
}

void CDS_List::Assign(const CDS_List* source) {
    if (source == this) return;
    if (source == nullptr) {
        Clear();
        return;
    }
    // The previous items are released without destroying what they mark:
    // the copy may name the same nested structures.
    for (int32_t i = 0; i < count_; ++i) Ds_ClearSlot(&items_[i]);
    Reserve(source->capacity_);
    if (proxy_ == nullptr && source->proxy_ != nullptr) proxy_ = new DS_GCProxy(DS_KIND_LIST, this);
    OwnerScope owner(proxy_);
    for (int32_t i = 0; i < source->count_; ++i) RValue_Assign(&items_[i], &source->items_[i]);
    count_ = source->count_;
}

void CDS_List::Clear() {
    DsMutexGuard lock;
    Ds_DestroyNested(DS_KIND_LIST, this);
    for (int32_t i = 0; i < count_; ++i) Ds_ClearSlot(&items_[i]);
    if (capacity_ > 0) std::memset(static_cast<void*>(items_), 0, static_cast<size_t>(capacity_) * sizeof(RValue));
    count_ = 0;
    DsProxy_Release(proxy_);
}

void CDS_List::MarkValues(DS_GCProxy* owner) const {
    for (int32_t i = 0; i < count_; ++i) GC_MarkValue(&items_[i], owner);
}
