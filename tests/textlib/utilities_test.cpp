// The library's shared utilities: the font lookup and its error, the
// random sequence, the array search, the Krutidev tag test and the matrix
// inverse with its singular case.
#include <cmath>
#include <string>
#include <vector>

#include "runner/asset/asset_lookup.h"
#include "tests/textlib/textlib_fixture.h"

namespace utilities_test {

// Calls library scripts through the running game and checks their results against values the tests
// work out or write down themselves. The fixture starts a fresh run for each test and adds helpers
// that turn C++ lists into the language's arrays and back. State lives in the run: registered
// fonts, added tags, the random seed and the log all outlast a call. Tests that need a clean state
// therefore stop and restart the run, and tests that count log lines take a count before the call.
VNL_FUNC(asset_add_tags);
VNL_FUNC(date_current_datetime);
VNL_FUNC(ds_map_set);
VNL_FUNC(matrix_build);
VNL_VAR(__font_data_map);
VNL_VAR(__vnMightRemoveUnusedAssets);

using textlib_fixture::TextlibRun;

class UtilitiesTest : public TextlibRun {
protected:
    // The base set-up has to come before Start. A failed assertion here is fatal, so the test body
    // is skipped rather than run without a game.
    void SetUp() override {
        TextlibRun::SetUp();
        ASSERT_TRUE(Start());
    }
    // The array grows from empty by one index per entry, so its length is that of the list. That
    // lets a test pass an array too short to be a matrix.
    vnl::Value Matrix(std::initializer_list<double> entries) {
        vnl::Frame f("utilities_test", nullptr, nullptr);
        std::vector<vnl::Value> values(entries.begin(), entries.end());
        vnl::Value array = vnl::Array(f, {});
        for (size_t i = 0; i < values.size(); ++i) textlib::SetIndex(f, array, int32_t(i), values[i]);
        return array;
    }
    // Reads sixteen entries whatever the array's length, so it suits full matrices only.
    std::vector<double> Entries(const vnl::Value& array) {
        std::vector<double> entries;
        for (int32_t i = 0; i < 16; ++i) entries.push_back(vnl::Index(array, i).Real());
        return entries;
    }
    std::vector<double> Randoms(int32_t count) {
        std::vector<double> values;
        for (int32_t i = 0; i < count; ++i) values.push_back(Call(vnl_self_vnl_Script___ruzovazo_random).Real());
        return values;
    }
};

TEST_F(UtilitiesTest, FontDataIsTheRecordRegisteredUnderTheNameOrAFatalError) {
    const vnl::Value record = vnl::Struct();
    const vnl::Value fonts = vnl::Member(System(), vnl_var___font_data_map);
    Call(vnl_fn_ds_map_set, {fonts, "fnt_made_up", record});
    EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_get_font_data, {"fnt_made_up"}).Object(), record.Object());
    // The second lookup must give the very same struct, not a copy or a fresh record.
    EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_get_font_data, {"fnt_made_up"}).Object(), record.Object());

    const std::string hint =
        "\nThis may indicate that unused assets have been stripped from the project\nPlease untick \"Automatically "
        "remove unused assets when compiling\" in Game Options";
    const struct {
        vnl::Value name;
        bool stripped;
        std::string shown;
    } cases[] = {
        {"fnt_missing", false, "Font \"fnt_missing\" not recognised"},
        {"FNT_MADE_UP", false, "Font \"FNT_MADE_UP\" not recognised"},  // no case folding
        {"fnt_missing", true, "Font \"fnt_missing\" not recognised" + hint},
        {42.0, false, "Font \"42\" not recognised"},
    };
    for (const auto& c : cases) {
        // Set before every call, since the value stays in the run. The last case sets it back to
        // false after a true one, so the hint must disappear again.
        vnl::SetMember(System(), vnl_var___vnMightRemoveUnusedAssets, c.stripped);
        const std::string message = CallCaught(vnl_self_vnl_Script___ruzovazo_get_font_data, {c.name});
        EXPECT_NE(message.find(c.shown), std::string::npos) << message;
        EXPECT_EQ(message.find(hint) != std::string::npos, c.stripped) << message;
    }
    EXPECT_NE(Log().find("Font \"fnt_missing\" not recognised"), std::string::npos) << "the error is logged";
}

TEST_F(UtilitiesTest, TheRandomSequenceIsLehmersFromTheDateAndRepeatsForTheSameStart) {
    // The expected sequence starts from the run's own date function, read before the first random
    // number is drawn.
    double lcg = Call(vnl_fn_date_current_datetime).Real() * 100;
    const std::vector<double> first = Randoms(2000);
    for (size_t i = 0; i < first.size(); ++i) {
        // Once the state is a whole number below 2147483647, the product stays under about
        // 1.04e14, well inside what a double holds exactly. The exact comparison below relies on
        // this and on doing the same operations in the same order.
        lcg = std::fmod(48271 * lcg, 2147483647.0);
        ASSERT_EQ(first[i], lcg / 2147483648.0) << i;
        ASSERT_GE(first[i], 0.0) << i;
        // The divisor is one more than the modulus, so even the largest remainder gives a quotient
        // below 1.
        ASSERT_LT(first[i], 1.0) << i;
    }
    // A restart drops the advanced state; without it the next ten numbers would be the 2001st
    // onwards.
    harness_.Stop();
    ASSERT_TRUE(Start());
    EXPECT_EQ(Randoms(10), std::vector<double>(first.begin(), first.begin() + 10)) << "the same start date";
}

