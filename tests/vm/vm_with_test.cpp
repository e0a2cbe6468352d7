// Tests of the `with` statement over a fake installation of the instance
// lists: every kind of target, the order of the passes, and the restoring of
// self and other; the same targets through byte code's pushenv and popenv,
// with their lists, early exits, struct targets and errors.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/reference.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/code.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/builtin_families.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_with_block.h"
#include "tests/vm/assembler/bytecode_assembler.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"
#include "vm_test_support.h"

namespace {

// The instance lists the fake installation hands out.
struct FakeWorld {
    // The order matters: the passes of `with` run through the collected instances from last to
    // first.
    std::vector<CInstance*> active;
    std::map<int32_t, std::vector<CInstance*>> byObject;  // descendants included
    std::vector<CInstance*> changed;
    std::vector<CInstance*> deactivating;
    std::map<int32_t, int32_t> parent;  // object index -> parent index
};
FakeWorld g_world;

// Stops as soon as the visitor answers false, which is how a search for the first match ends
// early. The visitor must not change the list, as the loop holds iterators into it.
void Walk(const std::vector<CInstance*>& list, WithVisitor visit, void* user) {
    for (CInstance* instance : list) {
        if (!visit(instance, user)) return;
    }
}

// The members are plain function pointers, so the lambdas can capture nothing and read the lists
// from g_world. The table is a constant of the file and so outlives each test that installs it.
const WithSources kSources = {
    .forEachActive = [](WithVisitor visit, void* user) { Walk(g_world.active, visit, user); },
    .forEachOfObject =
        [](int32_t objectIndex, WithVisitor visit, void* user) {
            // Looked up with find, since operator[] would add an empty list for each object asked
            // about.
            auto found = g_world.byObject.find(objectIndex);
            if (found != g_world.byObject.end()) Walk(found->second, visit, user);
        },
    .forEachChanged = [](WithVisitor visit, void* user) { Walk(g_world.changed, visit, user); },
    .forEachDeactivating = [](WithVisitor visit,
                              void* user) { Walk(g_world.deactivating, visit, user); },
    .objectIsA =
        [](int32_t objectIndex, int32_t ancestorIndex) {
            // Climbs from the object to its parents, and an object counts as its own ancestor.
            // With 2 under 1, asking (2, 1) goes from 2 to 1 and answers true; (5, 1) finds no
            // parent for 5 and answers false. The parent map must have no cycle, or the climb does
            // not end.
            for (int32_t index = objectIndex;;) {
                if (index == ancestorIndex) return true;
                auto up = g_world.parent.find(index);
                if (up == g_world.parent.end()) return false;
                index = up->second;
            }
        },
};

class WithTest : public VMTest {
protected:
    // The base set-up comes first because Make needs the global object. The three instances with
    // changed flags are put into the lists on purpose: the walk has to skip them by their flags
    // and not because a source left them out.
    void SetUp() override {
        VMTest::SetUp();
        g_world = FakeWorld{};
        VM_SetWithSources(&kSources);
        // Objects: 1 is the parent of 2.
        g_world.parent[2] = 1;
        caller = Make(100001, 0);
        callerOther = Make(100002, 0);
        a = Make(100010, 1);
        b = Make(100011, 2);
        c = Make(100012, 1);
        dead = Make(100013, 1);
        dead->instanceFlags |= INSTANCE_FLAG_DESTROYED;
        hidden = Make(100014, 1);
        hidden->instanceFlags &= ~INSTANCE_FLAG_CREATED;
        pending = Make(100015, 1);
        pending->instanceFlags |= INSTANCE_FLAG_DELAYED_DESTROY;
        g_world.active = {caller, callerOther, a, b, c, dead, hidden, pending};
        // The list of object 1 also holds b, which is of object 2, because a source hands out
        // descendants together with the object's own instances.
        g_world.byObject[1] = {a, b, c, dead, hidden, pending};
        g_world.byObject[2] = {b};
    }
    // Takes down what SetUp installed in front of the base's tear-down, with the sources first, so
    // that no walk can reach the lists while they are emptied.
    void TearDown() override {
        VM_SetWithSources(nullptr);
        InstanceIds_Clear();
        g_world = FakeWorld{};
        Object_ForgetPrototypes();
        VMTest::TearDown();
    }

