// The value encoding of rollback saved states: the writer context (RefIDs by
// identity, record positions of the saved instances), values of every kind,
// reference headers, objects with their members, animation curves, and the
// encoding of one value on its own. Every number is little-endian with no
// padding. Deep values are walked with an explicit work stack, so a list of
// any length is written without growing the thread's stack. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/core/hash_map.h"
#include "runner/core/rvalue.h"

class IBuffer;
class CAnimCurveChannel;
class CCurvePoint;
struct CInstance;
struct ValueArray;
struct VarMap;
struct ZQObjectBase;

// Reference kinds of a reference header (a u8).
constexpr uint8_t ROLLBACK_REF_NEW = 0;           // RefID, then the contents
constexpr uint8_t ROLLBACK_REF_BACK = 1;          // RefID of an earlier occurrence
constexpr uint8_t ROLLBACK_REF_OWNER = 2;         // the instance whose record holds the value
constexpr uint8_t ROLLBACK_REF_UNREGISTERED = 3;  // the contents, no RefID

// Little-endian writes at the buffer's position (a grow buffer grows).
void RollbackBytes_U8(IBuffer* buffer, uint8_t value);
void RollbackBytes_S16(IBuffer* buffer, int16_t value);
void RollbackBytes_U32(IBuffer* buffer, uint32_t value);
void RollbackBytes_S32(IBuffer* buffer, int32_t value);
void RollbackBytes_U64(IBuffer* buffer, uint64_t value);
void RollbackBytes_F32(IBuffer* buffer, float value);
void RollbackBytes_F64(IBuffer* buffer, double value);
// The text and its 0 byte; a missing text is the one-byte text 0x04.
void RollbackBytes_String(IBuffer* buffer, const char* text);
// Raw bytes as they are.
void RollbackBytes_Raw(IBuffer* buffer, const void* bytes, size_t count);
// Overwrites the s32 at a byte offset already written.
void RollbackBytes_PatchS32(IBuffer* buffer, uint32_t offset, int32_t value);
// The number of writes so far that could not put all their bytes (the buffer
// could not grow to hold them; such a write puts nothing). A writer compares
// it before and after its writes.
uint64_t RollbackBytes_Failures();
// The end past which a write fails: BUFFER_MAX_SIZE, unless a test lowers it
// to make a state too large cheaply. 0 restores BUFFER_MAX_SIZE.
void RollbackBytes_SetLimitForTest(uint64_t limit);

// Identity of an array owner or object to its RefID.
struct RollbackIdentityEntry {
    const void* key;
    int32_t refId;
    int32_t hash;
};
struct RollbackIdentityTraits : HashMapRules {
    using Key = const void*;
    using Entry = RollbackIdentityEntry;
    static int32_t Hash(const void* key);
    static const void* KeyOf(const RollbackIdentityEntry& entry) { return entry.key; }
    static bool Equal(const void* a, const void* b) { return a == b; }
};
// Instance id to a 0-based record position (or any int32 payload).
struct RollbackIdEntry {
    int32_t id;
    int32_t position;
    int32_t hash;
};
struct RollbackIdTraits : HashMapRules {
    using Key = int32_t;
    using Entry = RollbackIdEntry;
    static int32_t Hash(int32_t id);
    static int32_t KeyOf(const RollbackIdEntry& entry) { return entry.id; }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
};

// A HashMap that owns its storage.
template <typename Traits>
class RollbackTable : public HashMap<Traits> {
public:
    RollbackTable() { HashMap<Traits>::Init(); }
    ~RollbackTable() { HashMap<Traits>::Destroy(); }
    RollbackTable(const RollbackTable&) = delete;
    RollbackTable& operator=(const RollbackTable&) = delete;
};
using RollbackIdentityMap = RollbackTable<RollbackIdentityTraits>;
using RollbackIdMap = RollbackTable<RollbackIdTraits>;

