// Tests of variable_clone and the member copy of instance copying: shared
// and self-containing structures, method rebinding, depth, prototypes and
// class names, kinds that are only shared, and the refused kinds.
#include "runner/vm/variable_clone.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/value_array.h"
#include "runner/core/value_cell.h"
#include "tests/vm/struct_builtins_support.h"

namespace {

// Serves as the function of the test methods. The tests look only at what a method is bound to, so
// it needs no body.
void Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

class VariableCloneTest : public StructBuiltinsTest {
protected:
    // Marks that no depth argument is passed at all. The smallest int is used because 0 and
    // negative depths are real inputs in these tests.
    static constexpr int kNoDepth = INT32_MIN;

    // Clones a value through the built-in (depth given unless kNoDepth) and
    // keeps the copy alive in the global member keepName.
    RValue Clone(const RValue& source, const char* keepName, int depth = kNoDepth) {
        std::vector<RValue> args{Copy(source)};
        if (depth != kNoDepth) args.push_back(Real(depth));
        RValue copy = Call("variable_clone", args);
        // The global member takes hold of the copy before the local value is released. The
        // returned value is a view of that member: callers do not free it, and reusing the same
        // keepName replaces what it refers to.
        global->AddRValueByName(keepName, &copy, 0);
        RValue_Free(&copy);
        return *global->FindMemberByName(keepName);
    }

    // Stores a struct, method, array or number (values that need no release here).
    static void SetMember(ZQObjectBase* object, const char* name, const RValue& value) {
        object->AddRValue(Slot(name), &value, 0);
    }

    // A one-element-per-value array kept alive by a global member.
    RValue NewArray(const char* keepName, const std::vector<RValue>& items) {
        RValue array{};
        // The array comes into being with the first element stored. With no items the value stays
        // undefined instead of becoming an empty array.
        RValue_InitUndefined(&array);
        for (size_t i = 0; i < items.size(); ++i)
            Array_SetElement(&array, &items[i], nullptr, int32_t(i));
        global->AddRValueByName(keepName, &array, 0);
        RValue_Free(&array);
        return *global->FindMemberByName(keepName);
    }
};

// A struct that holds itself would send a plain recursive copy round forever. The clone must
// recognise an object it has already copied and point "me" at that copy.
TEST_F(VariableCloneTest, SelfContainingStructContainsItsClone) {
    RValue source = NewStruct("source");
    SetMember(source.obj, "me", source);
    SetMember(source.obj, "score", Real(3));
    RValue copy = Clone(source, "copy");
    ASSERT_EQ(RValue_Kind(&copy), VALUE_OBJECT);
    EXPECT_NE(copy.obj, source.obj);
    EXPECT_EQ(MemberObject(copy.obj, "me"), copy.obj);
    EXPECT_EQ(MemberObject(source.obj, "me"), source.obj);
    EXPECT_EQ(Member(copy.obj, "score"), 3);
}

// The same struct and the same array are each stored under two names. One copy per source value is
// expected, so the two names in the clone must again lead to one object.
TEST_F(VariableCloneTest, SharedValuesStaySharedWithinTheClone) {
    RValue inner = NewStruct("inner");
    RValue list = NewArray("list", {Real(1), Real(2)});
    RValue source = NewStruct("source");
    SetMember(source.obj, "left", inner);
    SetMember(source.obj, "right", inner);
    SetMember(source.obj, "first", list);
    SetMember(source.obj, "second", list);
    RValue copy = Clone(source, "copy");
    ZQObjectBase* left = MemberObject(copy.obj, "left");
    // Both checks are needed: left must differ from the source's inner struct, which shows it was
    // copied, and equal right, which shows it was copied once.
    EXPECT_NE(left, inner.obj);
    EXPECT_EQ(left, MemberObject(copy.obj, "right"));
    RValue* first = copy.obj->FindMember(Slot("first"));
    RValue* second = copy.obj->FindMember(Slot("second"));
    ASSERT_EQ(RValue_Kind(first), VALUE_ARRAY);
    EXPECT_NE(first->arr, list.arr);
    EXPECT_EQ(first->arr, second->arr);
    EXPECT_EQ(Elements(first), (std::vector<std::string>{"<1>", "<2>"}));
}

// A method is rebound only if the object it is bound to is itself part of the cloned structure.
// The four methods cover the top struct, an object outside, a link from child back to parent, and
// a method held in an array.
TEST_F(VariableCloneTest, MethodsBoundInsideTheStructureFollowTheClone) {
    RValue outside = NewStruct("outside");
    RValue source = NewStruct("source");
    RValue child = NewStruct("child");
    SetMember(source.obj, "child", child);
    SetMember(source.obj, "own", NewMethod(Nothing, source.obj));
    SetMember(source.obj, "foreign", NewMethod(Nothing, outside.obj));
    SetMember(child.obj, "up", NewMethod(Nothing, source.obj));
    SetMember(source.obj, "list", NewArray("list", {NewMethod(Nothing, child.obj)}));

    RValue copy = Clone(source, "copy");
    ZQObjectBase* copiedChild = MemberObject(copy.obj, "child");
    ZQObjectBase* own = MemberObject(copy.obj, "own");
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, MemberObject(source.obj, "own")) << "the method itself is copied";
    EXPECT_EQ(BoundTo(own), copy.obj);
    // outside is not reachable as a member of source, so it has no copy to switch to and the
    // cloned method keeps the original binding.
    EXPECT_EQ(BoundTo(MemberObject(copy.obj, "foreign")), outside.obj);
    // The child's method is bound to its parent, so rebinding must work upwards as well as for the
    // object that holds the method.
    EXPECT_EQ(BoundTo(MemberObject(copiedChild, "up")), copy.obj);
    const RValue* element = Array_GetElement(copy.obj->FindMember(Slot("list")), 0);
    ASSERT_NE(element, nullptr);
    // The method is reached through the list but bound to the child. It must end at the same child
    // copy that the "child" member holds, not at a second one.
    EXPECT_EQ(BoundTo(element->obj), copiedChild);
    // The source keeps its bindings.
    EXPECT_EQ(BoundTo(MemberObject(source.obj, "own")), source.obj);
    EXPECT_EQ(BoundTo(MemberObject(child.obj, "up")), source.obj);
}

