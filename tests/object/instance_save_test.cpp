// The instance record of saved games: a round trip keeps the fixed fields,
// the alarms, the path record and the variables; what reading takes from
// the object type and what from the record; records that do not read whole.
#include <cstring>
#include <vector>

#include "runner/core/value_array.h"
#include "runner/data/buffer.h"
#include "runner/data/save_stream.h"
#include "tests/object/object_test_support.h"

namespace instance_save_test {

using namespace objtest;
using InstanceSave = ObjectTest;

// Size of a record without a path record and without variables: 32 fixed
// fields, 12 alarms, the path flag, the layer and the variable count.
constexpr uint32_t kBareRecordBytes = (32 + 12 + 3) * 4;
constexpr int32_t kSlotText = 3, kSlotList = 4, kSlotShape = 5;

// The record of an instance, written into a grow buffer.
std::vector<uint8_t> Record(CInstance* instance) {
    Buffer_Standard buffer(64, buffer_grow, 1);
    instance->Serialise(&buffer);
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.position);
}

// Reads a record into a new unregistered instance; null (the instance let
// go) when the record does not read whole.
CInstance* Read(const std::vector<uint8_t>& bytes, std::vector<CInstance*>* made) {
    std::vector<uint8_t> copy = bytes;
    Buffer_Standard buffer(copy.data(), int32_t(copy.size()), buffer_fixed, 1, false);
    buffer.usedSize = uint32_t(copy.size());
    SaveStreamReader in(&buffer);
    auto* instance = new CInstance(0, 0, 0, -1, false);
    made->push_back(instance);
    return instance->Deserialise(in, false) ? instance : nullptr;
}

class Reads {
public:
    ~Reads() {
        for (CInstance* instance : made) {
            Instance_Detach(instance);
            delete instance;
        }
    }
    std::vector<CInstance*> made;
};

TEST_F(InstanceSave, ARoundTripKeepsTheFieldsAlarmsPathAndVariables) {
    ASSERT_TRUE(Load({Obj("plain"), Obj("walker")}));
    CInstance* a = Create(1, 12.5f, -3.25f);
    BoxAroundPosition(a);
    a->spriteIndex = 4;
    a->imageIndex = 2.5f;
    a->imageSpeed = 0.5f;
    a->imageXScale = -2;
    a->imageYScale = 3;
    a->imageAngle = 45;
    a->imageAlpha = 0.25f;
    a->imageBlend = 0x123456;
    a->maskIndex = 7;
    a->depth = -100;
    a->xstart = 1;
    a->ystart = 2;
    a->xprevious = 3;
    a->yprevious = 4;
    a->direction = 90;
    a->speed = 5;
    a->friction = 0.5f;
    a->gravityDirection = 180;
    a->gravity = 0.125f;
    a->hspeed = -6;
    a->vspeed = 7;
    a->layer = 42;
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) a->alarm[i] = i * 10 - 1;
    a->SetPathIndex(3);
    a->SetPathPosition(0.75f);
    a->SetPathSpeed(2);
    a->SetTimelineIndex(1);
    a->SetTimelinePosition(9);
    a->AddString(kSlotText, "лампа", 7);
    RValue list{};
    const double numbers[] = {1, 2, 3};
    Array_FromReals(&list, numbers, 3);
    a->AddRValue(kSlotList, &list, 7);
    RValue_Free(&list);
    RValue shape{};
    RValue_InitUndefined(&shape);
    RValue_AssignObject(&shape, ZQObjectBase_Alloc(8, VALUE_UNSET, OBJECT_KIND_STRUCT));
    a->AddRValue(kSlotShape, &shape, 7);
    RValue_Free(&shape);

    const std::vector<uint8_t> bytes = Record(a);
    // Two writes of one state agree byte for byte.
    EXPECT_EQ(Record(a), bytes);
    Reads reads;
    CInstance* b = Read(bytes, &reads.made);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->id, a->id);
    EXPECT_EQ(b->objectIndex, 1);
    EXPECT_EQ(b->objectType, ObjectType_Find(1));
    const float CInstance::*fields[] = {
        &CInstance::imageIndex, &CInstance::imageSpeed, &CInstance::imageXScale, &CInstance::imageYScale,
        &CInstance::imageAngle, &CInstance::imageAlpha, &CInstance::depth,       &CInstance::x,
        &CInstance::y,          &CInstance::xstart,     &CInstance::ystart,      &CInstance::xprevious,
        &CInstance::yprevious,  &CInstance::direction,  &CInstance::speed,       &CInstance::friction,
        &CInstance::gravityDirection, &CInstance::gravity, &CInstance::hspeed,   &CInstance::vspeed,
        &CInstance::bboxLeft,   &CInstance::bboxRight,  &CInstance::bboxTop,     &CInstance::bboxBottom};
    for (size_t i = 0; i < std::size(fields); ++i) EXPECT_EQ(b->*fields[i], a->*fields[i]) << "field " << i;
    EXPECT_EQ(b->spriteIndex, 4);
    EXPECT_EQ(b->imageBlend, 0x123456u);
    EXPECT_EQ(b->maskIndex, 7);
    EXPECT_EQ(b->layer, 42);
    EXPECT_EQ(b->previousFrameCount, -1.0f);
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) EXPECT_EQ(b->alarm[i], a->alarm[i]) << i;
    ASSERT_NE(b->pathTimeline, nullptr);
    EXPECT_EQ(b->pathTimeline->pathIndex, 3);
    EXPECT_EQ(b->pathTimeline->pathPosition, 0.75f);
    EXPECT_EQ(b->pathTimeline->pathSpeed, 2.0f);
    EXPECT_EQ(b->pathTimeline->timelineIndex, 1);
    EXPECT_EQ(b->pathTimeline->timelinePosition, 9.0f);
    // Unregistered: in no object list.
    EXPECT_EQ(b->objectListNodes, nullptr);

    const RValue* text = b->FindMember(kSlotText);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(RValue_Kind(text), VALUE_STRING);
    EXPECT_STREQ(text->str->text, "лампа");
    const RValue* array = b->FindMember(kSlotList);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(RValue_Kind(array), VALUE_ARRAY);
    ASSERT_EQ(array->arr->length, 3);
    EXPECT_EQ(array->arr->items[2].real, 3.0);
    // A struct's contents are not part of the value format: its kind is kept.
    const RValue* kept = b->FindMember(kSlotShape);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(RValue_Kind(kept), VALUE_OBJECT);
    // The variables come back in the same cells: the record is written again as it was.
    EXPECT_EQ(Record(b).size(), bytes.size());
}

