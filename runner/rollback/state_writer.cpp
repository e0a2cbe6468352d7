// The value encoding of rollback saved states, walked with an explicit work
// stack in the order a recursive writer would take: a value's payload, then
// for a new array its elements one by one, for a new object its body and its
// members, each member's value written whole before the next member's name.
#include "runner/rollback/state_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "runner/core/instance.h"
#include "runner/core/int_hash_map.h"
#include "runner/core/object.h"
#include "runner/core/object_hash_set.h"
#include "runner/core/object_kinds.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/core/var_map.h"
#include "runner/data/buffer.h"
#include "runner/lib/builtins_type.h"
#include "runner/sequence/anim_curve.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/vm_error.h"

// Put copies a value's bytes as they lie in memory, while the reader takes fields as
// little-endian, so a build for another byte order stops here.
static_assert(std::endian::native == std::endian::little, "saved states are written in host order");

namespace rollback_state_writer {
namespace {

// The end of a member-list step that has not taken its members yet.
constexpr uint32_t kNotStarted = UINT32_MAX;

// Writes that could not put their bytes, and the end no write may pass.
uint64_t g_failures = 0;
// Shared by all buffers written through these functions; RollbackBytes_SetLimitForTest lowers or
// restores it.
uint64_t g_limit = BUFFER_MAX_SIZE;

// Raw writes grow a buffer to the exact end; a state grows by doubling, so
// its cost stays in proportion to its size. False when the end is past the
// limit or the buffer did not grow to it.
bool Reserve(IBuffer* buffer, size_t count) {
    // Added in 64 bits, so an end past the 32-bit range is compared with the limit and does not
    // wrap to a small number.
    const uint64_t end = uint64_t(buffer->position) + count;
    if (end > g_limit) return false;
    if (end <= buffer->size) return true;
    // Takes the larger of the needed end and twice the size, capped at the limit. With size 128
    // and position 120, 20 more bytes need 140 and get 256, while 300 more need 420 and get 420.
    buffer->Resize(int32_t(std::min<uint64_t>(std::max<uint64_t>(end, 2ull * buffer->size), g_limit)));
    return end <= buffer->size;
}

// A failed write only raises the count and the walk continues. A later, smaller write may still
// fit, so the bytes after a failure are out of step, and callers must compare the count before
// they use the buffer.
void PutBytes(IBuffer* buffer, const void* bytes, size_t count) {
    if (count == 0) return;
    if (!Reserve(buffer, count) || buffer->WriteRaw(bytes, 1, int32_t(count)) != int32_t(count)) ++g_failures;
}

// The type of the argument alone sets the width in the state, which is why the RollbackBytes
// functions take fixed-width types.
template <typename T>
void Put(IBuffer* buffer, T value) {
    PutBytes(buffer, &value, sizeof value);
}

// A null point still puts its six floats, all zero (24 bytes), so the point count written before
// it stays true.
void WritePointBody(IBuffer* buffer, const CCurvePoint* point) {
    const float fields[6] = {point ? point->posx : 0.0f,       point ? point->value : 0.0f,
                             point ? point->inHandleX : 0.0f,  point ? point->inHandleY : 0.0f,
                             point ? point->outHandleX : 0.0f, point ? point->outHandleY : 0.0f};
    PutBytes(buffer, fields, sizeof fields);
}

// Order: name, type, iterations, point count, points. A null channel takes 13 bytes: 1 for the
// empty name and 4 for each of three numbers.
void WriteChannelBody(IBuffer* buffer, const CAnimCurveChannel* channel) {
    if (channel == nullptr) {
        // An empty entry reads back as a new channel: unnamed, linear, the
        // default iterations, no points.
        RollbackBytes_String(buffer, "");
        RollbackBytes_S32(buffer, ANIMCURVE_LINEAR);
        RollbackBytes_S32(buffer, 16);
        RollbackBytes_S32(buffer, 0);
        return;
    }
    RollbackBytes_String(buffer, channel->name ? channel->name->c_str() : "");
    RollbackBytes_S32(buffer, channel->type);
    RollbackBytes_S32(buffer, channel->iterations);
    RollbackBytes_S32(buffer, int32_t(channel->points.size()));
    for (const CCurvePoint* point : channel->points) WritePointBody(buffer, point);
}

// The channels are written in place without reference ids, so a channel that is also reached as a
// value of its own is written again there.
void WriteCurveBody(IBuffer* buffer, const CAnimCurve* curve) {
    RollbackBytes_String(buffer, curve->name ? curve->name->c_str() : "");
    RollbackBytes_S32(buffer, int32_t(curve->channels.size()));
    RollbackBytes_S32(buffer, curve->loadedFromGameData ? 1 : 0);
    for (const CAnimCurveChannel* channel : curve->channels) WriteChannelBody(buffer, channel);
}

// One walk: the writer, the buffer and the owner instance of the record.
struct Walk {
    RollbackStateWriter& writer;
    IBuffer* buffer;
    CInstance* owner;

