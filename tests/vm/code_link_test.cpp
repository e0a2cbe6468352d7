// Tests of link resolution against a fake compiled-code descriptor, and of
// the variable-name tables: built-in variables, repeated names, unknown
// callables, slot names and the single numbering of member slots.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "runner/vm/code.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"

namespace {

void Builtin(RValue&, CInstance*, CInstance*, int, RValue*) {}
void CompiledDummy() {}

const char* const kBuiltinVariables[] = {"x", "y", "undefined", "room_width", "delta_time"};

int32_t FindBuiltinVariable(const char* name) {
    for (int32_t i = 0; i < int32_t(std::size(kBuiltinVariables)); ++i) {
        if (std::string(name) == kBuiltinVariables[i]) return i;
    }
    return -1;
}

const char* BuiltinVariableName(int32_t index) {
    if (index < 0 || index >= int32_t(std::size(kBuiltinVariables))) return "<unknown built-in variable>";
    return kBuiltinVariables[index];
}

int32_t FindLoadedScript(const char* name) { return std::string(name) == "vnl_Script_draw" ? 5 : -1; }

struct Recorder : tagIConsole {
    std::string text;
    __attribute__((format(printf, 2, 3))) void Output(const char* format, ...) override {
        char buffer[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        text += buffer;
    }
};

// A descriptor over link lists built from names, as the compiled code lays
// them out: variable ids -1, function ids 0, script links 100000 + n.
class FakeGame {
public:
    FakeGame(std::vector<const char*> globals, std::vector<const char*> trailing,
             std::vector<const char*> functions, std::vector<const char*> scripts) {
        for (const char* n : globals) variables_.push_back({n, -1, 0});
        for (const char* n : trailing) variables_.push_back({n, -1, 0});
        for (const char* n : functions) functions_.push_back({n, 0, 0});
        for (size_t i = 0; i < scripts.size(); ++i) scriptLinks_.push_back({scripts[i], int32_t(100000 + i), 0});
        for (LinkRecord& r : variables_) variableList_.push_back(&r);
        variableList_.push_back(nullptr);
        for (LinkRecord& r : functions_) functionList_.push_back(&r);
        functionList_.push_back(nullptr);
        for (size_t i = 0; i < scripts.size(); ++i) {
            // The first record has no link record of its own.
            table_.push_back({scripts[i], CompiledDummy, i == 0 ? nullptr : &scriptLinks_[i]});
        }
        descriptor_ = GameDescriptor{nullptr,
                                     0x01E80152u,
                                     int32_t(globals.size()),
                                     int32_t(globals.size()),
                                     int32_t(scripts.size()),
                                     variableList_.data(),
                                     functionList_.data(),
                                     table_.data(),
                                     nullptr};
    }
    GameDescriptor* descriptor() { return &descriptor_; }
    int32_t VariableId(size_t i) const { return variables_[i].id; }
    int32_t FunctionId(size_t i) const { return functions_[i].id; }
    int32_t ScriptLinkId(size_t i) const { return scriptLinks_[i].id; }
    LinkRecord& Variable(size_t i) { return variables_[i]; }

private:
    std::vector<LinkRecord> variables_, functions_, scriptLinks_;
    std::vector<LinkRecord*> variableList_, functionList_;
    std::vector<ScriptTableRecord> table_;
    GameDescriptor descriptor_{};
};

class CodeLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Variable_SetCounts(0, 0);
        Code_Variable_Init(0, 0, 0);
        Variable_SetBuiltInLookup(FindBuiltinVariable, BuiltinVariableName);
        Function_FreeAll();
        Function_SetScriptLookup(FindLoadedScript);
        saved_ = g_pOutputConsole;
        g_pOutputConsole = &output_;
    }
    void TearDown() override {
        g_pOutputConsole = saved_;
        Variable_SetBuiltInLookup(nullptr, nullptr);
        Function_SetScriptLookup(nullptr);
        Function_FreeAll();
        Code_Variable_Init(0, 0, 0);
        Code_Variable_SetCounts(0, 0);
        // The link passes keep the fake game's descriptor, which goes with
        // the test.
        Code_SetDescriptor(nullptr);
    }

    Recorder output_;
    tagIConsole* saved_ = nullptr;
};

TEST_F(CodeLinkTest, NoDescriptorDoesNothing) {
    Code_LinkFirstPass(nullptr, false);
    Code_LinkResolve(nullptr);
    EXPECT_EQ(output_.text, "");
    EXPECT_EQ(Code_Variable_GlobalCount(), 0);
}

