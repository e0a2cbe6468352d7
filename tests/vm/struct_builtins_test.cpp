// Tests of the variable and struct built-ins: reads, writes, tests, name
// lists and removal on structs, instance targets and the global object; the
// built-in variable boundary; prototypes and the hidden member; the by-hash
// forms; set_pre and set_post; struct_foreach; static_get and static_set;
// and the messages of bad names and arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "tests/vm/struct_builtins_support.h"

namespace {

// Takes the value by copy so that the temporary answered by Call can be passed straight in and
// still have an address.
bool Bool(RValue value) {
    return RValue_AsBool(&value);
}

TEST_F(StructBuiltinsTest, GetSetExistsNamesAndRemoveReachEveryKindOfTarget) {
    AddObject(0, "obj_hero");
    CInstance* hero = AddInstance(100001, 0);
    // The caller belongs to object 1, so object index 0 in the cases can only lead to hero.
    CInstance* caller = AddInstance(100002, 1, false);
    RValue box = NewStruct("box");
    struct Case {
        const char* label;
        RValue target;
        // The object expected to hold the member, checked directly so that a write to the wrong
        // place cannot be hidden by a matching read.
        ZQObjectBase* holder;
    };
    // The same steps run for each way of naming a target. -1 is resolved through the self given to
    // the call, which is why caller is passed every time.
    const Case cases[] = {
        {"struct", box, box.obj},        {"instance id", Real(100001), hero},
        {"object index", Real(0), hero}, {"self", Real(-1), caller},
        {"global", Real(-5), global},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The loop mixes the variable_instance, variable_struct and struct names on purpose: each
        // target has to work with all three families.
        Call("variable_instance_set", {c.target, Str("score"), Real(5)}, caller);
        EXPECT_EQ(Member(c.holder, "score"), 5);
        RValue read = Call("variable_instance_get", {c.target, Str("score")}, caller);
        EXPECT_EQ(RValue_Kind(&read), VALUE_REAL);
        EXPECT_EQ(RValue_AsReal(&read), 5);
        EXPECT_TRUE(Bool(Call("variable_instance_exists", {c.target, Str("score")}, caller)));
        EXPECT_FALSE(Bool(Call("struct_exists", {c.target, Str("never_set")}, caller)));
        RValue names = Call("variable_struct_get_names", {c.target}, caller);
        std::vector<std::string> listed = Elements(&names);
        // Looks for the one name instead of comparing the whole list, because the global object
        // has other members, among them the "box" that keeps the struct alive.
        EXPECT_NE(std::find(listed.begin(), listed.end(), "score"), listed.end());
        RValue_Free(&names);

        Call("struct_remove", {c.target, Str("score")}, caller);
        // The member itself has to be gone; one left behind holding undefined would pass the read
        // below.
        EXPECT_EQ(c.holder->FindMember(Slot("score")), nullptr);
        EXPECT_FALSE(Bool(Call("variable_struct_exists", {c.target, Str("score")}, caller)));
        RValue gone = Call("struct_get", {c.target, Str("score")}, caller);
        EXPECT_EQ(RValue_Kind(&gone), VALUE_UNDEFINED);
    }
}

TEST_F(StructBuiltinsTest, TargetsThatNameNothingReadUndefinedAndWriteNothing) {
    AddObject(0, "obj_empty");
    // Object 0 exists but has no instances, and no instance was given the id 123456. No self or
    // other is passed, so the negative targets have nothing to resolve to.
    const double targets[] = {-4, 0, 123456, -2};
    for (double target : targets) {
        SCOPED_TRACE(target);
        Call("variable_instance_set", {Real(target), Str("score"), Real(5)});
        RValue read = Call("variable_instance_get", {Real(target), Str("score")});
        EXPECT_EQ(RValue_Kind(&read), VALUE_UNDEFINED);
        EXPECT_FALSE(Bool(Call("variable_instance_exists", {Real(target), Str("score")})));
        RValue count = Call("struct_names_count", {Real(target)});
        // -1 means there is no target; an existing struct without members counts 0.
        EXPECT_EQ(RValue_AsReal(&count), -1);
        RValue names = Call("struct_get_names", {Real(target)});
        // The list is an array even without a target, so its reader needs no special case. The
        // kind is asserted first because Elements reads the value as an array.
        ASSERT_EQ(RValue_Kind(&names), VALUE_ARRAY);
        EXPECT_TRUE(Elements(&names).empty());
        RValue_Free(&names);
    }
}

TEST_F(StructBuiltinsTest, InstanceVariableNamesUseTheBuiltInsOnlyOnInstances) {
    AddObject(0, "obj_hero");
    CInstance* hero = AddInstance(100001, 0);
    // Here x is a field of the instance, not a member in its variable table.
    hero->x = 3;
    RValue x = Call("variable_instance_get", {Real(100001), Str("x")});
    EXPECT_EQ(RValue_AsReal(&x), 3);
    Call("variable_instance_set", {Real(100001), Str("x"), Real(7)});
    EXPECT_EQ(hero->x, 7);
    // The write went to the field. A member of the same name would be a second x with a value of
    // its own.
    EXPECT_EQ(hero->FindMember(Slot("x")), nullptr);
    EXPECT_TRUE(Bool(Call("variable_instance_exists", {Real(100001), Str("x")})));

    // On a struct the same name is an ordinary member.
    RValue box = NewStruct("box");
    // Asked before the first write: a struct does not have x just because a built-in has that
    // name.
    EXPECT_FALSE(Bool(Call("struct_exists", {box, Str("x")})));
    Call("struct_set", {box, Str("x"), Real(1)});
    RValue member = Call("struct_get", {box, Str("x")});
    EXPECT_EQ(RValue_AsReal(&member), 1);
    EXPECT_EQ(hero->x, 7);
}

// A global built-in variable of the test's own.
double g_volume = 0;
// Reads the variable at the time of the call and ignores the object and index, as there is just
// one value to give.
bool GetVolume(ZQObjectBase*, int32_t, RValue* result) {
    RValue_InitReal(result, g_volume);
    return true;
}
// Writes the same variable GetVolume reads, so the test can check a set both directly and through
// the built-ins.
bool SetVolume(ZQObjectBase*, int32_t, const RValue* value) {
    g_volume = RValue_AsReal(value);
    return true;
}

TEST_F(StructBuiltinsTest, GlobalBuiltinsKeepInstanceVariablesOutAndReachGlobalOnes) {
    AddObject(0, "obj_hero");
    CInstance* hero = AddInstance(100001, 0);
    hero->x = 3;
    RValue x = Call("variable_global_get", {Str("x")});
    // x belongs to instances, so at global level it reads as undefined even though hero has one.
    EXPECT_EQ(RValue_Kind(&x), VALUE_UNDEFINED);
    EXPECT_FALSE(Bool(Call("variable_global_exists", {Str("x")})));
    // The write is dropped without an error: it changes no instance and makes no global member.
    Call("variable_global_set", {Str("x"), Real(9)});
    EXPECT_EQ(hero->x, 3);
    EXPECT_EQ(global->FindMember(Slot("x")), nullptr);

    // Unlike x, this built-in needs no instance and can be read at global level.
    RValue infinity = Call("variable_global_get", {Str("infinity")});
    EXPECT_TRUE(std::isinf(RValue_AsReal(&infinity)));
    EXPECT_TRUE(Bool(Call("variable_global_exists", {Str("infinity")})));
    // A global built-in that cannot be set raises an error, where the instance variable above was
    // ignored silently.
    EXPECT_EQ(RaisedMessage([] {
                  Call("variable_global_set", {Str("debug_mode"), Real(1)});
              }),
              "unable to set built in variable debug_mode\n");

    // A settable global built-in is changed through its setter, not shadowed
    // by a member of its index on the global object.
    Variable_BuiltIn_Add("test_volume", GetVolume, SetVolume);
    // Starts at a value other than the one set below. 0.25 has an exact binary form, so the
    // comparisons can ask for equality.
    g_volume = 1;
    Call("variable_global_set", {Str("test_volume"), Real(0.25)});
    EXPECT_EQ(g_volume, 0.25);
    RValue volume = Call("variable_global_get", {Str("test_volume")});
    EXPECT_EQ(RValue_AsReal(&volume), 0.25);
    EXPECT_EQ(global->FindMember(Variable_BuiltIn_Find("test_volume")), nullptr);

    // An ordinary name does not exist until its first write, which then makes a real member of the
    // global object.
    EXPECT_FALSE(Bool(Call("variable_global_exists", {Str("lives_left")})));
    Call("variable_global_set", {Str("lives_left"), Real(3)});
    EXPECT_EQ(Member(global, "lives_left"), 3);
    RValue lives = Call("variable_global_get", {Str("lives_left")});
    EXPECT_EQ(RValue_AsReal(&lives), 3);
    EXPECT_TRUE(Bool(Call("variable_global_exists", {Str("lives_left")})));
}

// What the foreach callback saw, and whether it removes the member it is given.
struct ForeachRecord {
    // One "name=value" text for each call; a value that is not a string is recorded as "?".
    std::vector<std::string> seen;
    // The struct to remove from. The callback is handed the name and value but not the struct, so
    // the test leaves it here.
    RValue target{};
    bool removeEach = false;
};
// The callback is a plain function and carries no state, so the test talks to it through this
// global and resets it before each walk.
ForeachRecord g_foreach;

void RecordMember(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    // A failing ASSERT returns at once, before args is read.
    ASSERT_EQ(argc, 2);
    if (g_foreach.removeEach) Struct_RemoveByName(&g_foreach.target, &args[0], self, other);
    // Read after the removal: the value handed over must still be alive.
    std::string value = RValue_Kind(&args[1]) == VALUE_STRING ? args[1].str->text : "?";
    g_foreach.seen.push_back(std::string(args[0].str->text) + "=" + value);
}

TEST_F(StructBuiltinsTest, InternalNamesOfTheGlobalObjectAreNeitherSetNorHandedOut) {
    // FindMember reads the member table directly, so it still finds the name that the built-ins
    // below refuse or hide.
    const int32_t containerSlot = Slot("@@ObjectContainer@@");
    ASSERT_EQ(RValue_Kind(global->FindMember(containerSlot)), VALUE_OBJECT);
    ZQObjectBase* container = global->FindMember(containerSlot)->obj;
    // An object only the engine holds, through the container.
    RValue held{};
    RValue_InitUndefined(&held);
    Value_NewStruct(&held);
    ObjectContainer_Add(held.obj);
    // Noted before the collection, so that afterwards the collector's table can be asked whether
    // this slot still holds the same object.
    const int32_t heldSlot = held.obj->slot;

    EXPECT_EQ(RaisedMessage([] { Call("variable_global_set", {Str("@@ObjectContainer@@"), Real(0)}); }),
              "illegal to use internal names (names that start with @@)");
    RValue got = Call("variable_global_get", {Str("@@ObjectContainer@@")});
    EXPECT_EQ(RValue_Kind(&got), VALUE_UNDEFINED);
    EXPECT_FALSE(Bool(Call("variable_global_exists", {Str("@@ObjectContainer@@")})));

    // The global object as a target number and as a struct value: the
    // reads answer undefined, the tests false, the lists and struct_foreach
    // leave it out, and removal and overwriting by hash are refused.
    RValue hash = Call("variable_get_hash", {Str("@@ObjectContainer@@")});
    // The hash of an internal name is handed out and equals its slot. The by-hash forms can
    // therefore be aimed at the member, and the loop below tests them as well as the by-name ones.
    ASSERT_EQ(RValue_AsReal(&hash), containerSlot);
    for (const bool asStruct : {false, true}) {
        SCOPED_TRACE(asStruct ? "struct" : "-5");
        // Makes a new value at each use, because Call releases the arguments it is given.
        auto target = [&] { return asStruct ? ObjectValue(global) : Real(-5); };
        for (const char* get : {"variable_instance_get", "variable_struct_get", "struct_get"}) {
            RValue read = Call(get, {target(), Str("@@ObjectContainer@@")});
            EXPECT_EQ(RValue_Kind(&read), VALUE_UNDEFINED) << get;
        }
        RValue byHash = Call("struct_get_from_hash", {target(), Real(containerSlot)});
        EXPECT_EQ(RValue_Kind(&byHash), VALUE_UNDEFINED);
        EXPECT_FALSE(Bool(Call("struct_exists", {target(), Str("@@ObjectContainer@@")})));
        EXPECT_FALSE(Bool(Call("struct_exists_from_hash", {target(), Real(containerSlot)})));
        RValue names = Call("variable_struct_get_names", {target()});
        const std::vector<std::string> listed = Elements(&names);
        RValue_Free(&names);
        // With start position 0, rfind answers 0 just when the name begins with "@@"; an "@@"
        // further along would not match.
        for (const std::string& name : listed) EXPECT_NE(name.rfind("@@", 0), 0u) << name;
        RValue count = Call("struct_names_count", {target()});
        // The count leaves the internal name out just as the list does, so a script may use it as
        // the list's length.
        EXPECT_EQ(RValue_AsReal(&count), double(listed.size()));
        // Wrapped as functions so that each call runs inside RaisedMessage. The list is built anew
        // in each round because the calls use that round's target.
        const std::function<void()> refused[] = {
            [&] { Call("variable_struct_remove", {target(), Str("@@ObjectContainer@@")}); },
            [&] { Call("struct_remove", {target(), Str("@@ObjectContainer@@")}); },
            [&] { Call("struct_remove_from_hash", {target(), Real(containerSlot)}); },
            [&] { Call("struct_set_from_hash", {target(), Real(containerSlot), Real(0)}); },
        };
        for (const auto& call : refused)
            EXPECT_EQ(RaisedMessage(call), "illegal to use internal names (names that start with @@)");
    }
    g_foreach = ForeachRecord{};
    RValue method = NewMethod(RecordMember, nullptr);
    // Keeps the method alive and also gives the walk at least one ordinary member to visit, so the
    // record cannot be empty.
    global->AddRValueByName("callback", &method, 0);
    // A copy is passed because Call releases its arguments, while the global member keeps its own
    // reference.
    Call("struct_foreach", {ObjectValue(global), Copy(method)});
    EXPECT_FALSE(g_foreach.seen.empty());
    for (const std::string& seen : g_foreach.seen) EXPECT_NE(seen.rfind("@@", 0), 0u) << seen;

    // After all the refused calls a full collection must still find the container through the
    // global object and, through it, the held object.
    GC_CollectAll();
    ASSERT_EQ(RValue_Kind(global->FindMember(containerSlot)), VALUE_OBJECT);
    EXPECT_EQ(global->FindMember(containerSlot)->obj, container);
    EXPECT_EQ(GC_Slots().objects[heldSlot], held.obj) << "the container kept its object";
    // Takes the object out of the container again, so the test does not leave it held.
    ObjectContainer_Remove(held.obj);
}

TEST_F(StructBuiltinsTest, ExistsSkipsDestroyedDeactivatedAndDoomedInstances) {
    AddObject(0, "obj_crate");
    CInstance* first = AddInstance(100001, 0);
    // The second instance has no "loot", so a question to the whole object is answered by the
    // first one alone.
    AddInstance(100002, 0);
    SetReal(first, "loot", 1);
    const uint32_t flags[] = {INSTANCE_FLAG_DESTROYED, INSTANCE_FLAG_DEACTIVATED,
                              INSTANCE_FLAG_DELAYED_DESTROY};
    for (uint32_t flag : flags) {
        SCOPED_TRACE(flag);
        // Sets one flag at a time and clears just that bit afterwards, so the rounds do not mix
        // and the instance's other flags stay.
        first->instanceFlags |= flag;
        EXPECT_FALSE(Bool(Call("variable_instance_exists", {Real(0), Str("loot")})));
        EXPECT_FALSE(Bool(Call("variable_instance_exists", {Real(100001), Str("loot")})));
        first->instanceFlags &= ~flag;
        // True again once the flag is gone: the member was there all along and the flag alone hid
        // it.
        EXPECT_TRUE(Bool(Call("variable_instance_exists", {Real(0), Str("loot")})));
    }
}

TEST_F(StructBuiltinsTest, NameListsShowOwnMembersAndSkipTheHiddenOne) {
    RValue proto = NewStruct("proto");
    RValue box = NewStruct("box");
    Call("struct_set", {proto, Str("shared"), Real(1)});
    // The prototype is assigned directly here, so the collector has to be told about the new link
    // by the barrier that follows.
    box.obj->prototype = proto.obj;
    GC_WriteBarrier(box.obj, proto.obj);
    Call("struct_set", {box, Str("own"), Real(2)});
    // Added by slot number, as this member is known by its slot and not by a name.
    box.obj->AddReal(STRUCT_HIDDEN_SLOT, 1, 0);
    ZQObjectBase_GetOrCreateMember(box.obj, Slot("pending"));  // made on demand, still unset

    RValue names = Call("struct_get_names", {box});
    // Left out are the prototype's "shared", the hidden member and the unset "pending".
    EXPECT_EQ(Elements(&names), std::vector<std::string>{"own"});
    RValue_Free(&names);
    RValue count = Call("variable_struct_names_count", {box});
    // The two are "own" and the hidden member. The unset member and the prototype's member are not
    // counted.
    EXPECT_EQ(RValue_AsReal(&count), 2) << "the hidden member is counted, unlike in the list";

    // Reads and tests see the prototype chain; removal never touches it.
    RValue shared = Call("struct_get", {box, Str("shared")});
    EXPECT_EQ(RValue_AsReal(&shared), 1);
    EXPECT_TRUE(Bool(Call("struct_exists", {box, Str("shared")})));
    Call("struct_remove", {box, Str("shared")});
    // box has no "shared" of its own, so the removal finds nothing and the prototype keeps its
    // value.
    EXPECT_EQ(Member(proto.obj, "shared"), 1);

    RValue empty = NewStruct("empty");
    RValue none = Call("struct_names_count", {empty});
    EXPECT_EQ(RValue_AsReal(&none), 0);
}

TEST_F(StructBuiltinsTest, HashFormsUseTheSlotOfTheName) {
    RValue box = NewStruct("box");
    RValue hash = Call("variable_get_hash", {Str("score")});
    // The hash is simply the slot number of the name, so the by-name and by-hash forms reach the
    // same member.
    EXPECT_EQ(RValue_AsReal(&hash), Slot("score"));
    // Each call gets its own copy because Call releases its arguments and the hash is used again
    // below.
    Call("struct_set_from_hash", {box, Copy(hash), Real(4)});
    EXPECT_EQ(Member(box.obj, "score"), 4);
    RValue read = Call("struct_get_from_hash", {box, Copy(hash)});
    EXPECT_EQ(RValue_AsReal(&read), 4);
    EXPECT_TRUE(Bool(Call("struct_exists_from_hash", {box, Copy(hash)})));
    Call("struct_remove_from_hash", {box, Copy(hash)});
    EXPECT_FALSE(Bool(Call("struct_exists_from_hash", {box, Copy(hash)})));

    // The dispose member has no hash, yet is an ordinary name elsewhere.
    RValue dispose = Call("variable_get_hash", {Str("@@Dispose@@")});
    // -1 is also what the by-hash forms treat as naming nothing, so passing this answer on to them
    // does no harm.
    EXPECT_EQ(RValue_AsReal(&dispose), -1);
    box.obj->AddRealByName("@@Dispose@@", 8, 0);
    RValue byName = Call("struct_get", {box, Str("@@Dispose@@")});
    EXPECT_EQ(RValue_AsReal(&byName), 8);

    // A negative hash names nothing: nothing is found, made or removed.
    RValue countBefore = Call("struct_names_count", {box});
    Call("struct_set_from_hash", {box, Real(-1), Real(9)});
    Call("struct_remove_from_hash", {box, Real(-1)});
    RValue countAfter = Call("struct_names_count", {box});
    // An equal count shows that the set made no member and the removal took none.
    EXPECT_EQ(RValue_AsReal(&countAfter), RValue_AsReal(&countBefore));
    RValue missing = Call("struct_get_from_hash", {box, Real(-1)});
    EXPECT_EQ(RValue_Kind(&missing), VALUE_UNDEFINED);
    EXPECT_FALSE(Bool(Call("struct_exists_from_hash", {box, Real(-1)})));
}

TEST_F(StructBuiltinsTest, SetPreAnswersTheNewValueAndSetPostTheOld) {
    AddObject(0, "obj_hero");
    AddInstance(100001, 0);
    RValue box = NewStruct("box");
    struct Case {
        const char* label;
        RValue target;
    };
    const Case cases[] = {{"struct", box}, {"instance", Real(100001)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Traced through one target: post with 1 answers undefined, post with 2 answers the old 1,
        // pre with 3 answers the new 3, and the read confirms that 3 was stored.
        RValue first = Call("variable_struct_set_post", {c.target, Str("count"), Real(1)});
        EXPECT_EQ(RValue_Kind(&first), VALUE_UNDEFINED) << "a new member had no value";
        RValue old = Call("variable_struct_set_post", {c.target, Str("count"), Real(2)});
        EXPECT_EQ(RValue_AsReal(&old), 1);
        RValue fresh = Call("variable_struct_set_pre", {c.target, Str("count"), Real(3)});
        EXPECT_EQ(RValue_AsReal(&fresh), 3);
        RValue now = Call("struct_get", {c.target, Str("count")});
        EXPECT_EQ(RValue_AsReal(&now), 3);
    }
    // A string result is the caller's own reference.
    RValue text = Call("variable_struct_set_pre", {box, Str("label"), Str("gold")});
    // Stores "iron" and answers what was there before, so both results now hold "gold".
    RValue previous = Call("variable_struct_set_post", {box, Str("label"), Str("iron")});
    // The member no longer holds "gold", so the text is readable only because each result has a
    // reference of its own. That is also why both are freed below.
    EXPECT_EQ(Text(&text), "gold");
    EXPECT_EQ(Text(&previous), "gold");
    RValue_Free(&text);
    RValue_Free(&previous);
}

TEST_F(StructBuiltinsTest, BadNamesAndArgumentsRaiseTheirMessages) {
    RValue box = NewStruct("box");
    RValue child = NewStruct("child");
    // Makes box the prototype of child. The loop case further down tries the opposite link, which
    // would close the circle.
    Call("static_set", {child, box});
    // Unset is a kind of its own, apart from undefined, and variable_clone refuses it.
    RValue unset{};
    RValue_InitUnset(&unset);
    struct Case {
        const char* label;
        // Stored as a function so that nothing runs while the table is built; RaisedMessage makes
        // the call and catches its error.
        std::function<void()> call;
        std::string message;
    };
    // The texts are compared exactly and do not always name the built-in called: an empty name
    // given to variable_instance_set is reported under variable_struct_set, and the pre form gives
    // no name at all.
    const Case cases[] = {
        {"internal name",
         [&] {
             Call("variable_struct_set", {box, Str("@@secret"), Real(1)});
         },
         "illegal to use internal names (names that start with @@)"},
        {"internal name, post",
         [&] {
             Call("variable_struct_set_post", {box, Str("@@x"), Real(1)});
         },
         "illegal to use internal names (names that start with @@)"},
        {"empty name",
         [&] {
             Call("struct_set", {box, Str(""), Real(1)});
         },
         "variable_struct_set: illegal to use empty names"},
        {"empty name, instance",
         [&] {
             Call("variable_instance_set", {box, Str(""), Real(1)});
         },
         "variable_struct_set: illegal to use empty names"},
        {"empty name, pre",
         [&] {
             Call("variable_struct_set_pre", {box, Str(""), Real(1)});
         },
         "illegal to use empty names"},
        {"foreach over a number",
         [&] {
             Call("struct_foreach", {Real(5), Real(0)});
         },
         "struct_foreach :: argument 0 should be of type struct"},
        {"clone of unset", [&] { Call("variable_clone", {unset}); },
         "variable_clone :: argument is unset"},
        {"static loop",
         [&] {
             Call("static_set", {box, child});
         },
         "static_set :: infinite loop detected, unable to set"},
        {"static onto itself",
         [&] {
             Call("static_set", {box, box});
         },
         "static_set :: infinite loop detected, unable to set"},
        {"text as a target",
         [&] {
             Call("struct_get", {Str("hero"), Str("x")});
         },
         "struct_get argument 1 incorrect type (string) expecting a Number (ZQGI32)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(RaisedMessage(c.call), c.message);
    }
    // The refusal comes before the write, so no member is left behind.
    EXPECT_EQ(box.obj->FindMember(Slot("@@secret")), nullptr);
    EXPECT_EQ(child.obj->prototype, box.obj) << "a refused static_set changes nothing";
}

TEST_F(StructBuiltinsTest, SuppressedErrorsLetIllegalSetsWriteButNotStaticLoops) {
    RValue box = NewStruct("box");
    RValue child = NewStruct("child");
    Call("static_set", {child, box});
    // Remembered rather than assumed to be null, since a new struct may already have a prototype.
    ZQObjectBase* boxPrototype = box.obj->prototype;
    // A raised error now only marks itself as pending and the built-in runs on, so what follows
    // shows what each one does after reporting.
    g_VMErrorState.suppressed = true;
    Call("variable_struct_set", {box, Str("@@secret"), Real(1)});
    Call("static_set", {box, child});
    // Switched back before the checks; the pending mark stays set and can still be tested.
    g_VMErrorState.suppressed = false;
    EXPECT_TRUE(g_VMErrorState.pending);
    // The illegal name was reported and the write then went ahead.
    EXPECT_EQ(Member(box.obj, "@@secret"), 1);
    // static_set stops even when its error is suppressed: in a circle of prototypes, the search
    // for a missing name would find no end to the chain.
    EXPECT_EQ(box.obj->prototype, boxPrototype);
}

TEST_F(StructBuiltinsTest, ForeachCallsTheMethodWithEachNameAndValue) {
    for (bool removeEach : {false, true}) {
        SCOPED_TRACE(removeEach);
        g_foreach = ForeachRecord{};
        RValue box = NewStruct("box");
        Call("struct_set", {box, Str("a"), Str("apple")});
        Call("struct_set", {box, Str("b"), Str("berry")});
        // A plain handle, valid because the global member "box" keeps the struct alive during the
        // walk.
        g_foreach.target = box;
        g_foreach.removeEach = removeEach;
        RValue method = NewMethod(RecordMember, nullptr);
        // Stored on the global object so that the method stays alive while the walk calls it.
        global->AddRValueByName("callback", &method, 0);
        Call("struct_foreach", {box, method});
        // Sorted because the order in which members are visited is not something the test relies
        // on.
        std::sort(g_foreach.seen.begin(), g_foreach.seen.end());
        if (!removeEach) {
            EXPECT_EQ(g_foreach.seen, (std::vector<std::string>{"a=apple", "b=berry"}));
            continue;
        }
        // The walk is bounded by the shrinking count, so a removal ends it
        // early; what was handed over stays readable.
        ASSERT_EQ(g_foreach.seen.size(), 1u);
        // Either member may come first, and its value must be readable although the callback had
        // already removed it.
        EXPECT_TRUE(g_foreach.seen[0] == "a=apple" || g_foreach.seen[0] == "b=berry")
            << g_foreach.seen[0];
        RValue count = Call("struct_names_count", {box});
        // The member that was not visited is still there.
        EXPECT_EQ(RValue_AsReal(&count), 1);
    }
}

TEST_F(StructBuiltinsTest, StaticGetAndSetFollowPrototypesAndStaticStructs) {
    RValue a = NewStruct("a");
    RValue b = NewStruct("b");
    RValue base = Call("static_get", {a});
    // For a struct, static_get answers its prototype, including the one it starts with, and
    // static_set replaces that same link.
    EXPECT_EQ(base.obj, a.obj->prototype);
    Call("static_set", {a, b});
    EXPECT_EQ(a.obj->prototype, b.obj);
    RValue linked = Call("static_get", {a});
    EXPECT_EQ(linked.obj, b.obj);

    RValue statics = NewStruct("statics");
    RValue method = NewMethod(RecordMember, nullptr);
    // A method answers its static struct and not its prototype. The global member "statics" keeps
    // the struct alive.
    static_cast<CScriptRef*>(method.obj)->staticStruct = statics.obj;
    global->AddRValueByName("method", &method, 0);
    RValue ofMethod = Call("static_get", {method});
    EXPECT_EQ(ofMethod.obj, statics.obj);

    // A number in the range of script ids with no script behind it answers undefined instead of
    // raising an error.
    RValue noScript = Call("static_get", {Real(100000 + 42)});
    EXPECT_EQ(RValue_Kind(&noScript), VALUE_UNDEFINED);
}

TEST_F(StructBuiltinsTest, CompiledCodeEntryPointsSetAndRemoveByName) {
    RValue box = NewStruct("box");
    RValue name = Str("score");
    RValue value = Real(6);
    // The parameter order differs between the two entry points: here the two instance pointers
    // come first, while Struct_RemoveByName takes them last. Both accept null for them.
    Struct_SetByName(nullptr, nullptr, &box, &name, &value);
    EXPECT_EQ(Member(box.obj, "score"), 6);
    Struct_RemoveByName(&box, &name, nullptr, nullptr);
    EXPECT_EQ(box.obj->FindMember(Slot("score")), nullptr);
    RValue internal = Str("@@x");
    // The ban on internal names also holds for this direct entry, not just for calls by built-in
    // name.
    EXPECT_EQ(RaisedMessage([&] { Struct_SetByName(nullptr, nullptr, &box, &internal, &value); }),
              "illegal to use internal names (names that start with @@)");
    // These functions are called without the Call helper, which would release the arguments, so
    // the test frees its own strings.
    RValue_Free(&name);
    RValue_Free(&internal);
}

}  // namespace