    // Nothing is collected or written at the push. The step waits with kNotStarted until it is on
    // top of the stack, so that the count lands after whatever was pushed above it, such as a
    // method's bound self.
    void PushMembers(const VarMap* map) {
        RollbackWriteStep step{};
        step.kind = RollbackWriteStep::Members;
        step.map = map;
        step.end = kNotStarted;
        writer.steps.push_back(step);
    }

    // Takes the set members of the map into the arena, sorted by slot; the
    // step's range. The count is written now and patched when done.
    void StartMembers(size_t index) {
        const VarMap* map = writer.steps[index].map;
        // The arena works as a stack like the steps: a nested list starts where this one ends and
        // is cut off again before this one goes on.
        const auto begin = uint32_t(writer.members.size());
        Rollback_CollectMembers(map, writer.members);
        RollbackWriteStep& step = writer.steps[index];
        step.begin = begin;
        step.next = begin;
        step.end = uint32_t(writer.members.size());
        // Kept as an offset, because the buffer's memory may move when it grows before the count
        // is patched.
        step.countAt = buffer->position;
        RollbackBytes_S32(buffer, 0);
    }

    // An array is known by its owner object. A null array, or one without an owner, is marked
    // unregistered and gets no id, so an ownerless array met twice is written out twice.
    void WriteArray(const RValue* value) {
        const ValueArray* array = value->arr;
        if (array == nullptr) {
            RollbackBytes_U8(buffer, ROLLBACK_REF_UNREGISTERED);
            RollbackBytes_S32(buffer, 0);
            return;
        }
        if (array->owner == nullptr) {
            RollbackBytes_U8(buffer, ROLLBACK_REF_UNREGISTERED);
        } else if (Rollback_WriteReference(writer, buffer, owner, array->owner)) {
            return;
        }
        // Missing items or a negative length are written as an empty array, so the count always
        // matches the elements that follow.
        const int32_t length = array->items != nullptr ? std::max(array->length, 0) : 0;
        RollbackBytes_S32(buffer, length);
        if (length == 0) return;
        RollbackWriteStep step{};
        step.kind = RollbackWriteStep::Elements;
        step.array = array;
        step.next = 0;
        step.end = uint32_t(length);
        writer.steps.push_back(step);
    }

    // Starts with 1 for a null object and nothing more, or with 0 and the object kind. What
    // follows depends on the kind.
    void WriteObject(const RValue* value) {
        ZQObjectBase* object = value->obj;
        if (object == nullptr) {
            RollbackBytes_S32(buffer, 1);
            return;
        }
        RollbackBytes_S32(buffer, 0);
        RollbackBytes_S32(buffer, object->objectKind);
        // An instance is never written out from a value, only named by id and object index, so the
        // walk does not cross from one instance into another's variables. The owner of the record
        // is named by -1.
        if (object->objectKind == OBJECT_KIND_INSTANCE) {
            const auto* instance = static_cast<const CInstance*>(object);
            RollbackBytes_S32(buffer, instance == owner ? -1 : instance->id);
            RollbackBytes_S32(buffer, instance->objectIndex);
            return;
        }
        // The object gets its id here, before its body and members are walked. An object that
        // reaches itself is therefore met again as a back reference, and the walk ends.
        if (Rollback_WriteReference(writer, buffer, owner, object)) return;
        switch (object->objectKind) {
            case OBJECT_KIND_METHOD: {
                const auto* method = static_cast<const CScriptRef*>(object);
                const bool hasSelf = RValue_Kind(&method->boundSelf) != VALUE_UNSET;
                RollbackBytes_S32(buffer, Method_GetIndex(value));
                RollbackBytes_S32(buffer, hasSelf ? 1 : 0);
                // The members are pushed first and the bound self second. The stack takes the last
                // one first, so the bound self is written before the member list.
                PushMembers(object->members);
                if (hasSelf) PushValue(&method->boundSelf);
                return;
            }
            case OBJECT_KIND_ANIMCURVE:
                if (const auto* curve = dynamic_cast<const CAnimCurve*>(object)) WriteCurveBody(buffer, curve);
                break;
            case OBJECT_KIND_ANIMCURVE_CHANNEL:
                if (const auto* channel = dynamic_cast<const CAnimCurveChannel*>(object))
                    WriteChannelBody(buffer, channel);
                break;
            case OBJECT_KIND_CURVE_POINT:
                if (const auto* point = dynamic_cast<const CCurvePoint*>(object)) WritePointBody(buffer, point);
                break;
            default:
                break;
        }
        // Kinds without a body of their own come here directly. For the others the body is already
        // in the buffer, so the member list follows it.
        PushMembers(object->members);
    }

