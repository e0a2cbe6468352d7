// The curves as script code sees them: the three struct faces written and
// read from compiled code, the animcurve_* built-ins, and the collector's
// view of curves, channels and points.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runner/core/gc_thread.h"
#include "tests/sequence/anim_curve_test_support.h"
#include "tests/support/call_registered.h"

namespace anim_curve_struct_tests {
namespace {

class AnimCurveStruct : public AnimCurveTest {
protected:
    // Runs code with self the object; the raised message, or "".
    std::string RunOn(ZQObjectBase* object, const std::function<void(vnl::Frame&)>& body) {
        // The value holds a reference to the object while the script code runs on it.
        vnl::Value held = Hold(object);
        vnl::Frame f("gml_Script_curves", nullptr, nullptr);
        std::string raised;
        try {
            // Inside With the object is self, so the plain property reads and writes in the body
            // go to it.
            vnl::With(f, held, [&] { body(f); });
        } catch (const ScriptException& thrown) {
            raised = Text(ZQVNLException_Member(thrown.Value(), "message"));
        }
        return raised;
    }

    static RValue Real(double value) {
        RValue v{};
        RValue_InitReal(&v, value);
        return v;
    }
    static RValue Object(ZQObjectBase* object) {
        RValue v{};
        RValue_InitObject(&v, object);
        return v;
    }
    static RValue String(const char* text) {
        RValue v{};
        // The value is made a valid undefined before the string is set on it.
        RValue_InitUndefined(&v);
        Value_SetString(&v, text);
        return v;
    }

