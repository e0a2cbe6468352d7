// The element's format and layout setters on the fixture's run: what each
// stores and exactly which rebuild flags it raises (none when the value is
// already stored), the conversions of fonts, colours, alignment names, the
// wrap family's states, the Bezier curve and the base direction, their
// errors and warning, and the effect of the key-feeding settings on the
// model key.
#include <limits>
#include <string>
#include <vector>

#include "tests/textlib/element_test_support.h"

namespace element_settings_test {

// The runtime's own conversion to text. Tests go through it so that one string comparison covers
// strings, numbers, booleans, arrays and undefined alike.
VNL_FUNC(string);

using element_test_support::ElementRun;

// Errors are compared as whole strings, so the leading space and newline and the trailing newline
// and space belong to the expectation, as does the version taken from the library's constant.
std::string Raised(const std::string& message) {
    return std::string(" \nZeroruru Zavuri ") + textlib::kVersion + ":\n" + message + "\n ";
}

// Each check depends on the flags starting low: Flags and Apply lower them again after reading,
// while On, OnList, Key and Caught leave them as they are. A test that mixes the two kinds has to
// call Lower in between, or an earlier mark shows up in the next result.
class ElementSettingsTest : public ElementRun {
protected:
    // A fresh element with every rebuild flag lowered.
    vnl::Value Quiet(const char* text = "Hi") {
        // Construction leaves all four flags raised, so they are lowered here; otherwise the first
        // setter under test would seem to have raised them itself.
        const vnl::Value element = New(text);
        Lower(element);
        return element;
    }
    void Lower(const vnl::Value& element) {
        for (const char* flag : kFlags) SetField(element, flag, false);
    }
    // The raised flags, by initial: k key, m matrix, b bbox, s scale-to-box;
    // lowered again after reading.
    std::string Flags(const vnl::Value& element) {
        // The letters come out in table order whatever order the setter raised them in: key and
        // bbox give "kb", all four give "kmbs", and none gives the empty string.
        std::string out;
        // Runs parallel to kFlags, so a change in the order of one needs the same change in the
        // other.
        const char initials[] = "kmbs";
        for (int i = 0; i < 4; ++i)
            if (Field(element, kFlags[i]).Bool()) out += initials[i];
        Lower(element);
        return out;
    }
    // element.method(args) with the flags it raised.
    std::string Apply(const vnl::Value& element, const char* method,
                      std::initializer_list<vnl::Value> args) {
        // Setters return the element so that calls can be chained. The check is not fatal, so the
        // flags are still read and lowered when it fails.
        const vnl::Value answer = On(element, method, args);
        EXPECT_EQ(answer.Object(), element.Object()) << method << " answers the element";
        return Flags(element);
    }
    // The message of the error that element.method(args) raises ("" for none).
    std::string Caught(const vnl::Value& element, const char* method,
                       std::initializer_list<vnl::Value> args) {
        std::string message;
        // The element is the frame's self for the call. Flags are neither read nor lowered here,
        // so a mark made before the throw stays visible to a later Flags call.
        vnl::Frame f("element_settings_test", reinterpret_cast<CInstance*>(element.Object()),
                     nullptr);
        vnl::Try([&] { vnl::CallMethodArgs(f, Field(element, method), args); },
                 [&](const vnl::Value& caught) { message = Field(caught, "message").Text(); });
        return message;
    }
    // The key flag is raised by hand so that the name is worked out again from the present
    // settings. Two equal keys therefore mean that the setting is not part of the key, not just
    // that a stale name was returned.
    std::string Key(const vnl::Value& element) {
        SetField(element, "__model_cache_name_dirty", true);
        On(element, "__get_model", {false});
        return Field(element, "__model_cache_name").Text();
    }
    std::string Text(const vnl::Value& value) { return Call(vnl_fn_string, {value}).Text(); }
    // element.method(args) for a table's argument list of up to four.
    vnl::Value OnList(const vnl::Value& element, const char* method,
                      const std::vector<vnl::Value>& a) {
        // An initializer list has its length fixed in the source, so a vector's values have to be
        // spelled out for each size. A row with no values takes the default branch, and so would
        // one with five or more, calling the method with no arguments; the tables must stay within
        // four.
        switch (a.size()) {
            case 1: return On(element, method, {a[0]});
            case 2: return On(element, method, {a[0], a[1]});
            case 3: return On(element, method, {a[0], a[1], a[2]});
            case 4: return On(element, method, {a[0], a[1], a[2], a[3]});
            default: return On(element, method);
        }
    }