    // The step keeps only the pointer, so the value must stay in place until Drain takes it.
    void PushValue(const RValue* value) {
        RollbackWriteStep step{};
        step.kind = RollbackWriteStep::Value;
        step.value = value;
        writer.steps.push_back(step);
    }

    // Writes the value's own bytes; what it reaches is pushed as steps.
    void WriteOne(const RValue* value) {
        // The choice of payload goes by RValue_Kind, while the word written is value->kind as it
        // is stored.
        const uint32_t kind = RValue_Kind(value);
        if (kind == VALUE_REF) {
            int32_t index = RValue_RefIndex(value);
            // With mapping on, a reference is written as the position of its instance in the saved
            // list. If ids 100005 and 100009 are saved, a reference to 100009 is written as 1.
            // With mapping off the index goes out unchanged.
            if (writer.MappingOn()) {
                index = writer.PositionOf(index);
                // An instance that is not in this state has no position to name, so the value
                // becomes undefined: the kind word alone, with no index after it.
                if (index < 0) {
                    RollbackBytes_U32(buffer, VALUE_UNDEFINED);
                    return;
                }
            }
            RollbackBytes_U32(buffer, value->kind);
            RollbackBytes_S32(buffer, index);
            return;
        }
        RollbackBytes_U32(buffer, value->kind);
        switch (kind) {
            case VALUE_REAL:
            case VALUE_BOOL:
                // A bool is held in the same field as a real and takes the same 8 bytes.
                RollbackBytes_F64(buffer, value->real);
                return;
            case VALUE_STRING:
                // A null string is passed on as null, so that RollbackBytes_String can keep it
                // apart from an empty one.
                RollbackBytes_String(buffer, value->str != nullptr ? value->str->text : nullptr);
                return;
            case VALUE_ARRAY:
                WriteArray(value);
                return;
            case VALUE_PTR:
            case VALUE_INT64:
                RollbackBytes_U64(buffer, static_cast<uint64_t>(value->v64));
                return;
            case VALUE_UNDEFINED:
            case VALUE_NULL:
                // The kind word is the whole value.
                return;
            case VALUE_OBJECT:
                WriteObject(value);
                return;
            case VALUE_INT32:
                RollbackBytes_S32(buffer, value->v32);
                return;
            default:
                VM_RaiseErrorAndGoOn("Can't serialize RValue with kind=%d (%s).", static_cast<int32_t>(value->kind),
                                     RValue_KindName(value));
                return;
        }
    }

    // Runs the steps above `base` until none is left.
    void Drain(size_t base) {
        // Only steps above base are run, so steps that were already on the writer's stack stay
        // untouched. Because the top step always goes first, a nested array or object is finished
        // before its holder continues.
        while (writer.steps.size() > base) {
            const size_t index = writer.steps.size() - 1;
            // This reference is good only until WriteOne pushes a step, as the vector may then
            // move. Each case below reads or advances the step before that call and does not touch
            // it after.
            RollbackWriteStep& step = writer.steps[index];
            switch (step.kind) {
                case RollbackWriteStep::Value: {
                    const RValue* value = step.value;
                    // Popped before the write, because WriteOne may push new steps, and these must
                    // not end up above a finished one.
                    writer.steps.pop_back();
                    WriteOne(value);
                    break;
                }
                case RollbackWriteStep::Elements: {
                    if (step.next == step.end) {
                        writer.steps.pop_back();
                        break;
                    }
                    // For [1, [2, 3], 4] this writes 1, then the head of the inner array with
                    // length 2, and pushes its step. That step writes 2 and 3 and is popped, and
                    // this one goes on at index 2 with 4.
                    const RValue* element = step.array->items + step.next++;
                    WriteOne(element);
                    break;
                }
                case RollbackWriteStep::Members: {
                    // First time on top: collect the members and leave. The next turn of the loop
                    // writes the first one.
                    if (step.end == kNotStarted) {
                        StartMembers(index);
                        break;
                    }
                    if (step.next == step.end) {
                        const uint32_t written = step.end - step.begin;
                        RollbackBytes_PatchS32(buffer, step.countAt, int32_t(written));
                        // Nested lists finish before the list that holds them, so after Drain this
                        // is the count of the outermost list.
                        lastCount = int32_t(written);
                        // Drops this list's members from the arena. Nested lists have already
                        // removed theirs, so what is left belongs to the lists further out.
                        writer.members.resize(step.begin);
                        writer.steps.pop_back();
                        break;
                    }
                    // Reached by index on each turn, since a nested list may have grown and moved
                    // the arena since the last one.
                    const RollbackMember member = writer.members[step.next++];
                    // The name goes out and not the slot number, which serves only to sort the
                    // members.
                    RollbackBytes_String(buffer, Variable_NameOf(nullptr, member.slot));
                    WriteOne(member.cell);
                    break;
                }
            }
        }
    }

