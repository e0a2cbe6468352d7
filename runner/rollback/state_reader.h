// The reader of rollback saved states and of single values encoded on their
// own. The bytes are outside input: every read is checked against the bytes
// left, every count against what those bytes can hold, and the work charged
// to a load budget in proportion to the bytes. After damage (an unknown
// value kind or reference kind, or a read past the end) nothing more is
// read from that state; the other reports leave the bytes in step and
// reading goes on. Values are filled with an explicit work stack, so depth
// costs no thread stack. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/core/int_hash_map.h"
#include "runner/core/load_budget.h"
#include "runner/core/rvalue.h"

class IBuffer;
struct CInstance;
struct ZQObjectBase;

// Where a value read goes, so that an instance value found later can be put
// there: a member of an object, an element of an array (its owner), or the
// bound self of a method.
struct RollbackValuePlace {
    enum Kind : uint8_t { None, Member, Element, BoundSelf } kind = None;
    ZQObjectBase* holder = nullptr;
    int32_t slot = -1;  // member slot or element index
};

// An instance value whose instance was not found when it was read.
struct InstanceFixup {
    RollbackValuePlace place;
    int32_t id;
    int32_t objectIndex;
};

// One step of the reader's work stack.
struct RollbackReadStep {
    enum Kind : uint8_t { Elements, Members } kind;
    ZQObjectBase* holder;  // the array owner, or the object taking the members (null: read and dropped)
    CInstance* owner;
    uint32_t next;
    uint32_t end;  // Members: kNotStarted until the count is read
};

class RollbackStateReader {
public:
    // A reader of size bytes from data (not copied; they must outlive it).
    RollbackStateReader(const uint8_t* data, size_t size);
    RollbackStateReader(const RollbackStateReader&) = delete;
    RollbackStateReader& operator=(const RollbackStateReader&) = delete;

    // Checked little-endian reads; false (and damaged) when the field does
    // not lie whole in the bytes left.
    bool U8(uint8_t* out);
    bool S16(int16_t* out);
    bool U32(uint32_t* out);
    bool S32(int32_t* out);
    bool U64(uint64_t* out);
    bool F32(float* out);
    bool F64(double* out);
    // A text up to its 0 byte (a pointer into the bytes).
    bool Text(const char** out);
    // A count of items each at least leastBytes long; false (damaged) when
    // negative or more than the bytes left can hold.
    bool Count(int32_t* out, size_t leastBytes);
    // Takes budget for work beyond reading bytes; false (damaged) when spent.
    bool Charge(uint64_t units);
    // Marks the state damaged: nothing more is read.
    void Damage() { damaged = true; }

    size_t Left() const { return size_ - at_; }
    size_t Position() const { return at_; }

    // The saved instance ids in record order; mapping is on when not empty.
    std::vector<int32_t> mapping;
    // RefID to the array owner or object made for it.
    IntHashMap<ZQObjectBase> refs;
    std::vector<InstanceFixup> fixups;
    bool damaged = false;
    std::vector<RollbackReadStep> steps;

private:
    bool Take(void* out, size_t count);

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    LoadBudget budget_;
};

// Reads one value into out (raw storage; undefined when nothing is read):
// its kind word, its payload, and everything it reaches. container is the
// object that will hold it (write barriers), place where it lands (fixups).
// False once the state is damaged.
bool Rollback_ReadValue(RollbackStateReader& reader, CInstance* owner, ZQObjectBase* container,
                        const RollbackValuePlace& place, RValue* out);
// Reads a name and a value and sets the member of that name on the target
// (null target: read and dropped). False once damaged.
bool Rollback_ReadVariable(RollbackStateReader& reader, CInstance* owner, ZQObjectBase* target);
// Reads one instance record into an instance; newInstance binds it to the
// stored object type. False once damaged.
bool Rollback_ReadInstance(RollbackStateReader& reader, CInstance* instance, bool newInstance);
// The same into an instance outside the room: bound to its stored object
// type without joining its lists.
bool Rollback_ReadDetachedRecord(RollbackStateReader& reader, CInstance* instance);
// Fills the places of the fixups with the instances found now, reporting
// those still missing.
void Rollback_ResolveInstanceFixups(RollbackStateReader& reader);

// Reads the count and the records at the reader's position into new
// instances outside the room (the caller deletes them), appended in record
// order. False when the state was damaged (what was read is kept).
bool Rollback_ReadDetachedInstances(RollbackStateReader& reader, std::vector<CInstance*>* out);

// Restores the instance part of a state (at the reader's position, after
// the room field) into the live room: matches live managed instances by the
// id list (null: none), destroys those not listed (unless pending from a
// destroy at or before frame), reads the records into the matched ones or
// new ones, and resolves the fixups. False when the state was damaged.
bool Rollback_LoadState(RollbackStateReader& reader, const int32_t* ids, int32_t count, int64_t frame);

// Decodes a single value (mapping off, no owner, no fixups) into out (raw
// storage). False when the bytes were damaged; out then holds what was read.
bool Rollback_DecodeValue(const uint8_t* bytes, size_t size, RValue* out);

// The whole state as the listener loads it: frame (given back), room, the
// instance part into the live room, then exactly inputSize input bytes and
// the random state (restored). False for damaged or wrongly sized bytes.
bool Rollback_LoadGameState(const uint8_t* bytes, int32_t size, const int32_t* ids, int32_t count,
                            uint8_t* inputs, int32_t inputSize, int64_t* frame);

// What the reader needs of the runner above it; start-up installs it.
struct RollbackLoadServices {
    // Destroys an instance at once without its destroy event: its clean-up
    // event runs and it is marked destroyed.
    void (*destroyWithoutEvent)(CInstance* instance);
};
void Rollback_SetLoadServices(const RollbackLoadServices* services);
const RollbackLoadServices& Rollback_LoadServices();
