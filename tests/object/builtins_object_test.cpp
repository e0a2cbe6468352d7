// The object and event built-ins through the registry: missing-object
// answers and the reference error, setters that leave existing instances
// alone, event_user and event_inherited up the parent chain, and the
// asynchronous queue's delivery rules.
#include <string>
#include <vector>

#include "object_test_support.h"
#include "runner/core/reference.h"
#include "runner/core/shared_string.h"
#include "runner/data/ds_map.h"
#include "runner/net/async_queue.h"
#include "runner/net/http_req_context.h"
#include "runner/object/builtins_object.h"
#include "runner/object/object_services.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vnl_exception.h"
#include "tests/support/call_registered.h"

namespace objtest {
namespace {

// Calls the object and event built-ins by name through the function registry and checks their
// results, the messages they raise and the events they run, which g_trace records in order. SetUp
// fills the registry in a fixed order: it is emptied, rows for the resource functions are added,
// the object area takes those rows over, and the event functions are registered. Events posted by
// event_perform_async go through the postAsyncEvent service into the queue and run when
// Async_DispatchEvents is called. The registry, the error hook and the queue are global, so
// TearDown clears all three.
class ObjectBuiltins : public ObjectTest {
public:
    void SetUp() override {
        ObjectTest::SetUp();
        raised.clear();
        Core_SetRaiseErrorHook([](const char* message) { raised.emplace_back(message); });
        Function_FreeAll();
        // The resource family's rows exist before the objects area points
        // them at its functions.
        for (const char* name :
             {"object_exists", "object_get_name", "object_get_sprite", "object_get_solid", "object_get_visible",
              "object_get_persistent", "object_get_mask", "object_get_parent", "object_get_physics",
              "object_is_ancestor", "object_set_sprite", "object_set_solid", "object_set_visible",
              "object_set_persistent", "object_set_mask"}) {
            // An empty function that writes no result, so a row the install step missed would not
            // give the answers the tests expect.
            Function_Add(name, [](RValue&, CInstance*, CInstance*, int, RValue*) {}, 1);
        }
        Builtins_ObjectResource_Install();
        Builtins_Event_Register();
        ObjectServices services{};
        // Connects event_perform_async to the real queue, so the test covers the whole way from
        // the call to the delivery.
        services.postAsyncEvent = [](int32_t map, int32_t number) { Async_PostEvent(map, number); };
        Object_SetServices(&services);
        // Shut down before the test as well as after it, so requests left over from elsewhere
        // cannot change the counts.
        Async_Shutdown();
    }
    void TearDown() override {
        Async_Shutdown();
        Function_FreeAll();
        Core_SetRaiseErrorHook(nullptr);
        ObjectTest::TearDown();
    }

    // Calls a registered built-in with self and other set to the instance.
    static RValue Call(const char* name, std::vector<double> numbers, CInstance* self = nullptr) {
        std::vector<RValue> args = RealArguments(numbers);
        return CallRegistered(name, args, self);
    }
    static std::string Name(double object) {
        RValue r = Call("object_get_name", {object});
        // A result that is no string gives "?", which differs from both the empty name and
        // "<undefined>". The text is copied before the value is freed.
        std::string text = r.kind == VALUE_STRING && r.str != nullptr && r.str->text ? r.str->text : "?";
        RValue_Free(&r);
        return text;
    }
    static double Real(const char* name, std::vector<double> numbers, CInstance* self = nullptr) {
        const RValue r = Call(name, std::move(numbers), self);
        // An unexpected kind gives a number no test expects, so it cannot pass for a 0 or a -1.
        return r.kind == VALUE_REAL || r.kind == VALUE_BOOL ? r.real : -12345;
    }