    // A live instance in the active list, kept alive by the global object.
    CInstance* Make(int32_t id, int32_t objectIndex) {
        // The global object's variable is what keeps the instance alive, so the test never deletes
        // it. The variable is named after the id, for instance keep100010, so ids must differ
        // within a test. Putting the instance into a list of g_world is left to the test.
        auto* instance = new CInstance(0, 0, id, objectIndex, false);
        instance->instanceFlags |= INSTANCE_FLAG_CREATED;
        InstanceIds_Add(instance);
        global->AddObjectByName(("keep" + std::to_string(id)).c_str(), instance, 0);
        return instance;
    }

    // Runs a `with` as compiled code does; answers the count and the selves
    // and others of the passes, and checks the restore.
    struct Run {
        // Above zero it is the number of passes. Zero means a target without live instances and -1
        // a target that is skipped as such; neither runs a pass.
        int32_t count;
        std::vector<CInstance*> selves;
        std::vector<CInstance*> others;
    };
    // VM_WithBegin already puts the first target into self, so the loop body comes before the
    // first VM_WithNext. VM_WithNext gets no other, which therefore stays as begin set it for all
    // passes. VM_WithEnd is called even when no pass ran, and self and other must come back in
    // that case too.
    Run RunWith(const RValue& target) {
        CInstance* self = caller;
        CInstance* other = callerOther;
        WithIterator iterator{};
        Run run{VM_WithBegin(&iterator, &self, &other, &target), {}, {}};
        if (run.count > 0) {
            do {
                run.selves.push_back(self);
                run.others.push_back(other);
            } while (VM_WithNext(&iterator, &self));
        }
        VM_WithEnd(&iterator, &self, &other);
        EXPECT_EQ(self, caller) << "self not restored";
        EXPECT_EQ(other, callerOther) << "other not restored";
        return run;
    }

