// Tests of the built-in registry: lookups by name and index, duplicates,
// replacement, and the script and extension lookups.
#include "runner/vm/function_registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "runner/core/log.h"

namespace {

// Each of the three stores a different number, so a test can tell which one is registered either
// by comparing pointers or by calling it and reading the result.
void BuiltinA(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&result, 1.0); }
void BuiltinB(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&result, 2.0); }
void BuiltinC(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitReal(&result, 3.0); }

std::vector<std::string> g_raised;
// Two ways for an error to behave: this one returns, so Function_Add carries on after raising,
// while ThrowRaise leaves it through an exception.
void RecordRaise(const char* message) { g_raised.emplace_back(message); }
void ThrowRaise(const char* message) { throw std::runtime_error(message); }

// Index 0 is a valid hit and only -1 means not found, so "vnl_Script_draw" checks that a zero
// index is not taken for a miss.
int32_t FakeScripts(const char* name) {
    if (std::string(name) == "shared_name") return 7;
    if (std::string(name) == "vnl_Script_draw") return 0;
    return -1;
}

int32_t FakeExtensions(const char* name) {
    if (std::string(name) == "shared_name") return 1;
    if (std::string(name) == "ext_and_builtin") return 3;
    return -1;
}

class FunctionRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry is process-wide. Emptying it first makes indexes start at 0, which the
        // expected ids rely on.
        Function_FreeAll();
        g_raised.clear();
        Core_SetRaiseErrorHook(RecordRaise);
    }
    void TearDown() override {
        Function_FreeAll();
        Function_SetScriptLookup(nullptr);
        Function_SetExtensionLookup(nullptr);
        Core_SetRaiseErrorHook(nullptr);
    }
};

