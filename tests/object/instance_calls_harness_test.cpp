// The instance built-ins of the game family called through the registry, as
// compiled code calls them, in a running game: creating with initial values,
// copying and changing, destroying with and without the destroy event,
// finding, counting and testing instances, and the references they answer.
#include "tests/room/lifecycle_support.h"

#include "runner/core/object_kinds.h"
#include "runner/core/reference.h"
#include "runner/core/value_hooks.h"
#include "runner/gamedata/options.h"
#include "runner/object/object_type.h"
#include "runner/vm/rollback_state.h"
#include "runner/vm/vm_error.h"
#include "tests/support/call_registered.h"
#include "tests/support/raised_message.h"

namespace instance_calls_harness_tests {

namespace {

using namespace lifecycle;

// Starts a small one-room game for each test and calls the instance built-ins by name while it
// runs. Answers come back through IdOf, Real or Suppressed, the resulting instances are looked up
// by id, and the events that ran show in g_trace or through functions placed in g_hooks. Hooks,
// error state, game options and rollback state are globals, so a test that alters one partway
// resets it before steps that depend on it. The tests finish by expecting harness_.Stop() to
// answer 0.
constexpr int32_t kNoone = -4;
// Object indices of the game: obj_d, obj_b, obj_a.
constexpr int32_t kObjD = 0, kObjB = 1, kObjA = 2;

// obj_d: its destroy event runs the alarm code of the manifest, so that it
// traces as "Object_obj_a_Alarm_0"; its step and clean-up trace as obj_a's.
databuild::ObjectDescription ObjectD() {
    databuild::ObjectDescription o;
    o.name = "obj_d";
    // Each entry is event type, event number and the code to run. Because this code is shared with
    // obj_a, a hook named after obj_a's step or clean-up also runs for obj_d instances, so hooks
    // that mean one instance must check self->id.
    o.events = {{1, 0, kAAlarm}, {3, 0, kAStep}, {12, 0, kACleanUp}};
    return o;
}

class InstanceCalls : public LifecycleRun {
protected:
    // obj_d instances 100001 .. 100003 at x 10, 20, 30; obj_b 100004 at 40.
    bool StartGame() {
        databuild::Description game;
        game.header->roomOrder = {0};
        // Equals the highest id the loop below hands out, 100001 + 3. Keep the two in step when
        // the number of room instances changes.
        game.header->lastInstanceId = 100004;
        game.objects = std::vector<databuild::ObjectDescription>{ObjectD(), ObjectB(), ObjectA()};
        databuild::RoomDescription room;
        room.name = "rm_first";
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < 4; ++i) {
            databuild::RoomInstance r = Record(100001 + i, i < 3 ? 0 : 1);
            r.x = 10 * (i + 1);
            room.instances.push_back(r);
            ids.push_back(r.id);
        }
        // Later calls address this layer both ways, by the name "Instances" and by the id 1, and
        // an instance created on it must report layer 1.
        room.layers = {InstanceLayer("Instances", 1, 0, ids)};
        game.rooms = std::vector<databuild::RoomDescription>{room};
        return Start(game);
    }

