// The element's effect settings on the fixture's run: what each setter
// stores (softness defaulted and kept at least 0, shadow and outline
// resetting the rest), that none raises a rebuild flag, that a draw after
// outline() asks for no second pass, and the removed MSDF setters'
// errors, which change nothing.
#include <string>
#include <vector>

#include "tests/textlib/element_test_support.h"

namespace element_effects_test {

// Builds the whole text of a fatal library error, version line included, so the tests can compare
// it exactly.
std::string Raised(const std::string& message) {
    return std::string(" \nZeroruru Zavuri ") + textlib::kVersion + ":\n" + message + "\n ";
}

// The order is part of the test data: Fields reads in this order, and the expected lists in the
// cases follow it. A name added or moved here needs the same change in each list.
constexpr const char* kFields[] = {"__sdf_shadow_colour",    "__sdf_shadow_alpha",   "__sdf_shadow_xoffset",
                                   "__sdf_shadow_yoffset",   "__sdf_shadow_softness", "__sdf_outline_colour",
                                   "__sdf_outline_thickness"};
constexpr const char* kFlags[] = {"__model_cache_name_dirty", "__matrix_dirty", "__bbox_dirty",
                                  "__scale_to_box_dirty"};

// The second-pass request of each model submit.
std::vector<double> g_requests;
// Takes the place of a model's __submit. It notes the second argument as 1 or 0 and submits
// nothing, so a draw can be judged by its request alone.
RValue* RecordSubmit(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("element_effects_test::RecordSubmit", self, other, result, argc, argv);
    g_requests.push_back(f.Arg(1).Bool() ? 1 : 0);
    return f.Return();
}

class ElementEffectsTest : public element_test_support::ElementRun {
protected:
    std::vector<double> Fields(const vnl::Value& element) {
        std::vector<double> values;
        for (const char* name : kFields) values.push_back(Field(element, name).Real());
        return values;
    }
    // Also checks that the setter answers the same element, which is what makes its calls
    // chainable.
    vnl::Value Apply(const vnl::Value& element, const char* method, std::initializer_list<vnl::Value> args) {
        const vnl::Value answer = On(element, method, args);
        EXPECT_EQ(answer.Object(), element.Object()) << method << " answers the element";
        return answer;
    }
};

TEST_F(ElementEffectsTest, EachSetterStoresItsFields) {
    // Fields in order: shadow colour, alpha, x, y, softness; outline colour,
    // thickness. Each case starts from a fresh element.
    const struct {
        const char* what;
        // Run in order on one element, so a second call shows what it resets. After sdf_shadow
        // stores 255, 0.5, 2, 2, 1, shadow(0, 0.5) leaves 0, 0.5, 0, 0, 0.
        std::vector<std::pair<const char*, std::vector<vnl::Value>>> calls;
        // The complete state after the calls, including fields the setter should leave at 0, so a
        // write to the wrong field is noticed.
        std::vector<double> fields;
    } cases[] = {
        {"softness defaults to 0.25", {{"sdf_shadow", {0.0, 0.5, 2.0, 2.0}}}, {0, 0.5, 2, 2, 0.25, 0, 0}},
        {"negative softness stored as 0", {{"sdf_shadow", {0.0, 0.5, 2.0, 2.0, -1.0}}}, {0, 0.5, 2, 2, 0, 0, 0}},
        {"shadow resets offsets and softness",
         {{"sdf_shadow", {255.0, 0.5, 2.0, 2.0, 1.0}}, {"shadow", {0.0, 0.5}}},
         {0, 0.5, 0, 0, 0, 0, 0}},
        {"sdf_outline", {{"sdf_outline", {255.0, 2.0}}}, {0, 0, 0, 0, 0, 255, 2}},
        {"sdf_border as sdf_outline", {{"sdf_border", {255.0, 2.0}}}, {0, 0, 0, 0, 0, 255, 2}},
        {"outline zeroes the thickness", {{"sdf_outline", {255.0, 2.0}}, {"outline", {65280.0}}},
         {0, 0, 0, 0, 0, 65280, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const vnl::Value element = New(c.what);
        // Lowered first, so that a flag found raised after the calls was raised by one of the
        // setters.
        for (const char* flag : kFlags) SetField(element, flag, false);
        for (const auto& [method, args] : c.calls) {
            // An initializer_list cannot be made from a vector whose length is known only at run
            // time, so each length is spelled out. The default reads args[4] and needs five
            // arguments; a case with another number needs a branch of its own.
            switch (args.size()) {
                case 1: Apply(element, method, {args[0]}); break;
                case 2: Apply(element, method, {args[0], args[1]}); break;
                case 4: Apply(element, method, {args[0], args[1], args[2], args[3]}); break;
                default: Apply(element, method, {args[0], args[1], args[2], args[3], args[4]}); break;
            }
        }
        EXPECT_EQ(Fields(element), c.fields);
        for (const char* flag : kFlags) EXPECT_FALSE(Field(element, flag).Bool()) << flag << " raised";
    }
}

TEST_F(ElementEffectsTest, TheRemovedMsdfSettersStopAndChangeNothing) {
    const vnl::Value element = New("msdf");
    // All five shadow values are non-zero, so a removed setter that cleared or overwrote one of
    // them would show in the comparison.
    Apply(element, "sdf_shadow", {255.0, 0.5, 1.0, 1.0, 0.5});
    const std::vector<double> before = Fields(element);
    for (const char* method : {"msdf_shadow", "msdf_border", "msdf_feather"}) {
        std::string message;
        // The element is the self of the call, as it would be in script code.
        vnl::Frame f("element_effects_test", reinterpret_cast<CInstance*>(element.Object()), nullptr);
        vnl::Try([&] { vnl::CallMethodArgs(f, Field(element, method), {0.0, 1.0}); },
                 [&](const vnl::Value& caught) { message = Field(caught, "message").Text(); });
        EXPECT_EQ(message, Raised(std::string(".") + method +
                                  "(), and MSDF fonts as a whole, have been removed from Ruzovazo\n"
                                  "Instead, please use Vandrel's native SDF fonts"));
        EXPECT_EQ(Fields(element), before) << method;
    }
}

TEST_F(ElementEffectsTest, OutlineAloneDrawsWithoutTheSecondPassRequest) {
    const vnl::Value element = Call(vnl_self_vnl_Script_ruzovazo, {"AB"});
    // The first draw builds the model, and there is no __submit to replace before that.
    On(element, "draw", {10.0, 20.0});
    const vnl::Value model = Field(element, "__model");
    ASSERT_NE(model.Object(), nullptr);
    {
        vnl::Frame f("element_effects_test", nullptr, nullptr);
        // The replacement sits on this one model. A rebuild would make a model without it, and the
        // draws after that would record nothing.
        SetField(model, "__submit", vnl::Method(f, RecordSubmit, false));
    }
    // The request the draw hands the model's submit after each change.
    const auto request = [&] {
        // Emptied for each draw, so the size check proves that one draw submits the model exactly
        // once.
        g_requests.clear();
        On(element, "draw", {10.0, 20.0});
        EXPECT_EQ(g_requests.size(), 1u);
        // -1 equals neither expected answer, so a draw that never reached the submit fails the
        // comparison without reading an empty list.
        return g_requests.empty() ? -1.0 : g_requests[0];
    };
    EXPECT_EQ(request(), 0);
    // The second pass is wanted while the outline thickness or the shadow alpha is above 0.
    // Thickness 2 asks for it, outline() sets the thickness back to 0, a shadow alpha of 0.5 asks
    // again, and an alpha of 0 ends it.
    Apply(element, "sdf_outline", {255.0, 2.0});
    EXPECT_EQ(request(), 1);
    Apply(element, "outline", {255.0});
    EXPECT_EQ(request(), 0) << "outline alone leaves no thickness";
    Apply(element, "shadow", {0.0, 0.5});
    EXPECT_EQ(request(), 1) << "a shadow alpha asks for it";
    Apply(element, "shadow", {0.0, 0.0});
    EXPECT_EQ(request(), 0);
    // The recorder was therefore in place for every request above.
    EXPECT_EQ(Field(element, "__model").Object(), model.Object()) << "no rebuild";
}

}  // namespace element_effects_test
