// Macros and preprocessors on the fixture's run: the refusals of names that
// are colours, effects or typist events, the overwrite warning, the two
// fatal errors, a name freed by removing its colour, the default
// preprocessor read and set, and what the parser does with a macro and
// with preprocessors that rewrite the text or hand back undefined.
#include <string>
#include <vector>

#include "runner/core/value_ops.h"
#include "tests/textlib/element_test_support.h"

namespace macros_test {

VNL_FUNC(string);
VNL_FUNC(script_exists);
VNL_FUNC(script_get_name);
VNL_VAR(__macros_map);

// A macro: its arguments joined with "+", or "M" without any.
RValue* JoinMacro(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("macros_test::JoinMacro", self, other, result, argc, argv);
    std::string text = argc == 0 ? "M" : "";
    for (int32_t i = 0; i < argc; ++i) text += (i ? "+" : "") + f.Arg(i).Text();
    return f.Return(text);
}
RValue* OtherMacro(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("macros_test::OtherMacro", self, other, result, argc, argv);
    return f.Return("other");
}
// Preprocessors: one that doubles the text, one that answers undefined.
RValue* Doubling(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("macros_test::Doubling", self, other, result, argc, argv);
    return f.Return(f.Arg(0).Text() + f.Arg(0).Text());
}
RValue* Nothing(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("macros_test::Nothing", self, other, result, argc, argv);
    return f.Return();
}

class MacrosTest : public element_test_support::ElementRun {
protected:
    vnl::Value Fn(ScriptFunction function) {
        vnl::Frame f("macros_test", nullptr, nullptr);
        return vnl::Method(f, function, false);
    }
    std::string Add(const vnl::Value& name, const vnl::Value& function) {
        return CallCaught(vnl_self_vnl_Script_ruzovazo_add_macro, {name, function});
    }
    vnl::Value Macros() { return vnl::Member(System(), vnl_var___macros_map); }
    int32_t MacroCount() { return Call(vnl_fn_ds_map_size, {Macros()}).Int(); }
    // The glyphs of a new element's text on page 0.
    int32_t Glyphs(const char* text) {
        return On(Call(vnl_self_vnl_Script_ruzovazo, {text}), "get_glyph_count").Int();
    }
};

TEST_F(MacrosTest, NamesTakenByColoursEffectsAndTypistEventsAreRefusedWithAWarning) {
    const struct {
        const char* name;
        const char* warning;
    } cases[] = {
        {"c_red", "RedoveruVA: Warning! Macro name \"c_red\" has already been defined as a colour"},
        {"wave", "RedoveruVA: Warning! Macro name \"wave\" has already been defined as an effect"},
        {"pause",
         "RedoveruVA: Warning! Macro name \"pause\" has already been defined as a typist event"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = Log().size();
        EXPECT_EQ(Add(c.name, Fn(JoinMacro)), "");
        EXPECT_EQ(Log().substr(before), std::string(c.warning) + "\n");
        EXPECT_EQ(MacroCount(), 0);
    }
    // Names compare exactly: another case is a name of its own.
    EXPECT_EQ(Add("Wave", Fn(JoinMacro)), "");
    EXPECT_EQ(MacroCount(), 1);
}

TEST_F(MacrosTest, ASecondFunctionForANameReplacesTheFirstWithAWarning) {
    const vnl::Value first = Fn(JoinMacro);
    size_t before = Log().size();
    EXPECT_EQ(Add("greeting", first), "");
    EXPECT_EQ(Log().substr(before), "") << "a new name is registered quietly";
    before = Log().size();
    EXPECT_EQ(Add("greeting", Fn(OtherMacro)), "");
    EXPECT_EQ(Log().substr(before), "RedoveruVA: Warning! Overwriting event [greeting] tied to \"" +
                                        Call(vnl_fn_string, {first}).Text() + "\"\n");
    EXPECT_EQ(MacroCount(), 1);
    EXPECT_EQ(Glyphs("[greeting]"), 5) << "the second function expands: other";
}

TEST_F(MacrosTest, ANameThatIsNoStringOrAFunctionThatIsNoneIsFatal) {
    const struct {
        vnl::Value name, function;
        const char* message;
    } cases[] = {
        {42.0, Fn(JoinMacro), "Macro names should be strings.\n(Input to script was \"42\")"},
        {"x", vnl::Value(), "Invalid function provided\n(Input datatype was \"undefined\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string message = Add(c.name, c.function);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(MacroCount(), 0);
    }
}

TEST_F(MacrosTest, AColourRemovedFreesItsNameForAMacro) {
    Call(vnl_self_vnl_Script_ruzovazo_color_set, {"c_red", vnl::Value()});
    const size_t before = Log().size();
    EXPECT_EQ(Add("c_red", Fn(JoinMacro)), "");
    EXPECT_EQ(Log().substr(before), "");
    EXPECT_TRUE(Call(vnl_fn_ds_map_exists, {Macros(), "c_red"}).Bool());
}

TEST_F(MacrosTest, TheParserExpandsAMacroWithItsTagsParameters) {
    Add("join", Fn(JoinMacro));
    const struct {
        const char* text;
        int32_t glyphs;
    } cases[] = {
        {"[join]", 1},           // M
        {"a[join,b,c]d", 5},     // a b+c d
        {"[join,xy][join]", 3},  // xy M
    };
    for (const auto& c : cases) EXPECT_EQ(Glyphs(c.text), c.glyphs) << c.text;
    // A command tag's name is registered, but the command wins.
    const size_t before = Log().size();
    EXPECT_EQ(Add("b", Fn(JoinMacro)), "");
    EXPECT_EQ(Log().substr(before), "");
    EXPECT_EQ(Glyphs("[b]x"), 1);
}

TEST_F(MacrosTest, TheDefaultPreprocessorIsReadSetAndUsedForNewElements) {
    const vnl::Value start = Call(vnl_self_vnl_Script_ruzovazo_default_preprocessor_get);
    EXPECT_EQ(Call(vnl_fn_script_get_name, {start}).Text(), "__ruzovazo_no_preprocessing");
    EXPECT_EQ(Call(vnl_fn_script_exists, {start}).Real(), 1) << "a script reference";
    for (const vnl::Value& any : {vnl::Value(42.0), vnl::Value("not a function"), Fn(Doubling)}) {
        EXPECT_EQ(Call(vnl_self_vnl_Script_ruzovazo_default_preprocessor_set, {any}).Kind(),
                  VALUE_UNDEFINED);
        EXPECT_TRUE(RValue_Equal(Call(vnl_self_vnl_Script_ruzovazo_default_preprocessor_get).Raw(),
                                 any.Raw()));
    }
    EXPECT_EQ(Glyphs("abc"), 6) << "the default doubles the text";
    // A preprocessor that answers undefined leaves the text as it was.
    Call(vnl_self_vnl_Script_ruzovazo_default_preprocessor_set, {Fn(Nothing)});
    EXPECT_EQ(Glyphs("wxyz"), 4);
}

}  // namespace macros_test