    CInstance* caller = nullptr;
    CInstance* callerOther = nullptr;
    CInstance* a = nullptr;
    CInstance* b = nullptr;
    CInstance* c = nullptr;
    CInstance* dead = nullptr;
    CInstance* hidden = nullptr;
    CInstance* pending = nullptr;
};

// For -2 self becomes the caller's other, while other becomes the caller, as for every target.
// Target -3 starts from the eight active instances, drops dead, hidden and pending, and runs the
// remaining five backwards. Texts, booleans and integers are taken as numbers: "-2" acts as -2 and
// true as object 1.
TEST_F(WithTest, TargetsSelectTheirPassesInReverseCollectionOrder) {
    RValue structValue{};
    Value_NewScriptStruct(&structValue);
    // Held by the global object so that the struct stays alive while the cases run.
    global->AddRValueByName("with_struct", &structValue, 0);
    // The passes hand a struct around as a CInstance pointer; here only its address is compared.
    auto* const asInstance = reinterpret_cast<CInstance*>(structValue.obj);
    RValue text{};
    Value_InitString(&text, "-2");
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    RValue boolTrue{};
    RValue_InitBool(&boolTrue, true);
    RValue instanceValue{};
    RValue_InitObject(&instanceValue, a);
    RValue nullObject{};
    RValue_InitObject(&nullObject, nullptr);

    struct Case {
        const char* what;
        RValue target;
        // Kept next to the selves because an empty list of passes cannot tell 0 from -1: object 7
        // gives 0, noone gives -1.
        int32_t count;
        std::vector<CInstance*> selves;
        std::vector<CInstance*> others;
    };
    const std::vector<Case> cases = {
        {"self -1", RValue_MakeReal(-1), 1, {caller}, {caller}},
        {"self alias -6", RValue_MakeInt32(-6), 1, {caller}, {caller}},
        {"other -2", RValue_MakeReal(-2), 1, {callerOther}, {caller}},
        {"other as text", text, 1, {callerOther}, {caller}},
        {"all -3",
         RValue_MakeReal(-3),
         5,
         {c, b, a, callerOther, caller},
         {caller, caller, caller, caller, caller}},
        {"noone -4", RValue_MakeReal(-4), -1, {}, {}},
        {"global -5", RValue_MakeReal(-5), -1, {}, {}},
        {"-7", RValue_MakeReal(-7), -1, {}, {}},
        {"-9 counts as noone", RValue_MakeReal(-9), -1, {}, {}},
        {"-8", RValue_MakeReal(-8), 0, {}, {}},
        {"-100", RValue_MakeInt64(-100), 0, {}, {}},
        {"object 1 with descendants", RValue_MakeReal(1), 3, {c, b, a}, {caller, caller, caller}},
        {"object 2", RValue_MakeReal(2), 1, {b}, {caller}},
        {"object with no instances", RValue_MakeReal(7), 0, {}, {}},
        {"bool true is object 1", boolTrue, 3, {c, b, a}, {caller, caller, caller}},
        {"instance id", RValue_MakeReal(100011), 1, {b}, {caller}},
        {"destroyed instance id", RValue_MakeReal(100013), 0, {}, {}},
        {"instance outside the active list", RValue_MakeReal(100014), 0, {}, {}},
        {"instance waiting for a delayed destroy", RValue_MakeReal(100015), 0, {}, {}},
        {"unknown instance id", RValue_MakeReal(123456), 0, {}, {}},
        {"struct", structValue, 1, {asInstance}, {caller}},
        {"instance value", instanceValue, 1, {a}, {caller}},
        {"struct value without object", nullObject, 0, {}, {}},
        {"undefined", undefined, -1, {}, {}},
    };
    // Each case starts from the same caller and callerOther, since RunWith makes fresh copies of
    // both pointers.
    for (const Case& test : cases) {
        const Run run = RunWith(test.target);
        EXPECT_EQ(run.count, test.count) << test.what;
        EXPECT_EQ(run.selves, test.selves) << test.what;
        EXPECT_EQ(run.others, test.others) << test.what;
    }
    RValue_Free(&text);
}

TEST_F(WithTest, ObjectTargetsAddChangedAndDeactivatingInstancesOnce) {
    // An instance found again in a later list moves to the end of the collection.
    CInstance* changedChild = Make(100020, 2);
    // Object 5 has no entry in the parent map, so it is no descendant of 1 and must be left out
    // although it is in the changed list.
    CInstance* unrelated = Make(100021, 5);
    g_world.changed = {a, changedChild, unrelated};
    // dead is here to show that the flag check also holds for this list.
    g_world.deactivating = {b, dead};
    const Run run = RunWith(RValue_MakeReal(1));
    // Collected: c, a, changedChild, b (a and b moved on by the later lists).
    EXPECT_EQ(run.count, 4);
    // The object's own list gives a, b, c. The changed list moves a to the end and adds
    // changedChild, which gives b, c, a, changedChild. The deactivating list then moves b to the
    // end, and the passes run that collection backwards.
    EXPECT_EQ(run.selves, (std::vector<CInstance*>{b, changedChild, a, c}));
}

// These kinds raise an error, unlike undefined, which is skipped with -1. Self and other must be
// untouched after the error, because no VM_WithEnd follows to restore them.
TEST_F(WithTest, InvalidTargetsRaiseAndRunNoPass) {
    RValue array{};
    array.kind = VALUE_ARRAY;
    array.arr = ValueArray_Create();
    RValue pointer{};
    pointer.kind = VALUE_PTR;
    pointer.ptr = nullptr;
    RValue null{};
    null.kind = VALUE_NULL;
    for (const RValue* target : {&array, &pointer, &null}) {
        CInstance* self = caller;
        CInstance* other = callerOther;
        WithIterator iterator{};
        const std::string message =
            RaisedMessage([&] { VM_WithBegin(&iterator, &self, &other, target); });
        EXPECT_EQ(message, "invalid with reference");
        EXPECT_EQ(self, caller);
        EXPECT_EQ(other, callerOther);
        // The error left VM_WithBegin early and VM_WithEnd is not called, so whatever the iterator
        // holds is released here.
        WithIterator_Free(&iterator);
    }
    RValue_Free(&array);
}

TEST_F(WithTest, WithoutSourcesObjectsAndAllHaveNoInstances) {
    // Without sources a walk finds nothing, so the count is 0 and not the -1 of a skipped target.
    VM_SetWithSources(nullptr);
    EXPECT_EQ(RunWith(RValue_MakeReal(-3)).count, 0);
    EXPECT_EQ(RunWith(RValue_MakeReal(1)).count, 0);
    EXPECT_EQ(RunWith(RValue_MakeReal(100011)).count, 1) << "ids are found through the id table";
}

// The search goes forwards, whereas `with` runs backwards: for object 1 it answers a, but the
// first pass of a `with` over 1 is c. It applies the same flag checks, so the destroyed 100013
// gives null.
TEST_F(WithTest, FirstOfTargetTakesTheFirstInCollectionOrder) {
    EXPECT_EQ(Instance_FirstOfTarget(-1, caller, callerOther), caller);
    EXPECT_EQ(Instance_FirstOfTarget(-2, caller, callerOther), callerOther);
    EXPECT_EQ(Instance_FirstOfTarget(-3, caller, callerOther), caller);
    EXPECT_EQ(Instance_FirstOfTarget(1, caller, callerOther), a);
    EXPECT_EQ(Instance_FirstOfTarget(7, caller, callerOther), nullptr);
    EXPECT_EQ(Instance_FirstOfTarget(100012, caller, callerOther), c);
    EXPECT_EQ(Instance_FirstOfTarget(100013, caller, callerOther), nullptr);
    EXPECT_EQ(Instance_FirstOfTarget(-4, caller, callerOther), nullptr);
}

// What each pass of a byte-code with block saw.
struct Pass {
    CInstance* self;
    CInstance* other;
    // How many target lists the byte code held open when the function was called.
    int32_t openLists;
};
// Global because the functions that record the passes are registered without captures and have no
// other way to reach the test.
std::vector<Pass> g_passes;
Pass g_after{};
RValue g_target{};  // what test_target answers
// Where the code continues after a caught error, as a byte offset; it is known only once the
// source has been assembled.
int32_t g_catchOffset = -1;

class ByteCodeWithTest : public WithTest {
protected:
    // g_passes, g_after and g_target outlive a test, so they are reset here. The internal
    // functions are registered because the test of a caught error calls @@try_hook@@.
    void SetUp() override {
        WithTest::SetUp();
        g_passes.clear();
        g_after = Pass{};
        RValue_InitUndefined(&g_target);
        VM_RegisterInternalFunctions();
        Function_Add("test_pass", [](RValue&, CInstance* self, CInstance* other, int, RValue*) {
            g_passes.push_back({self, other, VMWith_OpenLists()});
        }, 0);
        Function_Add("test_after", [](RValue&, CInstance* self, CInstance* other, int, RValue*) {
            g_after = {self, other, VMWith_OpenLists()};
        }, 0);
        Function_Add("test_target", [](RValue& result, CInstance*, CInstance*, int, RValue*) {
            // Answers its own copy, so that the run can release the result and g_target stays
            // valid for the next call.
            RValue_CopyConstruct(&result, &g_target);
        }, 0);
        Function_Add("test_raise", [](RValue&, CInstance*, CInstance*, int, RValue*) {
            VM_RaiseError("inner failure");
        }, 0);
        Function_Add("test_catch_offset", [](RValue& result, CInstance*, CInstance*, int, RValue*) {
            RValue_InitReal(&result, g_catchOffset);
        }, 0);
        Function_Add("test_minus_one", [](RValue& result, CInstance*, CInstance*, int, RValue*) {
            RValue_InitReal(&result, -1);
        }, 0);
    }
    void TearDown() override {
        // The codes go while the VM is still set up, before the base classes tear it down.
        codes_.clear();
        WithTest::TearDown();
    }

