// The value encoding of saved states, byte for byte against bytes worked out
// field by field: shared arrays and structs as a first occurrence and then
// back-references, a struct that holds itself, kinds with no encoding, method
// values, animation curves, single values, and lists far deeper than the
// thread's stack would allow a recursive writer.
#include <string>

#include "runner/core/object_kinds.h"
#include "runner/sequence/anim_curve.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_error.h"
#include "tests/rollback/state/state_test_support.h"
#include "tests/support/call_registered.h"

namespace state_values_test {

using namespace rbstate;
using StateValues = StateTest;

// The head of a struct's first occurrence up to its member count.
Bytes& StructHead(Bytes& b, int32_t refId, int32_t members) {
    // The zero after the kind word says that an object follows; a value holding nothing has 1
    // there and ends. RefIDs count from 0 in order of first occurrence, so the outermost struct is
    // 0.
    return b.U32(VALUE_OBJECT).S32(0).S32(OBJECT_KIND_STRUCT).U8(ROLLBACK_REF_NEW).S32(refId).S32(members);
}

TEST_F(StateValues, AnArrayHeldTwiceIsWrittenOnceThenReferredBack) {
    const int32_t a = Slot("rb_a"), b = Slot("rb_b");
    // The expected bytes list rb_a first, which is right only if its slot is the lower one; names
    // registered earlier in the other order would fail here instead of as a byte mismatch.
    ASSERT_LT(a, b);
    ZQObjectBase* holder = NewStruct();
    RValue shared = Reals({1, 2});
    // Entered in the other order: the list is in slot order all the same.
    Set(holder, "rb_b", shared);
    Set(holder, "rb_a", shared);
    RValue_Free(&shared);

    Bytes expected;
    // The holder takes RefID 0 and the array 1, so the second occurrence is only a kind word, the
    // back mark and 1, with no length or elements.
    StructHead(expected, 0, 2)
        .Str("rb_a").U32(VALUE_ARRAY).U8(ROLLBACK_REF_NEW).S32(1).S32(2).Real(1).Real(2)
        .Str("rb_b").U32(VALUE_ARRAY).U8(ROLLBACK_REF_BACK).S32(1);
    EXPECT_EQ(Value(StructValue(holder)), expected.bytes);
}

TEST_F(StateValues, AStructHeldTwiceAndAStructHoldingItself) {
    // Registering the names up front fixes their slot order, since the code below uses rb_c first.
    Slot("rb_a");
    Slot("rb_b");
    Slot("rb_c");
    ZQObjectBase* holder = NewStruct();
    ZQObjectBase* inner = NewStruct();
    Set(inner, "rb_c", RValue_MakeReal(5));
    Set(holder, "rb_a", StructValue(inner));
    Set(holder, "rb_b", StructValue(inner));
    Bytes shared;
    StructHead(shared, 0, 2).Str("rb_a");
    StructHead(shared, 1, 1).Str("rb_c").Real(5);
    shared.Str("rb_b").U32(VALUE_OBJECT).S32(0).S32(OBJECT_KIND_STRUCT).U8(ROLLBACK_REF_BACK).S32(1);
    EXPECT_EQ(Value(StructValue(holder)), shared.bytes);

    ZQObjectBase* loop = NewStruct();
    // The struct must have its RefID before its members are written; otherwise the writer would
    // not recognise it and would go round without end.
    Set(loop, "rb_a", StructValue(loop));
    Bytes self;
    StructHead(self, 0, 1).Str("rb_a").U32(VALUE_OBJECT).S32(0).S32(OBJECT_KIND_STRUCT).U8(ROLLBACK_REF_BACK).S32(0);
    EXPECT_EQ(Value(StructValue(loop)), self.bytes);
}

TEST_F(StateValues, PlainKindsAndMissingRecords) {
    RValue flagged = RValue_MakeReal(0.5);
    // The whole kind word is written, flag included, while the body is still chosen by the plain
    // kind: 0x10000000 and then the real 0.5.
    flagged.kind |= 0x10000000u;
    RValue noText{};
    noText.kind = VALUE_STRING;
    // Comes out as a text of the single byte 4 and its terminator, which keeps it apart from an
    // empty string, a terminator alone.
    noText.str = nullptr;
    RValue noArray{};
    noArray.kind = VALUE_ARRAY;
    noArray.arr = nullptr;
    RValue pointer{};
    pointer.kind = VALUE_PTR;
    pointer.v64 = int64_t(0x1122334455667788);
    RValue boolean{};
    RValue_InitBool(&boolean, true);
    RValue nothing{};
    nothing.kind = VALUE_NULL;
    RValue noObject{};
    RValue_InitObject(&noObject, nullptr);
    // An array record that has no owning object: its contents, no RefID.
    RValue element = RValue_MakeReal(8);
    // The record lives on the stack and borrows element, so unowned must not be passed to
    // RValue_Free as text is.
    ValueArray ownerless{};
    ownerless.items = &element;
    ownerless.length = 1;
    ownerless.capacity = 1;
    RValue unowned{};
    unowned.kind = VALUE_ARRAY;
    unowned.arr = &ownerless;
    RValue text{};
    text.flags = 0;
    RValue_InitUndefined(&text);
    Value_SetString(&text, "фонарь");
    const struct {
        const char* what;
        RValue value;
        Bytes bytes;
    } cases[] = {
        {"real", RValue_MakeReal(-2.25), Bytes().Real(-2.25)},
        {"kind word with a flag bit", flagged, Bytes().U32(0x10000000u).F64(0.5)},
        {"bool", boolean, Bytes().U32(VALUE_BOOL).F64(1)},
        {"int32", RValue_MakeInt32(-7), Bytes().U32(VALUE_INT32).S32(-7)},
        {"int64", RValue_MakeInt64(-2), Bytes().U32(VALUE_INT64).U64(uint64_t(-2))},
        {"pointer", pointer, Bytes().U32(VALUE_PTR).U64(0x1122334455667788u)},
        {"null", nothing, Bytes().U32(VALUE_NULL)},
        {"string", text, Bytes().Text("фонарь")},
        {"string without its record", noText, Bytes().U32(VALUE_STRING).U8(4).U8(0)},
        {"array without its record", noArray, Bytes().U32(VALUE_ARRAY).U8(ROLLBACK_REF_UNREGISTERED).S32(0)},
        {"object value holding nothing", noObject, Bytes().U32(VALUE_OBJECT).S32(1)},
        {"array without an owner", unowned,
         Bytes().U32(VALUE_ARRAY).U8(ROLLBACK_REF_UNREGISTERED).S32(1).Real(8)},
    };
    // Value makes a new writer each time, so no case sees RefIDs from an earlier one and the order
    // of the table does not matter.
    for (const auto& c : cases) EXPECT_EQ(Value(c.value), c.bytes.bytes) << c.what;
    RValue_Free(&text);
}

TEST_F(StateValues, AKindWithNoEncodingIsReportedAfterItsKindWordAndWritingGoesOn) {
    const struct {
        uint32_t kind;
        const char* name;
    } cases[] = {{VALUE_VEC3, "vec3"}, {VALUE_VEC4, "vec4"}, {VALUE_VEC44, "vec44"},
                 {VALUE_ACCESSOR, "accessor"}, {VALUE_ITERATOR, "iterator"}};
    Slot("rb_a");
    Slot("rb_b");
    for (const auto& c : cases) {
        ZQObjectBase* holder = NewStruct();
        RValue odd{};
        odd.kind = c.kind;
        Set(holder, "rb_a", odd);
        Set(holder, "rb_b", RValue_MakeReal(3));
        Bytes expected;
        // The odd member keeps its name, its kind word and its place in the count of 2 but has no
        // body, so rb_b follows straight after the kind word.
        StructHead(expected, 0, 2).Str("rb_a").U32(c.kind).Str("rb_b").Real(3);
        EXPECT_EQ(Value(StructValue(holder)), expected.bytes) << c.name;
        const std::string message =
            "Can't serialize RValue with kind=" + std::to_string(c.kind) + " (" + c.name + ").";
        EXPECT_NE(VM_LastErrorText().find(message), std::string::npos) << VM_LastErrorText();
    }
}

TEST_F(StateValues, AMethodWithAndWithoutABoundSelf) {
    int32_t function = -1;
    ASSERT_TRUE(Function_FindByName("abs", &function));
    RValue unset{};
    RValue_InitUndefined(&unset);
    // After the RefID come the function index, a 0 for no bound self, and the method's own member
    // count, 0.
    RValue unbound = CallRegisteredTaking("method", {unset, RValue_MakeReal(function)});
    ASSERT_EQ(RValue_Kind(&unbound), VALUE_OBJECT);
    EXPECT_EQ(Value(unbound), Bytes()
                                  .U32(VALUE_OBJECT).S32(0).S32(OBJECT_KIND_METHOD).U8(ROLLBACK_REF_NEW).S32(0)
                                  .S32(function).S32(0)
                                  .S32(0)
                                  .bytes);

    Slot("rb_a");
    ZQObjectBase* self = NewStruct();
    Set(self, "rb_a", RValue_MakeReal(1));
    RValue bound = CallRegisteredTaking("method", {StructValue(self), RValue_MakeReal(function)});
    Bytes expected;
    // The 1 announces a self, which is written in full inside the method's body. The method has
    // taken RefID 0, so the struct gets 1, and the method's member count comes last.
    expected.U32(VALUE_OBJECT).S32(0).S32(OBJECT_KIND_METHOD).U8(ROLLBACK_REF_NEW).S32(0).S32(function).S32(1);
    StructHead(expected, 1, 1).Str("rb_a").Real(1);
    expected.S32(0);
    EXPECT_EQ(Value(bound), expected.bytes);

    // Bound to an instance: the instance by its id and object index.
    CInstance* instance = Find(kManagedA);
    // The instance is wrapped like a struct but gets no mark, RefID or member list; the 0 after
    // kManagedA is obj_managed's object index and the last 0 the method's member count.
    RValue onInstance = CallRegisteredTaking("method", {StructValue(instance), RValue_MakeReal(function)});
    EXPECT_EQ(Value(onInstance), Bytes()
                                     .U32(VALUE_OBJECT).S32(0).S32(OBJECT_KIND_METHOD).U8(ROLLBACK_REF_NEW).S32(0)
                                     .S32(function).S32(1)
                                     .U32(VALUE_OBJECT).S32(0).S32(OBJECT_KIND_INSTANCE).S32(kManagedA).S32(0)
                                     .S32(0)
                                     .bytes);
    RValue_Free(&unbound);
    RValue_Free(&bound);
    RValue_Free(&onInstance);
}

// Arguments follow the order in which a point is written: position, value, incoming handle,
// outgoing handle.
CCurvePoint* Point(float posx, float value, float h0, float h1, float h2, float h3) {
    auto* point = new CCurvePoint();
    point->posx = posx;
    point->value = value;
    point->inHandleX = h0;
    point->inHandleY = h1;
    point->outHandleX = h2;
    point->outHandleY = h3;
    return point;
}

TEST_F(StateValues, ACurveWritesItsChannelsAndPointsInline) {
    CAnimCurve* curve = AnimCurveManager::CreateCurve();
    curve->name = "sway";
    auto* x = new CAnimCurveChannel();
    x->name = "x";
    x->AppendPoint(Point(0, 1, 2, 3, 4, 5));
    x->AppendPoint(Point(1, -1, 0, 0, 0.5f, 0.25f));
    auto* y = new CAnimCurveChannel();
    y->name = "y";
    y->type = ANIMCURVE_BEZIER;
    y->iterations = 8;
    y->AppendPoint(Point(0.5f, 2, 0, 0, 0, 0));
    curve->AppendChannel(x);
    curve->AppendChannel(y);

    Bytes expected;
    // x keeps the defaults, linear with 16 iterations, while y sets both fields. Channels and
    // points inside a curve have no kind word, RefID or member list of their own; the last zero is
    // the curve's member count.
    expected.U32(VALUE_OBJECT).S32(0).S32(OBJECT_KIND_ANIMCURVE).U8(ROLLBACK_REF_NEW).S32(0)
        .Str("sway").S32(2).S32(0)
        .Str("x").S32(ANIMCURVE_LINEAR).S32(16).S32(2)
        .F32(0).F32(1).F32(2).F32(3).F32(4).F32(5)
        .F32(1).F32(-1).F32(0).F32(0).F32(0.5f).F32(0.25f)
        .Str("y").S32(ANIMCURVE_BEZIER).S32(8).S32(1)
        .F32(0.5f).F32(2).F32(0).F32(0).F32(0).F32(0)
        .S32(0);
    RValue value = StructValue(curve);
    EXPECT_EQ(Value(value), expected.bytes);

    // A channel and a point on their own: body, then their members.
    Slot("rb_a");
    // Set only after the curve has been compared; the member shows up when the channel is the
    // value itself, as a count of 1, the name and an int32.
    Set(y, "rb_a", RValue_MakeInt32(9));
    Bytes channel;
    channel.U32(VALUE_OBJECT).S32(0).S32(OBJECT_KIND_ANIMCURVE_CHANNEL).U8(ROLLBACK_REF_NEW).S32(0)
        .Str("y").S32(ANIMCURVE_BEZIER).S32(8).S32(1)
        .F32(0.5f).F32(2).F32(0).F32(0).F32(0).F32(0)
        .S32(1).Str("rb_a").U32(VALUE_INT32).S32(9);
    EXPECT_EQ(Value(StructValue(y)), channel.bytes);
    EXPECT_EQ(Value(StructValue(y->points[0])),
              Bytes()
                  .U32(VALUE_OBJECT).S32(0).S32(OBJECT_KIND_CURVE_POINT).U8(ROLLBACK_REF_NEW).S32(0)
                  .F32(0.5f).F32(2).F32(0).F32(0).F32(0).F32(0)
                  .S32(0)
                  .bytes);

    // Empty entries: an empty channel, a zero point.
    CAnimCurve* gappy = AnimCurveManager::CreateCurve();
    auto* z = new CAnimCurveChannel();
    // The missing point still counts, giving z a length of 1 and six zero floats; the missing
    // channel comes out like a new one with no points.
    z->AppendPoint(nullptr);
    gappy->AppendChannel(nullptr);
    gappy->AppendChannel(z);
    EXPECT_EQ(Value(StructValue(gappy)),
              Bytes()
                  .U32(VALUE_OBJECT).S32(0).S32(OBJECT_KIND_ANIMCURVE).U8(ROLLBACK_REF_NEW).S32(0)
                  .Str("").S32(2).S32(0)
                  .Str("").S32(ANIMCURVE_LINEAR).S32(16).S32(0)
                  .Str("").S32(ANIMCURVE_LINEAR).S32(16).S32(1)
                  .F32(0).F32(0).F32(0).F32(0).F32(0).F32(0)
                  .S32(0)
                  .bytes);
    AnimCurveManager::DestroyCurve(curve);
    AnimCurveManager::DestroyCurve(gappy);
}

TEST_F(StateValues, ASingleValueKeepsAnInstanceReferenceAsItsIndex) {
    const RValue reference = Ref(kManagedB);
    // The reference carries no mark or RefID: four bytes of kind word and four of id, 100002, the
    // same alone as inside the array below.
    EXPECT_EQ(Rollback_EncodeValue(&reference), Bytes().U32(VALUE_REF).S32(kManagedB).bytes);
    RValue list = Reals({});
    Array_PushValue(&list, &reference);
    EXPECT_EQ(Rollback_EncodeValue(&list),
              Bytes().U32(VALUE_ARRAY).U8(ROLLBACK_REF_NEW).S32(0).S32(1).U32(VALUE_REF).S32(kManagedB).bytes);
    RValue_Free(&list);
}

TEST_F(StateValues, AHundredThousandLinkListAndAsDeepAnArrayAreWrittenWhole) {
    constexpr int32_t kLinks = 100000;
    const int32_t next = Slot("rb_next");
    ZQObjectBase* at = nullptr;
    ZQObjectBase* head = LinkedList(kLinks, next, &at);
    // Each link: kind word, null word, object kind, header (5), count, and
    // for all but the last the name "rb_next".
    const size_t link = 4 + 4 + 4 + 5 + 4;
    const std::vector<uint8_t> list = Value(StructValue(head));
    // One link is 21 bytes and "rb_next" with its terminator 8, so the list takes 100000 * 21 +
    // 99999 * 8 = 2899992 bytes.
    EXPECT_EQ(list.size(), size_t(kLinks) * link + size_t(kLinks - 1) * 8);
    EXPECT_EQ(std::vector<uint8_t>(list.end() - 4, list.end()), Bytes().S32(0).bytes);

    RValue outer = Reals({});
    // Starts at 1 because outer is already the innermost level: 99999 wraps make 100000 arrays.
    for (int32_t i = 1; i < kLinks; ++i) {
        RValue wrapper = Reals({});
        Array_PushValue(&wrapper, &outer);
        // The wrapper holds the inner array from the push on, so only the local hold goes. The
        // assignment below hands wrapper over to outer, which is why wrapper is not freed.
        RValue_Free(&outer);
        outer = wrapper;
    }
    // Each level: kind word, header (5), length; the innermost is empty.
    const std::vector<uint8_t> nested = Value(outer);
    // A level takes 4 + 5 + 4 = 13 bytes, 1300000 in all; an outer array's single element is the
    // next level itself and adds nothing more.
    EXPECT_EQ(nested.size(), size_t(kLinks) * 13);
    RValue_Free(&outer);
}

}  // namespace state_values_test
