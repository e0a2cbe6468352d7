// The sample game module linked and run as start-up runs the game's code:
// descriptor from the manifest, SCPT and GLOB from the same manifest through
// the data builder, the two link passes, the global scripts; then its
// scripts, constructor, methods, `with`, try/catch and the global save.
#include "tests/vm/sample_game/sample_game.h"

#include <string>

#include "runner/core/arguments.h"
#include "runner/data/buffer.h"
#include "runner/vm/builtins_script.h"
#include "runner/vm/builtin_families.h"
#include "runner/vm/script_object.h"
#include "tests/vm/variable_test_support.h"
#include "tools/databuild/databuild_manifest.h"

// Names only the test uses (the ones it shares with the game code are in
// the module's header).
VNL_FUNC(vnl_Script_count_arguments);
// The C++ identifier and the runtime's name differ here, so the name is given separately as a
// string.
VNL_FUNC_NAMED(delete_operator, "_40__40_delete_40__40_");

namespace sample_game_tests {

namespace {

// Repeats the start-up sequence for each test, so every test begins with freshly linked scripts
// and the global script already run. The description and entry list are members because pointers
// into them are handed to the runtime during SetUp.
class SampleGameTest : public VariableTest {
protected:
    void SetUp() override {
        VariableTest::SetUp();
        ScriptObject_InstallValueHooks();
        VM_ClearStaticStructMap();
        VM_RegisterInternalFunctions();
        SampleBuiltins_Register();
        // Static because the runtime is given its address and uses it for `with` loops after SetUp
        // has returned. The null members are sources these tests do not supply.
        static const WithSources sources = {
            .forEachActive = [](WithVisitor visit,
                                void* user) { Walk(g_world.active, visit, user); },
            .forEachOfObject =
                [](int32_t objectIndex, WithVisitor visit, void* user) {
                    Walk(g_world.objectLists[objectIndex], visit, user);
                },
            .forEachChanged = nullptr,
            .forEachDeactivating = nullptr,
            .objectIsA = nullptr,
        };
        VM_SetWithSources(&sources);

        // At start-up the global object is made after the first link pass;
        // the fixture made it before, so its container member moves to the
        // slot its name has once the game's variables are numbered.
        const int32_t oldContainerSlot = Variable_FindMemberName("@@ObjectContainer@@");
        // The value pointer is fetched before the slot is removed and put back after the first
        // link pass, so the same container moves rather than a new one. Removing it first matters
        // because the pass numbers the game's variables, and the old slot number may then belong
        // to one of them.
        RValue* container = global->FindMember(oldContainerSlot);
        VarMap_Remove(global->members, oldContainerSlot);

        descriptor = GameDescriptor_Init(g_sampleScriptTable, g_sampleScriptCount);
        databuild::ApplyManifest(kSampleManifest, std::size(kSampleManifest), &data);
        Code_LinkFirstPass(descriptor, false);
        VarMap_Insert(global->members, Variable_FindOrAddName("@@ObjectContainer@@"), container);
        entries.clear();
        // Each entry borrows the name's characters from data.scripts, so that list must not change
        // while the entries are in use. The cast keeps all 32 bits of the code index; a
        // constructor's marked top bit makes the number negative.
        for (const databuild::Script& script : *data.scripts)
            entries.push_back({script.present, script.name.c_str(), int32_t(script.codeIndex)});
        // Scripts are loaded before the second link pass because that pass gives the link records
        // of script names their ids, such as vnl_self_vnl_Script_add.id.
        Script_Load(entries.data(), int32_t(entries.size()));
        Code_LinkResolve(descriptor);
        // Comes last since it runs the global scripts, which need resolved links to reach
        // variables and functions.
        ASSERT_TRUE(
            Script_Prepare(data.globalScripts->data(), int32_t(data.globalScripts->size())));
    }