// A member taken for writing: its slot and cell.
struct RollbackMember {
    int32_t slot;
    const RValue* cell;
};

// Appends the set members of a map (none for a null map) in ascending slot
// order; slot ids are unique in a map, so the order is the same on every save.
void Rollback_CollectMembers(const VarMap* map, std::vector<RollbackMember>& out);

// One step of the work stack: a value to write, an array whose elements are
// being written, or a member list being written.
struct RollbackWriteStep {
    enum Kind : uint8_t { Value, Elements, Members } kind;
    const RValue* value;       // Value
    const ValueArray* array;   // Elements
    const VarMap* map;         // Members
    uint32_t next;             // Elements, Members: next element or member
    uint32_t end;              // Elements, Members: one past the last
    uint32_t begin;            // Members: first member in the member arena
    uint32_t countAt;          // Members: byte offset of the count
};

// The context of one state or one single value.
class RollbackStateWriter {
public:
    RollbackStateWriter() = default;
    RollbackStateWriter(const RollbackStateWriter&) = delete;
    RollbackStateWriter& operator=(const RollbackStateWriter&) = delete;

    // Enters the saved instances' ids with their positions in record order
    // (before anything is written); mapping is on once one is entered.
    void MapInstances(const std::vector<CInstance*>& instances);
    bool MappingOn() const { return positions.count > 0; }
    // The record position of an instance id, or -1 when it is not saved.
    int32_t PositionOf(int32_t id) const;
    // Notes a write that failed since `failuresBefore` (a RollbackBytes_Failures
    // count); false once any write of this writer has failed.
    bool Check(uint64_t failuresBefore);

    // A write of this state could not put all its bytes: the state is cut.
    bool failed = false;
    int32_t nextRefId = 0;
    RollbackIdentityMap identities;
    RollbackIdMap positions;
    // Scratch of the walk, kept between values so a state reuses it.
    std::vector<RollbackWriteStep> steps;
    std::vector<RollbackMember> members;
};

// Writes one value: the kind word, then the payload by kind (arrays and
// objects with everything they reach). A kind with no encoding is reported
// as a runtime error after its kind word, and writing goes on. False once a
// write of this writer has failed (the buffer could not hold the bytes).
bool Rollback_WriteValue(RollbackStateWriter& writer, IBuffer* buffer, CInstance* owner, const RValue* value);
// Writes a member list: its count, then each set member in ascending slot
// order as name and value. count (may be null) gets the number written. A
// null map writes count 0. False once a write of this writer has failed.
bool Rollback_WriteVariables(RollbackStateWriter& writer, IBuffer* buffer, CInstance* owner, const VarMap* map,
                             int32_t* count);
// Writes the reference header of an array owner or object: true when nothing
// else is to be written (a back-reference, or the owner instance), false when
// the caller writes the contents (the RefID is assigned and recorded).
bool Rollback_WriteReference(RollbackStateWriter& writer, IBuffer* buffer, CInstance* owner,
                             const ZQObjectBase* object);
// Writes the object encoding of a value of kind object. False once a write
// of this writer has failed.
bool Rollback_WriteObject(RollbackStateWriter& writer, IBuffer* buffer, CInstance* owner, const RValue* value);
// The inline bodies of a curve channel (with its points) and of a point; a
// missing one is written as an empty channel or a zero point. False once a
// write of this writer has failed.
bool Rollback_WriteCurveChannel(RollbackStateWriter& writer, IBuffer* buffer, CInstance* owner,
                                const CAnimCurveChannel* channel);
bool Rollback_WriteCurvePoint(RollbackStateWriter& writer, IBuffer* buffer, CInstance* owner,
                              const CCurvePoint* point);

// The encoding of one value on its own: mapping off (a reference keeps its
// index), no owner instance, a fresh buffer; the bytes written.
std::vector<uint8_t> Rollback_EncodeValue(const RValue* value);
