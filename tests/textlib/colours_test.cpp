// Named colours: the table the library starts with, colour arguments given
// by number or name, the red and blue swap, and changes to the table, each
// real change refreshing every element once.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/textlib/textlib_fixture.h"


namespace colours_test {

using textlib_fixture::TextlibRun;

// The tests call the library's colour scripts through the fixture and check the values, value
// kinds and error texts that come back. A swapped-in script takes the place of the element refresh
// and only adds to this counter, so a test learns how many refreshes a table change caused by
// comparing the count before and after. The table is shared by every call in a test: what one call
// sets, the next call reads, so the order of calls and of rows matters.
int32_t g_refreshes = 0;

// Stands for the element refresh, which the tests only count.
RValue* CountRefresh(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("count_refresh", self, other, result, argc, argv);
    ++g_refreshes;
    return f.Return();
}

// Gives an argument of 64-bit integer kind, for colours such as 0x80123456 that do not fit in a
// signed 32-bit integer.
vnl::Value Int64(int64_t number) {
    vnl::Value value;
    RValue_InitInt64(value.Raw(), number);
    return value;
}

class ColoursTest : public TextlibRun {
protected:
    void SetUp() override {
        TextlibRun::SetUp();
        // The counter is a global and outlives each fixture, so without this a test would begin
        // with the count left by the one before it.
        g_refreshes = 0;
        ASSERT_TRUE(Start());
    }
    // As a member it is constructed before SetUp runs, so the counting script is in place by the
    // time Start is called.
    textlib_fixture::ScriptSwap refresh_{"vnl_Script_ruzovazo_refresh_everything",
                                         reinterpret_cast<CompiledFunction>(&CountRefresh)};
};

TEST_F(ColoursTest, TheTableHoldsTheNamesInOrderWithTheLibrarysOwnAsIntegers) {
    const vnl::Value table = Call(vnl_self_vnl_Script___ruzovazo_config_colours);
    // Both calls must give the same object, not an equal copy; otherwise a colour set through one
    // would be lost to the next reader.
    EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_config_colours).Object(), table.Object()) << "one table";
    const vnl::Value names = Call(vnl_fn_variable_struct_get_names, {table});
    // An assertion, not an expectation, because the loop below reads indices 0 to 25.
    ASSERT_EQ(Call(vnl_fn_array_length, {names}).Int(), 26);
    // The names come back in the struct's storage order, which follows the
    // variable slots and so changes as code is linked: compare them as a set.
    std::vector<std::string> got;
    for (int32_t i = 0; i < 26; ++i) got.push_back(vnl::Index(names, i).Text());
    std::sort(got.begin(), got.end());
    const std::vector<std::string> all = {
        "c_amaranth", "c_aqua",   "c_black",  "c_blue",    "c_coquelicot", "c_dkgray", "c_dkgrey",
        "c_fuchsia",  "c_gray",   "c_green",  "c_grey",    "c_lime",       "c_ltgray", "c_ltgrey",
        "c_maroon",   "c_navy",   "c_olive",  "c_orange",  "c_purple",     "c_red",    "c_silver",
        "c_smaragdine", "c_teal", "c_white",  "c_xanadu",  "c_yellow"};
    EXPECT_EQ(got, all);
    // Values hold red in the lowest byte: c_orange is 4235519, or 0x40A0FF, which is red 255,
    // green 160, blue 64. The kind is checked too, since the built-in colours are reals and the
    // library's own are 64-bit integers that would compare equal as numbers.
    const struct {
        const char* name;
        double value;
        uint32_t kind;
    } cases[] = {
        {"c_red", 255, VALUE_REAL},           {"c_orange", 4235519, VALUE_REAL},
        {"c_white", 16777215, VALUE_REAL},    {"c_coquelicot", 14591, VALUE_INT64},
        {"c_smaragdine", 7718992, VALUE_INT64}, {"c_xanadu", 7898739, VALUE_INT64},
        {"c_amaranth", 5254117, VALUE_INT64},
    };
    for (const auto& c : cases) {
        const vnl::Value value = Call(vnl_self_vnl_Script_ruzovazo_color_get, {c.name});
        EXPECT_EQ(value.Kind(), c.kind) << c.name;
        EXPECT_EQ(value.Real(), c.value) << c.name;
    }
}

