// The element's text methods on the fixture's run (null device): overwrite
// moving an element between cache names (and reviving a flushed one),
// templates run once per change or on every call, the element's own
// preprocessor, and get_events with the fresh empty array it answers when
// there are no events.
#include <cmath>
#include <string>

#include "runner/core/reference.h"
#include "runner/core/value_ops.h"
#include "runner/vm/vm_call.h"
#include "tests/textlib/element_test_support.h"
#include "textlib/font/ruzovazo_font.h"

namespace element_text_test {

VNL_FUNC(array_push);
VNL_FUNC(array_length);
VNL_FUNC(string);
VNL_FUNC(variable_struct_set);

int32_t g_templateRuns = 0;

// A template function: counts its runs and marks self.
RValue* MarkBlend(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("element_text_test::MarkBlend", self, other, result, argc, argv);
    ++g_templateRuns;
    vnl::Call(f, vnl_fn_variable_struct_set, textlib::SelfValue(f), "__blend_colour", 255.0);
    return f.Return();
}
RValue* Doubling(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("element_text_test::Doubling", self, other, result, argc, argv);
    return f.Return(f.Arg(0).Text() + f.Arg(0).Text());
}

class ElementTextTest : public element_test_support::ElementRun {
protected:
    void SetUp() override {
        ElementRun::SetUp();
        g_templateRuns = 0;
    }
    vnl::Value Get(const vnl::Value& text, const vnl::Value& id = vnl::Value()) {
        return Call(vnl_self_vnl_Script_ruzovazo, {text, id});
    }
    vnl::Value Fn(ScriptFunction function) {
        vnl::Frame f("element_text_test", nullptr, nullptr);
        return vnl::Method(f, function, false);
    }
    // How often the cache's weak list names the element.
    int32_t WeakEntries(const vnl::Value& element) {
        const vnl::Value weak = Field(Cache(), "__ecache_weak_array");
        int32_t count = 0;
        for (int32_t i = 0; i < Length(weak); ++i)
            count += Field(vnl::Index(weak, i), "ref").Object() == element.Object();
        return count;
    }
    std::string Caught(const vnl::Value& object, const char* method,
                       std::initializer_list<vnl::Value> args) {
        vnl::Frame f("element_text_test", reinterpret_cast<CInstance*>(object.Object()), nullptr);
        std::string message;
        vnl::Try([&] { vnl::CallMethodArgs(f, Field(object, method), args); },
                 [&](const vnl::Value& error) { message = Field(error, "message").Text(); });
        return message;
    }
};

TEST_F(ElementTextTest, OverwriteWithTheSameTextAndIdChangesNothing) {
    const vnl::Value element = Get("Same", "menu");
    SetField(element, "__model_cache_name_dirty", false);
    EXPECT_EQ(On(element, "overwrite", {"Same", "menu"}).Object(), element.Object());
    EXPECT_FALSE(Field(element, "__model_cache_name_dirty").Bool());
    const vnl::Value flushed = Get("Gone", "menu");
    On(flushed, "flush");
    On(flushed, "overwrite", {"Gone"});
    EXPECT_TRUE(Field(flushed, "__flushed").Bool()) << "a flushed element stays flushed";
}

TEST_F(ElementTextTest, OverwriteMovesTheElementToItsNewName) {
    const vnl::Value undefined;
    const struct {
        const char* label;
        vnl::Value id;      // the element's id
        vnl::Value newId;   // the id overwrite is given
        vnl::Value keptId;  // the id afterwards
        bool flushFirst;
    } cases[] = {
        {"same id", "menu", "menu", "menu", false},
        {"undefined keeps the id", "menu", undefined, "menu", false},
        {"a new id", "menu", "hud", "hud", false},
        {"no id at all", undefined, undefined, undefined, false},
        {"a flushed element lives again", "menu", undefined, "menu", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const vnl::Value element = Get("Old text", c.id);
        if (c.flushFirst) On(element, "flush");
        SetField(element, "__model_cache_name_dirty", false);
        EXPECT_EQ(On(element, "overwrite", {"New text", c.newId}).Object(), element.Object());
        EXPECT_EQ(Field(element, "__text").Text(), "New text");
        EXPECT_TRUE(RValue_Equal(Field(element, "__unique_id").Raw(), c.keptId.Raw()));
        EXPECT_FALSE(Field(element, "__flushed").Bool());
        EXPECT_TRUE(Field(element, "__model_cache_name_dirty").Bool());
        EXPECT_EQ(Get("New text", c.keptId).Object(), element.Object())
            << "found under the new name";
        const vnl::Value fresh = Get("Old text", c.id);
        EXPECT_NE(fresh.Object(), element.Object()) << "the old name builds a new element";
        EXPECT_EQ(WeakEntries(element), 1) << "one weak entry however often it moves";
        On(element, "flush");
        On(fresh, "flush");
    }
}

TEST_F(ElementTextTest, TwoElementsOverwrittenOntoOneNameFlushTheFirst) {
    const vnl::Value first = Get("One");
    const vnl::Value second = Get("Two");
    On(first, "overwrite", {"Both"});
    size_t before = Log().size();
    On(second, "overwrite", {"Both"});
    EXPECT_EQ(Log().substr(before),
              "RedoveruVA: Warning! Flushing element \"default:Both\" due to cache name collision "
              "(try choosing a "
              "different unique ID)\n");
    EXPECT_TRUE(Field(first, "__flushed").Bool());
    EXPECT_FALSE(Field(second, "__flushed").Bool());
    EXPECT_EQ(Get("Both").Object(), second.Object());
    // A flushed holder of the name is no collision.
    const vnl::Value third = Get("Three");
    On(second, "flush");
    before = Log().size();
    On(third, "overwrite", {"Both"});
    EXPECT_EQ(Log().substr(before), "");
}

TEST_F(ElementTextTest, TemplatesRunOncePerChangeUnlessAskedEveryTime) {
    vnl::Frame f("element_text_test", nullptr, nullptr);
    const vnl::Value element = Get("Templated");
    const vnl::Value mark = Fn(MarkBlend);
    const vnl::Value list = vnl::Array(f, {mark, mark});
    const struct {
        const char* label;
        vnl::Value args[2];
        int32_t runs;  // total runs afterwards
    } steps[] = {
        {"an array runs each function", {list, vnl::Value()}, 2},
        {"the same array again runs nothing", {list, vnl::Value()}, 2},
        {"an equal array runs nothing", {vnl::Array(f, {mark, mark}), true}, 2},
        {"without change detection it runs", {list, false}, 4},
        {"a single function runs", {mark, vnl::Value()}, 5},
        {"the same function runs nothing", {mark, vnl::Value()}, 5},
        {"the same function without detection runs", {mark, false}, 6},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        EXPECT_EQ(On(element, "template", {step.args[0], step.args[1]}).Object(), element.Object());
        EXPECT_EQ(g_templateRuns, step.runs);
    }
    EXPECT_EQ(Field(element, "__blend_colour").Real(), 255) << "run with the element as self";

    // A copy is kept: the caller's array changed in place differs from it.
    const vnl::Value grown = vnl::Array(f, {mark});
    On(element, "template", {grown});
    EXPECT_EQ(g_templateRuns, 7);
    Call(vnl_fn_array_push, {grown, mark});
    On(element, "template", {grown});
    EXPECT_EQ(g_templateRuns, 9);
}

// The element's preprocessor must be a script: the tests give one of the
// library's scripts that an element's build never calls, doubling its text.
class ElementPreprocessorTest : public ElementTextTest {
protected:
    textlib_fixture::ScriptSwap doubling_{"vnl_Script_ruzovazo_default_preprocessor_get",
                                          reinterpret_cast<CompiledFunction>(&Doubling)};
};

TEST_F(ElementPreprocessorTest, ThePreprocessorDirtiesTheModelKeyOnlyOnAChange) {
    const vnl::Value element = Get("abc");
    vnl::Value doubling;
    RValue_InitRef(doubling.Raw(), VM_FUNCTION_REF_TYPE,
                   vnl_self_vnl_Script_ruzovazo_default_preprocessor_get.id);
    const struct {
        vnl::Value function;
        bool dirtied;
        int32_t glyphs;
    } steps[] = {
        {doubling, true, 6},
        {doubling, false, 6},
        {vnl::Value(), true, 3},
        {vnl::Value(), false, 3},
    };
    for (const auto& step : steps) {
        SetField(element, "__model_cache_name_dirty", false);
        EXPECT_EQ(On(element, "preprocessor", {step.function}).Object(), element.Object());
        EXPECT_EQ(Field(element, "__model_cache_name_dirty").Bool(), step.dirtied);
        if (step.dirtied) {
            EXPECT_EQ(On(element, "get_glyph_count").Int(), step.glyphs);
        }
    }
    // A method value or a number that names no script is refused.
    for (const vnl::Value& bad : {Fn(Doubling), vnl::Value(9999999.0)}) {
        EXPECT_NE(Caught(element, "preprocessor", {bad})
                      .find("Preprocessor functions must be stored in scripts in global scope"),
                  std::string::npos);
        EXPECT_TRUE(Field(element, "__preprocessorFunc").IsUndefined()) << "nothing stored";
    }
}

TEST_F(ElementTextTest, GetEventsReadsAPagesEventsOrAFreshEmptyArray) {
    const vnl::Value element = Get("ab[pause]cd[delay,100]");
    const vnl::Value atTwo = On(element, "get_events", {2.0});
    ASSERT_EQ(Length(atTwo), 1);
    EXPECT_EQ(Field(vnl::Index(atTwo, 0), "name").Text(), "pause");
    EXPECT_EQ(On(element, "get_events", {2.0}).Object(), atTwo.Object()) << "the page's own array";
    // The line events of the first line after its start are filed under 1.
    EXPECT_EQ(Length(On(element, "get_events", {1.0, 0.0, true})), 2);
    EXPECT_EQ(Length(On(element, "get_events", {4.0})), 1);

    // No events, or no model: a new empty array each time, so that a
    // caller's push reaches no later answer.
    const vnl::Value empty = Get("");
    for (const vnl::Value& source : {element, empty}) {
        const vnl::Value first = On(source, "get_events", {1.0});
        ASSERT_EQ(Length(first), 0);
        Call(vnl_fn_array_push, {first, 42.0});
        EXPECT_EQ(Length(On(source, "get_events", {1.0})), 0);
    }
    // A page that does not exist fails the array read.
    EXPECT_NE(Caught(element, "get_events", {0.0, 5.0}), "");
    EXPECT_NE(Caught(element, "get_events", {0.0, std::nan("")}), "");
}

}  // namespace element_text_test