    // Clears the process-wide state SetUp and the tests leave behind: the `with` sources, the
    // pending-new counter, the static structs, the prototypes and the descriptor. A leftover
    // pending-new count would make a later direct constructor call look like one made by new.
    void TearDown() override {
        VM_SetWithSources(nullptr);
        VM_SetPendingNew(0);
        VM_ClearStaticStructMap();
        Object_ForgetPrototypes();
        Code_SetDescriptor(nullptr);
        VariableTest::TearDown();
    }

    // Runs a script by name as the runtime calls scripts by id.
    vnl::Value Run(const char* name, std::initializer_list<vnl::Value> args,
                   CInstance* self = nullptr) {
        // These are RValue copies for the call's flat argument array; args still holds the
        // original values until the call returns.
        std::vector<RValue> values;
        for (const vnl::Value& arg : args) values.push_back(*arg.Raw());
        vnl::Value result;
        CInstance* as = self ? self : reinterpret_cast<CInstance*>(global);
        // Without an explicit self the script runs on the global object. An empty list is passed
        // as a null pointer, as a call without arguments is.
        EXPECT_TRUE(Script_Call(Script_FindByName(name), as, as, int32_t(values.size()),
                                result.Raw(), values.empty() ? nullptr : values.data()));
        return result;
    }

    // Looks the variable up by name through the runtime, so a test can check globals that have no
    // declaration in this module.
    static vnl::Value Global(const char* name) {
        vnl::Value result;
        Variable_GetGlobal(Variable_FindOrAddName(name), ARRAY_NO_INDEX, result.Raw(), false,
                           false);
        return result;
    }

    static void Walk(const std::vector<CInstance*>& list, WithVisitor visit, void* user) {
        for (CInstance* instance : list) {
            // A visitor that answers false ends the walk early, which is how a loop body breaks
            // out.
            if (!visit(instance, user)) return;
        }
    }