TEST_F(ColoursTest, ColourArgumentsAndTheRedBlueSwap) {
    // Rows for the swap exchange the lowest and third bytes and leave the middle one: 0x123456
    // becomes 0x563412. The result covers 32 bits, so 0x80 in the top byte survives while bit 32
    // of 0x100123456 is lost. 255.9 is cut to 255, or 0x0000FF, which gives 0xFF0000.
    const struct {
        const char* name;
        const LinkRecord& script;
        vnl::Value argument;
        double expected;  // -1: undefined
    } cases[] = {
        {"a name", vnl_self_vnl_Script___ruzovazo_process_colour, "c_red", 255},
        {"a name made from RGB", vnl_self_vnl_Script___ruzovazo_process_colour, "c_coquelicot", 14591},
        {"a number passes", vnl_self_vnl_Script___ruzovazo_process_colour, 255.0, 255},
        {"undefined passes", vnl_self_vnl_Script___ruzovazo_process_colour, vnl::Value(), -1},
        {"red to blue", vnl_self_vnl_Script_ruzovazo_rgb_to_bgr, 0xFF0000, 255},
        {"bytes swapped", vnl_self_vnl_Script_ruzovazo_rgb_to_bgr, 0x123456, 0x563412},
        {"the top byte kept", vnl_self_vnl_Script_ruzovazo_rgb_to_bgr, Int64(0x80123456), double(0x80563412)},
        {"bits above 31 dropped", vnl_self_vnl_Script_ruzovazo_rgb_to_bgr, Int64(0x100123456), 0x563412},
        {"a real truncated", vnl_self_vnl_Script_ruzovazo_rgb_to_bgr, 255.9, 0xFF0000},
        {"a numeric string", vnl_self_vnl_Script_ruzovazo_rgb_to_bgr, "255", 0xFF0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const vnl::Value result = Call(c.script, {c.argument});
        // No expected colour is negative, so -1 can mark the row whose result must be undefined,
        // which a double cannot express.
        if (c.expected < 0) {
            EXPECT_TRUE(result.IsUndefined());
        } else {
            EXPECT_EQ(result.Real(), c.expected);
        }
    }
    // Results are 64-bit integers whatever came in: here a plain integer literal, and below
    // c_white, which the table holds as a real.
    EXPECT_EQ(Call(vnl_self_vnl_Script_ruzovazo_rgb_to_bgr, {0x123456}).Kind(), uint32_t(VALUE_INT64));
    EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_process_colour, {"c_white"}).Kind(), uint32_t(VALUE_INT64));
    // A table value past 24 bits is masked when it is read as a colour.
    Call(vnl_self_vnl_Script_ruzovazo_color_set, {"c_wide", Int64(0x7F123456)});
    // 0x7F123456 keeps its low 24 bits, 0x123456, when used as a colour argument, while color_get
    // on the next line returns the stored number whole.
    EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_process_colour, {"c_wide"}).Real(), 0x123456);
    EXPECT_EQ(Call(vnl_self_vnl_Script_ruzovazo_color_get, {"c_wide"}).Real(), 0x7F123456);

    EXPECT_EQ(CallCaught(vnl_self_vnl_Script___ruzovazo_process_colour, {"c_nope"}),
              " \nZeroruru Zavuri 9.7.3.3:\nColour \"c_nope\" not recognised. Please add it to "
              "__ruzovazo_config_colours()\n ");
    // With no argument the script reads undefined and raises. Only part of the message is
    // compared.
    EXPECT_NE(CallCaught(vnl_self_vnl_Script_ruzovazo_rgb_to_bgr, {}).find("I64 argument is undefined"),
              std::string::npos);
}

TEST_F(ColoursTest, SettingAndRemovingRefreshOnlyOnARealChange) {
    const vnl::Value undefined;
    // Rows run in order on one table, so each depends on those above. 255.000005 is close enough
    // to 255 to count as no change; my_colour is added, removed by undefined, then removed again
    // with nothing left to change. The rejected string must cause no refresh.
    const struct {
        const char* name;
        vnl::Value colour;
        int32_t refreshes;
        const char* error;  // the message raised, or null
    } cases[] = {
        {"c_red", 255.0, 0, nullptr},
        {"c_red", 255.000005, 0, nullptr},
        {"my_colour", 0x00FF00, 1, nullptr},
        {"my_colour", undefined, 1, nullptr},
        {"my_colour", undefined, 0, nullptr},
        {"c_red", true, 1, nullptr},
        {"c_red", "red", 0, "Colour values should be 24-bit BGR values"},
        {"c_blue", Int64(0x1FF0000), 1, nullptr},
    };
    std::vector<std::string> after;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t before = g_refreshes;
        // The message is empty when nothing is raised, which the rows with a null error rely on.
        const std::string message = CallCaught(vnl_self_vnl_Script_ruzovazo_color_set, {c.name, c.colour});
        EXPECT_EQ(message, c.error ? " \nZeroruru Zavuri 9.7.3.3:\n" + std::string(c.error) + "\n " : "");
        EXPECT_EQ(g_refreshes - before, c.refreshes);
        // Reads the entry back only after a real change, so the second removal adds nothing and
        // the list ends with two items: 0x00FF00 as 65280, then undefined.
        if (std::string(c.name) == "my_colour" && c.refreshes == 1) {
            const vnl::Value got = Call(vnl_self_vnl_Script_ruzovazo_color_get, {"my_colour"});
            after.push_back(got.IsUndefined() ? "undefined" : std::to_string(got.Int()));
        }
    }
    EXPECT_EQ(after, (std::vector<std::string>{"65280", "undefined"}));
    // Also shows that the rejected "red" left the earlier value, true, in place.
    const vnl::Value red = Call(vnl_self_vnl_Script_ruzovazo_color_get, {"c_red"});
    EXPECT_EQ(red.Kind(), uint32_t(VALUE_BOOL)) << "stored as given";
    EXPECT_TRUE(red.Bool());
    EXPECT_EQ(Call(vnl_self_vnl_Script_ruzovazo_color_get, {"c_blue"}).Real(), double(0x1FF0000)) << "unmasked";
    // Reading a name that is not in the table gives undefined, whereas using it as a colour
    // argument raises an error.
    EXPECT_TRUE(Call(vnl_self_vnl_Script_ruzovazo_color_get, {"c_never"}).IsUndefined());
}

}  // namespace colours_test
