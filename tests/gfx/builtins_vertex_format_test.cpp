// Tests of the vertex_format_* built-ins as scripts reach them through the
// registry: building and ending formats, the refusals and their messages,
// the reference result, and the struct vertex_format_get_info answers.
#include "runner/gfx/builtins_vertex_format.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/reference.h"
#include "runner/core/value_array.h"
#include "runner/gfx/vertex_format.h"
#include "runner/vm/function_registry.h"

namespace {

// Kept at namespace scope because the error hook is a plain function pointer: the lambda that
// fills this list cannot capture anything.
std::vector<std::string> g_errors;
// Member names and their slots. It is not emptied between tests, so a name keeps its slot for the
// whole run of the process.
std::unordered_map<std::string, int32_t> g_names;

// Gives a new name the next free slot: the first gets 100000, the second 100001. Slots stay
// distinct only because nothing is ever erased from g_names; with erasing, the size could repeat
// an earlier number.
int32_t FindOrAddName(const char* name) {
    auto found = g_names.find(name);
    if (found != g_names.end()) return found->second;
    const auto slot = static_cast<int32_t>(100000 + g_names.size());
    g_names.emplace(name, slot);
    return slot;
}
// Unlike FindOrAddName this adds nothing: a name not met before answers -1, so looking for a
// missing member does not create a slot for it.
int32_t FindName(const char* name) {
    auto found = g_names.find(name);
    return found != g_names.end() ? found->second : -1;
}

RValue Real(double x) {
    RValue v{};
    RValue_InitReal(&v, x);
    return v;
}

// Runs the built-ins through the function registry without a script. Raised errors are gathered in
// g_errors, and the name hooks let the struct from vertex_format_get_info carry named members.
class VertexFormatBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Empties the registry first, so that the names found by Call come from this registration
        // alone.
        Function_FreeAll();
        Builtins_VertexFormat_Register();
        g_errors.clear();
        Core_SetRaiseErrorHook([](const char* message) { g_errors.emplace_back(message); });
        ObjectNameHooks hooks{FindOrAddName, FindName, FindName, nullptr};
        Object_SetNameHooks(&hooks);
        // A format left under construction by a failed test would refuse the next begin.
        if (VertexFormat_IsBuilding()) {
            // Ending is the way out of the building state, and it creates a format, which
            // therefore has to be deleted again by its id.
            const int32_t id = VertexFormat_End();
            VertexFormat_Delete(id);
        }
    }
    void TearDown() override {
        GC_CollectAll();
        Function_FreeAll();
        Core_SetRaiseErrorHook(nullptr);
    }

    // Finds the function by name as a script would and calls it with null for both instances. The
    // registered argument count is read but not compared with args, so a test can pass a wrong
    // count and reach the built-in's own check.
    static RValue Call(const char* name, std::vector<RValue> args = {}) {
        int32_t index = -1;
        EXPECT_TRUE(Function_FindByName(name, &index)) << name;
        const char* found = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = 0;
        EXPECT_TRUE(Function_GetInfo(index, &found, &function, &argc));
        RValue result{};
        // A built-in that writes no result therefore answers undefined.
        RValue_InitUndefined(&result);
        // The EXPECTs above do not stop the test, so a name that was not found arrives here with a
        // null function and must not be called.
        if (function != nullptr) function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        return result;
    }

    // Runs begin, the named adds and end; answers the end's result.
    static RValue Build(std::initializer_list<const char*> adds) {
        Call("vertex_format_begin");
        for (const char* add : adds) Call(add);
        return Call("vertex_format_end");
    }

    static double Member(ZQObjectBase* object, const char* name) {
        RValue* value = object->FindMemberByName(name);
        EXPECT_NE(value, nullptr) << name;
        // A missing member answers -1, which none of the expected values equals, so the comparison
        // in the caller fails too and no null pointer is read.
        return value != nullptr ? RValue_AsReal(value) : -1.0;
    }
};