    // The instance id of the reference a built-in answers; -100 for any
    // other value.
    static int32_t IdOf(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
        RValue result = CallReleasing(name, std::move(args), self);
        // The upper 32 bits of a reference hold its type and the lower 32 the id. The id goes
        // through uint32_t so that a negative one survives: low bits 0xFFFFFFFC come back as -4,
        // which is kNoone. Both are read before the result is freed. The fallback -100 differs
        // from the -1 and -4 that failed calls answer inside a reference, so a plain number cannot
        // pass for one of them.
        const bool isInstance = RValue_Kind(&result) == VALUE_REF && uint64_t(result.v64) >> 32 == REF_INSTANCE;
        const int32_t id = int32_t(uint32_t(result.v64));
        RValue_Free(&result);
        return isInstance ? id : -100;
    }
    // For built-ins that answer a number, and also for calls made only for their effect, such as
    // instance_destroy, where the answer is dropped.
    static double Real(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
        return RealResult(CallReleasing(name, std::move(args), self));
    }
    static RValue N(double value) { return RValue_MakeReal(value); }
    static RValue Undefined() {
        RValue v{};
        RValue_InitUndefined(&v);
        return v;
    }
    static RValue Object(ZQObjectBase* object) {
        RValue v{};
        RValue_InitObject(&v, object);
        return v;
    }
    // A plain struct with hp = 7 and the method act bound to the struct.
    static ZQObjectBase* InitialStruct() {
        ZQObjectBase* values = ZQObjectBase_Alloc(0, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
        values->flags |= OBJECT_FLAG_EXTENSIBLE;
        values->AddRealByName("hp", 7, 0);
        auto* act = new CScriptRef();
        // The method is bound to the very struct that holds it. This lets a test tell a method
        // rebound to a new instance from one merely shared with the struct.
        RValue_InitObject(&act->boundSelf, values);
        RValue method = Object(act);
        values->AddRValueByName("act", &method, 0);
        return values;
    }
    // The object a method member of an object is bound to, or null.
    static ZQObjectBase* BoundSelf(const ZQObjectBase* owner, const char* member) {
        const RValue* value = owner != nullptr ? owner->FindMemberByName(member) : nullptr;
        // The cast below is valid only for a method object, so the kind is checked first. A null
        // owner, a missing member or another kind of value gives null, which makes a comparison
        // with a live instance fail without a crash.
        if (value == nullptr || RValue_Kind(value) != VALUE_OBJECT || value->obj == nullptr ||
            value->obj->objectKind != OBJECT_KIND_METHOD) {
            return nullptr;
        }
        const RValue& bound = static_cast<const CScriptRef*>(value->obj)->boundSelf;
        return RValue_Kind(&bound) == VALUE_OBJECT ? bound.obj : nullptr;
    }
    // Runs a call with errors suppressed and answers the instance id of its
    // result (-100 for another value) and whether an error was raised.
    static std::pair<int32_t, bool> Suppressed(const char* name, std::vector<RValue> args,
                                               CInstance* self = nullptr) {
        g_VMErrorState.suppressed = true;
        // An error left over from an earlier call would otherwise count as raised by this one. The
        // flag is read after the call and before the reset, and both fields are cleared at the end
        // so that later calls raise errors normally again.
        g_VMErrorState.pending = false;
        const int32_t id = IdOf(name, std::move(args), self);
        const bool raised = g_VMErrorState.pending;
        g_VMErrorState.suppressed = false;
        g_VMErrorState.pending = false;
        return {id, raised};
    }
};

TEST_F(InstanceCalls, CreationGivesTheInitialValuesBetweenItsEvents) {
    // Both variables start with the value the test does not expect, so a hook that never runs
    // makes the test fail.
    bool hpInPreCreate = true;
    double hpInCreate = -1;
    g_hooks["Object_obj_a_PreCreate_0"] = [&](vnl::Frame&, CInstance* self) {
        hpInPreCreate = self->FindMemberByName("hp") != nullptr;
    };
    g_hooks["Object_obj_a_Create_0"] = [&](vnl::Frame&, CInstance* self) {
        const RValue* hp = self->FindMemberByName("hp");
        hpInCreate = hp != nullptr ? RValue_AsReal(hp) : -1;
    };
    ASSERT_TRUE(StartGame());
    ZQObjectBase* values = InitialStruct();
    const int32_t first = IdOf("instance_create_depth", {N(10), N(20), N(-5), N(kObjA), Object(values)});
    CInstance* made = Instance_FindById(first);
    ASSERT_NE(made, nullptr);
    // Together these two place the moment the struct is applied: PreCreate found no hp, while
    // Create already read 7.
    EXPECT_FALSE(hpInPreCreate);
    EXPECT_EQ(hpInCreate, 7);
    EXPECT_EQ(made->x, 10);
    EXPECT_EQ(made->depth, -5);
    EXPECT_EQ(BoundSelf(made, "act"), made);
    // The struct keeps its method bound to itself, so a second instance made
    // from it gets a method bound to that instance, not to the first.
    EXPECT_EQ(BoundSelf(values, "act"), values);
    // The same struct is used a second time, now with the layer given by name. If the first
    // creation had rebound the struct's own method, this instance could end up with a method bound
    // to the first one.
    const int32_t second = IdOf("instance_create_layer", {N(0), N(0), TextArgument("Instances"), N(kObjA),
                                                          Object(values)});
    CInstance* onLayer = Instance_FindById(second);
    ASSERT_NE(onLayer, nullptr);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(onLayer->layer, 1);
    EXPECT_EQ(BoundSelf(onLayer, "act"), onLayer);
    EXPECT_EQ(BoundSelf(made, "act"), made);

    // An undefined fifth argument is no struct and no error.
    hpInCreate = -1;
    // The layer is given by its id here. Resetting hpInCreate just before matters because the
    // creations with a struct left 7 in it.
    const int32_t plain = IdOf("instance_create_layer", {N(0), N(0), N(1), N(kObjA), Undefined()});
    ASSERT_NE(Instance_FindById(plain), nullptr);
    EXPECT_EQ(hpInCreate, -1);
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(InstanceCalls, FailedCreationsChangesAndCopiesReportAndAnswerTheirResults) {
    ASSERT_TRUE(StartGame());
    // Each call gets fresh arguments: the calls release them.
    using Args = std::vector<RValue> (*)();
    // args is a function, not a list of values, because each row is called twice: once to catch
    // the message and once with errors suppressed to see the answer.
    struct Case {
        const char* name;
        Args args;
        const char* message;
        int32_t result;  // the id answered with errors suppressed
    };
    // The answer on failure depends on the built-in: instance_create_depth gives -1, while
    // instance_create_layer and instance_copy give kNoone. Object 12 does not exist because the
    // game has only 0 to 2, and layer 99 because the room has only layer 1. The instance_copy row
    // fails because no calling instance is passed.
    const Case cases[] = {
        {"instance_create_depth", [] { return std::vector<RValue>{N(0), N(0), N(0)}; },
         "Insufficient arguments for instance_create_depth", -1},
        {"instance_create_layer", [] { return std::vector<RValue>{N(0), N(0), N(1)}; },
         "Insufficient arguments for instance_create_layer", kNoone},
        {"instance_create_depth", [] { return std::vector<RValue>{N(0), N(0), N(0), N(12)}; },
         "Creating instance for non-existing object: 12", -1},
        {"instance_create_layer", [] { return std::vector<RValue>{N(0), N(0), N(99), N(kObjA)}; },
         "instance_create_layer :: specified layer (99) does not exist", kNoone},
        {"instance_create_layer", [] { return std::vector<RValue>{N(0), N(0), TextArgument("nowhere"), N(kObjA)}; },
         "instance_create_layer :: specified layer \"nowhere\" does not exist", kNoone},
        {"instance_copy", [] { return std::vector<RValue>{N(1)}; }, "instance_copy : source is not an instance",
         kNoone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RaisedMessage([&] { RealResult(CallReleasing(c.name, c.args())); }),
                  c.message)
            << c.name;
        const auto [id, raised] = Suppressed(c.name, c.args());
        EXPECT_EQ(id, c.result) << c.message;
        EXPECT_TRUE(raised) << c.message;
    }
    // A fifth argument that is not a struct is reported and ignored.
    EXPECT_EQ(RaisedMessage([] { CallReleasing("instance_create_depth", {N(0), N(0), N(0), N(kObjA), N(3)}); }),
              "argument 5 needs to be a struct");
    // The instance is made in spite of the error, and without hp, which shows that the bad
    // argument was skipped and did not stop the creation.
    const int32_t made = Suppressed("instance_create_depth", {N(0), N(0), N(0), N(kObjA), N(3)}).first;
    ASSERT_NE(Instance_FindById(made), nullptr);
    EXPECT_EQ(Instance_FindById(made)->FindMemberByName("hp"), nullptr);

    EXPECT_EQ(RaisedMessage([] { CallReleasing("instance_change", {N(kObjB), N(0)}); }),
              "instance_change() can only be called from an instance\n");
    // The option is switched back on before the managed case below, which would otherwise stop at
    // this message. The refused change must leave the instance an obj_d.
    g_GameOptions.instanceChangeAllowed = false;
    CInstance* first = Instance_FindById(100001);
    EXPECT_EQ(RaisedMessage([&] { CallReleasing("instance_change", {N(kObjB), N(0)}, first); }),
              "Calling instance_change when it is marked as deprecated");
    g_GameOptions.instanceChangeAllowed = true;
    EXPECT_EQ(first->objectIndex, kObjD);
    // A managed instance while the rollback guard is raised: reported, and
    // with errors suppressed the change goes on.
    first->objectType->flags |= OBJECT_FLAG_MANAGED;
    g_RollbackState.readOnlyLevel = 1;
    g_RollbackState.readOnlyReason = "draw event";
    EXPECT_EQ(RaisedMessage([&] { CallReleasing("instance_change", {N(kObjB), N(0)}, first); }),
              "Unable to change managed object: draw event");
    g_VMErrorState.suppressed = true;
    CallReleasing("instance_change", {N(kObjB), N(0)}, first);
    g_VMErrorState.suppressed = false;
    g_RollbackState = RollbackState{};
    // By now first has become an obj_b, so the type is looked up by index to clear the flag on
    // obj_d, where it was set.
    ObjectType_Find(kObjD)->flags &= ~OBJECT_FLAG_MANAGED;
    EXPECT_EQ(first->objectIndex, kObjB);
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(InstanceCalls, CopiesTakeTheCallersStateUnderANewIdAndChangesKeepTheId) {
    ASSERT_TRUE(StartGame());
    const int32_t sourceId = IdOf("instance_create_depth", {N(30), N(40), N(-7), N(kObjA)});
    CInstance* source = Instance_FindById(sourceId);
    ASSERT_NE(source, nullptr);
    source->AddRealByName("hp", 3, 0);
    source->imageAngle = 45;
    // Drops the events of creating the source, so that what follows in the trace comes from the
    // copies alone.
    g_trace.clear();

    // Argument 0 copies without running events, and argument 1 runs PreCreate and then Create
    // under the copy's new id. Both kinds take the next free id.
    const int32_t silentId = IdOf("instance_copy", {N(0)}, source);
    EXPECT_EQ(silentId, sourceId + 1);
    EXPECT_TRUE(g_trace.empty());
    const int32_t copyId = IdOf("instance_copy", {N(1)}, source);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"Object_obj_a_PreCreate_0:" + std::to_string(copyId),
                                                 "Object_obj_a_Create_0:" + std::to_string(copyId)}));
    CInstance* copy = Instance_FindById(copyId);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_EQ(Instance_FindById(sourceId), source);
    EXPECT_EQ(copy->objectIndex, kObjA);
    EXPECT_EQ(copy->x, 30);
    EXPECT_EQ(copy->y, 40);
    EXPECT_EQ(copy->depth, -7);
    EXPECT_EQ(copy->imageAngle, 45);
    ASSERT_NE(copy->FindMemberByName("hp"), nullptr);
    EXPECT_EQ(RValue_AsReal(copy->FindMemberByName("hp")), 3);
    // The three are the source, the silent copy and the copy with events. The newest copy stands
    // last in the room's active list.
    EXPECT_EQ(Real("instance_number", {N(kObjA)}), 3);
    EXPECT_EQ(Room_Current->activeInstances.last, copy);

