// The element's model lookup on the fixture's run, models built by the
// real generator: the key's exact text and its padded wrap items, numbers
// in the runtime's text form, the preprocessor's identity, flushed elements
// and empty text left alone, sharing between elements, building only when
// allowed, a flushed model rebuilt, and settings outside the key.
#include <string>
#include <vector>

#include "tests/textlib/element_test_support.h"

namespace element_model_test {

VNL_FUNC(array_create);
VNL_VAR(pointer_null);
VNL_VAR(__flush);

using element_test_support::ElementRun;

// Hands its argument back unchanged. The tests use it only for the identity of the method values
// made from it, in lookups that may not build a model.
RValue* OtherPreprocessor(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                          RValue** argv) {
    vnl::ScriptScope f("element_model_test::OtherPreprocessor", self, other, result, argc, argv);
    return f.Return(f.Arg(0));
}

// The tests change fields directly, run the lookup, and then read the key from the element and the
// number of models from the cache. A wrong key shows up either as its text or as a model shared or
// built when it should not be.
class ElementModelTest : public ElementRun {
protected:
    // With allow false the lookup may only find a model that exists already, but it still brings
    // the element's key up to date.
    vnl::Value GetModel(const vnl::Value& element, const vnl::Value& allow) {
        return On(element, "__get_model", {allow});
    }
    std::string Key(const vnl::Value& element) {
        return Field(element, "__model_cache_name").Text();
    }
    // The key's items split at ":" (the six bezier items stay one).
    static std::vector<std::string> Items(const std::string& key) {
        // The key ends with a colon, so every item is closed by one and whatever follows the last
        // colon is dropped: "a:b:" gives "a" and "b". Text that held a colon itself would be split
        // too, which would shift the later items.
        std::vector<std::string> items;
        size_t start = 0;
        for (size_t end; (end = key.find(':', start)) != std::string::npos; start = end + 1) {
            items.push_back(key.substr(start, end - start));
        }
        return items;
    }
    // Counts the names in the model cache, so a lookup that finds an existing model leaves the
    // number unchanged.
    int32_t ModelsBuilt() { return Length(Field(Cache(), "__mcache_name_array")); }
};

TEST_F(ElementModelTest, TheKeyOfInitialSettingsIsExact) {
    const vnl::Value element = New("Hi");
    // A fixed font name keeps the expected text independent of whichever font the library starts
    // with.
    SetField(element, "__starting_font", "F");
    EXPECT_TRUE(GetModel(element, false).IsUndefined()) << "no model under the key, and none built";
    // Whole numbers have no decimals, an unset hint reads "undefined" and a missing preprocessor
    // "null". The items have no names in the key, so their order is part of what is checked.
    EXPECT_EQ(
        Key(element),
        "Hi:F:16777215:0:0:1:-1:-1:100%:0:-1:-1:0:0:1:0,0,0,0,0,0:undefined:0:0:0:0:0:0:null:");
    EXPECT_FALSE(Field(element, "__model_cache_name_dirty").Bool());
    EXPECT_EQ(ModelsBuilt(), 0);
}

TEST_F(ElementModelTest, KeyItemsTakeTheRuntimesTextForms) {
    const struct {
        const char* label;
        // Wrap sizes enter the key with the paddings taken off: 300 - 10 - 10 = 280. The initial
        // height of -1 gets no special treatment, so it becomes -1 - 4 - 0.5 = -5.50.
        std::vector<std::pair<const char*, vnl::Value>> fields;
        size_t item;  // the key's field between colons, from 1 (16 holds the six bezier items)
        const char* text;
    } cases[] = {
        {"wrap width less both paddings",
         {{"__wrap_max_width", 300.0}, {"__padding_l", 10.0}, {"__padding_r", 10.0}},
         11,
         "280"},
        {"wrap height less both paddings",
         {{"__padding_t", 4.0}, {"__padding_b", 0.5}},
         12,
         "-5.50"},
        {"a fraction keeps two decimals", {{"__pre_scale", 1.004}}, 6, "1.00"},
        {"a boolean", {{"__wrap_apply", true}}, 10, "1"},
        {"a bidi hint", {{"__bidi_hint", 6.0}}, 17, "6"},
        {"a pixel line spacing", {{"__line_spacing", 4.0}}, 9, "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const vnl::Value element = New("Hi");
        // The element is new and has no key yet, so the lookup below makes one from these values
        // without a flag being raised.
        for (const auto& [name, value] : c.fields) SetField(element, name, value);
        GetModel(element, false);
        const std::vector<std::string> items = Items(Key(element));
        // An assertion and not an expectation, because the next line indexes the list and would
        // read past the end of a shorter one.
        ASSERT_EQ(items.size(), 24u) << Key(element);
        EXPECT_EQ(items[c.item - 1], c.text);
    }
}

// A fraction is written with two decimals and a whole number with none. So 1.001 and 1.004 both
// read "1.00" and share, while 1.0 reads "1" and does not match 1.001, although it is the closer
// value.
TEST_F(ElementModelTest, NumbersWithinTwoDecimalsShareAModel) {
    const struct {
        double a, b;
        bool shared;
    } cases[] = {{1.001, 1.004, true}, {1.0, 1.001, false}, {2.0, 2.0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " and " << c.b);
        // The elements also differ in the second argument to New. The shared cases show that it
        // plays no part in the key.
        const vnl::Value first = New("Shared", "a");
        const vnl::Value second = New("Shared", "b");
        SetField(first, "__pre_scale", c.a);
        SetField(second, "__pre_scale", c.b);
        const vnl::Value model = GetModel(first, true);
        ASSERT_NE(model.Object(), nullptr);
        // The second lookup may not build, so getting the same object back means that both
        // elements came to the same key.
        EXPECT_EQ(GetModel(second, false).Object() == model.Object(), c.shared);
        // Takes the model out of the cache, so the next case, which uses the same text, does not
        // start with this one's model.
        On(model, "__flush");
    }
}

TEST_F(ElementModelTest, ThePreprocessorsIdentityIsNullWithoutOneOfItsOwn) {
    vnl::Frame f("element_model_test", nullptr, nullptr);
    // Two method values made from one function, to show that the key tells the values apart and
    // not the code they run.
    const vnl::Value own = vnl::Method(f, OtherPreprocessor, false);
    const vnl::Value other = vnl::Method(f, OtherPreprocessor, false);
    const auto identity = [&](const vnl::Value& function) {
        const vnl::Value element = New("Hi");
        SetField(element, "__preprocessorFunc", function);
        GetModel(element, false);
        // The preprocessor is the last item of the key. Each call uses a new element, so equal
        // answers for one function cannot come from a key that was merely kept.
        return Items(Key(element)).back();
    };
    EXPECT_EQ(identity(vnl::Value()), "null");
    // A null pointer constant counts as having no preprocessor, just as undefined does.
    EXPECT_EQ(identity(vnl::Get(f, vnl_var_pointer_null)), "null");
    EXPECT_NE(identity(own), "null");
    EXPECT_NE(identity(own), identity(other));
    EXPECT_EQ(identity(own), identity(own));

    // The library's default preprocessor is applied by the parser: no key
    // changes with it.
    const vnl::Value element = New("Hi");
    GetModel(element, false);
    const std::string before = Key(element);
    SetField(System(), "__defaultPreprocessorFunc", own);
    // Without raising this flag the old key would be kept, and the comparison below would hold
    // whatever the default preprocessor did.
    SetField(element, "__model_cache_name_dirty", true);
    GetModel(element, false);
    EXPECT_EQ(Key(element), before);
}

TEST_F(ElementModelTest, EmptyTextAndFlushedElementsFindNothingAndKeepTheirKey) {
    const vnl::Value empty = New("");
    // Building is allowed here, yet empty text ends the lookup before a key is made, which is why
    // the dirty flag stays up.
    EXPECT_TRUE(GetModel(empty, true).IsUndefined());
    EXPECT_TRUE(Field(empty, "__model_cache_name").IsUndefined());
    EXPECT_TRUE(Field(empty, "__model_cache_name_dirty").Bool());
    EXPECT_EQ(ModelsBuilt(), 0);

    const vnl::Value flushed = New("Hi");
    // A real model is built first, so that there is a key for the flushed element to keep.
    const vnl::Value model = GetModel(flushed, true);
    ASSERT_NE(model.Object(), nullptr);
    const std::string key = Key(flushed);
    On(flushed, "flush");
    // The flags are set opposite to what a rebuild of the key would leave. If the lookup went on
    // after the flush, it would lower the first and raise the second.
    SetFields(flushed, {{"__model_cache_name_dirty", true}, {"__bbox_dirty", false}});
    EXPECT_TRUE(GetModel(flushed, true).IsUndefined());
    EXPECT_TRUE(Field(flushed, "__model").IsUndefined());
    EXPECT_EQ(Key(flushed), key);
    EXPECT_TRUE(Field(flushed, "__model_cache_name_dirty").Bool());
    EXPECT_FALSE(Field(flushed, "__bbox_dirty").Bool());
    EXPECT_EQ(ModelsBuilt(), 1);
}

TEST_F(ElementModelTest, BuildingOnlyWhenAllowedAndSharingOneModel) {
    // Until a lookup with permission runs, no model exists under this text, so the first two
    // lookups come back with nothing.
    const vnl::Value first = New("Hello there", 1.0);
    EXPECT_TRUE(GetModel(first, false).IsUndefined());
    EXPECT_TRUE(GetModel(first, vnl::Value()).IsUndefined()) << "a missing argument is false";
    EXPECT_EQ(ModelsBuilt(), 0);
    EXPECT_TRUE(Field(first, "__bbox_dirty").Bool());

    const vnl::Value model = GetModel(first, true);
    ASSERT_NE(model.Object(), nullptr);
    EXPECT_EQ(ModelsBuilt(), 1);
    // The model carries the key it was built under, which ties it to its entry in the cache.
    EXPECT_EQ(Field(model, "__cache_name").Text(), Key(first));
    EXPECT_EQ(Field(first, "__model").Object(), model.Object());
    EXPECT_GT(Field(model, "__pages").Real(), 0) << "laid out by the generator";
    // Permission to build does not matter once the model exists.
    EXPECT_EQ(GetModel(first, false).Object(), model.Object());

    const vnl::Value second = New("Hello there", 2.0);
    EXPECT_EQ(GetModel(second, true).Object(), model.Object());
    EXPECT_EQ(ModelsBuilt(), 1) << "the second element found the first one's model";
}

TEST_F(ElementModelTest, AFlushedModelIsRebuiltUnderTheSameKey) {
    const vnl::Value element = New("Again");
    const vnl::Value first = GetModel(element, true);
    ASSERT_NE(first.Object(), nullptr);
    const std::string key = Key(element);
    // The model is flushed directly and not through the element, so the element has to notice for
    // itself that the model it holds is no longer usable.
    On(first, "__flush");
    const vnl::Value second = GetModel(element, true);
    ASSERT_NE(second.Object(), nullptr);
    // The key is unchanged, so only the object's identity can show that the flushed model was not
    // handed out again.
    EXPECT_NE(second.Object(), first.Object());
    EXPECT_EQ(Key(element), key);
    EXPECT_EQ(Field(second, "__cache_name").Text(), key);

    On(second, "__flush");
    EXPECT_TRUE(GetModel(element, false).IsUndefined());
    // The element must not hold on to a flushed model, even when it may not build a replacement.
    EXPECT_TRUE(Field(element, "__model").IsUndefined());
}

TEST_F(ElementModelTest, SettingsOutsideTheKeyKeepItAndItsFlags) {
    const vnl::Value element = New("Blend");
    const vnl::Value model = GetModel(element, true);
    const std::string key = Key(element);
    // Cleared after the first lookup, which raised some of them, so that any flag found up later
    // was raised by a later lookup.
    SetFields(
        element,
        {{"__bbox_dirty", false}, {"__scale_to_box_dirty", false}, {"__matrix_dirty", false}});
    // Set as bare fields, past the setters, so this shows only that the lookup does not react to
    // them.
    SetFields(element,
              {{"__blend_colour", 255.0}, {"__unique_id", "other"}, {"__z", 3.0}, {"__page", 1.0}});
    EXPECT_EQ(GetModel(element, true).Object(), model.Object());
    EXPECT_EQ(Key(element), key);
    EXPECT_FALSE(Field(element, "__bbox_dirty").Bool());
    EXPECT_FALSE(Field(element, "__scale_to_box_dirty").Bool());

    // A rebuild of the key raises the box flags even when the key comes out
    // the same, and never the matrix flag.
    SetField(element, "__model_cache_name_dirty", true);
    // The rebuilt key has the same text, so the lookup finds the model in the cache again and
    // builds nothing.
    EXPECT_EQ(GetModel(element, true).Object(), model.Object());
    EXPECT_EQ(Key(element), key);
    EXPECT_TRUE(Field(element, "__bbox_dirty").Bool());
    EXPECT_TRUE(Field(element, "__scale_to_box_dirty").Bool());
    EXPECT_FALSE(Field(element, "__matrix_dirty").Bool());
}

}  // namespace element_model_test
