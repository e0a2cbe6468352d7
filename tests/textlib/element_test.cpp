// Text element construction on the fixture's run: the cache name of each
// kind of unique id, the registration in the four cache containers, the
// class name, the collision rule (one warning and the older element flushed,
// nothing said over a flushed or collected one), statics and methods set
// once, each element's own arrays, and a non-string text refused before
// anything is registered; `flush` as the collision rule uses it.
#include <set>
#include <string>
#include <vector>

#include "tests/textlib/element_test_support.h"

namespace element_test {

VNL_FUNC(array_delete);
VNL_FUNC(array_push);
VNL_FUNC(gc_collect);
VNL_FUNC(instanceof);
VNL_FUNC(is_instanceof);
VNL_FUNC(weak_ref_alive);
VNL_VAR(current_time);
VNL_VAR(__default_font);
VNL_GLOBAL(__ruzovazo_class_element);

using element_test_support::ElementRun;

// The dictionary maps a cache name to a weak reference, the strong array keeps elements alive, and
// the weak and name arrays grow in step, with one element's entries at the same index. The strong
// array loses entries on a flush while the other two keep theirs, so indices match across all
// three only until something is removed.
class ElementTest : public ElementRun {
protected:
    // The four accessors read the container from the cache on each call, so a length taken after
    // an operation reflects that operation.
    vnl::Value Dict() { return Field(Cache(), "__ecache_dict"); }
    vnl::Value Strong() { return Field(Cache(), "__ecache_array"); }
    vnl::Value Weak() { return Field(Cache(), "__ecache_weak_array"); }
    vnl::Value Names() { return Field(Cache(), "__ecache_name_array"); }
    // The element the dictionary's weak reference names (undefined when
    // absent or dead).
    vnl::Value Registered(const std::string& name) {
        // A missing entry and a dead reference both give undefined. Liveness is tested before the
        // reference is followed.
        const vnl::Value weak = Field(Dict(), name.c_str());
        if (weak.IsUndefined() || !Call(vnl_fn_weak_ref_alive, {weak}).Bool()) return vnl::Value();
        return Field(weak, "ref");
    }
    // How many times the strong array holds the element.
    int32_t Held(const vnl::Value& element) {
        // Counts by object identity, so an equal name or text on another element does not match,
        // and a double entry shows up as 2.
        int32_t count = 0;
        for (int32_t i = 0; i < Length(Strong()); ++i)
            count += vnl::Index(Strong(), i).Object() == element.Object();
        return count;
    }
    // The names of the struct's own members (not its prototype's).
    std::set<std::string> OwnNames(const vnl::Value& object) {
        // Field also finds members of the class statics through an element, so it cannot tell
        // where a member lives. The list of the struct's own names can.
        const vnl::Value names = Call(vnl_fn_variable_struct_get_names, {object});
        std::set<std::string> out;
        for (int32_t i = 0; i < Length(names); ++i) out.insert(vnl::Index(names, i).Text());
        return out;
    }
    // Counts the lines logged so far in the test, so later expectations are running totals, not
    // the number since the last step.
    size_t Collisions() { return LogLines("RedoveruVA: Warning! Flushing element").size(); }
};

TEST_F(ElementTest, CacheNamesAndRegistration) {
    // A cache name is the id, a colon and the text. A missing or undefined id becomes "default",
    // the whole number 5 prints as "5", and 1.5 prints with two decimals as "1.50".
    const struct {
        const char* label;
        vnl::Value text;
        bool withId;
        vnl::Value id;
        const char* name;
    } cases[] = {
        {"no id", "Hi", false, {}, "default:Hi"},
        {"undefined id", "Hi", true, vnl::Value(), "default:Hi"},
        {"whole number", "Hi", true, 5.0, "5:Hi"},
        {"fraction", "Hi", true, 1.5, "1.50:Hi"},
        {"string id", "Hi", true, "menu", "menu:Hi"},
        {"empty text", "", false, {}, "default:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const int32_t before = Length(Strong());
        // Leaving the argument out and passing undefined are different calls, so the table carries
        // a separate switch for whether an id is passed at all.
        const vnl::Value element = c.withId ? New(c.text, c.id) : New(c.text);
        EXPECT_EQ(Field(element, "__cache_name").Text(), c.name);
        EXPECT_EQ(Field(element, "__text").Text(), c.text.Text());
        EXPECT_EQ(Registered(c.name).Object(), element.Object());
        ASSERT_EQ(Length(Strong()), before + 1);
        ASSERT_EQ(Length(Weak()), before + 1);
        ASSERT_EQ(Length(Names()), before + 1);
        // The length before construction is the index of the new entry, the same in all three
        // arrays.
        EXPECT_EQ(vnl::Index(Strong(), before).Object(), element.Object());
        EXPECT_EQ(Field(vnl::Index(Weak(), before), "ref").Object(), element.Object());
        EXPECT_NE(vnl::Index(Weak(), before).Object(), Field(Dict(), c.name).Object())
            << "two weak references";
        EXPECT_EQ(vnl::Index(Names(), before).Text(), c.name);
        EXPECT_EQ(Call(vnl_fn_instanceof, {element}).Text(), "__ruzovazo_class_element");
        EXPECT_TRUE(Call(vnl_fn_is_instanceof,
                         {element, vnl::GetGlobal(vnl_global___ruzovazo_class_element)})
                        .Bool());
        // Each case's name is new, so none of them collides.
        SetField(element, "__flushed", true);
    }
    // The first two rows both produce "default:Hi". The count stays at zero because each element
    // is marked as flushed by hand before the next one is made.
    EXPECT_EQ(Collisions(), 0u);
}

TEST_F(ElementTest, ANewElementStartsLiveDirtyAndWithoutAModel) {
    // Unusual values are planted before construction, so finding 42 and "fnt_fixed" on the element
    // shows that the constructor reads the shared state and does not use constants.
    SetField(State(), "__frames", 42.0);
    SetField(State(), "__default_font", "fnt_fixed");
    const vnl::Value element = New("Hi");
    EXPECT_FALSE(Field(element, "__flushed").Bool());
    for (const char* dirty :
         {"__model_cache_name_dirty", "__matrix_dirty", "__scale_to_box_dirty", "__bbox_dirty"}) {
        EXPECT_TRUE(Field(element, dirty).Bool()) << dirty;
    }
    // Reading a field that does not exist also gives undefined, so its presence is checked first.
    EXPECT_TRUE(HasField(element, "__model"));
    EXPECT_TRUE(Field(element, "__model").IsUndefined());
    EXPECT_TRUE(Field(element, "__unique_id").IsUndefined());
    EXPECT_EQ(Field(element, "__last_drawn").Real(), 42);
    EXPECT_EQ(Field(element, "__starting_font").Text(), "fnt_fixed");
    EXPECT_EQ(Field(element, "__starting_colour").Real(), 16777215);
    EXPECT_EQ(Field(element, "__line_spacing").Text(), "100%");
    vnl::Frame f("element_test", nullptr, nullptr);
    // No frame is stepped between construction and this read, so the clock is expected to show the
    // same value.
    EXPECT_EQ(Field(element, "__animation_time").Real(), vnl::Get(f, vnl_var_current_time).Real());
    EXPECT_TRUE(HasField(element, "__bbox_obb_y3")) << "the last field is set";
}

TEST_F(ElementTest, EachElementHasItsOwnMatricesAndArrays) {
    const vnl::Value a = New("one");
    const vnl::Value b = New("two");
    const char* const arrays[] = {"__matrix", "__bbox_matrix", "__bezier_array",
                                  "__tw_reveal_window_array"};
    // Holds the storage address of each array seen so far. Eight arrays, four from each element,
    // are compared pairwise, which catches sharing between the elements as well as within one.
    // Both elements stay alive throughout, so an address cannot be reused.
    std::vector<const ValueArray*> seen;
    for (const vnl::Value& element : {a, b}) {
        for (const char* name : arrays) {
            const vnl::Value array = Field(element, name);
            ASSERT_EQ(array.Kind(), uint32_t(VALUE_ARRAY)) << name;
            for (const ValueArray* other : seen) EXPECT_NE(array.Raw()->arr, other) << name;
            seen.push_back(array.Raw()->arr);
        }
        for (const char* name : {"__matrix", "__bbox_matrix"}) {
            const vnl::Value matrix = Field(element, name);
            ASSERT_EQ(Length(matrix), 16);
            // Indices 0, 5, 10 and 15 are the diagonal of a four by four matrix, so this expects
            // the identity.
            for (int32_t i = 0; i < 16; ++i)
                EXPECT_EQ(vnl::Index(matrix, i).Real(), i % 5 == 0 ? 1 : 0) << name << i;
        }
        for (const char* name : {"__bezier_array", "__tw_reveal_window_array"}) {
            const vnl::Value six = Field(element, name);
            ASSERT_EQ(Length(six), 6);
            for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(vnl::Index(six, i).Real(), 0) << name << i;
        }
    }
}

TEST_F(ElementTest, StaticsAndMethodsAreSetOnceAndAreTheCacheContainersThemselves) {
    const vnl::Value first = New("one");
    // Read once an element exists, so that the constructor has already filled in the statics.
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_class_element);
    EXPECT_EQ(Field(statics, "__ecache_dict").Object(), Dict().Object());
    EXPECT_EQ(Field(statics, "__ruzovazo_state").Object(), State().Object());
    for (const char* name : {"__ecache_array", "__ecache_weak_array", "__ecache_name_array"}) {
        // Arrays are compared by their storage pointer, because equal contents would not show that
        // the class and the cache share one container.
        EXPECT_EQ(Field(statics, name).Raw()->arr, Field(Cache(), name).Raw()->arr) << name;
    }
    const char* const methods[] = {"flush", "__get_model", "__set_standard_uniforms",
                                   "__update_scale_to_box_scale", "__update_matrix"};
    // Keeps the method objects from the first construction. A constructor that made them again for
    // the second element would leave different addresses here.
    std::vector<ZQObjectBase*> before;
    for (const char* name : methods) {
        before.push_back(Field(statics, name).Object());
        EXPECT_NE(before.back(), nullptr) << name;
        EXPECT_FALSE(OwnNames(first).contains(name))
            << name << " lives on the class, not the element";
    }
    EXPECT_TRUE(OwnNames(statics).contains("starting_format"));
    EXPECT_TRUE(OwnNames(statics).contains("region_detect"));

    const vnl::Value second = New("two");
    EXPECT_EQ(Field(statics, "__ecache_dict").Object(), Dict().Object());
    for (size_t i = 0; i < std::size(methods); ++i) {
        EXPECT_EQ(Field(statics, methods[i]).Object(), before[i]) << methods[i];
        EXPECT_EQ(Field(second, methods[i]).Object(), before[i])
            << methods[i] << " seen through the element";
    }
}

// The older element is flushed before the newer one is registered under the name. In the other
// order, the flush would take the new dictionary entry with it.
TEST_F(ElementTest, ACollisionWithALiveElementWarnsOnceAndFlushesIt) {
    const vnl::Value first = New("Hi", 5.0);
    const vnl::Value second = New("Hi", 5.0);
    ASSERT_EQ(Collisions(), 1u);
    EXPECT_EQ(LogLines("RedoveruVA: Warning! Flushing element")[0],
              "RedoveruVA: Warning! Flushing element \"5:Hi\" due to cache name collision");
    EXPECT_TRUE(Field(first, "__flushed").Bool());
    EXPECT_FALSE(Field(second, "__flushed").Bool());
    EXPECT_EQ(Held(first), 0);
    EXPECT_EQ(Held(second), 1);
    EXPECT_EQ(Registered("5:Hi").Object(), second.Object());
    EXPECT_EQ(Length(Names()), 2) << "the older name and weak reference wait for the sweep";

    // Over a flushed element: nothing said.
    const vnl::Value third = New("Hi", 5.0);
    // The total goes from 1 to 2 because the third element displaced the second, which was still
    // live. The fourth comes after an explicit flush, so the total stays at 2.
    EXPECT_EQ(Collisions(), 2u) << "the second element was live";
    On(third, "flush");
    New("Hi", 5.0);
    EXPECT_EQ(Collisions(), 2u);
}

TEST_F(ElementTest, NothingIsSaidOverACollectedElement) {
    {
        // The inner scope drops the test's own handle. With the last strong entry deleted as well,
        // only weak references to the element remain and it can be collected.
        const vnl::Value older = New("gone");
        // As the tick's eviction leaves it: out of the strong array only.
        Call(vnl_fn_array_delete, {Strong(), Length(Strong()) - 1, 1});
    }
    const vnl::Value weak = Field(Dict(), "default:gone");
    vnl::Frame f("element_test", nullptr, nullptr);
    vnl::Call(f, vnl_fn_gc_collect);
    // The collection may not be finished when the call returns, so up to ten frames are stepped,
    // with the reference tested before each.
    for (int32_t frame = 0; frame < 10 && Call(vnl_fn_weak_ref_alive, {weak}).Bool(); ++frame)
        harness_.StepFrames(1);
    // Fatal, because with the element still alive the construction below would test an ordinary
    // collision.
    ASSERT_FALSE(Call(vnl_fn_weak_ref_alive, {weak}).Bool()) << "collected within ten frames";
    const vnl::Value newer = New("gone");
    EXPECT_EQ(Collisions(), 0u);
    EXPECT_EQ(Registered("default:gone").Object(), newer.Object());
}

TEST_F(ElementTest, FlushTakesEveryEntryOnceAndOnlyOnce) {
    const vnl::Value element = New("twice");
    const vnl::Value other = New("other");
    // Adds a second strong entry for the same element, so a flush that stopped at the first match
    // would leave one behind.
    Call(vnl_fn_array_push, {Strong(), element});
    ASSERT_EQ(Held(element), 2);
    On(element, "flush");
    EXPECT_EQ(Held(element), 0);
    EXPECT_EQ(Held(other), 1);
    EXPECT_TRUE(Field(Dict(), "default:twice").IsUndefined());
    EXPECT_TRUE(Field(element, "__flushed").Bool());

    // A second flush does nothing, even to an entry the name gained since.
    const vnl::Value next = New("twice");
    On(element, "flush");
    EXPECT_EQ(Registered("default:twice").Object(), next.Object());
    EXPECT_EQ(Held(next), 1);
}

TEST_F(ElementTest, ANonStringTextIsRefusedBeforeAnythingIsRegistered) {
    const int32_t before = Length(Strong());
    // Covers both the default prefix and a given id: joining the number 5 to either string throws
    // while the cache name is being built, before any container is touched.
    for (const vnl::Value& id : {vnl::Value(), vnl::Value("id")}) {
        vnl::Frame f("element_test", nullptr, nullptr);
        std::string error;
        vnl::Try([&] { vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_element, 5.0, id); },
                 [&](const vnl::Value& caught) { error = Field(caught, "message").Text(); });
        EXPECT_NE(error.find("unable to add a number to string"), std::string::npos) << error;
    }
    // All three arrays must keep their length, as an entry in just one of them would put the
    // shared indices out of step.
    EXPECT_EQ(Length(Strong()), before);
    EXPECT_EQ(Length(Weak()), before);
    EXPECT_EQ(Length(Names()), before);
    EXPECT_EQ(Collisions(), 0u);
}

}  // namespace element_test