TEST_F(UtilitiesTest, FindIndexComparesAsTheLanguagesEquality) {
    vnl::Frame f("utilities_test", nullptr, nullptr);
    const vnl::Value shared = vnl::Struct();
    // The tolerance case differs by 0.000001 and still counts as equal. In the struct case both
    // elements are empty structs, so index 1 rather than 0 shows that identity is compared and not
    // content.
    const struct {
        const char* what;
        vnl::Value array;
        vnl::Value sought;
        double index;
    } cases[] = {
        {"empty", vnl::Array(f, {}), 3.0, -1},
        {"not an array", 3.0, 3.0, -1},
        {"the first of two", vnl::Array(f, {3.0, 5.0, 3.0}), 3.0, 0},
        {"second", vnl::Array(f, {3.0, 5.0, 3.0}), 5.0, 1},
        {"within the tolerance", vnl::Array(f, {1.000001}), 1.0, 0},
        {"case matters", vnl::Array(f, {"a"}), "A", -1},
        {"text", vnl::Array(f, {"x", "a"}), "a", 1},
        {"a struct by reference", vnl::Array(f, {vnl::Struct(), shared}), shared, 1},
        {"undefined", vnl::Array(f, {1.0, vnl::Value()}), vnl::Value(), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_array_find_index, {c.array, c.sought}).Real(), c.index)
            << c.what;
    }
}

TEST_F(UtilitiesTest, KrutidevIsOneOfThreeExactTags) {
    const struct {
        const char* tag;  // nullptr: no tags added
        bool krutidev;
    } cases[] = {
        {"Ruzovazo Krutidev", true}, {"ruzovazo krutidev", true}, {"Ruzovazo krutidev", true},
        {"ruzovazo Krutidev", false}, {"RUZOVAZO KRUTIDEV", false}, {nullptr, false},
    };
    for (const auto& c : cases) {
        // Tags stay on the asset for the length of a run. Without a restart, the tag from the
        // first case would make the later false cases answer true.
        harness_.Stop();
        ASSERT_TRUE(Start());
        if (c.tag != nullptr) Call(vnl_fn_asset_add_tags, {"ruzovazo_fallback_font", c.tag, ASSET_FONT});
        EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_asset_is_krutidev, {"ruzovazo_fallback_font", ASSET_FONT})
                      .Bool(),
                  c.krutidev)
            << (c.tag ? c.tag : "no tags");
    }
    // Among other tags, and through the numeric index with its type.
    Call(vnl_fn_asset_add_tags, {"fnt_fixed", "Ruzovazo Krutidev", ASSET_FONT});
    // Index 1 stands for fnt_fixed, tagged just above in the run that the loop's last case left
    // open.
    EXPECT_TRUE(Call(vnl_self_vnl_Script___ruzovazo_asset_is_krutidev, {1, ASSET_FONT}).Bool());
}

TEST_F(UtilitiesTest, MatrixInverse) {
    const vnl::Value identity = Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const vnl::Value inverse = Call(vnl_self_vnl_Script___ruzovazo_matrix_inverse, {identity});
    EXPECT_NE(inverse.Raw()->arr, identity.Raw()->arr) << "a new array";
    EXPECT_EQ(Entries(inverse), Entries(identity));

    const vnl::Value translation = Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1});
    // The translation sits in entries 12 to 14 and comes back negated. Vector equality uses ==, so
    // a negative zero in the result still matches 0.
    EXPECT_EQ(Entries(Call(vnl_self_vnl_Script___ruzovazo_matrix_inverse, {translation})),
              (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -10, -20, -30, 1}));

    // A full matrix: the product with its inverse is the identity.
    const vnl::Value full = Call(vnl_fn_matrix_build, {5.0, -3.0, 7.0, 30.0, 45.0, 10.0, 2.0, 0.5, 3.0});
    const std::vector<double> m = Entries(full);
    const std::vector<double> r = Entries(Call(vnl_self_vnl_Script___ruzovazo_matrix_inverse, {full}));
    for (int32_t row = 0; row < 4; ++row) {
        for (int32_t col = 0; col < 4; ++col) {
            double sum = 0;
            // Entries are stored row by row, so entry (row, k) is at row * 4 + k: row 2, column 1
            // is entry 9.
            for (int32_t k = 0; k < 4; ++k) sum += m[size_t(row * 4 + k)] * r[size_t(k * 4 + col)];
            EXPECT_NEAR(sum, row == col ? 1.0 : 0.0, 1e-9) << row << "," << col;
        }
    }

    // Singular within the tolerance: the warning, and the argument itself.
    const struct {
        const char* what;
        vnl::Value matrix;
    } singular[] = {
        {"zero", Matrix({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"scale 0.02", Matrix({0.02, 0, 0, 0, 0, 0.02, 0, 0, 0, 0, 0.02, 0, 0, 0, 0, 1})},
    };
    for (const auto& c : singular) {
        // The log keeps the warnings of earlier cases, so each case checks for exactly one more
        // line than before its call.
        const size_t warnings = LogLines("RedoveruVA: Warning! Determinant of the matrix is zero").size();
        const vnl::Value answer = Call(vnl_self_vnl_Script___ruzovazo_matrix_inverse, {c.matrix});
        EXPECT_EQ(answer.Raw()->arr, c.matrix.Raw()->arr) << c.what << ": the argument itself";
        EXPECT_EQ(LogLines("RedoveruVA: Warning! Determinant of the matrix is zero").size(), warnings + 1) << c.what;
    }
    EXPECT_NE(CallCaught(vnl_self_vnl_Script___ruzovazo_matrix_inverse, {Matrix({1, 0, 0})}), "") << "too short";
}

}  // namespace utilities_test
