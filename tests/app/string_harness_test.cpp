// End to end through the in-process harness with the runner's own start-up
// and no service faked: a game object written with the authoring layer
// splits a Cyrillic sentence into words with string_split, upper-cases each
// word with string_upper under the locale the runner's start-up sets, and
// joins them back with string_join_ext; the text is read back from the
// instance's variable. The same event parses the text form of its own
// object and instance with handle_parse through the runner's handle tables,
// and asks instanceof and is_instanceof about structs of a constructor chain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/app/service_listing.h"
#include "runner/core/reference.h"
#include "runner/vm/authoring.h"
#include "tests/support/call_registered.h"
#include "tests/support/manifest_game_run.h"
#include "tools/databuild/databuild_manifest.h"

#define WORDS_MANIFEST(X)                  \
    X(Event, vnl_Object_obj_words_Create_0) \
    X(Constructor, vnl_Script_Shape)        \
    X(Constructor, vnl_Script_Circle)

VNL_MANIFEST_DECLARE(WORDS_MANIFEST)
VNL_MANIFEST_NAMES(kWordsManifest, WORDS_MANIFEST);

VNL_FUNC(string_split);
VNL_FUNC(string_upper);
VNL_FUNC(string_join_ext);
VNL_FUNC(array_create);
VNL_FUNC(array_push);
VNL_FUNC(array_length);
VNL_FUNC(handle_parse);
VNL_FUNC(string);
VNL_FUNC(instanceof);
VNL_FUNC(is_instanceof);
VNL_VAR(circle_kind);
VNL_VAR(circle_is_shape);
VNL_VAR(shape_is_circle);
VNL_VAR(shout);
VNL_VAR(object_ref);
VNL_VAR(self_ref);
VNL_VAR(stranger_ref);
VNL_VAR(id);

// "Съешь же ещё этих мягких булок" (words apart by single blanks).
constexpr const char* kSentence =
    "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5 \xD0\xB5\xD1\x89\xD1\x91 "
    "\xD1\x8D\xD1\x82\xD0\xB8\xD1\x85 \xD0\xBC\xD1\x8F\xD0\xB3\xD0\xBA\xD0\xB8\xD1\x85 "
    "\xD0\xB1\xD1\x83\xD0\xBB\xD0\xBE\xD0\xBA";
// "СЪЕШЬ-ЖЕ-ЕЩЁ-ЭТИХ-МЯГКИХ-БУЛОК".
constexpr const char* kShout =
    "\xD0\xA1\xD0\xAA\xD0\x95\xD0\xA8\xD0\xAC-\xD0\x96\xD0\x95-\xD0\x95\xD0\xA9\xD0\x81-"
    "\xD0\xAD\xD0\xA2\xD0\x98\xD0\xA5-\xD0\x9C\xD0\xAF\xD0\x93\xD0\x9A\xD0\x98\xD0\xA5-"
    "\xD0\x91\xD0\xA3\xD0\x9B\xD0\x9E\xD0\x9A";

// function Shape() constructor {}
RValue* vnl_Script_Shape(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_Shape", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script_Shape);
    return f.Return();
}

// function Circle() : Shape() constructor {}
RValue* vnl_Script_Circle(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("vnl_Script_Circle", self, other, result, argc, argv);
    // The inheritance compiled code sets up: Circle's statics inherit Shape's.
    vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script_Circle);
    vnl::Value parent = vnl::StaticStruct(vnl_self_vnl_Script_Shape);
    statics.Raw()->obj->prototype = parent.Raw()->obj;
    vnl::ConstructorEnter(f, vnl_self_vnl_Script_Circle);
    return f.Return();
}

