// ds_stack, ds_queue and ds_priority storage and operations.
#include "runner/data/ds_sequence.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "runner/core/gc.h"
#include "runner/core/owner_scope.h"
#include "runner/core/value_ops.h"
#include "runner/data/ds_table.h"
#include "runner/data/ds_value.h"

namespace {

// Grows a slot array to capacity slots, the new ones the real 0.
RValue* GrowSlots(RValue* items, int32_t oldCapacity, int32_t capacity) {
    // Realloc moves the slots as raw bytes, so no reference count changes. The array may move,
    // which makes slot pointers handed out earlier stale. On failure this throws before the caller
    // has touched its own pointer, so the container stays as it was.
    void* grown = std::realloc(items, static_cast<size_t>(capacity) * sizeof(RValue));
    if (grown == nullptr) throw std::bad_alloc();
    auto* slots = static_cast<RValue*>(grown);
    // Clear walks the whole capacity and not just the live elements, so a slot that was never
    // written must already hold a valid value.
    std::memset(static_cast<void*>(slots + oldCapacity), 0,
                static_cast<size_t>(capacity - oldCapacity) * sizeof(RValue));
    return slots;
}

// Releases slots 0..count-1 and frees the array.
void FreeSlots(RValue*& items, int32_t count) {
    for (int32_t i = 0; i < count; ++i) Ds_ClearSlot(&items[i]);
    std::free(items);
    items = nullptr;
}

// A copy of count source slots into a fresh array of capacity slots.
RValue* CopySlots(const RValue* source, int32_t count, int32_t capacity, DS_GCProxy* proxy) {
    // Only the first count slots are copied and the rest stay zero. A value popped from the source
    // but still lying above its count does not come along.
    RValue* items = capacity > 0 ? GrowSlots(nullptr, 0, capacity) : nullptr;
    for (int32_t i = 0; i < count; ++i) Ds_StoreValue(&items[i], &source[i], proxy);
    return items;
}

double Precision() { return DsPrecision.load(std::memory_order_relaxed); }

}  // namespace

// CDS_Stack

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Push(const RValue* value) {
    // Growth starts from the count: an empty stack gets 16 slots, and the 17th push finds count 16
    // and capacity 16 and grows to 32.
    if (count_ >= capacity_) {
        items_ = GrowSlots(items_, capacity_, count_ + 16);
        capacity_ = count_ + 16;
    }
    // Must come before the store, which is handed proxy_ and has to see what this call leaves
    // there.
    DsProxy_Ensure(proxy_, DS_KIND_STACK, this, value, nullptr);
    Ds_StoreValue(&items_[count_], value, proxy_);
    ++count_;
}

void CDS_Stack::Reserve(int32_t capacity) {
    if (capacity <= capacity_) return;
    items_ = GrowSlots(items_, capacity_, capacity);
    capacity_ = capacity;
}

// The slot is neither released nor zeroed here. The pointer stays good until the storage grows or
// is freed, and the next Push writes into the same slot.
RValue* CDS_Stack::Pop() {
    if (count_ == 0) return nullptr;
    --count_;
    return &items_[count_];
}

RValue* CDS_Stack::Top() const { return count_ == 0 ? nullptr : &items_[count_ - 1]; }

RValue* CDS_Stack::Item(int32_t index) const {
    return index >= 0 && index < count_ ? &items_[index] : nullptr;
}

bool CDS_Stack::StoreAt(int32_t index, const RValue* value) {
    if (index < 0 || index >= count_) return false;
    DsProxy_Ensure(proxy_, DS_KIND_STACK, this, value, nullptr);
    Ds_StoreValue(&items_[index], value, proxy_);
    return true;
}

// The offset counts from the head and not from slot 0: with head 3 and tail 5, offset 1 is slot 4
// and offset 2 is refused.
bool CDS_Queue::StoreAt(int32_t offset, const RValue* value) {
    if (offset < 0 || offset >= tail_ - head_) return false;
    DsProxy_Ensure(proxy_, DS_KIND_QUEUE, this, value, nullptr);
    Ds_StoreValue(&items_[head_ + offset], value, proxy_);
    return true;
}

bool CDS_Priority::StoreValueAt(int32_t index, const RValue* value) {
    if (index < 0 || index >= count_) return false;
    DsProxy_Ensure(proxy_, DS_KIND_PRIORITY, this, value, nullptr);
    Ds_StoreValue(&values_[index], value, proxy_);
    return true;
}

void CDS_Stack::Clear() {
    // A popped value stays in its slot until overwritten, so the whole
    // storage is released.
    FreeSlots(items_, capacity_);
    count_ = 0;
    capacity_ = 0;
    DsProxy_Release(proxy_);
}