TEST_F(CodeLinkTest, ResolvesVariablesFunctionsAndScripts) {
    Function_Add("draw_sprite", Builtin, 4);
    Function_Add("@@NewVNLObject@@", Builtin, 0);
    Function_Add("audio_play_sound", Builtin, 3);
    FakeGame game({"alpha", "beta", "gamma"},
                  {"room_width", "_costs", "neighbors", "_costs", "audio_play_sound"},
                  {"draw_sprite", "vnl_Script_draw", "_40__40_NewVNLObject_40__40_", "no_such_function"},
                  {"vnl_GlobalScript_init", "vnl_Script_draw", "vnl_Script_orphan"});

    Code_LinkFirstPass(game.descriptor(), false);
    EXPECT_EQ(Code_Variable_GlobalCount(), 3);
    EXPECT_EQ(Code_Variable_InstanceCount(), 3);
    EXPECT_EQ(Code_Variable_GlobalNameCount(), 3);
    const int32_t afterFirstPass[] = {100000, 100001, 100002, -1, -1, -1, -1, -1};
    for (size_t i = 0; i < std::size(afterFirstPass); ++i) EXPECT_EQ(game.VariableId(i), afterFirstPass[i]) << i;
    EXPECT_EQ(output_.text, "");

    Code_LinkResolve(game.descriptor());
    // A built-in variable keeps its index; other names get the next free
    // slots after the user variables; a repeated name shares its slot; a
    // built-in function read as a value is still a variable name.
    const int32_t variables[] = {100000, 100001, 100002, 3, 100003, 100004, 100003, 100005};
    for (size_t i = 0; i < std::size(variables); ++i) EXPECT_EQ(game.VariableId(i), variables[i]) << i;
    // Built-in index, loaded script, internal built-in spelt with "_40_", unknown.
    const int32_t functions[] = {0, 100005, 1, -1};
    for (size_t i = 0; i < std::size(functions); ++i) EXPECT_EQ(game.FunctionId(i), functions[i]) << i;
    // A loaded script calls through the script's id; the others keep theirs.
    EXPECT_EQ(game.ScriptLinkId(1), 100005);
    EXPECT_EQ(game.ScriptLinkId(2), 100002);

    // The unknown name is logged once, before the timing line, and kept for
    // the start-up listing.
    EXPECT_TRUE(std::regex_match(
        output_.text, std::regex(R"(no_such_function not available\n)"
                                 R"(ZQC lookup took \d+ \(\d+\) \(\d+\) \(\d+\) ms with 3 userfuncs 4 patched funcs 8 vars\n)")))
        << output_.text;
    EXPECT_EQ(Code_UnresolvedFunctionLinks(), std::vector<std::string>{"no_such_function"});

    struct NameCase {
        int32_t slot;
        const char* name;
    };
    const NameCase names[] = {{100000, "alpha"},
                              {100003, "_costs"},
                              {100005, "audio_play_sound"},
                              {3, "room_width"},
                              {100006, "<unknown variable>"},
                              {199999, "<unknown variable>"},
                              {4000, "<unknown built-in variable>"}};
    for (const NameCase& c : names) EXPECT_STREQ(Variable_NameOf(nullptr, c.slot), c.name) << c.slot;
}

TEST_F(CodeLinkTest, NamesTheDataGaveKeepTheirSlotsThroughTheFirstPass) {
    // The data's VARI chunk named hp first (its byte code holds 100000).
    Code_Variable_Init(0, 4, 0);
    ASSERT_EQ(Code_Variable_FindOrAdd("hp"), 100000);
    Code_Variable_KeepForLink();
    FakeGame game({"alpha"}, {"hp"}, {}, {});
    Code_LinkFirstPass(game.descriptor(), false);
    Code_LinkResolve(game.descriptor());
    EXPECT_EQ(game.VariableId(0), 100001);
    EXPECT_EQ(game.VariableId(1), 100000);
    EXPECT_STREQ(Variable_NameOf(nullptr, 100000), "hp");
    // The mark is taken once: the next load's first pass starts again.
    EXPECT_FALSE(Code_Variable_TakeKeptForLink());
    FakeGame next({"alpha"}, {"hp"}, {}, {});
    Code_LinkFirstPass(next.descriptor(), false);
    EXPECT_EQ(next.VariableId(0), 100000);
}