TEST_F(VertexFormatBuiltinsTest, EndAnswersAVertexFormatReference) {
    RValue begin = Call("vertex_format_begin");
    EXPECT_EQ(RValue_Kind(&begin), VALUE_REAL);
    // A begin that succeeds answers -1, the same as one that is refused. Only the raised error
    // tells the two apart.
    EXPECT_EQ(begin.real, -1.0);
    Call("vertex_format_add_position_3d");
    Call("vertex_format_add_color");
    Call("vertex_format_add_texcoord");
    RValue format = Call("vertex_format_end");
    // An ASSERT, because the type and index read next mean something only in a reference.
    ASSERT_EQ(RValue_Kind(&format), VALUE_REF);
    EXPECT_EQ(RValue_RefType(&format), 0x8000003u);
    const int32_t id = RValue_RefIndex(&format);
    EXPECT_NE(id & VERTEX_FORMAT_CUSTOM_BIT, 0);
    ASSERT_NE(VertexFormat_Find(id), nullptr);
    // Position 12 bytes, colour 4 and texcoord 8 make 24. The mask has one bit for each usage
    // number: 1, 2 and 4 give 2 + 4 + 16 = 22.
    EXPECT_EQ(VertexFormat_Find(id)->stride, 24);
    EXPECT_EQ(VertexFormat_Find(id)->usageMask, 22u);
    EXPECT_TRUE(g_errors.empty());

    RValue exists = Call("vertex_format_exists", {format});
    EXPECT_EQ(RValue_AsReal(&exists), 1.0);
    // Deletes by the plain id while the other calls take the reference. The reference value itself
    // is unchanged, but it now names nothing, so exists answers 0 and get_info undefined.
    Call("vertex_format_delete", {Real(id)});
    exists = Call("vertex_format_exists", {format});
    EXPECT_EQ(RValue_AsReal(&exists), 0.0);
    RValue info = Call("vertex_format_get_info", {format});
    EXPECT_EQ(RValue_Kind(&info), VALUE_UNDEFINED);
}

TEST_F(VertexFormatBuiltinsTest, RefusalsRaiseTheirMessagesAndChangeNothing) {
    struct RefusalCase {
        const char* name;
        std::vector<RValue> args;
        bool building;  // state before the call
        const char* message;
    };
    // The color and texcoord spellings are expected to raise the text of the other spelling, so a
    // message cannot be derived from the name called. In the add_custom rows only one of type and
    // usage is wrong, which leaves one possible reason for the refusal.
    const RefusalCase cases[] = {
        {"vertex_format_add_normal", {}, false, "vertex_format_add_normal(): haven't started a new format."},
        {"vertex_format_add_color", {}, false, "vertex_format_add_colour(): haven't started a new format."},
        {"vertex_format_add_texcoord", {}, false, "vertex_format_add_textcoord(): haven't started a new format."},
        {"vertex_format_add_custom", {Real(1), Real(1)}, false, "vertex_format_add_custom(): haven't started a new format."},
        {"vertex_format_end", {}, false, "vertex_format_end(): Can't end format, you haven't started one yet."},
        {"vertex_format_begin", {Real(1)}, false, "vertex_format_begin(): Illegal argument count"},
        {"vertex_format_begin", {}, true, "vertex_format_begin(): Can't start a new format, still creating another one."},
        {"vertex_format_add_custom", {Real(7), Real(1)}, true, "vertex_format_add_custom(): illegal types"},
        {"vertex_format_add_custom", {Real(0), Real(1)}, true, "vertex_format_add_custom(): illegal types"},
        {"vertex_format_add_custom", {Real(1), Real(15)}, true, "vertex_format_add_custom(): illegal usage"},
        {"vertex_format_add_custom", {Real(1), Real(0)}, true, "vertex_format_add_custom(): illegal usage"},
    };
    for (const RefusalCase& c : cases) {
        g_errors.clear();
        // The errors were cleared before this begin, so the count of exactly one below also shows
        // that the begin itself raised nothing.
        if (c.building) Call("vertex_format_begin");
        // Counted after the optional begin, so only a change made by the refused call can show.
        const int32_t formats = VertexFormat_Count();
        RValue result = Call(c.name, c.args);
        ASSERT_EQ(g_errors.size(), 1u) << c.message;
        EXPECT_EQ(g_errors[0], c.message);
        // A refusal must not move the state either way: a refused end starts nothing, and a
        // refused second begin does not drop the format under way.
        EXPECT_EQ(VertexFormat_IsBuilding(), c.building) << c.message;
        EXPECT_EQ(VertexFormat_Count(), formats);
        if (std::string(c.name) == "vertex_format_begin") {
            EXPECT_EQ(result.real, -1.0);
        }
        if (c.building) {
            // Ending the format shows that the refused call added no element, and it returns the
            // state to not building, which the next row needs. A format with no elements can be
            // ended.
            RValue format = Call("vertex_format_end");
            EXPECT_EQ(VertexFormat_Find(RValue_RefIndex(&format))->elements.size(), 0u) << c.message;
            VertexFormat_Delete(RValue_RefIndex(&format));
        }
    }
}

TEST_F(VertexFormatBuiltinsTest, ThirtyThirdElementIsRefused) {
    Call("vertex_format_begin");
    // The same usage may be added again and again; only the number of elements is limited, to 32.
    for (int i = 0; i < 32; ++i) Call("vertex_format_add_position");
    EXPECT_TRUE(g_errors.empty());
    Call("vertex_format_add_position");
    // Type 1 and usage 4 are both valid, so the full format is the only ground for refusing this.
    Call("vertex_format_add_custom", {Real(1), Real(4)});
    ASSERT_EQ(g_errors.size(), 2u);
    EXPECT_EQ(g_errors[0], "vertex_format_add_position(): Too many elements");
    EXPECT_EQ(g_errors[1], "vertex_format_add_custom(): Too many elements");
    // The refused adds leave the format open and whole, so it can still be ended with its 32
    // elements.
    RValue format = Call("vertex_format_end");
    EXPECT_EQ(VertexFormat_Find(RValue_RefIndex(&format))->elements.size(), 32u);
    VertexFormat_Delete(RValue_RefIndex(&format));
}