void CDS_Stack::Assign(const CDS_Stack* source) {
    // This test has to precede Clear, which would otherwise empty the very stack that is to be
    // copied.
    if (source == this) return;
    Clear();
    if (source == nullptr) return;
    // The copy gets a proxy of its own, tied to this stack, and gets it before CopySlots so that
    // the values are stored under it and not under the source's.
    if (source->proxy_ != nullptr) proxy_ = new DS_GCProxy(DS_KIND_STACK, this);
    items_ = CopySlots(source->items_, source->count_, source->capacity_, proxy_);
    count_ = source->count_;
    capacity_ = source->capacity_;
}

void CDS_Stack::MarkValues(DS_GCProxy* owner) const {
    for (int32_t i = 0; i < count_; ++i) GC_MarkValue(&items_[i], owner);
}

// CDS_Queue

CDS_Queue::~CDS_Queue() { Clear(); }

void CDS_Queue::Enqueue(const RValue* value) {
    // The test uses the tail and not the number of elements, so slots before the head do not count
    // as room here. Dequeue wins them back when it compacts.
    if (tail_ >= capacity_) {
        items_ = GrowSlots(items_, capacity_, tail_ + 16);
        capacity_ = tail_ + 16;
    }
    DsProxy_Ensure(proxy_, DS_KIND_QUEUE, this, value, nullptr);
    Ds_StoreValue(&items_[tail_], value, proxy_);
    ++tail_;
}

void CDS_Queue::Reserve(int32_t capacity) {
    if (capacity <= capacity_) return;
    items_ = GrowSlots(items_, capacity_, capacity);
    capacity_ = capacity;
}

RValue* CDS_Queue::Dequeue() {
    if (head_ == tail_) return nullptr;
    RValue* answer = &items_[head_];
    ++head_;
    // With tail 40, the dequeue that moves the head to 21 compacts (21 > 20): slots 21..39 go to
    // 0..18, and the answered slot 20 is untouched. At head 20 nothing moves yet.
    if (head_ > 16 && head_ > tail_ / 2) {
        // The answered slot lies before the moved range, which never
        // reaches back to it (head > tail / 2 keeps the ranges apart).
        for (int32_t i = head_; i < tail_; ++i) {
            // The raw copy overwrites the target without releasing it, so callers must already
            // have emptied the slots dequeued earlier. Zeroing the origin leaves one owner for
            // each value; otherwise Clear would release it twice.
            std::memcpy(static_cast<void*>(&items_[i - head_]), &items_[i], sizeof(RValue));
            std::memset(static_cast<void*>(&items_[i]), 0, sizeof(RValue));
        }
        // The tail is shifted while head_ still holds the distance; in the example above it
        // becomes 19.
        tail_ -= head_;
        head_ = 0;
    }
    return answer;
}

RValue* CDS_Queue::Head() const { return head_ == tail_ ? nullptr : &items_[head_]; }

RValue* CDS_Queue::Tail() const { return head_ == tail_ ? nullptr : &items_[tail_ - 1]; }

void CDS_Queue::Clear() {
    FreeSlots(items_, capacity_);
    head_ = 0;
    tail_ = 0;
    capacity_ = 0;
    DsProxy_Release(proxy_);
}

void CDS_Queue::Assign(const CDS_Queue* source) {
    if (source == this) return;
    Clear();
    if (source == nullptr) return;
    if (source->proxy_ != nullptr) proxy_ = new DS_GCProxy(DS_KIND_QUEUE, this);
    // Copies from slot 0 up to the tail, dequeued slots included, so that the source's head and
    // tail indices fit the copy unchanged.
    items_ = CopySlots(source->items_, source->tail_, source->capacity_, proxy_);
    head_ = source->head_;
    tail_ = source->tail_;
    capacity_ = source->capacity_;
}

void CDS_Queue::MarkValues(DS_GCProxy* owner) const {
    for (int32_t i = head_; i < tail_; ++i) GC_MarkValue(&items_[i], owner);
}

// CDS_Priority

CDS_Priority::~CDS_Priority() { Clear(); }

void CDS_Priority::Add(const RValue* value, const RValue* priority) {
    // Both arrays share one capacity. It is raised only after both have grown, so a throw between
    // the two leaves it at a size that both still have.
    if (count_ >= capacity_) {
        values_ = GrowSlots(values_, capacity_, count_ + 16);
        priorities_ = GrowSlots(priorities_, capacity_, count_ + 16);
        capacity_ = count_ + 16;
    }
    DsProxy_Ensure(proxy_, DS_KIND_PRIORITY, this, value, priority);
    Ds_StoreValue(&values_[count_], value, proxy_);
    Ds_StoreValue(&priorities_[count_], priority, proxy_);
    ++count_;
}

