// What the typist's tests share: the fixture's run with its in-line assets
// and a 0.4 s tone "snd_long" (sound 1), typists made by ruzovazo_typist,
// their methods called by name, ticks and draws against an element, and
// game functions that record what they were called with.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "runner/app/run_frame.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/variable_access.h"
#include "tests/textlib/element_test_support.h"

namespace typist_test_support {

// The typists and elements a test makes, held by a global variable so that the
// collector keeps them, as the game's own variables would.
VNL_GLOBAL(typist_test_kept);
VNL_VAR(current_time);
VNL_FUNC(array_push);
VNL_VAR(delta_time);

// A fatal library error as the script exception carries it.
inline std::string Raised(const std::string& message) {
    return std::string(" \nZeroruru Zavuri ") + textlib::kVersion + ":\n" + message + "\n ";
}

// What the recording functions saw, in order: one entry per call.
struct Calls {
    std::vector<double> perChar;       // the position argument
    std::vector<double> complete;      // the frame counter at the call
    std::vector<std::string> events;   // "name:position:data0"
};
inline Calls g_calls;
inline double g_frameNow = 0;

inline RValue* RecordPerChar(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("typist_test_support::RecordPerChar", self, other, result, argc, argv);
    g_calls.perChar.push_back(f.Arg(1).Real());
    return f.Return();
}
inline RValue* RecordComplete(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("typist_test_support::RecordComplete", self, other, result, argc, argv);
    g_calls.complete.push_back(g_frameNow);
    return f.Return();
}

class TypistRun : public textlib_fixture::TextlibRun {
protected:
    void SetUp() override {
        TextlibRun::SetUp();
        g_calls = {};
        g_frameNow = 0;
        textlib_fixture::FixtureOptions options;
        options.inlineAssets = true;
        databuild::Description game = textlib_fixture::Data(options);
        game.sounds->push_back(databuild::ToneSound("snd_long", 0.4f, 48000, false));
        HarnessOptions harness;
        harness.gameData = databuild::Build(game);
        harness.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(harness));
        vnl::Frame f("typist_test", nullptr, nullptr);
        vnl::SetGlobal(vnl_global_typist_test_kept, vnl::Array(f, {}));
    }

    vnl::Value Text(const char* text) {
        const vnl::Value element = Call(vnl_self_vnl_Script_ruzovazo, {text});
        Call(vnl_fn_array_push, {vnl::GetGlobal(vnl_global_typist_test_kept), element});
        return element;
    }
    vnl::Value NewTypist(const vnl::Value& perLine = vnl::Value()) {
        const vnl::Value typist = Call(vnl_self_vnl_Script_ruzovazo_typist, {perLine});
        Call(vnl_fn_array_push, {vnl::GetGlobal(vnl_global_typist_test_kept), typist});
        return typist;
    }
    // object.method(args...), the method found by name on the object.
    vnl::Value On(const vnl::Value& object, const char* method, std::initializer_list<vnl::Value> args = {}) {
        vnl::Frame f("typist_test", reinterpret_cast<CInstance*>(object.Object()), nullptr);
        return vnl::CallMethodArgs(f, Field(object, method), args);
    }
    // The call inside a script try block: the caught message, "" when none.
    std::string Caught(const vnl::Value& object, const char* method, std::initializer_list<vnl::Value> args = {}) {
        std::string message;
        vnl::Frame f("typist_test", reinterpret_cast<CInstance*>(object.Object()), nullptr);
        vnl::Try([&] { vnl::CallMethodArgs(f, Field(object, method), args); },
                 [&](const vnl::Value& caught) { message = Field(caught, "message").Text(); });
        return message;
    }
    void SetField(const vnl::Value& object, const char* name, const vnl::Value& value) {
        Call(element_test_support::vnl_fn_variable_struct_set, {object, name, value});
    }
    vnl::Value Fn(ScriptFunction function) {
        vnl::Frame f("typist_test", nullptr, nullptr);
        return vnl::Method(f, function, false);
    }
    std::vector<double> Reals(const vnl::Value& array) {
        std::vector<double> values;
        const int32_t n = Call(vnl_fn_array_length, {array}).Int();
        for (int32_t i = 0; i < n; ++i) values.push_back(vnl::Index(array, i).Real());
        return values;
    }
    std::vector<double> Window(const vnl::Value& typist) { return Reals(Field(typist, "__window_array")); }
    double Head(const vnl::Value& typist) { return On(typist, "get_position").Real(); }
    double Counter(const vnl::Value& typist) { return Field(typist, "__last_character").Real(); }

    // Main-loop passes on the fake clock; the library's frame counter moves
    // on. The frame's length as the runner measured it is then held to
    // exactly 16666 microseconds (a 60th of a second as the typist counts
    // it), unless `measured` keeps what the clock gave.
    void Frame(int32_t count = 1, bool measured = false) {
        ASSERT_EQ(harness_.StepFrames(count), count);
        g_frameNow += count;
        if (!measured) g_RunFrame.deltaTime = 16666;
    }
    // The page maximum the typist counts to on the element's first page.
    double PageMax(const vnl::Value& element) {
        const vnl::Value model = On(element, "__get_model", {true});
        return Field(vnl::Index(Field(model, "__pages_array"), 0), "__character_count").Real();
    }
    // The element drawn with the typist, which ticks it (and keeps the
    // element in the library's cache, as a text drawn each frame is).
    void Tick(const vnl::Value& typist, const vnl::Value& element) {
        const std::string raised = Caught(element, "draw", {0.0, 0.0, typist});
        EXPECT_EQ(raised, "") << "the draw raised; the log: " << Log();
    }
    // A frame, then the tick.
    void Step(const vnl::Value& typist, const vnl::Value& element) {
        Frame();
        Tick(typist, element);
    }
    static double BuiltIn(const LinkRecord& variable) {
        vnl::Value value;
        Variable_GetBuiltIn(nullptr, variable.id, ARRAY_NO_INDEX, value.Raw());
        return value.Real();
    }
    double Now() { return BuiltIn(vnl_var_current_time); }
    double Delta() { return BuiltIn(vnl_var_delta_time); }
};

}  // namespace typist_test_support
