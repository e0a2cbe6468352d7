// Shared pieces of the saved-state tests: expected bytes assembled field by
// field, and a one-room game in the real start-up (no service faked) holding
// two managed instances and one unmanaged one, with helpers that give
// instances and structs their members.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/object.h"
#include "runner/core/reference.h"
#include "runner/core/value_array.h"
#include "runner/data/buffer.h"
#include "runner/rollback/state_save.h"
#include "runner/rollback/state_writer.h"
#include "runner/vm/code_variable.h"
#include "tests/support/manifest_game_run.h"

namespace rbstate {

// Little-endian bytes in the order the test lists them.
class Bytes {
public:
    Bytes& U8(uint8_t v) { return Raw(&v, 1); }
    Bytes& S16(int16_t v) { return Raw(&v, 2); }
    Bytes& U32(uint32_t v) { return Raw(&v, 4); }
    Bytes& S32(int32_t v) { return Raw(&v, 4); }
    Bytes& U64(uint64_t v) { return Raw(&v, 8); }
    Bytes& F32(float v) { return Raw(&v, 4); }
    Bytes& F64(double v) { return Raw(&v, 8); }
    Bytes& Str(const std::string& text) {
        Raw(text.data(), text.size());
        return U8(0);
    }
    Bytes& Append(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    // Values: a real, a string.
    Bytes& Real(double v) { return U32(0).F64(v); }
    Bytes& Text(const std::string& text) { return U32(1).Str(text); }

    std::vector<uint8_t> bytes;

private:
    Bytes& Raw(const void* data, size_t count) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + count);
        return *this;
    }
};

// Ids of the fixture game's instances.
constexpr int32_t kManagedA = 100001;
constexpr int32_t kManagedB = 100002;
constexpr int32_t kPlain = 100003;

// The fixture game: obj_managed (object 0, managed unless told otherwise)
// with instances kManagedA and kManagedB, obj_plain (object 1) with kPlain.
inline databuild::Description StateGame(bool managed) {
    databuild::ObjectDescription held;
    held.name = "obj_managed";
    held.managed = managed;
    databuild::ObjectDescription plain;
    plain.name = "obj_plain";
    databuild::Description game = OneRoomGame({held, plain});
    auto& room = (*game.rooms)[0];
    databuild::RoomInstance second = room.instances[0];
    second.id = kManagedB;
    room.instances[1].id = kPlain;
    room.instances.insert(room.instances.begin() + 1, second);
    room.layers[0].instances = {kManagedA, kManagedB, kPlain};
    game.header->lastInstanceId = kPlain;
    return game;
}

// The fixture game started for each test.
class StateTest : public ::testing::Test {
protected:
    StateTest() : run_(nullptr) {}
    void SetUp() override { ASSERT_TRUE(run_.Start(StateGame(Managed()))); }
    virtual bool Managed() const { return true; }

    static CInstance* Find(int32_t id) { return Instance_FindById(id); }
    static int32_t Slot(const char* name) { return Variable_FindOrAddName(name); }

    // A new struct held by the global object (so it lives through the test).
    static ZQObjectBase* NewStruct() {
        ZQObjectBase* object = ZQObjectBase_Alloc(8, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
        GC_WriteBarrier(GC_GlobalObject(), object);
        return object;
    }
    // A list of structs, each holding the next in the member of that slot;
    // the head, and the last link in *last.
    static ZQObjectBase* LinkedList(int32_t links, int32_t slot, ZQObjectBase** last) {
        ZQObjectBase* head = NewStruct();
        ZQObjectBase* at = head;
        for (int32_t i = 1; i < links; ++i) {
            ZQObjectBase* link = NewStruct();
            RValue value = StructValue(link);
            at->AddRValue(slot, &value, 0);
            at = link;
        }
        *last = at;
        return head;
    }
    static RValue StructValue(ZQObjectBase* object) {
        RValue value{};
        RValue_InitObject(&value, object);
        return value;
    }
    // A new array of reals (the caller's value to release).
    static RValue Reals(std::vector<double> numbers) {
        RValue value{};
        Array_FromReals(&value, numbers.data(), int32_t(numbers.size()));
        return value;
    }
    static RValue Ref(int32_t id) {
        RValue value{};
        RValue_InitRef(&value, REF_INSTANCE, id);
        return value;
    }
    // Sets a member by name to a copy of the value.
    static void Set(ZQObjectBase* object, const char* name, const RValue& value) {
        object->AddRValue(Slot(name), &value, 0);
    }

    // The bytes of a member list written with the room's saved instances
    // mapped, the instance its owner.
    static std::vector<uint8_t> Variables(CInstance* owner, const VarMap* map, bool mapped = true) {
        RollbackStateWriter writer;
        if (mapped) writer.MapInstances(Rollback_SavedInstances());
        Buffer_Standard buffer(128, buffer_grow, 1);
        Rollback_WriteVariables(writer, &buffer, owner, map, nullptr);
        return std::vector<uint8_t>(buffer.data, buffer.data + buffer.position);
    }
    // The bytes of one value written with mapping off.
    static std::vector<uint8_t> Value(const RValue& value, CInstance* owner = nullptr) {
        RollbackStateWriter writer;
        Buffer_Standard buffer(128, buffer_grow, 1);
        Rollback_WriteValue(writer, &buffer, owner, &value);
        return std::vector<uint8_t>(buffer.data, buffer.data + buffer.position);
    }

    ManifestGameRun run_;
};

}  // namespace rbstate