TEST_F(InstanceSave, BareRecordsAndWhatReadingTakesFromTheObject) {
    ObjectDescription solid = Obj("wall");
    solid.solid = true;
    solid.managed = true;
    solid.visible = true;
    ASSERT_TRUE(Load({Obj("plain"), solid}));
    CInstance* a = Create(0);
    const std::vector<uint8_t> bare = Record(a);
    ASSERT_EQ(bare.size(), kBareRecordBytes) << "one 0 for the path flag, a variable count of 0";
    Reads reads;
    CInstance* b = Read(bare, &reads.made);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->members, nullptr) << "no variable map made";
    EXPECT_EQ(b->pathTimeline, nullptr);

    // Bound to the wall: solid and managed come from the type, visible and
    // persistent from the record; the record's layer mark is not taken.
    CInstance* w = Create(1);
    w->instanceFlags &= ~(INSTANCE_FLAG_SOLID | INSTANCE_FLAG_MANAGED | INSTANCE_FLAG_VISIBLE);
    w->instanceFlags |= INSTANCE_FLAG_PERSISTENT | INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_SPATIAL_TREE;
    CInstance* r = Read(Record(w), &reads.made);
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->instanceFlags & INSTANCE_FLAG_SOLID, 0u);
    EXPECT_NE(r->instanceFlags & INSTANCE_FLAG_MANAGED, 0u);
    EXPECT_EQ(r->instanceFlags & INSTANCE_FLAG_VISIBLE, 0u);
    EXPECT_NE(r->instanceFlags & INSTANCE_FLAG_PERSISTENT, 0u);
    EXPECT_EQ(r->instanceFlags & (INSTANCE_FLAG_ON_LAYER | INSTANCE_FLAG_IN_SPATIAL_TREE), 0u);

    // A path position of 1.5 in the record reads back as 1.
    a->SetPathPosition(0.5f);
    std::vector<uint8_t> path = Record(a);
    ASSERT_EQ(path.size(), kBareRecordBytes + 13 * 4);
    const float past = 1.5f;
    std::memcpy(&path[46 * 4], &past, 4);  // field 47, the path position
    CInstance* p = Read(path, &reads.made);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->pathTimeline, nullptr);
    EXPECT_EQ(p->pathTimeline->pathPosition, 1.0f);
}

TEST_F(InstanceSave, RecordsThatDoNotReadWholeFailCleanly) {
    ASSERT_TRUE(Load({Obj("plain")}));
    CInstance* a = Create(0);
    a->SetPathSpeed(1);
    a->AddString(kSlotText, "text", 7);
    const std::vector<uint8_t> bytes = Record(a);
    Reads reads;
    for (size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_EQ(Read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)), &reads.made), nullptr) << n;
    }
    EXPECT_NE(Read(bytes, &reads.made), nullptr);

    struct Case {
        const char* what;
        size_t at;
        int32_t value;
    };
    const size_t variables = bytes.size() - (4 + 4 + 4 + 5);  // count, slot, kind, "text"
    const Case cases[] = {
        {"an object index past the table", 8, 99},
        {"a negative object index", 8, -1},
        {"a variable count of 2^31 - 1", variables, INT32_MAX},
        {"an unknown value kind", variables + 8, 77},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = bytes;
        std::memcpy(&bad[c.at], &c.value, 4);
        EXPECT_EQ(Read(bad, &reads.made), nullptr) << c.what;
    }
}

}  // namespace instance_save_test