    GameDescriptor* descriptor = nullptr;
    databuild::Description data;
    std::vector<ScriptEntry> entries;
};

// Both tables come from the same manifest, so position i must mean the same script in each. A
// mismatch would make ids run the wrong function.
TEST_F(SampleGameTest, ScptEntryIIsScriptTableRecordI) {
    ASSERT_EQ(data.scripts->size(), size_t(descriptor->scriptCount));
    for (int32_t i = 0; i < descriptor->scriptCount; ++i) {
        SCOPED_TRACE(i);
        const databuild::Script& script = (*data.scripts)[size_t(i)];
        EXPECT_EQ(script.name, descriptor->scriptTable[i].name);
        // The low 31 bits are the position and the top bit marks a constructor. vnl_Script_Counter
        // stands at position 3, so its code index is 0x80000003.
        EXPECT_EQ(script.codeIndex & 0x7FFFFFFFu, uint32_t(i));
        const bool isEvent = kSampleManifest[i].kind == vnl::ManifestKind::Event;
        // An event is listed as absent but still takes a place, which keeps the positions of the
        // two tables equal.
        EXPECT_EQ(script.present, !isEvent);
        EXPECT_EQ((script.codeIndex & 0x80000000u) != 0,
                  kSampleManifest[i].kind == vnl::ManifestKind::Constructor);
        if (!isEvent) {
            // Compares addresses: the loaded script must point at the table's own record.
            EXPECT_EQ(Script_GetByIndex(i)->record, &descriptor->scriptTable[i]);
        }
    }
    // The sample has one global script, and it is first in the manifest, hence the single index 0.
    EXPECT_EQ(*data.globalScripts, (std::vector<uint32_t>{0}));
    // The data the builder writes carries the same chunks.
    EXPECT_FALSE(databuild::Build(data).empty());
}

TEST_F(SampleGameTest, LinkRecordsAreGatheredGlobalsFirst) {
    EXPECT_EQ(descriptor->globalVariableCount, 3);
    std::vector<std::string> globals;
    for (int32_t i = 0; i < descriptor->globalVariableCount; ++i)
        globals.push_back(descriptor->variableLinks[i]->name);
    EXPECT_EQ(globals, (std::vector<std::string>{"greeting", "last_error", "score"}));
    // The globals take consecutive ids from the base: greeting +0, last_error +1, score +2.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(descriptor->variableLinks[i]->id, VARIABLE_ID_MEMBER_BASE + i);
    bool sawMax = false;
    // The function link list has no count here; a null pointer ends it.
    for (LinkRecord** link = descriptor->functionLinks; *link; ++link) {
        EXPECT_GE((*link)->id, 0) << (*link)->name << " was not resolved";
        if (std::string((*link)->name) == "sample_max") sawMax = true;
    }
    EXPECT_TRUE(sawMax);
    EXPECT_EQ(vnl_self_vnl_Script_add.id, Script_FindByName("vnl_Script_add"));
}

TEST_F(SampleGameTest, GlobalScriptRanAtStartAndScriptsCallScriptsAndBuiltins) {
    EXPECT_EQ(Global("score").Real(), 0);
    EXPECT_EQ(Global("greeting").Text(), "hi");
    // (2 + 3) + (3 + 3)
    EXPECT_EQ(Run("vnl_Script_total", {2, 3}).Real(), 11);
    EXPECT_EQ(Global("score").Real(), 11);
    // (1 + 1) + (1 + 1) gives 4, which is below the score of 11 already stored.
    EXPECT_EQ(Run("vnl_Script_total", {1, 1}).Real(), 4);
    EXPECT_EQ(Global("score").Real(), 11) << "sample_max keeps the larger";
    EXPECT_EQ(g_pScriptFrameHead, nullptr);
}

TEST_F(SampleGameTest, ConstructorSharesItsStaticStructAndMethodsBindSelf) {
    vnl::Frame frame("test", reinterpret_cast<CInstance*>(global),
                     reinterpret_cast<CInstance*>(global));
    // The two counters start at different values so that a mix-up between them would show in the
    // counts below.
    vnl::Value first = vnl::New(frame, vnl_self_vnl_Script_Counter, 10);
    vnl::Value second = vnl::New(frame, vnl_self_vnl_Script_Counter, 20);
    ASSERT_NE(first.Object(), nullptr);
    ZQObjectBase* statics = VM_GetStaticStruct(vnl_self_vnl_Script_Counter.id);
    EXPECT_EQ(first.Object()->prototype, statics);
    EXPECT_EQ(second.Object()->prototype, statics);
    // made lives in the static struct, not in the counters, so two constructions through new bring
    // the one shared value to 2.
    EXPECT_EQ(vnl::Member(vnl::StaticStruct(vnl_self_vnl_Script_Counter), vnl_var_made).Real(), 2);

    // The method bumps the struct it was made on, whoever calls it.
    vnl::Value bump = vnl::Member(second, vnl_var_bump);
    // The call is made from a frame whose self is global, but the count that rises is second's: 20
    // to 21, then 22. first keeps its 10.
    EXPECT_EQ(vnl::CallMethod(frame, bump).Real(), 21);
    EXPECT_EQ(vnl::CallMethod(frame, bump).Real(), 22);
    EXPECT_EQ(vnl::Member(first, vnl_var_count).Real(), 10);
    EXPECT_EQ(vnl::Member(second, vnl_var_count).Real(), 22);

    // A constructor called without new raises and still gets its prototype.
    vnl::Value direct = vnl::Struct();
    // Run calls the script by id with no new pending, with the plain struct as self. The prototype
    // check after it shows that the prototype is set before the error is raised.
    EXPECT_NE(RaisedMessage([&] {
                  vnl::Value ignored =
                      Run("vnl_Script_Counter", {1}, reinterpret_cast<CInstance*>(direct.Object()));
              }).find("calling a constructor directly"),
              std::string::npos);
    EXPECT_EQ(direct.Object()->prototype, statics);
}

TEST_F(SampleGameTest, WithRunsTheBodyOnEveryInstanceAndRestoresSelf) {
    AddObject(3, "oBug");
    CInstance* bugs[] = {AddInstance(100001, 3), AddInstance(100002, 3)};
    for (CInstance* bug : bugs) {
        bug->instanceFlags |= INSTANCE_FLAG_CREATED;
        SetReal(bug, "hp", 5);
    }
    // The first argument is a `with` target. Object index 3 reaches both instances, 5 + 2 = 7,
    // while the instance id 100002 below reaches just the second, 7 + 1 = 8.
    Run("vnl_Script_heal_all", {3, 2});
    EXPECT_EQ(Member(bugs[0], "hp"), 7);
    EXPECT_EQ(Member(bugs[1], "hp"), 7);
    Run("vnl_Script_heal_all", {100002, 1});
    EXPECT_EQ(Member(bugs[1], "hp"), 8);
    // An event of the same object.
    vnl_Object_oBug_Step_0(bugs[0], bugs[0]);
    // The event, called directly as a C++ function, takes one from the first bug's 7. The frame
    // check that follows shows it unlinked its own frame.
    EXPECT_EQ(Member(bugs[0], "hp"), 6);
    EXPECT_EQ(g_pScriptFrameHead, nullptr);
}

TEST_F(SampleGameTest, BuiltInVariablesSeeTheArgumentsOfTheScriptRunById) {
    const int32_t id = Script_FindByName("vnl_Script_count_arguments");
    RValue args[] = {RValue_MakeReal(1), RValue_MakeReal(2), RValue_MakeReal(3)};
    vnl::Value result;
    ASSERT_TRUE(Script_Call(id, nullptr, nullptr, 3, result.Raw(), args));
    EXPECT_EQ(result.Real(), 3);
    // The script writes a string over its last argument, and the write lands in the caller's
    // array. The caller therefore has to free that slot.
    EXPECT_EQ(Text(&args[2]), "last");
    RValue_Free(&args[2]);
    // Without arguments there is no argument[-1] to write.
    EXPECT_EQ(RaisedMessage([&] { Script_Call(id, nullptr, nullptr, 0, result.Raw(), nullptr); }),
              "illegal access of argument, argument is not provided to script");
    // A read-only global built-in refuses the write as compiled code's would be.
    vnl::Frame f("test", nullptr, nullptr);
    // The name passes through vnl::Set like an ordinary variable; the refusal comes from the
    // runtime's built-in variable, message and trailing newline included.
    EXPECT_EQ(RaisedMessage([&] { vnl::Set(f, vnl_var_argument_count, 1); }),
              "unable to set built in variable argument_count\n");
}

TEST_F(SampleGameTest, AScriptCalledFromAnotherScriptReadsAndWritesItsOwnArguments) {
    // The calling script, run with one argument of its own.
    RValue outerArgument = RValue_MakeReal(42);
    RValue* outerArguments[] = {&outerArgument};
    RValue outerResult;
    CInstance* self = reinterpret_cast<CInstance*>(global);
    // Gives the outer script one argument, 42, through a pointer array. The callee below gets
    // three and overwrites its last, so any sharing of argument lists would show up as a changed
    // count or a lost 42.
    vnl::ScriptScope outer("outer", self, self, &outerResult, 1, outerArguments);
    // Taken after the scope is set up so that the difference measured is that of the calls alone.
    // Repeating the call 1000 times makes even one object per call visible.
    const int32_t objectsBefore = GC_Slots().usedCount;
    for (int32_t i = 0; i < 1000; ++i) {
        const vnl::Value count = vnl::Call(outer, vnl_fn_vnl_Script_count_arguments, 1, 2, 3);
        ASSERT_EQ(count.Real(), 3) << "call " << i;
    }
    EXPECT_EQ(GC_Slots().usedCount, objectsBefore) << "no method object per call";
    // Back in the outer script, argument_count must read 1 again rather than the callee's 3.
    EXPECT_EQ(vnl::Get(outer, vnl_var_argument_count).Real(), 1);
    EXPECT_EQ(RValue_Kind(&outerArgument), VALUE_REAL);
    EXPECT_EQ(outerArgument.real, 42) << "the callee wrote into its own list";
}

TEST_F(SampleGameTest, TargetHelpersNameSelfOtherGlobalAndInstances) {
    AddObject(3, "oBug");
    CInstance* bug = AddInstance(100001, 3);
    CInstance* moth = AddInstance(100002, 3);
    vnl::Frame f("test", bug, moth);
    const struct {
        const char* what;
        vnl::Value target;
        ZQObjectBase* holder;  // null: the global object
    } cases[] = {
        {"self", vnl::Value(-1), bug},
        {"other", vnl::Value(-2), moth},
        {"global", vnl::Value(-5), nullptr},
        {"instance id", vnl::Value(100002), moth},
    };
    // Rises with each case, so every write uses a new value and an earlier one cannot satisfy the
    // check: bug gets 1, moth 2, global 3, and moth 4 through its id.
    int32_t n = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        vnl::SetOn(f, test.target, vnl_var_count, ++n);
        EXPECT_EQ(vnl::GetOn(f, test.target, vnl_var_count).Real(), n);
        ZQObjectBase* holder = test.holder ? test.holder : global;
        // Reads the member straight from the holder, because GetOn alone could agree with SetOn
        // while both used the wrong object.
        EXPECT_EQ(RValue_AsReal(holder->FindMember(vnl_var_count.id)), n);
    }
    // No instance has the id 100077, so the write has to raise instead of being dropped.
    EXPECT_EQ(RaisedMessage([&] { vnl::SetOn(f, vnl::Value(100077), vnl_var_count, 1); }),
              "Unable to find any instance for object index '100077'");
}

TEST_F(SampleGameTest, TryCatchesTheRuntimeErrorAndUnlinksInnerFrames) {
    EXPECT_EQ(Run("vnl_Script_risky_divide", {6, 3}).Real(), 2);
    vnl::Frame outer("outer", reinterpret_cast<CInstance*>(global),
                     reinterpret_cast<CInstance*>(global));
    // Saved once the outer frame is linked. The failing call links frames of its own, and the
    // catch must bring the head back to exactly this one, neither leaving inner frames nor
    // dropping the outer.
    ScriptFrame* const outerFrame = g_pScriptFrameHead;
    EXPECT_EQ(Run("vnl_Script_risky_divide", {1, 0}).Real(), -1);
    EXPECT_EQ(Global("last_error").Text(), "division by zero");
    EXPECT_EQ(g_pScriptFrameHead, outerFrame);
    EXPECT_FALSE(Exception_IsPending());
}

TEST_F(SampleGameTest, DeleteThroughCallLeavesTheCallersValueToItsOwner) {
    vnl::Frame f("test", reinterpret_cast<CInstance*>(global), reinterpret_cast<CInstance*>(global));
    vnl::Value text("a string only its holder owns");
    // Goes through the ordinary call path with a string the test holds. The count of 1 afterwards
    // means the call neither released the caller's reference nor kept one of its own.
    const vnl::Value result = vnl::Call(f, vnl_fn_delete_operator, text);
    EXPECT_TRUE(result.IsUndefined());
    EXPECT_EQ(text.Text(), "a string only its holder owns");
    EXPECT_EQ(text.Raw()->str->refcount, 1);
}

TEST_F(SampleGameTest, ScriptExecuteRunsAConstructorOnItsSelf) {
    vnl::Value made = vnl::Struct();
    ZQObjectBase* self = made.Object();
    // The first argument is the id of the script to run and the rest are passed on, so the
    // constructor sees 7 as its first argument.
    RValue args[] = {RValue_MakeReal(vnl_self_vnl_Script_Counter.id), RValue_MakeReal(7)};
    vnl::Value result;
    F_ScriptExecute(*result.Raw(), reinterpret_cast<CInstance*>(self),
                    reinterpret_cast<CInstance*>(self), 2, args);
    // The struct is not made by new here, yet it receives the constructor's static struct as
    // prototype and the count of 7, and nothing is raised.
    EXPECT_EQ(self->prototype, VM_GetStaticStruct(vnl_self_vnl_Script_Counter.id));
    EXPECT_EQ(vnl::Member(made, vnl_var_count).Real(), 7);
    EXPECT_EQ(VM_PendingNew(), 0) << "the counter is restored after the call";
}

TEST_F(SampleGameTest, ABuiltInRunThroughScriptExecuteNamesItselfInArgumentErrors) {
    Function_Add("script_execute", F_ScriptExecute, -1);
    Function_Add(
        "sample_needs_real",
        [](RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
            RValue_InitReal(&result, Arg_GetReal(args, argc, 0));
        },
        1);
    int32_t needsReal = -1;
    ASSERT_TRUE(Function_FindByName("sample_needs_real", &needsReal));
    // args[0] selects the built-in to run. args[1] becomes its argument 0 and is replaced by text,
    // which Arg_GetReal cannot read as a number.
    std::vector<RValue> args = {RValue_MakeReal(needsReal), RValue_MakeReal(0)};
    Value_SetString(&args[1], "not a number");
    const std::string message = RaisedMessage([&] { CallBuiltinByName("script_execute", args); });
    // rfind from position 0 is a prefix test. The message must start with the inner built-in's
    // name, not script_execute, and it counts from one, so index 0 is reported as argument 1.
    EXPECT_EQ(message.rfind("sample_needs_real argument 1", 0), 0u) << message;
    // The error leaves both built-ins by unwinding, and the record of the running one must still
    // return to -1, or later errors would name the wrong function.
    EXPECT_EQ(VM_CurrentBuiltin(), -1);
    RValue_Free(&args[1]);
}

TEST_F(SampleGameTest, TryReceivesTheThrownValueItself) {
    vnl::Value caught;
    // A thrown number reaches the catch as a plain real, without being wrapped in an error struct.
    vnl::Try([] { vnl::Throw(5); }, [&](const vnl::Value& error) { caught = error; });
    EXPECT_EQ(caught.Kind(), VALUE_REAL);
    EXPECT_EQ(caught.Real(), 5);

    vnl::Value thrown = vnl::Struct();
    vnl::Try([&] { vnl::Throw(thrown); }, [&](const vnl::Value& error) { caught = error; });
    // Compares the object pointers, so a copy with equal contents would fail.
    EXPECT_EQ(caught.Object(), thrown.Object());

    // Nested: the inner catch throws on to the outer try; the runtime's own
    // errors still arrive as the error struct.
    vnl::Try(
        [] {
            vnl::Try([] { vnl::Throw("inner"); },
                     [](const vnl::Value& error) { vnl::Throw(error.Text() + " and outer"); });
        },
        [&](const vnl::Value& error) { caught = error; });
    // Both parts show that the inner catch ran and that its own throw passed to the outer try
    // instead of returning to the inner one.
    EXPECT_EQ(caught.Text(), "inner and outer");
    EXPECT_EQ(Run("vnl_Script_risky_divide", {1, 0}).Real(), -1);
    EXPECT_EQ(Global("last_error").Text(), "division by zero");
    EXPECT_FALSE(Exception_IsPending());

    // With no try around it the value is reported as unhandled.
    EXPECT_EQ(RaisedMessage([] { vnl::Throw(5); }), "Unable to find a handler for exception 5\n");
}

TEST_F(SampleGameTest, GlobalsSurviveASaveAndLoad) {
    // (4 + 4) + (4 + 4) stores a score of 16, the value the save has to carry.
    Run("vnl_Script_total", {4, 4});
    // Starts at 64 bytes and grows as the save writes, so the size is not a limit on the globals.
    IBuffer buffer(64, buffer_grow, 1);
    Variable_Global_Save(&buffer);
    // Raises the score to 400. Since the script keeps the larger value, only the load can bring it
    // back to 16.
    Run("vnl_Script_total", {100, 100});
    vnl::SetGlobal(vnl_global_greeting, "changed");
    // The save leaves the position after its data, so the buffer is rewound for the load to read
    // from the start.
    buffer.Seek(0, 0);
    ASSERT_TRUE(Variable_Global_Load(&buffer, false));
    EXPECT_EQ(Global("score").Real(), 16);
    EXPECT_EQ(Global("greeting").Text(), "hi");
}

}  // namespace

}  // namespace sample_game_tests