TEST_F(VertexFormatBuiltinsTest, BlendUsagesBecomeFurtherTexcoords) {
    Call("vertex_format_begin");
    // Arguments are the type and then the usage, so usages 5 and 6 stand around a plain texcoord.
    Call("vertex_format_add_custom", {Real(4), Real(5)});
    Call("vertex_format_add_textcoord");
    Call("vertex_format_add_custom", {Real(6), Real(6)});
    RValue format = Call("vertex_format_end");
    const VertexFormat* record = VertexFormat_Find(RValue_RefIndex(&format));
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->inputElements.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        // All three become texcoords numbered in the order they were added. The plain one in the
        // middle gets index 1, so it shares one count with the converted ones.
        EXPECT_EQ(record->inputElements[i].usage, VERTEX_USAGE_TEXCOORD);
        EXPECT_EQ(record->inputElements[i].semanticIndex, i);
    }
    // Only bit 4 is set (1 << 4 = 16). Had usages 5 and 6 been recorded as given, 32 and 64 would
    // be in the mask too.
    EXPECT_EQ(record->usageMask, 16u);
    VertexFormat_Delete(RValue_RefIndex(&format));
}

TEST_F(VertexFormatBuiltinsTest, GetInfoDescribesEveryElement) {
    RValue format = Build({"vertex_format_add_position_3d", "vertex_format_add_colour", "vertex_format_add_texcoord"});
    const int32_t id = RValue_RefIndex(&format);
    // A script may pass the reference or the bare id, and both have to give the same description.
    for (const RValue& argument : {format, Real(id)}) {
        RValue info = Call("vertex_format_get_info", {argument});
        ASSERT_EQ(RValue_Kind(&info), VALUE_OBJECT);
        EXPECT_EQ(Member(info.obj, "stride"), 24.0);
        EXPECT_EQ(Member(info.obj, "num_elements"), 3.0);
        RValue* elements = info.obj->FindMemberByName("elements");
        ASSERT_NE(elements, nullptr);
        // Each offset is the sum of the sizes before it: 0, then 12, then 12 + 4 = 16. The last
        // element ends at 16 + 8 = 24, the stride.
        const double expected[3][4] = {{1, 3, 12, 0}, {2, 5, 4, 12}, {4, 2, 8, 16}};  // usage, type, size, offset
        for (int32_t i = 0; i < 3; ++i) {
            const RValue* element = Array_GetElement(elements, i);
            ASSERT_NE(element, nullptr);
            ASSERT_EQ(RValue_Kind(element), VALUE_OBJECT);
            EXPECT_EQ(Member(element->obj, "usage"), expected[i][0]);
            EXPECT_EQ(Member(element->obj, "type"), expected[i][1]);
            EXPECT_EQ(Member(element->obj, "size"), expected[i][2]);
            EXPECT_EQ(Member(element->obj, "offset"), expected[i][3]);
        }
        // Reading one past the end answers null, which shows that the array holds exactly three
        // elements.
        EXPECT_EQ(Array_GetElement(elements, 3), nullptr);
        RValue_Free(&info);
    }

    // A reference of another type is refused; an unknown id answers undefined.
    g_errors.clear();
    RValue sprite{};
    // Built by hand as a reference whose type is not the one vertex_format_end answers, so it has
    // to be refused for its type, whatever its index.
    sprite.v64 = RValue_MakeRef(0x1000001, 0);
    sprite.kind = VALUE_REF;
    RValue refused = Call("vertex_format_get_info", {sprite});
    EXPECT_EQ(RValue_Kind(&refused), VALUE_UNDEFINED);
    EXPECT_EQ(g_errors.size(), 1u);
    RValue unknown = Call("vertex_format_get_info", {Real(12345)});
    EXPECT_EQ(RValue_Kind(&unknown), VALUE_UNDEFINED);
    VertexFormat_Delete(id);
}

TEST_F(VertexFormatBuiltinsTest, BothSpellingsAreRegistered) {
    // Only looks the names up and calls nothing, so it catches a missing registration and not a
    // wrong function behind a name.
    for (const char* name : {"vertex_format_add_colour", "vertex_format_add_color", "vertex_format_add_textcoord",
                             "vertex_format_add_texcoord", "vertex_format_add_position", "vertex_format_add_custom",
                             "vertex_format_delete", "vertex_format_exists", "vertex_format_get_info"}) {
        int32_t index = -1;
        EXPECT_TRUE(Function_FindByName(name, &index)) << name;
    }
}

}  // namespace
