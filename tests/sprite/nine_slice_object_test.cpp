// The nine-slice object as script code sees it (the "NineSlice" struct face,
// read and written from compiled code) and as the collector sees it (kept
// alive only through its sprite's proxy).
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "runner/core/gc.h"
#include "runner/sprite/nine_slice.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/authoring.h"
#include "runner/vm/code_variable.h"
#include "tests/vm/vm_test_support.h"

namespace {

std::vector<std::string> g_debugLines;

class NineSliceObjectTest : public VMTest {
protected:
    void SetUp() override {
        // Prototypes made by earlier tests without a collector are not kept.
        Object_ForgetPrototypes();
        VMTest::SetUp();
        ScriptObject_InstallValueHooks();
        g_debugLines.clear();
        Core_SetPrintHooks(nullptr, [](const char* text) { g_debugLines.emplace_back(text); });
    }
    void TearDown() override {
        Core_SetPrintHooks(nullptr, nullptr);
        VMTest::TearDown();
    }

    // A link record of a member name, as the link pass gives compiled code.
    static LinkRecord Var(const char* name) { return LinkRecord{name, Variable_FindOrAddName(name), 0}; }

    // A new object held by a script value.
    static vnl::Value Hold(CNineSliceData* data) {
        vnl::Value value;
        RValue_InitObject(value.Raw(), data);
        return value;
    }