    // The order is the one Flags prints in.
    static constexpr const char* kFlags[4] = {"__model_cache_name_dirty", "__matrix_dirty",
                                              "__bbox_dirty", "__scale_to_box_dirty"};
};

// The steps share one element and build on each other: an undefined font keeps "Other" and a
// negative colour keeps 255. Colours have red in the low byte, so c_blue is 0xFF0000, or 16711680.
TEST_F(ElementSettingsTest, StartingFormatStoresNamesAndColoursAndRefusesFontReferences) {
    const vnl::Value element = Quiet();
    EXPECT_EQ(Apply(element, "starting_format", {"Other"}), "k");
    EXPECT_EQ(Apply(element, "starting_format", {"Other"}), "") << "the same font twice";
    EXPECT_EQ(Field(element, "__starting_font").Text(), "Other");

    EXPECT_EQ(Apply(element, "starting_format", {vnl::Value(), 255.0}), "k");
    EXPECT_EQ(Field(element, "__starting_font").Text(), "Other");
    EXPECT_EQ(Field(element, "__starting_colour").Real(), 255);
    EXPECT_EQ(Apply(element, "starting_format", {vnl::Value(), -1.0}), "") << "negative ignored";
    EXPECT_EQ(Apply(element, "starting_format", {vnl::Value(), "c_blue"}), "k");
    EXPECT_EQ(Field(element, "__starting_colour").Real(), 16711680);
    // Multiplying by 1.0 passes the value as a real. The top bit of 0x1FF00FF is cut off, leaving
    // 0xFF00FF, and the result is stored as a 64-bit integer rather than a real.
    EXPECT_EQ(Apply(element, "starting_format", {vnl::Value(), 0x1FF00FF * 1.0}), "k");
    EXPECT_EQ(Field(element, "__starting_colour").Real(), 0xFF00FF) << "masked to 24 bits";
    EXPECT_EQ(Field(element, "__starting_colour").Kind(), uint32_t(VALUE_INT64));

    // The colour 0 given along with the bad font is valid by itself, so finding the old colour
    // afterwards shows that the font is checked before anything is written.
    EXPECT_EQ(Caught(element, "starting_format", {3.0, 0.0}),
              Raised("Fonts should be specified using their name as a string\nUse <undefined> "
                     "to not set a new font"));
    EXPECT_EQ(Field(element, "__starting_colour").Real(), 0xFF00FF) << "nothing stored";
}

TEST_F(ElementSettingsTest, AlignConvertsPinAndJustifyNames) {
    // The rows run in order on one element and undefined keeps what is stored, so each row's
    // expected pair includes what the rows above left. After row one stores 4 and 5, "pin_centre"
    // is a second spelling of 4 and raises nothing; row three then changes only the vertical
    // value, to 1.
    const struct {
        vnl::Value h, v;
        double storedH, storedV;
        const char* flags;
    } cases[] = {
        {"pin_center", "pin_bottom", 4, 5, "kb"},
        {"pin_centre", vnl::Value(), 4, 5, ""},
        {vnl::Value(), 1.0, 4, 1, "kb"},
        {"pin_left", "pin_top", 3, 3, "kb"},
        {"pin_right", "pin_middle", 5, 4, "kb"},
        {"fa_justify", vnl::Value(), 6, 4, "kb"},
        {2.0, vnl::Value(), 2, 4, "kb"},
        {2.0, 4.0, 2, 4, ""},
    };
    const vnl::Value element = Quiet();
    for (const auto& c : cases) {
        SCOPED_TRACE(Text(c.h) + " " + Text(c.v));
        EXPECT_EQ(Apply(element, "align", {c.h, c.v}), c.flags);
        EXPECT_EQ(Field(element, "__starting_halign").Real(), c.storedH);
        EXPECT_EQ(Field(element, "__starting_valign").Real(), c.storedV);
    }
    // A string that is not a known alignment name is neither converted nor refused. It is stored
    // as it came and counts as a change; the vertical argument is left out here.
    EXPECT_EQ(Apply(element, "align", {"somewhere"}), "kb");
    EXPECT_EQ(Field(element, "__starting_halign").Text(), "somewhere") << "other strings kept";
}

TEST_F(ElementSettingsTest, UniformSettingsStoreWithoutAnyRebuild) {
    const vnl::Value element = Quiet();
    // Blend clamps its alpha to the range 0 to 1, so 1.5 becomes 1 and, below, -2 becomes 0. An
    // undefined colour or a missing alpha leaves the stored one alone.
    EXPECT_EQ(Apply(element, "blend", {vnl::Value(), 1.5}), "");
    EXPECT_EQ(Field(element, "__blend_alpha").Real(), 1);
    EXPECT_EQ(Field(element, "__blend_colour").Real(), 16777215) << "colour kept";
    EXPECT_EQ(Apply(element, "blend", {"c_red", -2.0}), "");
    EXPECT_EQ(Field(element, "__blend_colour").Real(), 255);
    EXPECT_EQ(Field(element, "__blend_alpha").Real(), 0);
    // Only the low 24 bits are kept: 0x12345678 becomes 0x345678.
    EXPECT_EQ(Apply(element, "blend", {0x12345678 * 1.0}), "");
    EXPECT_EQ(Field(element, "__blend_colour").Real(), 0x345678);
    EXPECT_EQ(Field(element, "__blend_alpha").Real(), 0) << "alpha kept";

    // Unlike blend, gradient stores an alpha of 2 as given.
    EXPECT_EQ(Apply(element, "gradient", {"c_blue", 2.0}), "");
    EXPECT_EQ(Field(element, "__gradient_colour").Real(), 16711680);
    EXPECT_EQ(Field(element, "__gradient_alpha").Real(), 2) << "not clamped";
    EXPECT_EQ(Apply(element, "flash", {65280.0, 0.5}), "");
    EXPECT_EQ(Field(element, "__flash_colour").Real(), 65280);
    EXPECT_EQ(Field(element, "__flash_alpha").Real(), 0.5);
    EXPECT_EQ(Apply(element, "skew", {0.25, -1.0}), "");
    EXPECT_EQ(Field(element, "__skew_x").Real(), 0.25);
    EXPECT_EQ(Field(element, "__skew_y").Real(), -1);

    for (const char* method : {"blend", "gradient", "flash"}) {
        EXPECT_EQ(Caught(element, method, {"c_nowhere", 1.0}),
                  Raised("Colour name \"c_nowhere\" not recognised"))
            << method;
    }
    // Undefined is refused as a colour here, although blend accepted it above as "keep the present
    // one".
    EXPECT_NE(Caught(element, "gradient", {vnl::Value(), 1.0}), "") << "a colour is required";
    EXPECT_EQ(Caught(element, "fog", {}), Raised(".fog() has been replaced by .flash()"));
    // Caught does not lower flags, so this one read covers all the failed calls above.
    EXPECT_EQ(Flags(element), "");
}

// Transform marks the matrix and the bbox but not the key, while scale marks the key and the bbox.
// Values that match the stored ones raise nothing, and that includes the starting values: scale 1,
// angle 0 and origin 0, 0.
TEST_F(ElementSettingsTest, PlacementSettingsCompareWithinTheRuntimesTolerance) {
    // Order matters, as each row is compared with what the earlier ones stored. An angle of
    // 0.000001 counts as equal to 0. A lone 2 sets both scales, which is why the full 2, 2, 0
    // after it raises nothing.
    const struct {
        const char* method;
        std::vector<vnl::Value> args;
        const char* flags;
    } steps[] = {
        {"transform", {1.0, 1.0, 0.0}, ""},
        {"transform", {1.0, 1.0, 0.000001}, ""},
        {"transform", {2.0}, "mb"},
        {"transform", {2.0, 2.0, 0.0}, ""},
        {"origin", {0.0, 0.0}, ""},
        {"origin", {50.0, 10.0}, "mb"},
        {"origin", {50.0, 10.0}, ""},
        {"scale", {1.0}, ""},
        {"scale", {2.0}, "kb"},
        {"scale", {2.0}, ""},
    };
    const vnl::Value element = Quiet();
    for (const auto& s : steps) {
        SCOPED_TRACE(s.method);
        const vnl::Value answer = OnList(element, s.method, s.args);
        EXPECT_EQ(answer.Object(), element.Object());
        EXPECT_EQ(Flags(element), s.flags);
    }
    EXPECT_EQ(Field(element, "__post_yscale").Real(), 2) << "y scale follows x";
    EXPECT_EQ(Field(element, "__post_angle").Real(), 0);
}

// The model can be shared between elements that differ only in transform, whereas a different
// scale asks for another model.
TEST_F(ElementSettingsTest, PreScaleChangesTheModelKeyAndPostScaleDoesNot) {
    const vnl::Value element = New("Hi");
    const std::string plain = Key(element);
    On(element, "transform", {2.0});
    EXPECT_EQ(Key(element), plain);
    On(element, "scale", {2.0});
    EXPECT_NE(Key(element), plain);
}

// The three methods write the same six fields, and each also resets those it takes no argument
// for. Going back from fit_to_box to wrap with the same 300, 200 and per-character setting still
// raises flags, because the no-pages state falls back to false and the maximum scale from 2 to 1.
TEST_F(ElementSettingsTest, TheWrapFamilyLeavesItsRowOfStates) {
    const vnl::Value infinity(std::numeric_limits<double>::infinity());
    struct Row {
        bool apply;
        double width, height;
        bool perChar, noPages;
        double maxScale;
    };
    // Each row starts from the state the row above left. Repeating a call is silent while wrapping
    // applies, but wrap and fit_to_box with width -1 raise their flags every time, even with all
    // six fields unchanged. The pin guide also leaves wrapping off, yet its repeat is silent.
    const struct {
        const char* label;
        const char* method;
        std::vector<vnl::Value> args;
        const char* flags;
        Row row;
    } steps[] = {
        {"wrap(300)", "wrap", {300.0}, "kbs", {true, 300, -1, false, false, 1}},
        {"wrap(300) again", "wrap", {300.0}, "", {true, 300, -1, false, false, 1}},
        {"fit mode", "fit_to_box", {300.0, -1.0}, "kmbs", {true, 300, -1, false, true, 1}},
        {"fit again", "fit_to_box", {300.0, -1.0}, "", {true, 300, -1, false, true, 1}},
        {"fit 300x200", "fit_to_box", {300.0, 200.0, true, 2.0}, "kmbs", {true, 300, 200, true, true, 2}},
        {"back to wrap", "wrap", {300.0, 200.0, true}, "kbs", {true, 300, 200, true, false, 1}},
        {"wrap(-1)", "wrap", {-1.0}, "kbs", {false, -1, -1, false, false, 1}},
        {"wrap(-1) again", "wrap", {-1.0}, "kbs", {false, -1, -1, false, false, 1}},
        {"fit(-1)", "fit_to_box", {-1.0, 10.0}, "kmbs", {false, -1, 10, false, true, 1}},
        {"fit(-1) again", "fit_to_box", {-1.0, 10.0}, "kmbs", {false, -1, 10, false, true, 1}},
        {"pin guide", "pin_guide_width", {300.0}, "kbs", {false, 300, -1, false, false, 1}},
        {"pin guide again", "pin_guide_width", {300.0}, "", {false, 300, -1, false, false, 1}},
    };
    const vnl::Value element = Quiet();
    for (const auto& s : steps) {
        SCOPED_TRACE(s.label);
        EXPECT_EQ(OnList(element, s.method, s.args).Object(), element.Object());
        EXPECT_EQ(Flags(element), s.flags);
        EXPECT_EQ(Field(element, "__wrap_apply").Bool(), s.row.apply);
        EXPECT_EQ(Field(element, "__wrap_max_width").Real(), s.row.width);
        EXPECT_EQ(Field(element, "__wrap_max_height").Real(), s.row.height);
        EXPECT_EQ(Field(element, "__wrap_per_char").Bool(), s.row.perChar);
        EXPECT_EQ(Field(element, "__wrap_no_pages").Bool(), s.row.noPages);
        EXPECT_EQ(Field(element, "__wrap_max_scale").Real(), s.row.maxScale);
    }
    // An infinite width keeps wrapping off and marks on every call, yet
    // leaves the same key, so the model is reused.
    const vnl::Value endless = Quiet("Endless");
    EXPECT_EQ(Apply(endless, "wrap", {infinity}), "kbs");
    EXPECT_FALSE(Field(endless, "__wrap_apply").Bool());
    const std::string key = Key(endless);
    // Key raised the key flag by hand, so the flags are lowered before the second call; otherwise
    // its marks could not be told from leftovers.
    Lower(endless);
    EXPECT_EQ(Apply(endless, "wrap", {infinity}), "kbs");
    EXPECT_EQ(Key(endless), key);
}

// The key holds the width left after padding, not the padding itself: 300 - 10 - 10 = 280 here,
// and 300 - 0 - 20 = 280 for the second element, so both ask for the same model.
TEST_F(ElementSettingsTest, PaddingEntersTheKeyThroughTheWrapWidth) {
    const vnl::Value left = New("Padded");
    On(left, "wrap", {300.0});
    Lower(left);
    EXPECT_EQ(Apply(left, "padding", {10.0, 0.0, 10.0, 0.0}), "kmbs");
    EXPECT_EQ(Apply(left, "padding", {10.0, 0.0, 10.0, 0.0}), "");
    const std::string padded = Key(left);
    EXPECT_NE(padded.find(":1:280:-1:"), std::string::npos) << padded;
    // The separate id keeps this element's cache name apart from the first one's, so the first is
    // not flushed as a collision. The equal keys also show that the id plays no part in the model
    // key.
    const vnl::Value right = New("Padded", "other");
    On(right, "wrap", {300.0});
    On(right, "padding", {0.0, 0.0, 20.0, 0.0});
    EXPECT_EQ(Key(right), padded);

    // A pin guide puts its width into the key with the wrapping state at 0, where wrap(300) puts
    // 1, so the two do not share a model.
    const vnl::Value guided = New("Guided");
    On(guided, "pin_guide_width", {300.0});
    EXPECT_NE(Key(guided).find(":0:300:-1:"), std::string::npos) << Key(guided);
}

TEST_F(ElementSettingsTest, KeySettingsMarkOnlyTheKeyOnAChange) {
    // Two rows go beyond the key: visual_bboxes raises all four flags, and z raises only the
    // matrix flag, since depth does not change the model.
    const struct {
        const char* method;
        const char* field;
        vnl::Value value;
        const char* flags;
    } cases[] = {
        {"line_spacing", "__line_spacing", "150%", "k"},
        {"line_spacing", "__line_spacing", 12.0, "k"},
        {"ignore_command_tags", "__ignore_command_tags", true, "k"},
        {"randomize_animation", "__randomize_animation", true, "k"},
        {"visual_bboxes", "__visual_bboxes", true, "kmbs"},
        {"z", "__z", 5.0, "m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // A new element for each row, as line_spacing appears twice and flags or values from one
        // row must not reach the next.
        const vnl::Value element = Quiet();
        EXPECT_EQ(Apply(element, c.method, {c.value}), c.flags);
        EXPECT_EQ(Apply(element, c.method, {c.value}), "") << "repeated";
        EXPECT_EQ(Text(Field(element, c.field)), Text(c.value));
    }
    const vnl::Value element = Quiet();
    EXPECT_EQ(On(element, "z", {5.0}).Object(), element.Object());
    EXPECT_EQ(On(element, "get_z").Real(), 5);
    // On does not lower flags, so the mark that z made has to be cleared before line_height is
    // checked.
    Lower(element);

    // One undefined argument ends up in both the minimum and the maximum, and is stored as
    // undefined rather than turned into a number.
    EXPECT_EQ(Apply(element, "line_height", {vnl::Value()}), "k") << "undefined differs from -1";
    EXPECT_TRUE(Field(element, "__line_height_min").IsUndefined());
    EXPECT_TRUE(Field(element, "__line_height_max").IsUndefined());
    EXPECT_EQ(Apply(element, "line_height", {4.0, 40.0}), "k");
    EXPECT_EQ(Apply(element, "line_height", {4.0, 40.0}), "");

    // These switches take no argument and go one way: the first call sets the field named after
    // the method with two underscores in front, and the second finds it set.
    for (const char* name :
         {"allow_text_getter", "allow_glyph_data_getter", "allow_line_data_getter"}) {
        EXPECT_EQ(Apply(element, name, {}), "k") << name;
        EXPECT_EQ(Apply(element, name, {}), "") << name << " raises once";
        EXPECT_TRUE(Field(element, (std::string("__") + name).c_str()).Bool());
    }
}

// A negative or undefined size is stored as 0, which is also the starting value, so the first call
// changes nothing. The third argument counts by itself: turning it on with the same 200 by 100
// raises the flag again.
TEST_F(ElementSettingsTest, ScaleToBoxNormalisesAndMarksOnlyTheFactor) {
    const vnl::Value element = Quiet();
    EXPECT_EQ(Apply(element, "scale_to_box", {-5.0, vnl::Value()}), "") << "0 and 0 already";
    EXPECT_EQ(Field(element, "__scale_to_box_width").Real(), 0);
    EXPECT_EQ(Field(element, "__scale_to_box_height").Real(), 0);
    EXPECT_EQ(Apply(element, "scale_to_box", {200.0, 100.0}), "s");
    EXPECT_EQ(Apply(element, "scale_to_box", {200.0, 100.0}), "");
    EXPECT_EQ(Apply(element, "scale_to_box", {200.0, 100.0, true}), "s");
    EXPECT_TRUE(Field(element, "__scale_to_box_maximise").Bool());
}

// The curve is stored as three offsets from its first point, so moving it as a whole changes
// nothing: starting at 5, 5, the point 15, 5 is still offset by 10, 0.
TEST_F(ElementSettingsTest, BezierCurvesAndTheirErrors) {
    const vnl::Value element = Quiet();
    EXPECT_EQ(Apply(element, "bezier", {}), "") << "already straight";
    EXPECT_FALSE(Field(element, "__bezier_using").Bool());
    EXPECT_EQ(Apply(element, "bezier", {0.0, 0.0, 10.0, 0.0, 20.0, 0.0, 30.0, 0.0}), "k");
    EXPECT_EQ(Text(Field(element, "__bezier_array")), "[ 10,0,20,0,30,0 ]");
    EXPECT_TRUE(Field(element, "__bezier_using").Bool());
    EXPECT_EQ(Apply(element, "bezier", {5.0, 5.0, 15.0, 5.0, 25.0, 5.0, 35.0, 5.0}), "")
        << "same offsets";
    EXPECT_EQ(Apply(element, "bezier", {}), "k");
    EXPECT_EQ(Text(Field(element, "__bezier_array")), "[ 0,0,0,0,0,0 ]");
    EXPECT_TRUE(Field(element, "__bezier_using").Bool()) << "never cleared";

    EXPECT_EQ(Caught(element, "bezier", {0.0, 0.0, 10.0, 0.0}),
              Raised("Wrong number of arguments (4) provided\nExpecting 0 or 8"));
    // Gives the element a curve with non-zero offsets (2, 2, 4, 4, 6, 7), so that the fall back to
    // zeros in the next call is a real change and raises the key flag.
    On(element, "bezier", {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 9.0});
    Lower(element);
    // One value that is not numeric discards the whole curve. This logs a warning and does not
    // throw, unlike a wrong number of arguments.
    EXPECT_EQ(Apply(element, "bezier", {"a", 0.0, 10.0, 0.0, 20.0, 0.0, 30.0, 0.0}), "k");
    EXPECT_EQ(Text(Field(element, "__bezier_array")), "[ 0,0,0,0,0,0 ]");
    const auto warnings = LogLines("RedoveruVA: Warning! One or more Bezier");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "RedoveruVA: Warning! One or more Bezier parameters were not numeric (a, 0, 10, 0, "
              "20, 0, 30, 0)");
}

TEST_F(ElementSettingsTest, RightToLeftStoresIntegerHints) {
    // True and 1 give the same hint, as do false and 0, so the second of each pair raises nothing.
    // Undefined is a state of its own that removes the hint, not a request to keep it.
    const struct {
        vnl::Value state;
        const char* stored;
        const char* flags;
    } steps[] = {
        {true, "6", "k"},
        {1.0, "6", ""},
        {0.0, "4", "k"},
        {false, "4", ""},
        {vnl::Value(), "undefined", "k"},
        {vnl::Value(), "undefined", ""},
    };
    const vnl::Value element = Quiet();
    for (const auto& s : steps) {
        SCOPED_TRACE(Text(s.state));
        EXPECT_EQ(Apply(element, "right_to_left", {s.state}), s.flags);
        EXPECT_EQ(Text(Field(element, "__bidi_hint")), s.stored);
        if (!s.state.IsUndefined()) {
            // The text "6" would be the same for a real, so the integer kind is checked
            // separately.
            EXPECT_EQ(Field(element, "__bidi_hint").Kind(), uint32_t(VALUE_INT64));
        }
    }
}

}  // namespace element_settings_test
