// show_debug_message and show_debug_message_ext through the registry: which
// arguments make a format, the text form of other values, the cutting of a
// long message into console-sized pieces and the argument errors of the
// array form.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "runner/lib/builtins_debug_message.h"
#include "runner/vm/console.h"
#include "tests/vm/vm_test_support.h"

namespace {

// Keeps every text the debug console is handed, one element per call.
struct PieceConsole : tagIConsole {
    // Expands the format itself, so tests compare finished text. The buffer is larger than the
    // longest piece expected here; vsnprintf would cut anything past 4095 characters. The
    // attribute counts the hidden object argument, hence 2 and 3.
    __attribute__((format(printf, 2, 3))) void Output(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        char text[4096];
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        pieces.push_back(text);
    }
    std::vector<std::string> pieces;
};

RValue S(const std::string& text) {
    RValue value{};
    Value_SetString(&value, text.c_str());
    return value;
}

class DebugMessageTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        saved_ = g_pDebugConsole;
        g_pDebugConsole = &console;
        for (const BuiltinRow& row : Builtins_DebugMessageRows()) Function_Add(row.name, row.function, row.argc);
    }
    // The global console pointer refers to a member of this fixture, so it is put back before the
    // fixture is destroyed.
    void TearDown() override {
        g_pDebugConsole = saved_;
        VMTest::TearDown();
    }
    void Show(const char* name, std::vector<RValue> args) {
        RValue result = CallBuiltinTaking(name, std::move(args));
        RValue_Free(&result);
    }

    PieceConsole console;

private:
    tagIConsole* saved_ = nullptr;
};

TEST_F(DebugMessageTest, FormatsOnlyAStringFollowedByValues) {
    RValue list{};
    RValue_InitUndefined(&list);
    // Placeholders are filled when the first argument is a string and values follow. A string
    // alone keeps its braces, and a first argument of another kind is printed by itself, the rest
    // being ignored. Whole reals print without decimals, 0.5 with two.
    const struct {
        std::vector<RValue> args;
        const char* line;
    } cases[] = {
        {{S("x={0} y={1}"), RValue_MakeReal(5), RValue_MakeReal(10)}, "x=5 y=10\n"},
        {{S("alone {0}")}, "alone {0}\n"},
        {{RValue_MakeReal(42), S("ignored {0}")}, "42\n"},
        {{RValue_MakeReal(0.5)}, "0.50\n"},
        {{list}, "undefined\n"},
    };
    for (const auto& c : cases) {
        console.pieces.clear();
        Show("show_debug_message", c.args);
        EXPECT_EQ(console.pieces, std::vector<std::string>{c.line}) << c.line;
    }
}

TEST_F(DebugMessageTest, ALongMessageGoesOutInPiecesEndingTheLineOnce) {
    // 2500 characters: two pieces of 1023 and a rest of 454. The line end is added to the last
    // piece alone, so the console shows one line.
    const std::string text = std::string(1023, 'a') + std::string(1023, 'b') + std::string(454, 'c');
    Show("show_debug_message", {S(text)});
    EXPECT_EQ(console.pieces,
              (std::vector<std::string>{std::string(1023, 'a'), std::string(1023, 'b'), std::string(454, 'c') + "\n"}));
    // 1024 characters still fit one line.
    console.pieces.clear();
    Show("show_debug_message", {S(std::string(1024, 'd'))});
    EXPECT_EQ(console.pieces, std::vector<std::string>{std::string(1024, 'd') + "\n"});
}

TEST_F(DebugMessageTest, TheArrayFormExpandsItsElementsAndRejectsOtherArguments) {
    RValue array{};
    RValue_InitUndefined(&array);
    // Writing index 1 first turns the undefined value into an array with room for both elements;
    // index 0 is filled afterwards.
    RValue* last = Array_GetElementForWrite(&array, 1);
    Value_SetString(last, "two");
    RValue_InitReal(Array_GetElementForWrite(&array, 0), 1);
    // The numbers in the braces pick elements of the array, not the order of use: {1} is "two" and
    // {0} is 1.
    Show("show_debug_message_ext", {S("{1} after {0}"), array});
    EXPECT_EQ(console.pieces, std::vector<std::string>{"two after 1\n"});

    console.pieces.clear();
    EXPECT_EQ(RaisedMessage([&] { Show("show_debug_message_ext", {RValue_MakeReal(1), S("x")}); }),
              "show_debug_message_ext :: argument 0 is not a string");
    EXPECT_EQ(RaisedMessage([&] { Show("show_debug_message_ext", {S("x"), RValue_MakeReal(1)}); }),
              "show_debug_message_ext :: argument 1 is not an array");
    // Both errors are raised before anything reaches the console.
    EXPECT_TRUE(console.pieces.empty());
}

}  // namespace