// words = string_split(sentence, " ");
// loud = [];
// for (var i = 0; i < array_length(words); i++) array_push(loud, string_upper(words[i]));
// shout = string_join_ext("-", loud);
// object_ref = handle_parse("ref object obj_words");
// self_ref = handle_parse(string(id));  stranger_ref = handle_parse("ref instance 100077");
void vnl_Object_obj_words_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_words_Create_0", self, other);
    f.Line(1);
    const vnl::Value words = vnl::Call(f, vnl_fn_string_split, kSentence, " ");
    f.Line(2);
    const vnl::Value loud = vnl::Call(f, vnl_fn_array_create, 0);
    f.Line(3);
    const int32_t count = int32_t(vnl::Call(f, vnl_fn_array_length, words).Real());
    for (int32_t i = 0; i < count; ++i) {
        vnl::Call(f, vnl_fn_array_push, loud, vnl::Call(f, vnl_fn_string_upper, vnl::Index(words, i)));
    }
    f.Line(4);
    vnl::Set(f, vnl_var_shout, vnl::Call(f, vnl_fn_string_join_ext, "-", loud));
    f.Line(5);
    vnl::Set(f, vnl_var_object_ref, vnl::Call(f, vnl_fn_handle_parse, "ref object obj_words"));
    f.Line(6);
    vnl::Set(f, vnl_var_self_ref,
             vnl::Call(f, vnl_fn_handle_parse, vnl::Call(f, vnl_fn_string, vnl::Get(f, vnl_var_id))));
    vnl::Set(f, vnl_var_stranger_ref, vnl::Call(f, vnl_fn_handle_parse, "ref instance 100077"));
    f.Line(7);
    const vnl::Value circle = vnl::New(f, vnl_self_vnl_Script_Circle);
    const vnl::Value shape = vnl::New(f, vnl_self_vnl_Script_Shape);
    vnl::Set(f, vnl_var_circle_kind, vnl::Call(f, vnl_fn_instanceof, circle));
    vnl::Set(f, vnl_var_circle_is_shape,
             vnl::Call(f, vnl_fn_is_instanceof, circle, vnl_self_vnl_Script_Shape.id));
    vnl::Set(f, vnl_var_shape_is_circle,
             vnl::Call(f, vnl_fn_is_instanceof, shape, vnl_self_vnl_Script_Circle.id));
}

VNL_MANIFEST_TABLE(g_wordsTable, WORDS_MANIFEST);

namespace {

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_wordsTable, int32_t(std::size(g_wordsTable)));
}

TEST(StringHarness, AGameObjectShoutsASplitCyrillicSentence) {
    ManifestGameRun run(DescriptorInit);
    RunnerHarness& harness = run.harness;
    databuild::ObjectDescription words;
    words.name = "obj_words";
    words.events = {{0, 0, 0}};
    databuild::Description game = ManifestGameRun::Game(words, kWordsManifest, std::size(kWordsManifest));
    game.header->lastInstanceId = 100001;
    ASSERT_TRUE(run.Start(game));
    // Start-up installs every handle table.
    std::vector<std::string> pendingTables;
    for (const std::string& entry : Runner_PendingServices()) {
        if (entry.rfind("HandleTables.", 0) == 0) pendingTables.push_back(entry);
    }
    EXPECT_EQ(pendingTables, std::vector<std::string>{});
    EXPECT_EQ(harness.StepFrames(1), 1);
    CInstance* instance = ManifestGameRun::FirstInstance();
    ASSERT_NE(instance, nullptr);

    RValue shout = InstanceVariable(instance, "shout");
    ASSERT_EQ(RValue_Kind(&shout), VALUE_STRING);
    EXPECT_STREQ(shout.str->text, kShout);
    RValue_Free(&shout);

    const struct {
        const char* variable;
        uint32_t type;
        int32_t index;
    } refs[] = {
        {"object_ref", REF_OBJECT, 0},
        {"self_ref", REF_INSTANCE, instance->id},
        {"stranger_ref", REF_INSTANCE, -4},
    };
    for (const auto& r : refs) {
        RValue ref = InstanceVariable(instance, r.variable);
        ASSERT_EQ(RValue_Kind(&ref), VALUE_REF) << r.variable;
        EXPECT_EQ(RValue_RefType(&ref), r.type) << r.variable;
        EXPECT_EQ(RValue_RefIndex(&ref), r.index) << r.variable;
    }

    // A constructor chain through the authoring layer.
    RValue kind = InstanceVariable(instance, "circle_kind");
    EXPECT_EQ(RValue_Kind(&kind) == VALUE_STRING ? std::string(kind.str->text) : "", "Circle");
    RValue_Free(&kind);
    RValue isShape = InstanceVariable(instance, "circle_is_shape");
    EXPECT_EQ(RValue_Kind(&isShape), VALUE_BOOL);
    EXPECT_EQ(isShape.real, 1);
    RValue isCircle = InstanceVariable(instance, "shape_is_circle");
    EXPECT_EQ(isCircle.real, 0);

    EXPECT_EQ(harness.Stop(), 0);
}

}  // namespace

#undef WORDS_MANIFEST