    // Calls a built-in; the raised message through *raised ("" when none).
    RValue Call(const char* name, std::vector<RValue> args, std::string* raised = nullptr) {
        RValue result{};
        // Starting as undefined gives the caller a defined value even when the built-in raises
        // before it stores a result.
        RValue_InitUndefined(&result);
        BuiltinFunction body = RegisteredBody(name);
        try {
            if (body != nullptr) body(result, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : args.data());
            // Clearing on success removes the message of an earlier call, so one string can be
            // reused through a whole test.
            if (raised != nullptr) raised->clear();
        } catch (const ScriptException& thrown) {
            if (raised != nullptr) *raised = Text(ZQVNLException_Member(thrown.Value(), "message"));
        }
        // This comes after the catch, so the arguments are released whether the call returned or
        // raised. The result is handed to the caller.
        for (RValue& arg : args) RValue_Free(&arg);
        return result;
    }
};

// Each case evaluates a channel, changes it through script code, and compares it with a channel
// built from scratch with the resulting settings. A channel that went on using samples from before
// the write would differ from the fresh one.
TEST_F(AnimCurveStruct, WritesThatChangeTheShapeChangeTheNextEvaluation) {
    const LinkRecord type = Var("type"), iterations = Var("iterations"), points = Var("points"),
                     value = Var("value"), posx = Var("posx");
    struct Case {
        const char* what;
        std::function<void(CAnimCurveChannel*, vnl::Frame&)> write;
        // A channel built afresh with the settings the write leads to.
        std::function<CAnimCurveChannel*()> expected;
    };
    // At 0.2 this linear shape gives 0.2 / 0.3 * 10, about 6.67. Lowering the middle value to 4
    // gives about 2.67, moving the middle point to 0.5 gives 4, and dropping it gives 0.
    const std::initializer_list<std::pair<float, float>> shape{{0, 0}, {0.3f, 10}, {1, 0}};
    const Case cases[] = {
        {"type = catmull-rom", [&](CAnimCurveChannel*, vnl::Frame& f) { vnl::Set(f, type, vnl::Value(1.0)); },
         [&] { return Channel(ANIMCURVE_CATMULL_ROM, 16, shape); }},
        {"iterations = 2 on a bezier channel",
         [&](CAnimCurveChannel* c, vnl::Frame& f) {
             c->type = ANIMCURVE_BEZIER;
             // The type was set directly on the field, past the script property, so the samples
             // have to be dropped by hand. The write under test is the one to iterations.
             c->samples.clear();
             vnl::Set(f, iterations, vnl::Value(2.0));
         },
         [&] { return Channel(ANIMCURVE_BEZIER, 2, shape); }},
        {"a point's value",
         [&](CAnimCurveChannel* c, vnl::Frame& f) {
             // The write lands on the point and not on the channel, yet the channel's next
             // evaluation has to reflect it.
             vnl::SetOn(f, vnl::GetElement(f, points, 1), value, vnl::Value(4.0));
         },
         [&] { return Channel(ANIMCURVE_LINEAR, 16, {{0, 0}, {0.3f, 4}, {1, 0}}); }},
        {"a point's posx",
         [&](CAnimCurveChannel* c, vnl::Frame& f) {
             vnl::SetOn(f, vnl::GetElement(f, points, 1), posx, vnl::Value(0.5));
         },
         [&] { return Channel(ANIMCURVE_LINEAR, 16, {{0, 0}, {0.5f, 10}, {1, 0}}); }},
        {"the points replaced by an array of two",
         [&](CAnimCurveChannel* c, vnl::Frame& f) {
             // Both points are held before the list is replaced, so they are still referred to
             // while the new array is built from them.
             vnl::Value first = Hold(c->points[0]), last = Hold(c->points[2]);
             vnl::Set(f, points, vnl::Array(f, {first, last}));
         },
         [&] { return Channel(ANIMCURVE_LINEAR, 16, {{0, 0}, {1, 0}}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAnimCurveChannel* channel = Channel(ANIMCURVE_LINEAR, 16, shape);
        // Evaluating before the write matters: it gives the channel the chance to build samples,
        // which the write then has to make stale.
        const float before = channel->Evaluate(0.2f);
        EXPECT_EQ(RunOn(channel, [&](vnl::Frame& f) { c.write(channel, f); }), "");
        CAnimCurveChannel* expected = c.expected();
        // The positions lie on both sides of the middle point at 0.3, so both segments are
        // compared.
        for (float at : {0.1f, 0.2f, 0.4f, 0.8f}) {
            EXPECT_FLOAT_EQ(channel->Evaluate(at), expected->Evaluate(at)) << "at " << at;
        }
        // Shows that the write had a visible effect at 0.2; matching the fresh channel alone would
        // not prove that the case changes anything there.
        EXPECT_NE(channel->Evaluate(0.2f), before);
    }
}

// The cases share one curve and one extra channel and run in order. Failed and ignored writes must
// leave the curve with its single channel, and the append comes last because it raises the count
// to 2 for good.
TEST_F(AnimCurveStruct, ListPropertiesAndTheirErrors) {
    const LinkRecord channels = Var("channels"), points = Var("points"), name = Var("name"),
                     type = Var("type");
    auto* curve = new CAnimCurve();
    curve->AppendChannel(Channel(ANIMCURVE_LINEAR, 16, {{0, 0}}));
    CAnimCurveChannel* extra = Channel(ANIMCURVE_LINEAR, 16, {});
    auto* point = new CCurvePoint();
    // The channel and the point belong to no curve yet, so these values are what refers to them
    // during the cases.
    vnl::Value keepExtra = Hold(extra), keepPoint = Hold(point);
    struct Case {
        const char* what;
        ZQObjectBase* self;
        std::function<void(vnl::Frame&)> run;
        const char* error;
        size_t channelsAfter;
    };
    // With one channel, index 0 overwrites and index 1 appends, while index 2 would leave a gap
    // and is refused. An array with one wrong entry is refused as a whole, and the message names
    // the entry.
    const Case cases[] = {
        {"channels[2] = channel (count + 1)", curve,
         [&](vnl::Frame& f) { vnl::SetElement(f, channels, 2, keepExtra); },
         "Array index 2 passed to channels property is invalid\nYou can only overwrite an existing entry or add a "
         "new one just following the existing entries",
         1},
        {"channels[0] = point", curve, [&](vnl::Frame& f) { vnl::SetElement(f, channels, 0, keepPoint); },
         "Parameter passed to channels property is not an animation curve channel", 1},
        {"channels = [channel, point]", curve,
         [&](vnl::Frame& f) { vnl::Set(f, channels, vnl::Array(f, {keepExtra, keepPoint})); },
         "Entry 1 in array passed to channels property is not an animation curve channel", 1},
        {"channels = 3 is ignored", curve, [&](vnl::Frame& f) { vnl::Set(f, channels, vnl::Value(3.0)); }, "", 1},
        {"channels[5] read", curve, [&](vnl::Frame& f) { vnl::GetElement(f, channels, 5); },
         "Trying to access entry 5 in an array with 1 elements", 1},
        {"name[0] read", curve, [&](vnl::Frame& f) { vnl::GetElement(f, name, 0); },
         "trying to index a property which is not an array", 1},
        {"name[0] write", curve, [&](vnl::Frame& f) { vnl::SetElement(f, name, 0, vnl::Value(1.0)); },
         "trying to index a property which is not an array", 1},
        {"type[1] write", extra, [&](vnl::Frame& f) { vnl::SetElement(f, type, 1, vnl::Value(1.0)); },
         "trying to index a property which is not an array", 1},
        {"points[0] = channel", extra, [&](vnl::Frame& f) { vnl::SetElement(f, points, 0, keepExtra); },
         "Parameter passed to points property is not a point", 1},
        {"points = [3]", extra, [&](vnl::Frame& f) { vnl::Set(f, points, vnl::Array(f, {vnl::Value(3.0)})); },
         "Entry 0 in array passed to points property is not a point", 1},
        {"channels[1] = channel appends", curve, [&](vnl::Frame& f) { vnl::SetElement(f, channels, 1, keepExtra); },
         "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunOn(c.self, c.run), c.error);
        // Checked after each case, so a write that raises an error but still changes the list is
        // noticed.
        EXPECT_EQ(curve->channels.size(), c.channelsAfter);
    }
    EXPECT_EQ(curve->channels[1], extra);
    // The refused writes to points left nothing behind, not even a partly filled list.
    EXPECT_TRUE(extra->points.empty());

    // Whole reads give a new array of the structs each time.
    vnl::Value held = Hold(curve);
    const vnl::Value list = vnl::Member(held, channels);
    ASSERT_EQ(list.Kind(), VALUE_ARRAY);
    EXPECT_EQ(Array_Length(list.Raw()), 2);
    // The array is new but its entries are the curve's own channels, so changing one through the
    // array changes the curve.
    EXPECT_EQ(RValue_AsObject(vnl::Index(list, 1).Raw()), extra);
    const vnl::Value again = vnl::Member(held, channels);
    // The first array is still held here, so its address cannot have been reused and different
    // pointers do mean different arrays.
    EXPECT_NE(again.Raw()->arr, list.Raw()->arr);
    // A curve without a name still reads as a string, not as undefined.
    EXPECT_EQ(vnl::Member(held, name).Kind(), VALUE_STRING);
    EXPECT_EQ(Text(vnl::Member(held, name).Raw()), "");
    // A number written to the name is converted to text, so 12 is stored as "12".
    vnl::SetMember(held, name, vnl::Value(12.0));
    EXPECT_EQ(curve->name.value_or("?"), "12");
}

TEST_F(AnimCurveStruct, ObjectsShareOneNativePrototypePerClass) {
    struct Case {
        ZQObjectBase* a;
        ZQObjectBase* b;
        const char* className;
        const char* prototypeName;
        int32_t kind;
        std::vector<const char*> properties;
    };
    // Two objects are made per class, because sharing can only be seen by comparing the prototype
    // pointers of a pair.
    const Case cases[] = {
        {new CAnimCurve(), new CAnimCurve(), "AnimationCurve", "AnimationCurvePrototype", 11, {"name", "channels"}},
        {new CAnimCurveChannel(), new CAnimCurveChannel(), "AnimationCurveChannel", "AnimationCurveChannelPrototype",
         12, {"name", "type", "iterations", "points"}},
        {new CCurvePoint(), new CCurvePoint(), "CurvePoint", "CurvePointPrototype", 13, {"posx", "value"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        EXPECT_STREQ(c.a->className, c.className);
        EXPECT_EQ(c.a->objectKind, c.kind);
        ASSERT_NE(c.a->prototype, nullptr);
        EXPECT_EQ(c.a->prototype, c.b->prototype);
        EXPECT_STREQ(c.a->prototype->className, c.prototypeName);
        for (const char* property : c.properties) {
            const RValue* cell = c.a->prototype->FindMember(Variable_FindOrAddName(property));
            ASSERT_NE(cell, nullptr) << property;
            // The properties are accessors on the prototype, not plain values, which lets reads
            // and writes run native code.
            EXPECT_TRUE(RValue_IsAccessor(cell)) << property;
        }
    }
}

TEST_F(AnimCurveStruct, BuiltinsAnswerAndRaiseAsDocumented) {
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* error;
    };
    auto* other = new CCurvePoint();
    // The first six cases pass too few arguments. The others pass a curve point where a curve or a
    // channel is wanted, which must be told apart by the kind of object.
    const Case cases[] = {
        {"animcurve_destroy", {}, "animcurve_destroy() - requires a curve ID or object"},
        {"animcurve_exists", {}, "animcurve_exists() - requires an animcurve ID or struct"},
        {"animcurve_get", {}, "animcurve_get() - requires a curve ID"},
        {"animcurve_get_channel", {Real(0)}, "animcurve_get_channel() - wrong number of arguments"},
        {"animcurve_get_channel_index", {Real(0)}, "animcurve_get_channel_index() - wrong number of arguments"},
        {"animcurve_channel_evaluate", {Real(0)}, "animcurve_channel_evaluate() - wrong number of arguments"},
        {"animcurve_channel_evaluate", {Object(other), Real(0.5)},
         "animcurve_channel_evaluate() - first parameter is not valid animation curve channel"},
        {"animcurve_get", {Object(other)}, "animcurve_get() - specified curve not valid"},
        {"animcurve_get_channel", {Object(other), Real(0)},
         "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string raised;
        Call(c.name, c.args, &raised);
        EXPECT_EQ(raised, c.error);
    }
    // The evaluation answers 0 even when it raises.
    RValue result{};
    RValue args[2] = {Object(other), Real(0.5)};
    try {
        // The result is passed by reference, so what the built-in stored before raising can still
        // be read after the catch.
        RegisteredBody("animcurve_channel_evaluate")(result, nullptr, nullptr, 2, args);
    } catch (const ScriptException&) {
    }
    EXPECT_EQ(RValue_Kind(&result), VALUE_REAL);
    EXPECT_EQ(result.real, 0.0);
}

TEST_F(AnimCurveStruct, CreateDestroyExistsAndChannelLookups) {
    std::string raised;
    RValue a = Call("animcurve_create", {});
    RValue b = Call("animcurve_create", {});
    RValue c = Call("animcurve_create", {});
    ASSERT_EQ(RValue_Kind(&a), VALUE_OBJECT);
    auto* curveA = static_cast<CAnimCurve*>(a.obj);
    auto* curveB = static_cast<CAnimCurve*>(b.obj);
    EXPECT_EQ(curveA->index, 0);
    EXPECT_EQ(curveB->index, 1);
    EXPECT_EQ(static_cast<CAnimCurve*>(c.obj)->index, 2);
    // The table grows by doubling, so three curves sit in a table of 4 slots.
    EXPECT_EQ(AnimCurveManager::SlotCount(), 4);

    // A curve can be destroyed by struct or by index; the first two go one way each, and the third
    // stays for the lookups below.
    Call("animcurve_destroy", {Object(curveA)}, &raised);
    EXPECT_EQ(raised, "");
    Call("animcurve_destroy", {Real(1)}, &raised);
    EXPECT_EQ(raised, "");
    // The struct still exists in memory, but being out of the table is enough for the answer 0.
    EXPECT_EQ(Call("animcurve_exists", {Object(curveA)}).real, 0.0);
    EXPECT_EQ(Call("animcurve_exists", {Real(1)}).real, 0.0);
    EXPECT_EQ(Call("animcurve_exists", {Real(2)}).real, 1.0);
    // An index past the table and a struct of another class are answered with 0, not with an
    // error.
    EXPECT_EQ(Call("animcurve_exists", {Real(99)}).real, 0.0);
    EXPECT_EQ(Call("animcurve_exists", {Object(new CCurvePoint())}).real, 0.0);
    // Slots 0 and 1 are both free at this point, and the new curve takes 0.
    RValue reused = Call("animcurve_create", {});
    EXPECT_EQ(static_cast<CAnimCurve*>(reused.obj)->index, 0) << "the lowest free slot";
    // Slot 1 is still empty. Unlike animcurve_exists, animcurve_get raises an error for it.
    Call("animcurve_get", {Real(1)}, &raised);
    EXPECT_EQ(raised, "animcurve_get() - specified curve not valid");

    // Channels by name and index.
    auto* curve = static_cast<CAnimCurve*>(c.obj);
    CAnimCurveChannel* x = Channel(ANIMCURVE_LINEAR, 16, {{0, 0}, {1, 4}});
    x->name = "x";
    curve->AppendChannel(x);
    // The null channel takes index 1 and counts towards the length, which sets up the invalid
    // channel case further down.
    curve->AppendChannel(nullptr);
    EXPECT_EQ(Call("animcurve_get_channel", {Object(curve), String("x")}).obj, x);
    EXPECT_EQ(Call("animcurve_get_channel", {Real(2), Real(0)}).obj, x);
    // Channel names are case-sensitive. A name that is not found gives -1 and raises nothing.
    RValue missing = Call("animcurve_get_channel", {Object(curve), String("X")}, &raised);
    EXPECT_EQ(raised, "");
    EXPECT_EQ(missing.real, -1.0);
    EXPECT_EQ(Call("animcurve_get_channel", {Real(77), Real(0)}, &raised).real, -1.0);
    EXPECT_EQ(raised, "") << "no curve at an index ends the call quietly";
    // With two entries, index 2 is the first one out of range. Index 1 is in range but holds null,
    // so it gets a different message.
    Call("animcurve_get_channel", {Object(curve), Real(2)}, &raised);
    EXPECT_EQ(raised, "animcurve_get_channel() - specified channel index out of range");
    Call("animcurve_get_channel", {Object(curve), Real(1)}, &raised);
    EXPECT_EQ(raised, "animcurve_get_channel() - specified channel is invalid");
    EXPECT_EQ(Call("animcurve_get_channel_index", {Real(2), String("x")}).real, 0.0);
    EXPECT_EQ(Call("animcurve_get_channel_index", {Real(2), String("y")}).real, -1.0);
    // A quarter of the way from 0 to 4 on a linear channel is exactly 1.
    RValue value = Call("animcurve_channel_evaluate", {Object(x), Real(0.25)});
    EXPECT_EQ(value.real, 1.0);
    // Point and channel structs made by script code.
    RValue channel = Call("animcurve_channel_new", {});
    RValue point = Call("animcurve_point_new", {});
    EXPECT_EQ(channel.obj->objectKind, OBJECT_KIND_ANIMCURVE_CHANNEL);
    EXPECT_EQ(point.obj->objectKind, OBJECT_KIND_CURVE_POINT);
    // A channel made by script code starts with 16 iterations.
    EXPECT_EQ(static_cast<CAnimCurveChannel*>(channel.obj)->iterations, 16);
}

// The collector keeps a curve with its channels and points while the table
// holds it, and reclaims them on its thread once the curve left the table and
// the last value referring to it is gone; shutdown leaves nothing behind.
TEST_F(AnimCurveStruct, TheCollectorKeepsTabledCurvesAndReclaimsTheRest) {
    // The thread runs for the whole test and is stopped after the last collection.
    GC_StartThread();
    RValue made = Call("animcurve_create", {});
    auto* curve = static_cast<CAnimCurve*>(made.obj);
    CAnimCurveChannel* channel = Channel(ANIMCURVE_LINEAR, 16, {{0, 0}, {1, 1}});
    curve->AppendChannel(channel);
    // The pointers are kept as plain addresses to ask about later. Once a struct may have been
    // collected, the test must not read through them.
    CCurvePoint* point = channel->points[1];
    // This local value does not keep the channel alive: the collector does not see it as a
    // reference, as the check after the collections shows.
    RValue loose = Call("animcurve_channel_new", {});
    ZQObjectBase* looseChannel = loose.obj;
    // Two collections in a row, so the curve in the table has to survive more than the first pass.
    GC_CollectAll();
    GC_CollectAll();
    EXPECT_TRUE(Registered(curve));
    EXPECT_TRUE(Registered(channel));
    EXPECT_TRUE(Registered(point));
    EXPECT_FALSE(Registered(looseChannel)) << "nothing referred to it";

    // The global has to refer to the curve before it is destroyed; otherwise nothing would hold it
    // at the next collection.
    global->AddObjectByName("held", curve, 0);
    Call("animcurve_destroy", {Object(curve)});
    GC_CollectAll();
    EXPECT_TRUE(Registered(curve)) << "a global still refers to it";
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    // Overwriting the global drops the last reference. The channel and the point were reachable
    // just through the curve, so they go in the same collection.
    global->AddRValueByName("held", &undefined, 0);
    GC_CollectAll();
    EXPECT_FALSE(Registered(curve));
    EXPECT_FALSE(Registered(channel));
    EXPECT_FALSE(Registered(point));

    // Shutdown: the table lets go of everything.
    RValue kept = Call("animcurve_create", {});
    ZQObjectBase* last = kept.obj;
    GC_CollectAll();
    EXPECT_TRUE(Registered(last));
    // Freeing the table empties it and drops its references; the struct itself is reclaimed by the
    // collection that follows.
    AnimCurve_FreeAll();
    EXPECT_EQ(AnimCurveManager::SlotCount(), 0);
    EXPECT_EQ(AnimCurveManager::LiveCount(), 0);
    GC_CollectAll();
    EXPECT_FALSE(Registered(last));
    GC_StopThread();
}

}  // namespace
}  // namespace anim_curve_struct_tests