    // A copy made in its source's destroy event is a live instance of its own.
    g_hooks["Object_obj_a_Alarm_0"] = [](vnl::Frame&, CInstance*) {};
    int32_t heir = -1;
    g_hooks["Object_obj_a_CleanUp_0"] = [&](vnl::Frame&, CInstance* self) {
        // The id check limits this to one copy. Without it, destroying the heir further down would
        // run the hook again, make another copy and overwrite heir.
        if (self->id == copyId) heir = IdOf("instance_copy", {N(0)}, self);
    };
    Real("instance_destroy", {N(copyId)});
    CInstance* survivor = Instance_FindById(heir);
    ASSERT_NE(survivor, nullptr);
    // The source was already being destroyed when it was copied, so its skip flags must not carry
    // over. The frame step then removes the source and has to leave the heir in place.
    EXPECT_EQ(survivor->instanceFlags & INSTANCE_FLAGS_SKIPPED, 0u);
    EXPECT_EQ(Real("instance_exists", {N(heir)}), 1);
    harness_.StepFrames(1);
    EXPECT_EQ(Instance_FindById(copyId), nullptr);
    EXPECT_EQ(Instance_FindById(heir), survivor);
    Real("instance_destroy", {N(heir)});
    harness_.StepFrames(1);
    EXPECT_EQ(Instance_FindById(heir), nullptr);