    // Puts function ids in place of the names in the source. A test function that a source calls
    // has to be in this list as well as registered in SetUp.
    static std::string Resolve(const std::string& source) {
        return bytecode_test::WithFunctionIds(source, {"test_pass", "test_after", "test_target", "test_raise",
                                                       "test_catch_offset", "test_minus_one", "@@try_hook@@"});
    }
    // A block over the target that the pushes leave, then test_after; the
    // run returns 5.
    static std::string Block(const std::string& pushes, const std::string& body = "") {
        // pushenv names the label pe, where a block without targets goes on; popenv goes back to
        // body while targets are left. Each popz.v drops the result of the call before it, so the
        // stack is level when a pass ends. The extra body text runs after test_pass in each pass.
        return pushes + "pushenv pe\nbody:\ncall.i test_pass 0\npopz.v\n" + body +
               "pe:\npopenv body\nafter:\ncall.i test_after 0\npopz.v\npush.d 5\nret.d\n";
    }
    RValue Execute(const std::string& source) {
        const bytecode_test::Assembled assembled = bytecode_test::Assemble(Resolve(source));
        EXPECT_TRUE(assembled.error.empty()) << assembled.error;
        // The code object is kept until TearDown, so it outlives the run that uses it.
        codes_.push_back(bytecode_test::MakeCode("gml_with", assembled.bytes));
        RValue result{};
        RValue_InitUndefined(&result);
        // Runs as caller with callerOther, the same pair that RunWith starts from, so the passes
        // of both can be compared directly.
        VM_ExecuteCode(codes_.back().get(), caller, callerOther, &result, nullptr, 0, nullptr);
        return result;
    }
    // Runs a block; checks that it went on after its popenv with self,
    // other and the lists as before.
    void RunBlock(const std::string& source) {
        // Emptied first, so that after the call g_passes holds the passes of this run alone and a
        // test may call RunBlock several times.
        g_passes.clear();
        g_after = Pass{};
        RValue result = Execute(source);
        EXPECT_EQ(RValue_Kind(&result), VALUE_REAL);
        // The 5 is pushed only after test_after, so it shows that the run got past the block and
        // to its normal end.
        EXPECT_EQ(result.real, 5);
        EXPECT_EQ(g_after.self, caller);
        EXPECT_EQ(g_after.other, callerOther);
        EXPECT_EQ(g_after.openLists, 0);
        EXPECT_EQ(VMWith_OpenLists(), 0);
    }

private:
    std::vector<std::unique_ptr<CCode>> codes_;
};

TEST_F(ByteCodeWithTest, NumberTargetsRunThePassesOfTheNativeWalkInItsOrder) {
    // Each number as pushenv's int32 target and as a value through -9.
    const double targets[] = {-1, -6, -2, -3, -4, 1, 2, 7, 100011, 100013, 100014, 123456, -8};
    for (const double target : targets) {
        // The native run gives the expected passes, so this test only checks that both ways agree.
        // The order itself is fixed by the tests of the native walk.
        const WithTest::Run native = RunWith(RValue_MakeReal(target));
        for (const bool throughValue : {false, true}) {
            SCOPED_TRACE(std::to_string(target) + (throughValue ? " as a value" : " as an int"));
            const std::string number = std::to_string(int32_t(target));
            // In the value form the target is pushed as a value and -9 on top of it, which tells
            // pushenv to take the real target from below. In the int form the number itself is the
            // target.
            RunBlock(Block(throughValue ? "push.d " + number + "\nconv.d.v\npush.i -9\n" : "push.i " + number + "\n"));
            std::vector<CInstance*> selves, others;
            for (const Pass& pass : g_passes) {
                selves.push_back(pass.self);
                others.push_back(pass.other);
                // Two targets wait in the record; three or more in a list.
                EXPECT_EQ(pass.openLists, native.selves.size() >= 3 ? 1 : 0);
            }
            EXPECT_EQ(selves, native.selves);
            EXPECT_EQ(others, native.others);
        }
    }
}

TEST_F(ByteCodeWithTest, ExactlyTwoTargetsAllocateNoList) {
    // The list alone decides who belongs to object 3; a and c were made with object 1.
    g_world.byObject[3] = {a, c};
    RunBlock(Block("push.i 3\n"));
    ASSERT_EQ(g_passes.size(), 2u);
    EXPECT_EQ(g_passes[0].self, c);
    EXPECT_EQ(g_passes[1].self, a);
    // The second target waits in the record: no list at either pass.
    EXPECT_EQ(g_passes[0].openLists, 0);
    EXPECT_EQ(g_passes[1].openLists, 0);
}

TEST_F(ByteCodeWithTest, ListsAreFreedAtTheEndTheEarlyExitAndAnErrorCaughtOutside) {
    // Each run checks that no list stays open; the leak check of the
    // sanitizer build sees a list that was never freed.
    RunBlock(Block("push.i -3\n"));
    EXPECT_EQ(g_passes.size(), 5u);
    // The early exit after the first pass: the block is left at once.
    RunBlock(Block("push.i -3\n", "popenv exit\nb after\n"));
    ASSERT_EQ(g_passes.size(), 1u);
    EXPECT_EQ(g_passes[0].openLists, 1);
    // An error in the second pass, caught by a try around the block.
    const std::string source =
        "call.i test_minus_one 0\ncall.i test_catch_offset 0\ncall.i @@try_hook@@ 2\npopz.v\n"
        "push.i -3\npushenv pe\nbody:\ncall.i test_pass 0\npopz.v\ncall.i test_raise 0\npopz.v\n"
        "pe:\npopenv body\npush.d 1\nret.d\n"
        "caught:\npopz.v\ncall.i test_after 0\npopz.v\npush.d 5\nret.d\n";
    // The source is assembled once only to learn the offset of caught. The offset reaches the code
    // through test_catch_offset at run time and is not part of the text, so the second assembling
    // in Execute gives the same layout.
    g_catchOffset = int32_t(bytecode_test::Assemble(Resolve(source)).labels.at("caught"));
    RunBlock(source);
    // test_raise follows test_pass in the body, so the error comes after one recorded pass, with
    // four of the five targets still waiting in the open list. RunBlock's checks show that the
    // list is gone and self and other are back.
    EXPECT_EQ(g_passes.size(), 1u);
}

TEST_F(ByteCodeWithTest, StructTargetsAndTheSkippedKinds) {
    RValue structValue{};
    Value_NewScriptStruct(&structValue);
    global->AddRValueByName("with_struct", &structValue, 0);
    auto* const asInstance = reinterpret_cast<CInstance*>(structValue.obj);
    g_target = structValue;
    // The same struct goes in both ways: as a value under the -9 marker, and directly on the stack
    // for the struct form of pushenv.
    for (const char* pushes : {"call.i test_target 0\npush.i -9\n", "call.i test_target 0\n"}) {
        SCOPED_TRACE(pushes);
        const bool structForm = std::string(pushes).find("-9") == std::string::npos;
        std::string source = Block(pushes);
        // The 10 is the length of "pushenv pe"; a changed label in Block has to be followed here
        // and in the test of bad targets.
        if (structForm) source.replace(source.find("pushenv pe"), 10, "pushenv pe struct");
        RunBlock(source);
        ASSERT_EQ(g_passes.size(), 1u);
        EXPECT_EQ(g_passes[0].self, asInstance);
        EXPECT_EQ(g_passes[0].other, caller);
    }
    // Undefined through -9 skips the block.
    RValue_InitUndefined(&g_target);
    RunBlock(Block("call.i test_target 0\npush.i -9\n"));
    // RunBlock has already checked that test_after ran, so the block was skipped and the code
    // behind it was not.
    EXPECT_TRUE(g_passes.empty());
    RValue_InitUndefined(&g_target);
}

TEST_F(ByteCodeWithTest, LocalGlobalAndBadTargetsReportTheirTexts) {
    // The native walk answers -1 for this target; byte code ends in a fatal report instead, and
    // only a part of its text is compared.
    EXPECT_NE(FatalReport([&] { Execute(Block("push.i -7\n")); }).find("Cannot use local in with statement"),
              std::string::npos);
    EXPECT_NE(FatalReport([&] { Execute(Block("push.i -5\n")); }).find("Cannot use global in with statement"),
              std::string::npos);
    // A real number handed to the struct form of pushenv, which does not convert it to an object
    // index as the -9 form does.
    std::string structForm = Block("push.d 1\nconv.d.v\n");
    structForm.replace(structForm.find("pushenv pe"), 10, "pushenv pe struct");
    EXPECT_NE(FatalReport([&] { Execute(structForm); }).find("FOo"), std::string::npos);
    // An unset value is an error, while undefined through the same -9 form skips the block. The
    // error must leave no list open.
    RValue_InitUnset(&g_target);
    EXPECT_EQ(RaisedMessage([&] { Execute(Block("call.i test_target 0\npush.i -9\n")); }), "invalid with reference");
    EXPECT_EQ(VMWith_OpenLists(), 0);
    // g_target outlives the test, so it is left as undefined.
    RValue_InitUndefined(&g_target);
}

}  // namespace
