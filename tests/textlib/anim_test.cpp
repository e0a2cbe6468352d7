// The animation properties: their defaults after start-up, the flag protocol
// (setters at the epsilon's edge, reset, switching off, flush) as one table
// of steps, and the tick raising the flags on its first frame and whenever
// the pause flag changes with a focus loss of the window.
#include <functional>
#include <string>
#include <vector>

#include "platform/window/null/null_window.h"
#include "tests/textlib/textlib_fixture.h"


namespace anim_test {

using textlib_fixture::TextlibRun;

// Drives the animation scripts and the per-frame tick through the fixture and checks what they
// leave in the property array, the blink timings and three upload flags. The setters and the tick
// only ask for an upload; Upload stands in for the draw that answers, so each test decides when a
// request is consumed. Every test calls Start first, and those that need a quiet beginning call
// Upload next, because start-up leaves a request pending. State carries over within a test, so the
// order of steps and frames matters.
constexpr double kDefaults[21] = {4, 50, 0.2, 2, 0.4, 0.5, 0.01, 40, 0.15, 0.4, 0.1,
                                  1, 0.5, 0.2, 0.5, 180, 255, 0.7, 1.2, 0.4, 0.25};

// desync means an upload is pending, isDefault describes what the last upload sent, and toDefault
// is the value isDefault takes at the next one. {true, true, false} therefore reads: defaults are
// waiting, but the shader does not hold them yet.
struct Flags {
    bool desync, toDefault, isDefault;
    bool operator==(const Flags&) const = default;
};

// Lets a failed EXPECT_EQ name the three flags in its message.
std::ostream& operator<<(std::ostream& out, const Flags& flags) {
    return out << "desync " << flags.desync << ", to default " << flags.toDefault << ", default "
               << flags.isDefault;
}

class AnimTest : public TextlibRun {
protected:
    // Takes a snapshot by value, so a result kept from before a call does not follow later
    // changes.
    Flags Now() {
        const vnl::Value state = State();
        return Flags{vnl::Member(state, vnl_var___shader_anim_desync).Bool(),
                     vnl::Member(state, vnl_var___shader_anim_desync_to_default).Bool(),
                     vnl::Member(state, vnl_var___shader_anim_default).Bool()};
    }
    // What an element's draw does with the flags when it sends the properties.
    void Upload() {
        // With nothing pending isDefault must stay as it is, even if toDefault has changed
        // meanwhile. Otherwise the request is cleared and toDefault is copied, not reset: {true,
        // false, true} becomes {false, false, false}.
        const vnl::Value state = State();
        if (!vnl::Member(state, vnl_var___shader_anim_desync).Bool()) return;
        vnl::SetMember(state, vnl_var___shader_anim_desync, false);
        vnl::SetMember(state, vnl_var___shader_anim_default, vnl::Member(state, vnl_var___shader_anim_desync_to_default));
    }
    // The entries live in the system struct, while the flags live in the state struct. Wave fills
    // entries 0 to 2, shake 3 and 4, jitter 17 to 19.
    vnl::Value Property(int32_t index) { return vnl::Index(vnl::Member(System(), vnl_var___anim_properties), index); }
};

TEST_F(AnimTest, StartUpWritesTheDefaultsAndAsksForTheirUpload) {
    ASSERT_TRUE(Start());
    for (int32_t i = 0; i < 21; ++i) EXPECT_EQ(Property(i).Real(), kDefaults[i]) << i;
    const vnl::Value state = State();
    EXPECT_EQ(vnl::Member(state, vnl_var___blink_on_duration).Real(), 50);
    EXPECT_EQ(vnl::Member(state, vnl_var___blink_off_duration).Real(), 50);
    EXPECT_EQ(vnl::Member(state, vnl_var___blink_time_offset).Real(), 0);
    // The extra parentheses are needed because the preprocessor would split the macro's arguments
    // at the commas inside the braces.
    EXPECT_EQ(Now(), (Flags{true, true, false}));
    EXPECT_FALSE(Call(vnl_self_vnl_Script_ruzovazo_anim_get_disabled).Bool());
}

TEST_F(AnimTest, FlagProtocol) {
    ASSERT_TRUE(Start());
    using Step = std::function<void()>;
    // Builds a step that runs later, so the arguments are copied into a vector: the initializer
    // list's array is gone once the table entry has been built. The script is held by reference
    // and must outlive the step. CallArgs gets a braced list, hence one case per count; the last
    // one reads exactly three arguments.
    auto call = [this](const LinkRecord& script, std::initializer_list<vnl::Value> args) {
        return [this, &script, list = std::vector<vnl::Value>(args)] {
            vnl::Frame f("textlib_test", nullptr, nullptr);
            switch (list.size()) {
                case 0: vnl::CallArgs(f, script, {}); break;
                case 1: vnl::CallArgs(f, script, {list[0]}); break;
                case 2: vnl::CallArgs(f, script, {list[0], list[1]}); break;
                default: vnl::CallArgs(f, script, {list[0], list[1], list[2]}); break;
            }
        };
    };
    const Step upload = [this] { Upload(); };
    // Each row starts from the flags and entries the row before left, so rows cannot be reordered
    // or dropped alone. For example, shake while switched off lowers toDefault without raising
    // desync; switching on then raises desync, and the next upload turns isDefault false.
    const struct {
        const char* name;
        Step step;
        Flags flags;
        int32_t index;  // an entry to check afterwards, or -1
        // Compared exactly, and ignored when index is -1. Rows with an empty step only look at one
        // more entry after the call above them.
        double value;
    } steps[] = {
        {"the first draw sends the defaults", upload, {false, true, true}, -1, 0},
        {"wave with the defaults changes nothing", call(vnl_self_vnl_Script_ruzovazo_anim_wave, {4.0, 50.0, 0.2}),
         {false, true, true}, 0, 4},
        {"a difference within the epsilon is none",
         call(vnl_self_vnl_Script_ruzovazo_anim_wave, {4.000005, 50.0, 0.2}), {false, true, true}, 0, 4},
        {"a difference past the epsilon is written",
         call(vnl_self_vnl_Script_ruzovazo_anim_wave, {4.0001, 50.0, 0.2}), {true, false, true}, 0, 4.0001},
        {"reset while an upload is pending and the shader holds defaults",
         call(vnl_self_vnl_Script_ruzovazo_anim_reset, {}), {true, false, true}, 0, 4.0001},
        {"the draw sends the change", upload, {false, false, false}, -1, 0},
        {"reset writes the defaults again", call(vnl_self_vnl_Script_ruzovazo_anim_reset, {}),
         {true, true, false}, 0, 4},
        {"the draw sends them as defaults", upload, {false, true, true}, -1, 0},
        {"reset after the defaults were sent writes nothing but asks again",
         call(vnl_self_vnl_Script_ruzovazo_anim_reset, {}), {true, true, true}, 0, 4},
        {"sent", upload, {false, true, true}, -1, 0},
        {"switched off", call(vnl_self_vnl_Script_ruzovazo_anim_disabled, {true}), {true, true, true}, -1, 0},
        {"sent", upload, {false, true, true}, -1, 0},
        {"switched off twice asks once", call(vnl_self_vnl_Script_ruzovazo_anim_disabled, {true}),
         {false, true, true}, -1, 0},
        {"a change while off asks for no upload", call(vnl_self_vnl_Script_ruzovazo_anim_shake, {3.0, 0.4}),
         {false, false, true}, 3, 3},
        {"only its own entries", [] {}, {false, false, true}, 2, 0.2},
        {"and the next", [] {}, {false, false, true}, 4, 0.4},
        {"switched on again", call(vnl_self_vnl_Script_ruzovazo_anim_disabled, {false}), {true, false, true}, -1,
         0},
        {"0 equals the stored false", call(vnl_self_vnl_Script_ruzovazo_anim_disabled, {0.0}), {true, false, true},
         -1, 0},
        {"sent", upload, {false, false, false}, -1, 0},
        {"flush", call(vnl_self_vnl_Script_ruzovazo_flush_shader_uniforms, {}), {true, true, false}, -1, 0},
        {"a missing argument is stored as undefined", call(vnl_self_vnl_Script_ruzovazo_anim_jitter, {0.7, 1.2}),
         {true, false, false}, 18, 1.2},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.step();
        EXPECT_EQ(Now(), s.flags);
        if (s.index >= 0) {
            EXPECT_EQ(Property(s.index).Real(), s.value);
        }
    }
    // The last row gave jitter two arguments for its three entries, so the third, which started as
    // 0.4, is now undefined.
    EXPECT_TRUE(Property(19).IsUndefined());
    // Still a bool although the last call passed 0.0: that equalled the stored false, so the
    // number did not replace it.
    EXPECT_EQ(Call(vnl_self_vnl_Script_ruzovazo_anim_get_disabled).Kind(), uint32_t(VALUE_BOOL));
    EXPECT_FALSE(Call(vnl_self_vnl_Script_ruzovazo_anim_get_disabled).Bool());
}

TEST_F(AnimTest, BlinkStoresItsTimingsAsGivenAndTheRemovedScriptStops) {
    ASSERT_TRUE(Start());
    Upload();
    // A number, a string and undefined go in, and each must come back unconverted. The flags stay
    // as Upload left them, since the blink timings are not among the uploaded properties.
    Call(vnl_self_vnl_Script_ruzovazo_anim_blink, {0.0, "10", vnl::Value()});
    const vnl::Value state = State();
    EXPECT_EQ(vnl::Member(state, vnl_var___blink_on_duration).Real(), 0);
    EXPECT_EQ(vnl::Member(state, vnl_var___blink_off_duration).Text(), "10");
    EXPECT_TRUE(vnl::Member(state, vnl_var___blink_time_offset).IsUndefined());
    EXPECT_EQ(Now(), (Flags{false, true, true}));
    EXPECT_EQ(CallCaught(vnl_self_vnl_Script_ruzovazo_msdf_thickness_offset, {1.0}),
              " \nZeroruru Zavuri 9.7.3.3:\nruzovazo_msdf_thickness_offset(), and MSDF fonts as a whole, have been "
              "removed from Ruzovazo\nInstead, please use Vandrel's native SDF fonts\n ");
}

TEST_F(AnimTest, TheTickCountsFramesAndAsksForAnUploadWhenThePauseFlagChanges) {
    ASSERT_TRUE(Start());
    Upload();
    ASSERT_EQ(Now(), (Flags{false, true, true}));
    // The first tick sees the pause flag for the first time.
    ASSERT_EQ(harness_.StepFrames(1), 1);
    // Only desync rises; toDefault stays true, so the next upload still counts as one of defaults.
    EXPECT_EQ(Now(), (Flags{true, true, true}));
    Upload();
    // Two frames without an Upload between them: a request from either would still show
    // afterwards.
    ASSERT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(Now(), (Flags{false, true, true}));

    WindowEvent focusLost;
    focusLost.kind = WindowEventKind::FocusLost;
    harness_.Window()->Inject(focusLost);
    // The pump after the next frame takes the event: the frame after it is
    // paused, the one after that not.
    std::vector<bool> asked;
    for (int32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(harness_.StepFrames(1), 1);
        // Read before Upload clears it, so each entry tells about its own frame alone.
        asked.push_back(Now().desync);
        Upload();
    }
    // Frames 4 to 7: the event is not seen in 4, the pause begins in 5 and ends in 6, and 7 brings
    // no change. Both edges ask for an upload.
    EXPECT_EQ(asked, (std::vector<bool>{false, true, true, false}));
    // One, two and four frames were stepped, 7 in all; the paused one counts too.
    EXPECT_EQ(vnl::Member(State(), vnl_var___frames).Real(), 7);
    // The probe drew in every frame and saw that frame's count.
    EXPECT_EQ(textlib_fixture::g_drawFrames, (std::vector<double>{1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace anim_test