    // instance_change keeps the id and moves the instance to the new object.
    Real("instance_change", {N(kObjB), N(0)}, source);
    EXPECT_EQ(source->objectIndex, kObjB);
    EXPECT_EQ(source->id, sourceId);
    EXPECT_EQ(Real("instance_exists", {N(kObjB)}), 1);
    harness_.StepFrames(1);
    // Of the four obj_a instances made here, the copy and the heir are destroyed and the source is
    // now an obj_b, which leaves only the silent copy.
    EXPECT_EQ(Real("instance_number", {N(kObjA)}), 1);
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(InstanceCalls, DestroyRunsTheDestroyEventUnlessAskedNot) {
    // instance_destroy() in a step event destroys the caller.
    g_hooks["Object_obj_a_Step_0"] = [](vnl::Frame&, CInstance* self) {
        // Called without arguments, instance_destroy acts on the calling instance, so self has to
        // be passed on.
        if (self->id == 100003) Real("instance_destroy", {}, self);
    };
    ASSERT_TRUE(StartGame());
    harness_.StepFrames(1);
    EXPECT_EQ(Count("Object_obj_a_Alarm_0:100003"), 1);
    EXPECT_EQ(Count("Object_obj_a_CleanUp_0:100003"), 1);
    EXPECT_EQ(Instance_FindById(100003), nullptr);

    g_hooks.clear();
    // A second argument of 0 leaves out the destroy event, yet the clean-up event still runs. No
    // frame passes before the repeated call below, so it meets an instance that is already marked
    // and must not clean up twice.
    Real("instance_destroy", {N(100001), N(0)});
    EXPECT_EQ(Count("Object_obj_a_Alarm_0:100001"), 0);
    EXPECT_EQ(Count("Object_obj_a_CleanUp_0:100001"), 1);
    // Once only.
    Real("instance_destroy", {N(100001)});
    EXPECT_EQ(Count("Object_obj_a_CleanUp_0:100001"), 1);
    EXPECT_EQ(Real("instance_exists", {N(100001)}), 0);
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(InstanceCalls, FindExistsAndNumberSkipDestroyedAndDeactivated) {
    ASSERT_TRUE(StartGame());
    Real("instance_destroy", {N(100001)});
    CInstance* second = Instance_FindById(100002);
    ASSERT_NE(second, nullptr);
    second->SetDeactivated(true);
    // With 100001 destroyed and 100002 deactivated, 100003 moves up to position 0 among the obj_d
    // instances. Position 1 is then past the end, and a negative position also gives kNoone.
    EXPECT_EQ(IdOf("instance_find", {N(0), N(0)}), 100003);
    EXPECT_EQ(IdOf("instance_find", {N(0), N(1)}), kNoone);
    EXPECT_EQ(IdOf("instance_find", {N(0), N(-1)}), kNoone);

    CInstance* fourth = Instance_FindById(100004);
    RValue asStruct{};
    RValue_InitObject(&asStruct, fourth);
    RValue plain{};
    RValue_InitObject(&plain, ZQObjectBase_Alloc(0, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT));
    RValue array{};
    array.kind = VALUE_ARRAY;
    array.arr = nullptr;
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    struct Case {
        RValue value;
        double exists;
    };
    // Objects 0 and 1 each still have a live instance, -3 stands for any object, and 7 is not an
    // object of this game. A struct counts only when it is an instance, so the plain one gives 0.
    const Case cases[] = {
        {N(100003), 1}, {N(100002), 0}, {N(100001), 0}, {N(0), 1}, {N(1), 1}, {N(-3), 1}, {N(7), 0},
        {asStruct, 1},  {plain, 0},     {undefined, 0}, {array, 0},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args = {c.value};
        RValue result = CallRegistered("instance_exists", args);
        EXPECT_EQ(RealResult(result), c.exists) << RValue_Kind(&c.value) << " " << c.value.real;
    }
    EXPECT_EQ(Real("instance_number", {N(0)}), 1);
    // Here -1 means the caller, so the count is 1 for a live caller and 0 for the deactivated one.
    EXPECT_EQ(Real("instance_number", {N(-1)}, fourth), 1);
    EXPECT_EQ(Real("instance_number", {N(-1)}, second), 0);
    second->SetDeactivated(false);
    EXPECT_EQ(harness_.Stop(), 0);
}

// The real start-up installs the lookup a value's object goes through: an
// id, an instance reference, an object index (its first instance), a struct.
TEST_F(InstanceCalls, ValuesDesignateTheirInstancesThroughTheInstalledLookup) {
    ASSERT_TRUE(StartGame());
    CInstance* second = Instance_FindById(100002);
    CInstance* fourth = Instance_FindById(100004);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(fourth, nullptr);
    RValue reference = CallReleasing("instance_find", {N(1), N(0)});
    RValue past{};
    // The value 2 to the power 40 has all its low 32 bits clear. Cut down to int32 it would become
    // 0, the index of obj_d, and wrongly find an instance, so the expected answer is null.
    RValue_InitInt64(&past, int64_t(1) << 40);
    RValue asStruct{};
    RValue_InitObject(&asStruct, fourth);
    struct Case {
        const char* what;
        RValue value;
        ZQObjectBase* object;
    };
    const Case cases[] = {
        {"id", N(100002), second},          {"reference", reference, fourth},
        {"object index", N(kObjB), fourth}, {"struct", asStruct, fourth},
        {"past int32", past, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(RValue_AsObject(&c.value), c.object) << c.what;
    // Nothing named: the lookup's own runtime error.
    const std::string raised = RaisedMessage([] {
        RValue missing = N(100099);
        RValue_AsObject(&missing);
    });
    // Only the start of the message is compared: rfind with position 0 answers 0 exactly when the
    // text begins with the phrase.
    EXPECT_EQ(raised.rfind("Unable to find any instance", 0), 0u) << raised;
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(InstanceCalls, NearestFurthestAndIdGetAnswerReferences) {
    ASSERT_TRUE(StartGame());
    // From x 12 the obj_d instances lie 2, 8 and 18 away along x, so 100001 is nearest and 100003
    // furthest. With -3 the obj_b at x 40 takes part too and becomes the furthest, 28 away. Object
    // 9 does not exist, so the answer is kNoone.
    EXPECT_EQ(IdOf("instance_nearest", {N(12), N(0), N(0)}), 100001);
    EXPECT_EQ(IdOf("instance_furthest", {N(12), N(0), N(0)}), 100003);
    EXPECT_EQ(IdOf("instance_nearest", {N(12), N(0), N(-3)}), 100001);
    EXPECT_EQ(IdOf("instance_furthest", {N(12), N(0), N(-3)}), 100004);
    EXPECT_EQ(IdOf("instance_nearest", {N(12), N(0), N(9)}), kNoone);
    EXPECT_EQ(IdOf("instance_id_get", {N(0)}), 100001);
    EXPECT_EQ(IdOf("instance_id_get", {N(3)}), 100004);
    // The room holds four instances at positions 0 to 3, so 4 is the first position past the end.
    EXPECT_EQ(IdOf("instance_id_get", {N(4)}), kNoone);
    EXPECT_EQ(IdOf("instance_id_get", {N(-1)}), kNoone);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace instance_calls_harness_tests