    // True while the collector's table holds the object (compared by
    // address only: the object may be freed, and survivors change slots).
    static bool Registered(const ZQObjectBase* object) {
        const GCSlotTable& slots = GC_Slots();
        for (int32_t i = 0; i < slots.capacity; ++i) {
            if (slots.objects[i] == object) return true;
        }
        return false;
    }
};

TEST_F(NineSliceObjectTest, StructFaceFromCompiledCode) {
    const LinkRecord left = Var("left"), enabled = Var("enabled"), tilemode = Var("tilemode");
    struct Case {
        const char* what;
        std::function<void(vnl::Frame&)> run;  // runs with self the object
        const char* error;                      // "" when none is raised
        std::array<int32_t, 5> modes;           // afterwards
        uint8_t changed;
        size_t logLines;
    };
    const std::array<int32_t, 5> start{1, 1, 1, 1, 1};
    const Case cases[] = {
        {"tilemode[5] read", [&](vnl::Frame& f) { vnl::GetElement(f, tilemode, 5); },
         "trying to access index 5 from an array with 5 elements", start, 0, 0},
        {"tilemode[-1] read", [&](vnl::Frame& f) { vnl::GetElement(f, tilemode, -1); },
         "trying to access index -1 from an array with 5 elements", start, 0, 0},
        {"left[0] read", [&](vnl::Frame& f) { vnl::GetElement(f, left, 0); },
         "trying to index a property which is not an array", start, 0, 0},
        {"left[0] write", [&](vnl::Frame& f) { vnl::SetElement(f, left, 0, vnl::Value(2.0)); },
         "trying to index a property which is not an array", start, 0, 0},
        {"tilemode = [1, 2, 9, 0, 4]",
         [&](vnl::Frame& f) { vnl::Set(f, tilemode, vnl::Array(f, {1.0, 2.0, 9.0, 0.0, 4.0})); }, "",
         {1, 2, 0, 0, 4}, 1, 1},
        {"tilemode = four items", [&](vnl::Frame& f) { vnl::Set(f, tilemode, vnl::Array(f, {2.0, 2.0, 2.0, 2.0})); },
         "Array passed to tilemode property is too small - should have 5 elements", start, 0, 0},
        {"tilemode[2] = 9", [&](vnl::Frame& f) { vnl::SetElement(f, tilemode, 2, vnl::Value(9.0)); }, "",
         {1, 1, 9, 1, 1}, 1, 0},
        {"tilemode[5] = 0", [&](vnl::Frame& f) { vnl::SetElement(f, tilemode, 5, vnl::Value(0.0)); },
         "trying to access index 5 from an array with 5 elements", start, 0, 0},
        {"enabled = true", [&](vnl::Frame& f) { vnl::Set(f, enabled, vnl::Value(1.0)); }, "", start, 0, 0},
        {"left = left", [&](vnl::Frame& f) { vnl::Set(f, left, vnl::Get(f, left)); }, "", start, 1, 0},
        {"tilemode = 3", [&](vnl::Frame& f) { vnl::Set(f, tilemode, vnl::Value(3.0)); }, "", start, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* data = new CNineSliceData;
        data->left = 3;
        for (int32_t& mode : data->tileMode) mode = 1;
        data->changed = 0;
        vnl::Value held = Hold(data);
        g_debugLines.clear();
        std::string error;
        vnl::Frame f("gml_Script_nine_slice", nullptr, nullptr);
        const auto body = [&] { vnl::With(f, held, [&] { c.run(f); }); };
        if (*c.error != '\0') {
            error = RaisedMessage(body);
        } else {
            body();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(std::vector<int32_t>(data->tileMode, data->tileMode + 5),
                  std::vector<int32_t>(c.modes.begin(), c.modes.end()));
        EXPECT_EQ(data->changed, c.changed);
        EXPECT_EQ(data->left, 3);
        ASSERT_EQ(g_debugLines.size(), c.logLines);
        if (c.logLines == 1) {
            EXPECT_EQ(g_debugLines[0],
                      "Invalid mode (9) passed to tilemode property in nineslice, defaulting to stretch mode\n");
        }
    }
}

TEST_F(NineSliceObjectTest, ReadsAnswerRealsAndTheModesAsAnArray) {
    auto* data = new CNineSliceData;
    data->left = 4;
    data->bottom = -2;
    data->enabled = 1;
    const int32_t modes[5] = {0, 1, 2, 3, 9};
    std::copy(modes, modes + 5, data->tileMode);
    vnl::Value held = Hold(data);
    EXPECT_EQ(vnl::Member(held, Var("left")).Real(), 4.0);
    EXPECT_EQ(vnl::Member(held, Var("bottom")).Real(), -2.0);
    EXPECT_EQ(vnl::Member(held, Var("enabled")).Real(), 1.0);
    const vnl::Value array = vnl::Member(held, Var("tilemode"));
    ASSERT_EQ(array.Kind(), VALUE_ARRAY);
    EXPECT_EQ(Elements(array.Raw()), (std::vector<std::string>{"<0>", "<1>", "<2>", "<3>", "<9>"}));
    // The array is a copy: writing it leaves the modes alone.
    vnl::Frame f("gml_Script_nine_slice", nullptr, nullptr);
    vnl::Value copy = array;
    Array_SetElement(copy.Raw(), vnl::Value(4.0).Raw(), nullptr, 0);
    EXPECT_EQ(data->tileMode[0], 0);
    vnl::With(f, held, [&] { EXPECT_EQ(vnl::GetElement(f, Var("tilemode"), 4).Real(), 9.0); });
}

TEST_F(NineSliceObjectTest, ObjectsShareOneNativePrototype) {
    auto* a = new CNineSliceData;
    auto* b = new CNineSliceData;
    EXPECT_STREQ(a->className, "NineSlice");
    EXPECT_EQ(a->objectKind, OBJECT_KIND_NINE_SLICE);
    ASSERT_NE(a->prototype, nullptr);
    EXPECT_EQ(a->prototype, b->prototype);
    EXPECT_STREQ(a->prototype->className, "NineSlicePrototype");
    EXPECT_EQ(a->prototype->objectKind, OBJECT_KIND_NATIVE_PROTOTYPE);
    for (const char* name : {"left", "top", "right", "bottom", "enabled", "tilemode"}) {
        SCOPED_TRACE(name);
        const RValue* cell = a->prototype->FindMember(Variable_FindOrAddName(name));
        ASSERT_NE(cell, nullptr);
        EXPECT_TRUE(RValue_IsAccessor(cell));
        EXPECT_EQ(a->FindMember(Variable_FindOrAddName(name)), nullptr);  // nothing of its own
    }
    // The prototype outlives a full collection through the object container.
    const ZQObjectBase* prototype = a->prototype;
    GC_CollectAll();
    auto* c = new CNineSliceData;
    EXPECT_EQ(c->prototype, prototype);
}

// With the collector running the sprite's proxy is the only thing keeping
// its nine-slice object alive; once the sprite lets go, or takes another
// object, the collector frees the old one.
TEST_F(NineSliceObjectTest, TheSpriteProxyKeepsTheObjectAlive) {
    ASSERT_TRUE(NineSlice_CollectorRunning());
    auto sprite = std::make_unique<CSprite>();
    auto* first = new CNineSliceData;
    sprite->SetNineSlice(first);
    ASSERT_NE(sprite->gcProxy, nullptr);
    EXPECT_EQ(sprite->gcProxy->objectKind, OBJECT_KIND_CONTAINER);
    GC_CollectAll();
    GC_CollectAll();
    EXPECT_TRUE(Registered(first));
    EXPECT_EQ(sprite->nineSlice, first);

    auto* second = new CNineSliceData;
    sprite->SetNineSlice(second);
    GC_CollectAll();
    EXPECT_FALSE(Registered(first));
    EXPECT_TRUE(Registered(second));

    // A global variable alone keeps a detached object alive too.
    global->AddObjectByName("held", second, 0);
    const Sprite_GCProxy* proxy = sprite->gcProxy;
    sprite->SetNineSlice(nullptr);
    EXPECT_EQ(sprite->gcProxy, nullptr);
    GC_CollectAll();
    EXPECT_TRUE(Registered(second));
    EXPECT_FALSE(Registered(proxy));
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    global->AddRValueByName("held", &undefined, 0);
    GC_CollectAll();
    EXPECT_FALSE(Registered(second));
}

// A copy takes the settings only, and the destroyed sprite leaves its
// object to the collector.
TEST_F(NineSliceObjectTest, CopiesTakeTheSettingsButNotTheCache) {
    CSprite source, target;
    auto* data = new CNineSliceData;
    data->left = 1;
    data->top = 2;
    data->right = 3;
    data->bottom = 4;
    data->enabled = 1;
    data->tileMode[4] = 2;
    data->changed = 0;
    data->AppendVertex(1, 2, 3, 4);
    source.SetNineSlice(data);
    target.CopyNineSlice(source);
    ASSERT_NE(target.nineSlice, nullptr);
    ASSERT_NE(target.nineSlice, data);
    EXPECT_EQ(target.nineSlice->left, 1);
    EXPECT_EQ(target.nineSlice->bottom, 4);
    EXPECT_EQ(target.nineSlice->enabled, 1);
    EXPECT_EQ(target.nineSlice->tileMode[4], 2);
    EXPECT_EQ(target.nineSlice->changed, 1);
    EXPECT_EQ(target.nineSlice->vertexCount, 0);
    EXPECT_EQ(target.nineSlice->positions, nullptr);
    source.Clear();
    target.CopyNineSlice(source);
    EXPECT_EQ(target.nineSlice, nullptr);
    EXPECT_EQ(target.gcProxy, nullptr);
}

}  // namespace