// At depth 0 the top value is new, while everything below it is the very object the source holds.
// This is checked for a struct and for an array.
TEST_F(VariableCloneTest, DepthZeroCopiesOnlyTheTop) {
    RValue inner = NewStruct("inner");
    RValue source = NewStruct("source");
    SetMember(source.obj, "inner", inner);
    SetMember(source.obj, "own", NewMethod(Nothing, source.obj));
    RValue list = NewArray("list", {inner});

    RValue copy = Clone(source, "copy", 0);
    EXPECT_NE(copy.obj, source.obj);
    EXPECT_EQ(MemberObject(copy.obj, "inner"), inner.obj);
    ZQObjectBase* own = MemberObject(copy.obj, "own");
    // The method is one object shared by source and clone, so binding it to the clone would also
    // change the source.
    EXPECT_EQ(own, MemberObject(source.obj, "own"));
    EXPECT_EQ(BoundTo(own), source.obj) << "a shared method is never rebound";

    RValue listCopy = Clone(list, "list_copy", 0);
    EXPECT_NE(listCopy.arr, list.arr);
    EXPECT_EQ(Array_GetElement(&listCopy, 0)->obj, inner.obj);

    // A negative depth counts as 0.
    RValue negative = Clone(source, "negative_copy", -5);
    EXPECT_NE(negative.obj, source.obj);
    EXPECT_EQ(MemberObject(negative.obj, "inner"), inner.obj);
}

TEST_F(VariableCloneTest, CloneKeepsPrototypeAndClassName) {
    RValue proto = NewStruct("proto");
    RValue source = NewStruct("source");
    source.obj->prototype = proto.obj;
    // The prototype was assigned directly to the field, so the collector has to be told about the
    // new link by hand.
    GC_WriteBarrier(source.obj, proto.obj);
    source.obj->className = "Lantern";
    RValue copy = Clone(source, "copy");
    // The prototype is shared, not cloned, even with no depth given, so the clone goes on
    // inheriting from the same object.
    EXPECT_EQ(copy.obj->prototype, proto.obj);
    EXPECT_STREQ(copy.obj->className, "Lantern");
    EXPECT_TRUE(copy.obj->IsExtensible());
}

TEST_F(VariableCloneTest, PlainValuesAreCopiedAndStringsShared) {
    RValue text = Str("lantern");
    RValue copy = Clone(text, "text_copy");
    // Comparing the pointers shows that the text itself is shared. An equal text alone would not
    // rule out a second buffer.
    EXPECT_EQ(copy.str, text.str);
    EXPECT_EQ(Text(&copy), "lantern");
    RValue_Free(&text);
    // 1LL << 40 is 1099511627776, too large for 32 bits, so a clone that narrowed the integer
    // would be caught.
    const RValue plain[] = {Real(2.5), RValue_MakeInt32(7), RValue_MakeInt64(1LL << 40)};
    for (const RValue& value : plain) {
        RValue same = Clone(value, "plain_copy");
        EXPECT_EQ(RValue_Kind(&same), RValue_Kind(&value));
        // The raw 64-bit payload is compared, which lets one check serve the real and both integer
        // kinds.
        EXPECT_EQ(same.v64, value.v64);
    }
}