TEST_F(CodeLinkTest, FirstPassKeepsTheGlobalCountOnceTheGlobalObjectExists) {
    FakeGame game({"alpha", "beta", "gamma"}, {}, {}, {});
    Code_Variable_SetCounts(2, 0);
    Code_LinkFirstPass(game.descriptor(), true);
    EXPECT_EQ(Code_Variable_GlobalCount(), 2);
    EXPECT_EQ(Code_Variable_InstanceCount(), 3);
    EXPECT_EQ(game.VariableId(1), 100001);
    EXPECT_EQ(game.VariableId(2), -1);
}

TEST_F(CodeLinkTest, NameLookups) {
    EXPECT_EQ(Variable_FindOrAddName("alpha"), 100000);
    struct Case {
        const char* name;
        int32_t member, any, kind0, kind3;
    };
    const Case cases[] = {
        {"alpha", 100000, 100000, 100000, -1},
        {"room_width", -1, 3, 3, 3},
        {"missing", -1, -1, -1, -1},
        {nullptr, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(Variable_FindMemberName(c.name), c.member);
        EXPECT_EQ(Variable_FindName(c.name), c.any);
        EXPECT_EQ(Variable_FindByKind(c.name, 0), c.kind0);
        EXPECT_EQ(Variable_FindByKind(c.name, 3), c.kind3);
    }
    for (int32_t kind : {1, 2, 4}) EXPECT_EQ(Variable_FindByKind("alpha", kind), 100000);
    // Looking up never adds; a built-in variable is never made a member.
    EXPECT_EQ(Variable_FindOrAddName("room_width"), 3);
    EXPECT_EQ(Variable_FindOrAddName("beta"), 100001);
    EXPECT_EQ(Variable_FindMemberName("missing"), -1);
    // The empty name is a name like any other.
    EXPECT_EQ(Variable_FindOrAddName(""), 100002);
    EXPECT_EQ(Variable_FindOrAddName(""), 100002);

    // Without the built-in registry no name is a built-in variable.
    Variable_SetBuiltInLookup(nullptr, nullptr);
    EXPECT_EQ(Variable_FindName("room_width"), -1);
    EXPECT_STREQ(Variable_NameOf(nullptr, 3), "<unknown built-in variable>");
}

// Slots made while resolving links and slots made at run time come from one
// numbering, in either order, so no two names ever share a slot.
TEST_F(CodeLinkTest, OneNumberingForLinkAndRunTimeSlots) {
    FakeGame game({"alpha", "alpha", "beta"}, {"_frame_array", "neighbors", "zeta"}, {}, {});
    Code_LinkFirstPass(game.descriptor(), false);
    // A name met twice among the globals keeps its first slot.
    EXPECT_EQ(game.VariableId(0), 100000);
    EXPECT_EQ(game.VariableId(1), 100000);
    EXPECT_EQ(game.VariableId(2), 100001);

    // A run-time name between the passes, and a stale id on a record that the
    // first pass did not give.
    EXPECT_EQ(Variable_FindOrAddName("early"), 100002);
    game.Variable(5).id = 100002;
    Code_LinkResolve(game.descriptor());
    EXPECT_EQ(game.VariableId(3), 100003);
    EXPECT_EQ(game.VariableId(4), 100004);
    EXPECT_EQ(game.VariableId(5), 100005);

    const int32_t late = Variable_FindOrAddName("late");
    EXPECT_EQ(late, 100006);
    EXPECT_EQ(Variable_FindOrAddName("neighbors"), 100004);
    EXPECT_EQ(Variable_FindMemberName("_frame_array"), 100003);

    const std::vector<std::string> all = {"alpha", "beta", "early", "_frame_array", "neighbors", "zeta", "late"};
    std::set<int32_t> slots;
    for (const std::string& name : all) {
        const int32_t slot = Variable_FindName(name.c_str());
        EXPECT_TRUE(slots.insert(slot).second) << name << " shares slot " << slot;
        EXPECT_EQ(Variable_NameOf(nullptr, slot), name);
    }

    // A slot cannot be given a second name, nor a name a second slot.
    EXPECT_FALSE(Variable_AddMemberName("other", 100000));
    EXPECT_FALSE(Variable_AddMemberName("alpha", 100001));
    EXPECT_FALSE(Variable_AddMemberName("far", 100050));
    EXPECT_TRUE(Variable_AddMemberName("alpha", 100000));
    EXPECT_TRUE(Variable_AddMemberName("next", 100007));
    EXPECT_EQ(Variable_FindOrAddName("after"), 100008);
    EXPECT_STREQ(Variable_NameOf(nullptr, 100007), "next");
}

}  // namespace