    // The count of the member list finished last.
    int32_t lastCount = 0;
};

}  // namespace
}  // namespace rollback_state_writer

using rollback_state_writer::Put;
using rollback_state_writer::Walk;

void RollbackBytes_U8(IBuffer* buffer, uint8_t value) { Put(buffer, value); }
void RollbackBytes_S16(IBuffer* buffer, int16_t value) { Put(buffer, value); }
void RollbackBytes_U32(IBuffer* buffer, uint32_t value) { Put(buffer, value); }
void RollbackBytes_S32(IBuffer* buffer, int32_t value) { Put(buffer, value); }
void RollbackBytes_U64(IBuffer* buffer, uint64_t value) { Put(buffer, value); }
void RollbackBytes_F32(IBuffer* buffer, float value) { Put(buffer, value); }
void RollbackBytes_F64(IBuffer* buffer, double value) { Put(buffer, value); }

// The closing 0 byte is written too and marks the end of the text. Null is replaced by a
// one-character text and takes 2 bytes, where an empty text takes 1, so the two stay different in
// the state.
void RollbackBytes_String(IBuffer* buffer, const char* text) {
    static const char kMissing[] = "\x04";
    if (text == nullptr) text = kMissing;
    rollback_state_writer::PutBytes(buffer, text, std::strlen(text) + 1);
}

void RollbackBytes_Raw(IBuffer* buffer, const void* bytes, size_t count) {
    rollback_state_writer::PutBytes(buffer, bytes, count);
}

// Overwrites bytes already in the buffer and leaves the write position alone. An offset whose 4
// bytes do not fit in the buffer, as can follow a failed count write, changes nothing.
void RollbackBytes_PatchS32(IBuffer* buffer, uint32_t offset, int32_t value) {
    if (uint64_t(offset) + sizeof value <= buffer->size) std::memcpy(buffer->data + offset, &value, sizeof value);
}

// The count only rises and is never reset. A caller takes it before its writes and compares
// afterwards; the number itself says nothing about one buffer.
uint64_t RollbackBytes_Failures() { return rollback_state_writer::g_failures; }

// Zero, or a limit above BUFFER_MAX_SIZE, sets the limit back to BUFFER_MAX_SIZE.
void RollbackBytes_SetLimitForTest(uint64_t limit) {
    rollback_state_writer::g_limit = limit == 0 || limit > BUFFER_MAX_SIZE ? BUFFER_MAX_SIZE : limit;
}

// Appends to out and leaves what is already there, because the writer passes one arena for all
// lists that are open. A null map or one without entries adds nothing.
void Rollback_CollectMembers(const VarMap* map, std::vector<RollbackMember>& out) {
    if (map == nullptr || map->entries == nullptr) return;
    const size_t begin = out.size();
    for (int32_t i = 0; i < map->capacity; ++i) {
        const VarMapEntry& entry = map->entries[i];
        // A hash of 0 marks a free entry of the table. Members that exist but are unset are left
        // out as well, so they are not in the count.
        if (entry.hash == 0 || entry.cell == nullptr || RValue_Kind(entry.cell) == VALUE_UNSET) continue;
        out.push_back({entry.slot, entry.cell});
    }
    // Sorts only the part added here. The order then depends on the slots and not on where the
    // entries happen to lie in the table, so the same members with the same values are written in
    // the same order.
    std::sort(out.begin() + std::ptrdiff_t(begin), out.end(),
              [](const RollbackMember& a, const RollbackMember& b) { return a.slot < b.slot; });
}

int32_t RollbackIdentityTraits::Hash(const void* key) { return ObjectHashSet_Hash(key); }
int32_t RollbackIdTraits::Hash(int32_t id) { return IntHash(id); }