// An instance met inside a struct is shared, and the clone must not go on into it. Its own members
// therefore stay as they were, even where they refer to the struct being cloned.
TEST_F(VariableCloneTest, OtherObjectsAreSharedWithANoteAndNeverChanged) {
    AddObject(0, "obj_hero");
    CInstance* hero = AddInstance(100001, 0);
    RValue source = NewStruct("source");
    // The instance's method is bound to source, which does get a clone. It would be switched to
    // that clone if rebinding also went through shared objects.
    SetMember(hero, "callback", NewMethod(Nothing, source.obj));
    SetMember(source.obj, "hero", ObjectValue(hero));
    SetMember(source.obj, "self", NewMethod(Nothing, source.obj));

    RValue copy = Clone(source, "copy");
    EXPECT_EQ(MemberObject(copy.obj, "hero"), hero);
    EXPECT_NE(output.text.find(
                  "variable_clone(): Trying to clone unsupported object type - object will only be "
                  "shallow copied\n"),
              std::string::npos);
    EXPECT_EQ(BoundTo(MemberObject(hero, "callback")), source.obj)
        << "a method held by a shared instance stays bound to the source";
    // The struct's own method is still rebound, so meeting an instance does not turn rebinding off
    // for the rest of the structure.
    EXPECT_EQ(BoundTo(MemberObject(copy.obj, "self")), copy.obj);
}

TEST_F(VariableCloneTest, StaticStructuresAndNullObjectsAreRefused) {
    ZQObjectBase* shared =
        ZQObjectBase_Alloc(0, int32_t(VALUE_UNSET), OBJECT_KIND_NATIVE_PROTOTYPE);
    // Stored in a global member so that the object stays reachable while the test uses it.
    global->AddObjectByName("shared", shared, 0);
    RValue none{};
    // Gives a value of the object kind with a null pointer, which must be reported by a message of
    // its own.
    RValue_InitObject(&none, nullptr);
    EXPECT_EQ(RaisedMessage([&] { Call("variable_clone", {ObjectValue(shared)}); }),
              "variable_clone(): Unable to clone a static structure");
    EXPECT_EQ(
        RaisedMessage([&] { Call("variable_clone", {none}); }),
        "variable_clone(): Trying to clone variable of object type but object pointer is null");
    // A clone that failed half-way leaves the next one whole.
    RValue source = NewStruct("source");
    // The self reference makes this clone depend on the record of objects already copied, so
    // anything left over from the failed calls would show in "me".
    SetMember(source.obj, "me", source);
    RValue copy = Clone(source, "copy");
    EXPECT_EQ(MemberObject(copy.obj, "me"), copy.obj);
}

// Copying members from one instance to another treats the destination as the clone of the source:
// nested structs are copied, and methods bound to the source instance end up bound to the
// destination.
TEST_F(VariableCloneTest, MemberCopyClonesIntoTheDestinationAndRebindsToIt) {
    AddObject(0, "obj_hero");
    CInstance* from = AddInstance(100001, 0);
    CInstance* to = AddInstance(100002, 0);
    RValue bag = NewStruct("bag");
    SetMember(from, "bag", bag);
    SetMember(from, "act", NewMethod(Nothing, from));
    from->AddStringByName("name", "first", 0);
    // The destination already has a "name", so the copy must replace an existing member and not
    // just add missing ones.
    to->AddStringByName("name", "stale", 0);

    Struct_CopyMembers(to, from, 1, ValueCell_Alloc);
    ZQObjectBase* copiedBag = MemberObject(to, "bag");
    ASSERT_NE(copiedBag, nullptr);
    EXPECT_NE(copiedBag, bag.obj);
    ZQObjectBase* act = MemberObject(to, "act");
    ASSERT_NE(act, nullptr);
    EXPECT_NE(act, MemberObject(from, "act"));
    // No new instance is made here, so the method has to be bound to the existing destination,
    // while the source's own method keeps its binding.
    EXPECT_EQ(BoundTo(act), to);
    EXPECT_EQ(BoundTo(MemberObject(from, "act")), from);
    EXPECT_EQ(Text(to->FindMember(Slot("name"))), "first");
}

}  // namespace
