// The sequential containers: ds_stack (last in, first out), ds_queue (first
// in, first out, in one array with a moving head) and ds_priority (values
// with priorities in unsorted arrays). Main thread only.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

struct DS_GCProxy;

class CDS_Stack {
public:
    CDS_Stack() = default;
    virtual ~CDS_Stack();
    CDS_Stack(const CDS_Stack&) = delete;
    CDS_Stack& operator=(const CDS_Stack&) = delete;

    // Pushes; a full stack grows to count + 16 slots.
    void Push(const RValue* value);
    // Grows the storage to at least capacity slots at once.
    void Reserve(int32_t capacity);
    // The top slot after removing it, or null when empty: the caller moves
    // the value out and sets the slot to the real 0.
    RValue* Pop();
    RValue* Top() const;
    // Element index from the bottom (the top is Size() - 1), or null outside.
    RValue* Item(int32_t index) const;
    // Stores a copy of the value in element index; false outside.
    bool StoreAt(int32_t index, const RValue* value);
    int32_t Size() const { return count_; }
    bool Empty() const { return count_ == 0; }
    int32_t Capacity() const { return capacity_; }
    // Releases the values and frees the storage.
    void Clear();
    // A copy of the source's slots; null clears.
    void Assign(const CDS_Stack* source);
    // The content as the hex text of its byte stream (a new block, free
    // with MemoryManager_Free); null when its records would take more than
    // DS_WRITE_MAX_BYTES.
    char* WriteToString() const;
    // Replaces the content from a text of WriteToString (or an older
    // version; legacy asks for the legacy record layout). False, with the
    // content unchanged, for a text of another kind.
    bool ReadFromString(const char* text, bool legacy);
    void MarkValues(DS_GCProxy* owner) const;

private:
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    RValue* items_ = nullptr;
    DS_GCProxy* proxy_ = nullptr;
};

class CDS_Queue {
public:
    CDS_Queue() = default;
    virtual ~CDS_Queue();
    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    // Appends at the tail; a full array grows to tail + 16 slots.
    void Enqueue(const RValue* value);
    // Grows the storage to at least capacity slots at once.
    void Reserve(int32_t capacity);
    // The head slot after moving the head on (the caller copies the value
    // out and sets the slot to the real 0), or null when empty. Compacts
    // the array when the head passes 16 and half the tail.
    RValue* Dequeue();
    RValue* Head() const;
    RValue* Tail() const;
    int32_t Size() const { return tail_ - head_; }
    bool Empty() const { return head_ == tail_; }
    int32_t HeadIndex() const { return head_; }
    int32_t TailIndex() const { return tail_; }
    RValue* Slot(int32_t index) const { return &items_[index]; }
    // Stores a copy of the value in the element offset places after the
    // head; false outside the queue.
    bool StoreAt(int32_t offset, const RValue* value);
    // Releases every slot; head, tail and capacity become 0.
    void Clear();
    // A copy of the source's slots and indices; null clears.
    void Assign(const CDS_Queue* source);
    // The content as the hex text of its byte stream (a new block, free
    // with MemoryManager_Free); null when its records would take more than
    // DS_WRITE_MAX_BYTES.
    char* WriteToString() const;
    // Replaces the content from a text of WriteToString (or an older
    // version; legacy asks for the legacy record layout). False, with the
    // content unchanged, for a text of another kind.
    bool ReadFromString(const char* text, bool legacy);
    void MarkValues(DS_GCProxy* owner) const;

private:
    int32_t tail_ = 0;
    int32_t head_ = 0;
    int32_t capacity_ = 0;
    RValue* items_ = nullptr;
    DS_GCProxy* proxy_ = nullptr;
};

class CDS_Priority {
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const RValue* value, const RValue* priority);
    // Grows the storage to at least capacity entries at once.
    void Reserve(int32_t capacity);
    // Gives the first entry holding the value the new priority.
    void ChangePriority(const RValue* value, const RValue* priority);
    // Removes the first entry holding the value; the last entry fills the hole.
    void DeleteValue(const RValue* value);
    // out (raw storage) receives the value of the highest / lowest priority
    // (the lowest index wins a tie), which is removed; the real 0 when empty.
    void DeleteMax(RValue* out);
    void DeleteMin(RValue* out);
    RValue* FindMax() const;
    RValue* FindMin() const;
    // The priority slot of the first entry holding the value, or null.
    RValue* FindPriority(const RValue* value) const;
    int32_t Size() const { return count_; }
    bool Empty() const { return count_ == 0; }
    RValue* ValueAt(int32_t index) const { return &values_[index]; }
    RValue* PriorityAt(int32_t index) const { return &priorities_[index]; }
    // Stores a copy of the value in value index (storage order); false
    // outside.
    bool StoreValueAt(int32_t index, const RValue* value);
    void Clear();
    void Assign(const CDS_Priority* source);
    // The content as the hex text of its byte stream (a new block, free
    // with MemoryManager_Free); null when its records would take more than
    // DS_WRITE_MAX_BYTES.
    char* WriteToString() const;
    // Replaces the content from a text of WriteToString (or an older
    // version; legacy asks for the legacy record layout). False, with the
    // content unchanged, for a text of another kind.
    bool ReadFromString(const char* text, bool legacy);
    void MarkValues(DS_GCProxy* owner) const;

private:
    int32_t Best(int32_t sign) const;
    void DeleteBest(int32_t sign, RValue* out);
    int32_t FindValue(const RValue* value) const;
    void RemoveAt(int32_t index);

    int32_t count_ = 0;
    int32_t capacity_ = 0;
    RValue* values_ = nullptr;
    RValue* priorities_ = nullptr;
    DS_GCProxy* proxy_ = nullptr;
};