// When an id comes twice, its first position stays: ids 7, 9, 7 give 7 position 0 and 9 position
// 1.
void RollbackStateWriter::MapInstances(const std::vector<CInstance*>& instances) {
    for (size_t i = 0; i < instances.size(); ++i) {
        if (positions.Find(instances[i]->id) == nullptr) positions.Insert({instances[i]->id, int32_t(i), 0});
    }
}

// Gives -1 for an id that was not mapped, which WriteOne turns into undefined.
int32_t RollbackStateWriter::PositionOf(int32_t id) const {
    const RollbackIdEntry* entry = positions.Find(id);
    return entry != nullptr ? entry->position : -1;
}

// Once failed is set it stays set for this writer, so later calls return false even if their own
// writes fit.
bool RollbackStateWriter::Check(uint64_t failuresBefore) {
    if (RollbackBytes_Failures() != failuresBefore) failed = true;
    return !failed;
}

bool Rollback_WriteValue(RollbackStateWriter& writer, IBuffer* buffer, CInstance* owner, const RValue* value) {
    const uint64_t failures = RollbackBytes_Failures();
    Walk walk{writer, buffer, owner};
    // Taken before the first write, so that Drain stops at the steps this call has added.
    const size_t base = writer.steps.size();
    walk.WriteOne(value);
    walk.Drain(base);
    return writer.Check(failures);
}

bool Rollback_WriteVariables(RollbackStateWriter& writer, IBuffer* buffer, CInstance* owner, const VarMap* map,
                             int32_t* count) {
    const uint64_t failures = RollbackBytes_Failures();
    Walk walk{writer, buffer, owner};
    const size_t base = writer.steps.size();
    walk.PushMembers(map);
    walk.Drain(base);
    // Taken from the walk after Drain, so it counts the members of this map and not those of
    // objects nested in it.
    if (count != nullptr) *count = walk.lastCount;
    return writer.Check(failures);
}

// True means the reference says everything and the caller writes nothing more. False means the
// object is new and its contents must follow. The first meeting writes the new mark with an id and
// returns false; the second writes the back mark with the same id and returns true.
bool Rollback_WriteReference(RollbackStateWriter& writer, IBuffer* buffer, CInstance* owner,
                             const ZQObjectBase* object) {
    // The owner is tested first and gets no id, so its mark stands alone without a number.
    if (owner != nullptr && object == owner) {
        RollbackBytes_U8(buffer, ROLLBACK_REF_OWNER);
        return true;
    }
    if (const RollbackIdentityEntry* entry = writer.identities.Find(object)) {
        RollbackBytes_U8(buffer, ROLLBACK_REF_BACK);
        RollbackBytes_S32(buffer, entry->refId);
        return true;
    }
    // Ids follow the order of first meeting and run on through all records of one writer, so a
    // back reference may point into an earlier record.
    const int32_t refId = writer.nextRefId++;
    writer.identities.Insert({object, refId, 0});
    RollbackBytes_U8(buffer, ROLLBACK_REF_NEW);
    RollbackBytes_S32(buffer, refId);
    return false;
}

// Writes the object without the value's kind word, which WriteOne would put before it.
bool Rollback_WriteObject(RollbackStateWriter& writer, IBuffer* buffer, CInstance* owner, const RValue* value) {
    const uint64_t failures = RollbackBytes_Failures();
    Walk walk{writer, buffer, owner};
    const size_t base = writer.steps.size();
    walk.WriteObject(value);
    walk.Drain(base);
    return writer.Check(failures);
}

// Writes the body only: no reference mark, no id and no members. The owner is not used, as a
// channel body holds no references.
bool Rollback_WriteCurveChannel(RollbackStateWriter& writer, IBuffer* buffer, CInstance*,
                                const CAnimCurveChannel* channel) {
    const uint64_t failures = RollbackBytes_Failures();
    rollback_state_writer::WriteChannelBody(buffer, channel);
    return writer.Check(failures);
}

bool Rollback_WriteCurvePoint(RollbackStateWriter& writer, IBuffer* buffer, CInstance*, const CCurvePoint* point) {
    const uint64_t failures = RollbackBytes_Failures();
    rollback_state_writer::WritePointBody(buffer, point);
    return writer.Check(failures);
}

// No instances are mapped and there is no owner, so a reference keeps its own index and an
// instance is written with its id, never as -1. The writer lives for this one value, so ids are
// not shared between calls.
std::vector<uint8_t> Rollback_EncodeValue(const RValue* value) {
    RollbackStateWriter writer;
    Buffer_Standard buffer(128, buffer_grow, 1);
    Rollback_WriteValue(writer, &buffer, nullptr, value);
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.position);
}