void CDS_Priority::Reserve(int32_t capacity) {
    if (capacity <= capacity_) return;
    values_ = GrowSlots(values_, capacity_, capacity);
    priorities_ = GrowSlots(priorities_, capacity_, capacity);
    capacity_ = capacity;
}

// A linear scan in storage order that takes the first value comparing equal within the current
// precision, or gives -1.
int32_t CDS_Priority::FindValue(const RValue* value) const {
    const double precision = Precision();
    for (int32_t i = 0; i < count_; ++i) {
        if (RValue_Compare(&values_[i], value, precision, false) == 0) return i;
    }
    return -1;
}

int32_t CDS_Priority::Best(int32_t sign) const {
    if (count_ == 0) return -1;
    const double precision = Precision();
    int32_t best = 0;
    for (int32_t i = 1; i < count_; ++i) {
        const int32_t order = RValue_Compare(&priorities_[i], &priorities_[best], precision, false);
        // Sign 1 looks for the highest priority and -1 for the lowest. The result -2 means the
        // pair has no order and must be skipped, since -2 * -1 would count as a win. The strict
        // test keeps the lowest index on a tie: priorities 3, 7, 7 with sign 1 give index 1.
        if (order != -2 && order * sign > 0) best = i;
    }
    return best;
}

// The index must be valid, as it is not checked. Storage order is not kept: removing entry 1 of 4
// moves entry 3 into slot 1 and zeroes slot 3, so that the moved value has one owner. Removing the
// last entry needs no move.
void CDS_Priority::RemoveAt(int32_t index) {
    Ds_ClearSlot(&values_[index]);
    Ds_ClearSlot(&priorities_[index]);
    --count_;
    if (index != count_) {
        std::memcpy(static_cast<void*>(&values_[index]), &values_[count_], sizeof(RValue));
        std::memcpy(static_cast<void*>(&priorities_[index]), &priorities_[count_], sizeof(RValue));
        std::memset(static_cast<void*>(&values_[count_]), 0, sizeof(RValue));
        std::memset(static_cast<void*>(&priorities_[count_]), 0, sizeof(RValue));
    }
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority) {
    const int32_t index = FindValue(value);
    if (index < 0) return;
    DsProxy_Ensure(proxy_, DS_KIND_PRIORITY, this, value, priority);
    Ds_StoreValue(&priorities_[index], priority, proxy_);
}

void CDS_Priority::DeleteValue(const RValue* value) {
    const int32_t index = FindValue(value);
    if (index >= 0) RemoveAt(index);
}

void CDS_Priority::DeleteBest(int32_t sign, RValue* out) {
    // out is raw storage, so it is initialised without releasing anything, and it already holds
    // the real 0 if the queue turns out to be empty.
    RValue_InitReal(out, 0.0);
    out->flags = 0;
    const int32_t best = Best(sign);
    if (best < 0) return;
    // The copy is taken before RemoveAt, which clears the slot.
    RValue_CopyConstruct(out, &values_[best]);
    RemoveAt(best);
}

void CDS_Priority::DeleteMax(RValue* out) { DeleteBest(1, out); }

void CDS_Priority::DeleteMin(RValue* out) { DeleteBest(-1, out); }

// The pointer leads into the storage, so adding or removing an entry can make it stale or let it
// show another entry's value.
RValue* CDS_Priority::FindMax() const {
    const int32_t best = Best(1);
    return best < 0 ? nullptr : &values_[best];
}

RValue* CDS_Priority::FindMin() const {
    const int32_t best = Best(-1);
    return best < 0 ? nullptr : &values_[best];
}

RValue* CDS_Priority::FindPriority(const RValue* value) const {
    const int32_t index = FindValue(value);
    return index < 0 ? nullptr : &priorities_[index];
}

void CDS_Priority::Clear() {
    FreeSlots(values_, capacity_);
    FreeSlots(priorities_, capacity_);
    count_ = 0;
    capacity_ = 0;
    DsProxy_Release(proxy_);
}

void CDS_Priority::Assign(const CDS_Priority* source) {
    if (source == this) return;
    Clear();
    if (source == nullptr) return;
    if (source->proxy_ != nullptr) proxy_ = new DS_GCProxy(DS_KIND_PRIORITY, this);
    values_ = CopySlots(source->values_, source->count_, source->capacity_, proxy_);
    priorities_ = CopySlots(source->priorities_, source->count_, source->capacity_, proxy_);
    count_ = source->count_;
    capacity_ = source->capacity_;
}

void CDS_Priority::MarkValues(DS_GCProxy* owner) const {
    // An entry's priority can hold a collected value just as its value can, so both are marked.
    for (int32_t i = 0; i < count_; ++i) {
        GC_MarkValue(&values_[i], owner);
        GC_MarkValue(&priorities_[i], owner);
    }
}