TEST_F(FunctionRegistryTest, LookupByNameAndIndex) {
    Function_Add("alpha", BuiltinA, 1);
    Function_Add("beta", BuiltinB, -1);
    Function_Add("gamma", BuiltinC, 3);
    EXPECT_EQ(Function_Count(), 3);

    struct Case {
        const char* name;
        bool found;
        int32_t id;
    };
    // Ids follow the order of registration. Names match by exact case, so "Alpha" misses, and a
    // null name is a plain miss.
    const Case cases[] = {{"alpha", true, 0}, {"beta", true, 1},      {"gamma", true, 2},
                          {"delta", false, -1}, {"Alpha", false, -1}, {"", false, -1}, {nullptr, false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        // Starts from a value no case expects, so a miss must write -1 and not just leave the
        // variable alone.
        int32_t id = 12345;
        EXPECT_EQ(Function_FindByName(c.name, &id), c.found);
        EXPECT_EQ(id, c.id);
    }

    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    ASSERT_TRUE(Function_GetInfo(1, &name, &function, &argc));
    EXPECT_STREQ(name, "beta");
    EXPECT_EQ(function, &BuiltinB);
    EXPECT_EQ(argc, -1);

    // Outside the table the outputs stay as they are.
    for (int32_t index : {-1, 3, 100000}) {
        name = "kept";
        function = &BuiltinC;
        argc = 9;
        EXPECT_FALSE(Function_GetInfo(index, &name, &function, &argc));
        EXPECT_STREQ(name, "kept");
        EXPECT_EQ(function, &BuiltinC);
        EXPECT_EQ(argc, 9);
    }
}

TEST_F(FunctionRegistryTest, EmptyNameIsNeverFound) {
    Function_Add("", BuiltinA, 0);
    // Starts at 0, the index the entry would have as the first one added, so the -1 below shows
    // that the lookup wrote its own answer.
    int32_t id = 0;
    EXPECT_FALSE(Function_FindByName("", &id));
    EXPECT_EQ(id, -1);
}

// A second registration of a name is refused: the first entry keeps the
// name and its index, nothing is appended, and the error names the built-in,
// also when the error unwinds.
TEST_F(FunctionRegistryTest, SecondRegistrationOfANameIsRefused) {
    EXPECT_TRUE(Function_Add("dup", BuiltinA, 1));
    EXPECT_FALSE(Function_Add("dup", BuiltinB, 2));
    EXPECT_EQ(g_raised, std::vector<std::string>{"Function_Add being called twice for the same function name dup"});
    int32_t id = -1;
    ASSERT_TRUE(Function_FindByName("dup", &id));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(Function_Count(), 1);
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    ASSERT_TRUE(Function_GetInfo(0, &name, &function, &argc));
    EXPECT_EQ(function, &BuiltinA);
    EXPECT_EQ(argc, 1);

    Core_SetRaiseErrorHook(ThrowRaise);
    // The exception leaves Function_Add part way through. The checks after it make sure that no
    // half-made entry stays behind and that the name still leads to index 0.
    EXPECT_THROW(Function_Add("dup", BuiltinC, 3), std::runtime_error);
    ASSERT_TRUE(Function_FindByName("dup", &id));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(Function_Count(), 1);
}

TEST_F(FunctionRegistryTest, ReplaceSwapsOnlyTheFunction) {
    Function_Add("ds_grid_get", BuiltinA, 3);
    Function_Replace("ds_grid_get", BuiltinB);
    const char* name = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    ASSERT_TRUE(Function_GetInfo(0, &name, &function, &argc));
    EXPECT_STREQ(name, "ds_grid_get");
    EXPECT_EQ(function, &BuiltinB);
    // The argument count given to Function_Add survives, since Function_Replace takes only a name
    // and a function.
    EXPECT_EQ(argc, 3);

    RValue result;
    RValue_InitUndefined(&result);
    // Null instances and arguments are fine here because BuiltinB touches nothing but the result.
    function(result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(result.real, 2.0);

    // Replacing an unknown name does not register it, and the existing entry keeps its function.
    Function_Replace("unknown", BuiltinC);
    EXPECT_EQ(Function_Count(), 1);
    ASSERT_TRUE(Function_GetInfo(0, &name, &function, &argc));
    EXPECT_EQ(function, &BuiltinB);
}

TEST_F(FunctionRegistryTest, TableGrowsPastItsFirstBlocks) {
    std::vector<std::string> names;
    // All names are built before the first is registered, so no later push_back can move a string
    // whose pointer was already passed on.
    for (int i = 0; i < 1234; ++i) names.push_back("builtin_" + std::to_string(i));
    for (const std::string& n : names) Function_Add(n.c_str(), BuiltinA, 0);
    EXPECT_EQ(Function_Count(), 1234);
    // Samples every 111th entry from 0 to 1221, so entries added early are checked after all the
    // growth, along with late ones.
    for (int i = 0; i < 1234; i += 111) {
        int32_t id = -1;
        ASSERT_TRUE(Function_FindByName(names[size_t(i)].c_str(), &id));
        EXPECT_EQ(id, i);
    }
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(FunctionRegistryTest, ScriptsThenExtensionsThenBuiltins) {
    Function_Add("shared_name", BuiltinA, 0);
    Function_Add("ext_and_builtin", BuiltinA, 0);
    Function_Add("only_builtin", BuiltinA, 0);
    Function_SetScriptLookup(FakeScripts);
    Function_SetExtensionLookup(FakeExtensions);
    struct Case {
        const char* name;
        int32_t id;
    };
    // The id shows which table answered: scripts start at 100000 and extensions at 500000, while
    // built-ins use their bare index. "shared_name" is script 7, extension 1 and built-in 0, and
    // comes back as 100000 + 7.
    const Case cases[] = {
        {"shared_name", 100007},      // a script wins over an extension and a built-in
        {"ext_and_builtin", 500003},  // an extension function wins over a built-in
        {"only_builtin", 2},
        {"vnl_Script_draw", 100000},
        {"nothing", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 0, a value no case expects, so the miss has to store -1 itself.
        int32_t id = 0;
        EXPECT_EQ(Function_FindByName(c.name, &id), c.id != -1);
        EXPECT_EQ(id, c.id);
    }
}

}  // namespace
