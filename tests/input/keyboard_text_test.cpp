// Typed text: keyboard_string and keyboard_lastchar from character messages
// (UTF-8, backspace, control characters, the length limit) and from script.
#include <string>

#include "input_test_support.h"
#include "runner/core/utf8.h"

namespace input_test {
namespace {

using KeyboardTextTest = InputTest;

// The number of characters of the keyboard string as scripts see it.
int CharCount() { return UTF8_Length(GetText("keyboard_string").c_str()); }

// Each row starts from an empty string, types its text in one go and reads the result after one
// frame. String and last character are checked apart because they differ: backspace removes from
// the string but is itself the last character, so "a" followed by backspace, backspace gives ""
// and 8.
TEST_F(KeyboardTextTest, TypedCharacters) {
    struct Case {
        const char* name;
        std::u32string typed;
        const char* string;
        int32_t lastChar;
        const char* lastCharText;
    };
    // The control character row splits its literal before b because a hex escape takes all the hex
    // digits that follow, and \x1fb would be a single character. Expected strings are UTF-8 bytes:
    // U+00E9 is c3 a9, so one backspace has to take off two bytes.
    const Case cases[] = {
        {"backspace removes the last character", U"ab\bc", "ac", 'c', "c"},
        {"backspace on an empty string", U"\b", "", 8, "\b"},
        {"more backspaces than characters", U"a\b\b", "", 8, "\b"},
        {"control characters are not stored", U"a\x01\t\r\x1b\x1f" "b", "ab", 'b', "b"},
        {"enter sets the last character only", U"a\r", "a", 13, "\r"},
        {"delete (127) is stored", U"\x7f", "\x7f", 127, "\x7f"},
        {"two-byte character", U"\u00e9", "\xc3\xa9", 0xE9, "\xc3\xa9"},
        {"three-byte characters", U"\u65e5\u672c", "\xe6\x97\xa5\xe6\x9c\xac", 0x672C, "\xe6\x9c\xac"},
        {"four-byte character", U"\U0001F600", "\xf0\x9f\x98\x80", 0x1F600, "\xf0\x9f\x98\x80"},
        {"backspace removes a whole character", U"a\u00e9\b", "a", 8, "\b"},
        {"russian text", U"\u043f\u0440\u0438", "\xd0\xbf\xd1\x80\xd0\xb8", 0x438, "\xd0\xb8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The check straight after typing expects "", so the previous row's text must be gone from
        // what scripts read before Type is called.
        IO_ClearAll();
        Frame();
        Type(c.typed);
        EXPECT_EQ(GetText("keyboard_string"), "") << "seen from the next frame";
        Frame();
        EXPECT_EQ(GetText("keyboard_string"), c.string);
        EXPECT_EQ(IO_GetLastChar(), c.lastChar);
        EXPECT_EQ(GetText("keyboard_lastchar"), c.lastCharText);
    }
}

TEST_F(KeyboardTextTest, EveryCharacterReachesTheDebugOverlay) {
    // No frame runs here: the overlay has the characters as soon as they are typed, including the
    // backspace that the string never stores.
    Type(U"a\b\u00e9");
    EXPECT_EQ(g_platform.overlayChars, (std::vector<uint32_t>{'a', 8, 0xE9}));
}

TEST_F(KeyboardTextTest, ScriptSetsTheString) {
    struct Case {
        const char* name;
        RValue value;
        std::string expected;
    };
    const std::string longText(2000, 'x');
    const Case cases[] = {
        {"plain", Text("hello"), "hello"},
        {"UTF-8", Text("a\xc3\xb1\xe6\x97\xa5"), "a\xc3\xb1\xe6\x97\xa5"},
        {"2000 characters keep the first 1024", Text(longText.c_str()), std::string(1024, 'x')},
        {"a number gives the empty string", Real(5), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A known old value shows that the number row really empties the string; without it, an
        // ignored assignment could pass as well.
        IO_SetKeyboardString("before");
        Set("keyboard_string", c.value);
        EXPECT_EQ(GetText("keyboard_string"), c.expected);
        Frame();
        EXPECT_EQ(GetText("keyboard_string"), c.expected) << "the message side holds it too";
    }
    // 1100 two-byte characters are 2200 bytes. The cut keeps 1024 of them, 2048 bytes, so it never
    // splits a character.
    std::string multibyte;
    for (int i = 0; i < 1100; ++i) multibyte += "\xd0\xb6";
    Set("keyboard_string", Text(multibyte.c_str()));
    EXPECT_EQ(CharCount(), 1024) << "characters, not bytes";
    Type(U"z");
    Frame();
    EXPECT_EQ(GetText("keyboard_string"), "\xd0\xb6z") << "full: restarts from its last character";
}

TEST_F(KeyboardTextTest, ScriptStringSurvivesTheFirstFrame) {
    // The assignment falls between initialisation and the first frame, so that frame must not
    // replace it with an empty typed string. The "s" then shows that typing appends to the
    // script's text.
    IO_Init();
    Set("keyboard_string", Text("keep"));
    Frame();
    EXPECT_EQ(GetText("keyboard_string"), "keep");
    Type(U"s");
    Frame();
    EXPECT_EQ(GetText("keyboard_string"), "keeps");
}

TEST_F(KeyboardTextTest, FullStringRestarts) {
    // Typing may fill the string to 1023 characters: 1022 plus "b" still fits, and "c" then finds
    // it full, so only "b" is kept in front of it.
    Type(std::u32string(1022, U'a'));
    Frame();
    EXPECT_EQ(CharCount(), 1022);
    Type(U"b");
    Frame();
    EXPECT_EQ(CharCount(), 1023);
    Type(U"c");
    Frame();
    EXPECT_EQ(GetText("keyboard_string"), "bc") << "starts again from its last character";
    Type(U"\b");
    Frame();
    EXPECT_EQ(GetText("keyboard_string"), "b");

    // A script can store one character more than typing can, 1024, and the next typed character
    // restarts that string too.
    Set("keyboard_string", Text((std::string(1023, 'x') + "y").c_str()));
    Type(U"z");
    Frame();
    EXPECT_EQ(GetText("keyboard_string"), "yz") << "1024 characters set by script";

    // At 1023 characters a stored character would restart the string. Backspace only shortens it
    // to 1022, and the carriage return adds nothing.
    Set("keyboard_string", Text(std::string(1023, 'x').c_str()));
    Type(U"\b\r");
    Frame();
    EXPECT_EQ(CharCount(), 1022) << "backspace and control characters never restart it";
}

TEST_F(KeyboardTextTest, LastCharVariable) {
    struct Case {
        const char* name;
        RValue value;
        int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {"first character of a string", Text("ab"), 'a', "a"},
        {"a UTF-8 first character", Text("\xc3\xa9x"), 0xE9, "\xc3\xa9"},
        {"the empty string", Text(""), 0, ""},
        {"a number is ignored", Real(66), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from 0 lets the number row show that 66 is not taken as the code of "B". Code 0
        // reads back as the empty string.
        IO_SetLastChar(0);
        Set("keyboard_lastchar", c.value);
        EXPECT_EQ(IO_GetLastChar(), c.code);
        EXPECT_EQ(GetText("keyboard_lastchar"), c.text);
        Frame();
        EXPECT_EQ(IO_GetLastChar(), c.code) << "both copies";
    }
}

}  // namespace
}  // namespace input_test