    // Static because the error hook is a lambda without captures. It outlives each test for the
    // same reason, so SetUp clears it.
    inline static std::vector<std::string> raised;
};

TEST_F(ObjectBuiltins, QueriesMissingObjectsAndTheReferenceError) {
    ObjectDescription gap;
    gap.present = false;
    ObjectDescription grandchild = Obj("obj_grandchild", {}, 1);
    grandchild.solid = true;
    // Present but without a name, unlike the gap before it: index 4 answers "" and index 3
    // "<undefined>".
    ObjectDescription unnamed;
    ASSERT_TRUE(Load({Obj("obj_grandparent"), Obj("obj_child", {}, 0), grandchild, gap, unnamed}));
    Object_LinkParents(nullptr);

    const RValue parent = Call("object_get_parent", {0});
    EXPECT_EQ(parent.kind, VALUE_REF);
    EXPECT_EQ(RValue_RefType(&parent), REF_OBJECT);
    // No parent is still a reference of the object type, with index -1, and not a plain number.
    EXPECT_EQ(RValue_RefIndex(&parent), -1);
    const RValue childParent = Call("object_get_parent", {1});
    EXPECT_EQ(RValue_RefIndex(&childParent), 0);
    // An object is not its own ancestor. The next two checks climb two levels, from 2 over 1 to 0,
    // and show that the order of the arguments matters.
    EXPECT_EQ(Real("object_is_ancestor", {1, 1}), 0);
    EXPECT_EQ(Real("object_is_ancestor", {2, 0}), 1);
    EXPECT_EQ(Real("object_is_ancestor", {0, 2}), 0);
    EXPECT_EQ(Real("object_get_solid", {2}), 1);
    EXPECT_EQ(Real("object_get_visible", {2}), 1);
    EXPECT_TRUE(raised.empty());

    // A gap inside the range gives the missing-object answers, no error.
    EXPECT_EQ(Real("object_exists", {3}), 0);
    EXPECT_EQ(Name(3), "<undefined>");
    EXPECT_EQ(Name(4), "");
    EXPECT_EQ(Name(1), "obj_child");
    const RValue sprite = Call("object_get_sprite", {3});
    // Even for a missing object the answer keeps the sprite's reference type; only the index says
    // there is none.
    EXPECT_EQ(RValue_RefType(&sprite), REF_ASSET_BASE + 1);
    EXPECT_EQ(RValue_RefIndex(&sprite), -1);
    EXPECT_EQ(Real("object_get_visible", {3}), 0);
    EXPECT_EQ(Real("object_is_ancestor", {3, 0}), 0);
    // A write to the gap is dropped without an error.
    Call("object_set_visible", {3, 0});
    EXPECT_TRUE(raised.empty());

    // Unchecked arguments never raise; checked ones raise outside the table.
    EXPECT_EQ(Real("object_exists", {99}), 0);
    EXPECT_TRUE(raised.empty());
    const RValue far = Call("object_get_parent", {99});
    EXPECT_EQ(RValue_RefIndex(&far), -1);
    // ASSERT, because the next check reads raised[0].
    ASSERT_EQ(raised.size(), 1u);
    // The message counts arguments from 1. The maximum that follows is left out of the match.
    EXPECT_NE(raised[0].find("argument 1 invalid reference to (object) - requested 99 max is"),
              std::string::npos)
        << raised[0];
}

TEST_F(ObjectBuiltins, SettersChangeTheObjectTypeOnly) {
    ASSERT_TRUE(Load({Obj("obj")}));
    CInstance* before = Create(0);
    Call("object_set_visible", {0, 0});
    Call("object_set_solid", {0, 1});
    Call("object_set_sprite", {0, 4});
    CInstance* after = Create(0);
    // An instance takes the flag from its type when it is created, so the older one stays visible
    // and only the newer one starts hidden.
    EXPECT_NE(before->instanceFlags & INSTANCE_FLAG_VISIBLE, 0u);
    EXPECT_EQ(after->instanceFlags & INSTANCE_FLAG_VISIBLE, 0u);
    EXPECT_EQ(Real("object_get_visible", {0}), 0);
    EXPECT_EQ(Real("object_get_solid", {0}), 1);
    const RValue sprite = Call("object_get_sprite", {0});
    EXPECT_EQ(RValue_RefIndex(&sprite), 4);
}

TEST_F(ObjectBuiltins, UserAndPerformEvents) {
    ASSERT_TRUE(Load({Obj("obj", {{7, 13, 1}, {3, 0, 2}}), Obj("other", {{3, 0, 3}})}));
    CInstance* i = Create(0);
    Call("event_user", {3}, i);
    EXPECT_EQ(Real("event_perform", {3, 0}, i), 1);
    EXPECT_EQ(Real("event_perform_object", {1, 3, 0}, i), 1);
    // User events start at sub-event 10, so event_user with 3 runs 13. The last number is the
    // object whose event ran: event_perform_object runs object 1's step with the instance of
    // object 0 as self.
    EXPECT_EQ(g_trace, (std::vector<TraceEntry>{{i->id, 7, 13, 0}, {i->id, 3, 0, 0}, {i->id, 3, 0, 1}}));
    EXPECT_TRUE(raised.empty());
}

TEST_F(ObjectBuiltins, NonInstanceCallerRaisesTheDispatchError) {
    ASSERT_TRUE(Load({Obj("obj", {{7, 13, 1}})}));
    for (const char* name : {"event_user", "event_perform", "event_perform_object", "event_inherited"}) {
        EXPECT_NE(RaisedMessage([&] { Call(name, {3, 0}, nullptr); }).find("Attempt to dispatch event on non-instance object"),
                  std::string::npos)
            << name;
    }
    EXPECT_TRUE(g_trace.empty());
}

TEST_F(ObjectBuiltins, InheritedClimbsOneParentPerCall) {
    // obj_c and obj_b call event_inherited in their step event; obj_d has no
    // step event of its own and inherits obj_c's; obj_lone's parent lacks it.
    ASSERT_TRUE(Load({Obj("obj_a", {{3, 0, 1}}), Obj("obj_b", {{3, 0, 2}}, 0), Obj("obj_c", {{3, 0, 3}}, 1),
                      Obj("obj_d", {}, 2), Obj("obj_base"), Obj("obj_lone", {{3, 0, 4}}, 4)}));
    Object_LinkParents(nullptr);
    auto inherit = [](CInstance* self, CInstance* other) { Call("event_inherited", {}, self); (void)other; };
    // The key names the object that defines the event, not the instance's own type, so obj_c's
    // action also runs for an instance of obj_d.
    g_actions[{1, 3, 0}] = inherit;
    g_actions[{2, 3, 0}] = inherit;
    g_actions[{5, 3, 0}] = inherit;

    CInstance* c = Create(2);
    CInstance* d = Create(3);
    CInstance* lone = Create(5);
    Perform_Event(c, c, 3, 0);
    // Every call climbs from the object whose event is running: 2, then 1, then 0. Climbing from
    // the instance's own type would give obj_b again and again.
    EXPECT_EQ(g_trace, (std::vector<TraceEntry>{{c->id, 3, 0, 2}, {c->id, 3, 0, 1}, {c->id, 3, 0, 0}}));
    g_trace.clear();
    Perform_Event(d, d, 3, 0);
    // The trace starts at 2 and not 3, because the step event found for obj_d is obj_c's. Its
    // event_inherited then goes on to obj_b, not to obj_c a second time.
    EXPECT_EQ(g_trace, (std::vector<TraceEntry>{{d->id, 3, 0, 2}, {d->id, 3, 0, 1}, {d->id, 3, 0, 0}}));
    g_trace.clear();
    Perform_Event(lone, lone, 3, 0);
    // obj_base has no step event, so event_inherited runs nothing and raises no error.
    EXPECT_EQ(g_trace, (std::vector<TraceEntry>{{lone->id, 3, 0, 5}}));
    EXPECT_TRUE(raised.empty());
    EXPECT_FALSE(g_VMErrorState.occurred);
}

TEST_F(ObjectBuiltins, AsyncEventsReachListedInstancesInALaterUpdate) {
    // The object has code for 65 as well, so only a refusal by the queue can keep that event out
    // of the trace.
    ASSERT_TRUE(Load({Obj("obj_social", {{7, 70, 1}, {7, 65, 2}}), Obj("obj_plain")}));
    std::vector<int32_t> maps;
    // The map index is taken while the event runs, as it is back at -1 once the dispatch ends.
    g_actions[{0, 7, 70}] = [&](CInstance*, CInstance*) { maps.push_back(Async_EventMapIndex()); };
    CInstance* social = Create(0);
    Create(1);
    // Built after the types are loaded and before the dispatch, which finds its receivers through
    // these lists.
    Object_CreateEventLists();

    const int32_t delivered = CreateDsMap(0);
    const int32_t refused = CreateDsMap(0);
    Call("event_perform_async", {70, double(delivered)}, social);
    Call("event_perform_async", {65, double(refused)}, social);
    EXPECT_TRUE(g_trace.empty());  // nothing runs at the call
    // The request for 65 is counted too: it is accepted at the call and dropped only at the
    // dispatch.
    EXPECT_EQ(HttpRequests_Count(), 2);
    Async_DispatchEvents();
    EXPECT_EQ(g_trace, (std::vector<TraceEntry>{{social->id, 7, 70, 0}}));
    EXPECT_EQ(maps, std::vector<int32_t>{delivered});
    EXPECT_EQ(Async_EventMapIndex(), -1);
    EXPECT_EQ(HttpRequests_Count(), 0);
    // Both maps are the queue's to destroy, the refused one too.
    EXPECT_EQ(DsMap_FromIndex(delivered), nullptr);
    EXPECT_EQ(DsMap_FromIndex(refused), nullptr);
}

}  // namespace
}  // namespace objtest
