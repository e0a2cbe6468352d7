// ruzovazo and ruzovazo_is_text_element on the fixture's run (null device):
// the cache names that share one element, the number as text, an element
// refused as text, and the elements handed out again after a flush and
// after the tick has evicted one.
#include <string>

#include "tests/textlib/element_test_support.h"

namespace element_lookup_test {

VNL_FUNC(string);

class ElementLookupTest : public element_test_support::ElementRun {
protected:
    // The id is passed on each call, undefined when left out, which gives the same element as the
    // id "default".
    vnl::Value Get(const vnl::Value& text, const vnl::Value& id = vnl::Value()) {
        return Call(vnl_self_vnl_Script_ruzovazo, {text, id});
    }
    // Runs the library's tick directly, one library frame for each call, without stepping the
    // harness.
    void Tick() { Call(vnl_self_vnl_Script___ruzovazo_tick); }
    bool IsElement(const vnl::Value& value) {
        return Call(vnl_self_vnl_Script_ruzovazo_is_text_element, {value}).Bool();
    }
};

TEST_F(ElementLookupTest, CacheNamesDecideWhichCallsShareAnElement) {
    const vnl::Value undefined;
    // The cache name is the id, a colon and the text, with "default" for an undefined id. Text "c"
    // with id "a:b" and text "b:c" with id "a" both give "a:b:c" and share an element. The number
    // 1 becomes "1", and letter case counts.
    const struct {
        vnl::Value text1, id1, text2, id2;
        bool shared;
    } cases[] = {
        {"Hello", undefined, "Hello", undefined, true},
        {"Hello", undefined, "Hello", "default", true},
        {"Hello", 1.0, "Hello", "1", true},
        {"c", "a:b", "b:c", "a", true},
        {"Hello", undefined, "Hello", 7.0, false},
        {"Hello", "menu", "hello", "menu", false},
    };
    for (const auto& c : cases) {
        const std::string label =
            Call(vnl_fn_string, {c.text1}).Text() + " / " + Call(vnl_fn_string, {c.id1}).Text();
        const vnl::Value first = Get(c.text1, c.id1);
        // Written between the two lookups, so that finding it through the second proves the
        // setting is shared.
        SetField(first, "__blend_colour", 255.0);
        const vnl::Value second = Get(c.text2, c.id2);
        EXPECT_EQ(first.Object() == second.Object(), c.shared) << label;
        if (c.shared) {
            EXPECT_EQ(Field(second, "__blend_colour").Real(), 255)
                << label << ": settings seen through both";
            // For the name "a:b:c" the second call asks for "b:c" but gets the element whose text
            // is still "c": a lookup that hits does not change the text.
            EXPECT_EQ(Field(second, "__text").Text(), Field(first, "__text").Text())
                << label << ": the text it was built with";
        }
    }
    const vnl::Value number = Get(42.0);
    // Converted when the element is made, so the number 42 and the string "42" lead to one
    // element.
    EXPECT_EQ(Field(number, "__text").Kind(), VALUE_STRING);
    EXPECT_EQ(Field(number, "__text").Text(), "42");
    EXPECT_EQ(Field(number, "__cache_name").Text(), "default:42");
    EXPECT_EQ(Get("42").Object(), number.Object());
}

TEST_F(ElementLookupTest, AnElementGivenAsTextIsAFatalErrorAndBuildsNothing) {
    const vnl::Value element = Get("Hello");
    // A new element would add an entry here, so an unchanged length shows that the call stopped
    // before making one.
    const int32_t before = Length(Field(Cache(), "__ecache_weak_array"));
    const std::string message = CallCaught(vnl_self_vnl_Script_ruzovazo, {element});
    EXPECT_NE(
        message.find(
            "ruzovazo() should not be used to access/draw text elements\nPlease instead call the "
            ".draw() method on a text element e.g. ruzovazo(\"text\").draw(x, y);"),
        std::string::npos)
        << message;
    EXPECT_EQ(Length(Field(Cache(), "__ecache_weak_array")), before);
    // Any other struct is text like any other value.
    EXPECT_TRUE(IsElement(Get(vnl::Struct())));
}

TEST_F(ElementLookupTest, AFlushedOrEvictedElementIsReplacedByAFreshOne) {
    const vnl::Value flushed = Get("Gone");
    // Takes effect at once: the next lookup makes a new element, with no tick in between.
    On(flushed, "flush");
    const vnl::Value after = Get("Gone");
    EXPECT_NE(after.Object(), flushed.Object());
    EXPECT_FALSE(Field(after, "__flushed").Bool());

    // Never drawn: evictable 11 frames after construction; the new element
    // has the default settings, not the old one's.
    const vnl::Value old = Get("Old");
    // Differs from the starting speed of 1, so a replacement that carried over old settings would
    // be noticed.
    SetField(old, "__animation_speed", 3.0);
    for (int32_t i = 0; i < 10; ++i) Tick();
    // This lookup does not renew the element, as one more tick still evicts it.
    EXPECT_EQ(Get("Old").Object(), old.Object()) << "kept through 10 frames";
    Tick();
    const vnl::Value fresh = Get("Old");
    EXPECT_NE(fresh.Object(), old.Object());
    EXPECT_EQ(Field(fresh, "__animation_speed").Real(), 1);
    EXPECT_FALSE(Field(old, "__flushed").Bool()) << "eviction does not flush";
}

TEST_F(ElementLookupTest, OnlyElementsAreTextElements) {
    const vnl::Value element = Get("Hi");
    const vnl::Value flushed = Get("Flushed");
    On(flushed, "flush");
    const vnl::Value nullElement = On(element, "draw", {0.0, 0.0});
    ASSERT_NE(nullElement.Object(), nullptr);
    EXPECT_TRUE(IsElement(element));
    // The test goes by what the struct is, not by whether it can still be used, so a flushed
    // element still counts.
    EXPECT_TRUE(IsElement(flushed));
    // The null element answers for an element after a draw, but it is not accepted as one.
    for (const vnl::Value& other :
         {vnl::Value(), vnl::Value(42.0), vnl::Value("Hi"), vnl::Struct(), nullElement})
        EXPECT_FALSE(IsElement(other)) << Call(vnl_fn_string, {other}).Text();
}

}  // namespace element_lookup_test
