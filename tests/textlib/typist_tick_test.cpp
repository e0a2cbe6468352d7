// The typist's tick on the fixture's run at the harness's fake 60 frames a
// second (null device): the head's speed, its passes of one position, the
// frame check, skips, pauses and delays (event and per-character), the
// event queue with the game's own events, typing sounds in both modes,
// typing out, restarts on a new page or element, the completion function
// once per page, get_state with an event left, and the reveal uniforms the
// element's draw sends with a typist.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/gfx/gfx_globals.h"
#include "tests/game/code/shader_record.h"
#include "tests/textlib/typist_test_support.h"
#include "textlib/font/ruzovazo_font.h"

namespace typist_tick_test {

using typist_test_support::g_calls;
using typist_test_support::RecordComplete;
using typist_test_support::RecordPerChar;
using typist_test_support::TypistRun;

// Both names become handles that Call takes with the prefix vnl_fn_. The synchronisation tests
// start a sound with the first and read how far it has played with the second.
VNL_FUNC(audio_play_sound);
VNL_FUNC(audio_sound_get_track_position);

// A game event function, run with the typist as its scope: records its
// name, position and first datum, and pauses the typist when the datum is
// "stop".
RValue* RecordEvent(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    // The typist hands an event function three arguments: Arg(1) is the array of the event's data
    // and Arg(2) the position. An event [ding,x] after one letter is thus recorded as "ding:1:x".
    // Index 0 is read without a length check, so an event that reaches this function needs at
    // least one datum.
    vnl::ScriptScope f("typist_tick_test::RecordEvent", self, other, result, argc, argv);
    const std::string datum = vnl::Index(f.Arg(1), 0).Text();
    g_calls.events.push_back("ding:" + std::to_string(int(f.Arg(2).Real())) + ":" + datum);
    if (datum == "stop") {
        // The method is looked up on self, which is the typist because TypingIn passes the typist
        // to execution_scope. A typist made without that call would not give this lookup its own
        // "pause".
        vnl::CallMethodArgs(f, vnl::Call(f, vnl_fn_variable_struct_get, textlib::SelfValue(f), "pause"), {});
    }
    return f.Return();
}

// Adds to the shared run a game event "ding" and typists wired to the recording functions. The
// tests then step frames and compare the head, the counter and the recorded calls after a known
// number of ticks.
class TypistTickTest : public TypistRun {
protected:
    void SetUp() override {
        TypistRun::SetUp();
        // The event is registered after the base SetUp, which starts the runner that both Call and
        // Fn work in.
        Call(vnl_self_vnl_Script_ruzovazo_typists_add_event, {"ding", Fn(RecordEvent)});
        // Text logged during the start is dropped, since tests compare the complete list of
        // warnings and should see just what they caused themselves.
        debug.text.clear();
    }
    // A typist typing in at the speed, with the recording functions.
    vnl::Value TypingIn(double speed, double smoothness = 0) {
        // The speed is in positions per frame of 16666 microseconds, so 0.5 needs two ticks for
        // one position. With a smoothness of 0 the expected heads are plain sums of the speed.
        const vnl::Value typist = NewTypist();
        On(typist, "in", {speed, smoothness});
        On(typist, "function_per_char", {Fn(RecordPerChar)});
        On(typist, "function_on_complete", {Fn(RecordComplete)});
        On(typist, "execution_scope", {typist});
        return typist;
    }
    // Character delays need the glyph data of the element and raise a fatal error without it, so
    // tests that compare characters make their text here.
    vnl::Value GlyphText(const char* text) {
        const vnl::Value element = Text(text);
        On(element, "allow_glyph_data_getter");
        return element;
    }
    // Steps until the head stops moving (or the count runs out); answers the
    // number of frames stepped.
    int StepUntilStill(const vnl::Value& typist, const vnl::Value& element, int most) {
        // The tick that moved nothing is counted in the answer. A pause or a delay looks the same
        // as the end of the text, and running out of steps gives `most`, so callers check the
        // typist's state afterwards.
        for (int i = 1; i <= most; ++i) {
            const double before = Head(typist);
            Step(typist, element);
            if (Head(typist) == before) return i;
        }
        return most;
    }
    std::vector<std::string> Warnings() { return LogLines("RedoveruVA: Warning!"); }
};

// At half a position per tick, each position should be handled once, on the tick whose head
// reaches it. Position 1 is handled at head 1.0, and the tick at 1.5 adds no call and no sound.
// The seventh row repeats the sixth to show that a finished typist stays as it is and does not
// complete again.
TEST_F(TypistTickTest, HalfSpeedProcessesEachPositionWhenTheHeadReachesIt) {
    // Two letters and the end of the text: three positions to type.
    const vnl::Value element = Text("ab");
    ASSERT_EQ(PageMax(element), 3);
    const vnl::Value typist = TypingIn(0.5);
    // The last argument is left undefined, so no characters are exempt from the sound.
    On(typist, "sound_per_char", {"snd_step", 1.0, 1.0, vnl::Value()});
    Frame();
    ASSERT_EQ(Delta(), 16666);
    const struct {
        double head, counter;
        std::vector<double> perChar;
        bool sound;
    } ticks[] = {
        {0.5, 1, {}, false},        {1.0, 2, {1}, true},          {1.5, 2, {1}, false},
        {2.0, 3, {1, 2}, true},     {2.5, 3, {1, 2}, false},      {3.0, 4, {1, 2, 3}, false},
        {3.0, 4, {1, 2, 3}, false},
    };
    // A newly started sound changes the stored voice, so comparing with the voice of the tick
    // before tells whether this tick played one. Reading it before the loop gives the first tick
    // its baseline.
    double voice = Field(typist, "__sound_voice").Real();
    int tick = 0;
    for (const auto& t : ticks) {
        SCOPED_TRACE("tick " + std::to_string(++tick));
        Tick(typist, element);
        EXPECT_EQ(Head(typist), t.head);
        EXPECT_EQ(Counter(typist), t.counter);
        EXPECT_EQ(g_calls.perChar, t.perChar);
        const double now = Field(typist, "__sound_voice").Real();
        EXPECT_EQ(now != voice, t.sound);
        voice = now;
        // The next tick needs a new frame, because a typist advances once per frame. It comes
        // after the checks so that they see the state the tick left.
        Frame();
    }
    EXPECT_EQ(g_calls.complete.size(), 1u) << "the completion function, instead of the last sound";
    EXPECT_EQ(On(typist, "get_state").Real(), 1);

    // The head at the end, but an event left in the queue: never quite 1.
    vnl::Frame f("typist_tick_test", nullptr, nullptr);
    // The record goes straight into the typist's queue, where no tick will run it before get_state
    // is asked. The state must then lie between 0.999 and 1, so that a caller waiting for exactly
    // 1 does not go on while an event is pending.
    const vnl::Value record = vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_event, "ding", vnl::Array(f, {}));
    Call(typist_test_support::vnl_fn_array_push, {Field(typist, "__event_stack"), record});
    EXPECT_LT(On(typist, "get_state").Real(), 1);
    EXPECT_GT(On(typist, "get_state").Real(), 0.999);
}

// The sixteen letters leave room beyond position 6, so it is the limit on the frame's length that
// stops the head there and not the end of the text.
TEST_F(TypistTickTest, ALongFrameCountsFiveFramesAtMost) {
    const vnl::Value element = Text("abcdefghijklmnop");
    const vnl::Value typist = TypingIn(1);
    Step(typist, element);
    EXPECT_EQ(Head(typist), 1);
    harness_.Advance(100000);
    // `measured` keeps the long delta from the clock; otherwise Frame would put 16666 back and
    // nothing would be tested. The delta exceeds 6 * 16666 = 99996 microseconds, so without the
    // limit the head would go from 1 to at least 7.
    Frame(1, true);
    Tick(typist, element);
    EXPECT_GT(Delta(), 6 * 16666);
    EXPECT_EQ(Head(typist), 6) << "5 frames of movement, not 6";
}

TEST_F(TypistTickTest, SeveralDrawsInOneFrameAdvanceOnce) {
    const vnl::Value element = Text("abcdef");
    const vnl::Value typist = TypingIn(1);
    Frame();
    // The update ahead of the draw already counts as this frame's tick, so the two draws after it
    // leave the head at 1. Were each to count, it would stand at 3.
    On(element, "pre_update_typist", {typist});
    On(element, "draw", {0.0, 0.0, typist});
    On(element, "draw", {0.0, 0.0, typist});
    EXPECT_EQ(Head(typist), 1);
    EXPECT_EQ(On(typist, "get_text_element").Object(), element.Object());
    Frame();
    On(element, "draw", {0.0, 0.0, typist});
    EXPECT_EQ(Head(typist), 2);
}

// A tick of 2.5 is split into passes of 1, 1 and 0.5, so positions are not jumped over at high
// speed. The second tick goes from 2.5 to 5 and handles positions 3, 4 and 5. Position 0 comes
// before the first letter and gets no per-character call.
TEST_F(TypistTickTest, FastSpeedsMoveInPassesOfOnePosition) {
    const vnl::Value element = Text("abcdefghij");
    const vnl::Value typist = TypingIn(2.5);
    Step(typist, element);
    EXPECT_EQ(Head(typist), 2.5);
    EXPECT_EQ(Counter(typist), 3) << "positions 0, 1 and 2, one a pass";
    EXPECT_EQ(g_calls.perChar, (std::vector<double>{1, 2}));
    Step(typist, element);
    EXPECT_EQ(Head(typist), 5);
    EXPECT_EQ(g_calls.perChar, (std::vector<double>{1, 2, 3, 4, 5}));
}

TEST_F(TypistTickTest, ASkipBeforeTheFirstDrawRunsThroughEverything) {
    const vnl::Value element = Text("a[ding,x]bc[pause]de");
    // Five letters and the end of the text make 6; the bracketed commands take up no position of
    // their own.
    ASSERT_EQ(PageMax(element), 6);
    // At 0.1 a normal tick would leave the head at 0.1, so reaching 6 in one step is the work of
    // the skip alone.
    const vnl::Value typist = TypingIn(0.1);
    On(typist, "skip");
    Step(typist, element);
    EXPECT_EQ(Head(typist), 6);
    EXPECT_EQ(g_calls.events, (std::vector<std::string>{"ding:1:x"}));
    EXPECT_EQ(g_calls.perChar, (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(g_calls.complete.size(), 1u);
    EXPECT_FALSE(On(typist, "get_paused").Bool()) << "a skip runs through pauses";
    // The window array holds a head followed by its tail, so index 1 is the tail of the first
    // window.
    EXPECT_EQ(Window(typist)[1], 6) << "tails catch up at once";
}

TEST_F(TypistTickTest, SkipToPauseStopsWhereThePauseIs) {
    const vnl::Value element = Text("abc[pause]def");
    const vnl::Value typist = TypingIn(0.1);
    On(typist, "skip_to_pause");
    Step(typist, element);
    EXPECT_EQ(Head(typist), 3);
    EXPECT_TRUE(On(typist, "get_paused").Bool());
    Step(typist, element);
    EXPECT_EQ(Head(typist), 3) << "paused";
    On(typist, "unpause");
    Step(typist, element);
    // The head moves by the plain speed again, 3 + 0.1, so the skip was used up at the pause and
    // does not resume after it. The comparison allows a tolerance because 0.1 has no exact binary
    // form.
    EXPECT_NEAR(Head(typist), 3.1, 1e-9);
    // Going on after a pause opens a new window. Windows are head and tail pairs, so the second
    // one starts at index 2.
    EXPECT_EQ(Field(typist, "__window_index").Real(), 2);
}

TEST_F(TypistTickTest, ADelayWithoutDataWaitsFourHundredAndFiftyMilliseconds) {
    const vnl::Value element = Text("ab[delay]cdefgh");
    const vnl::Value typist = TypingIn(1);
    Step(typist, element);
    Step(typist, element);
    // At speed 1 a tick has a single pass: the first handles position 0, the second position 1 and
    // the third position 2, where the delay holds the head.
    Step(typist, element);  // position 2, with the delay
    ASSERT_TRUE(On(typist, "get_delay_paused").Bool());
    const double start = Now();
    EXPECT_EQ(Field(typist, "__delay_end").Real(), start + 450);
    const double head = Head(typist);
    int frames = 0;
    // The bound of 100 frames makes a delay that does not end fail the checks below instead of
    // hanging the run.
    while (On(typist, "get_delay_paused").Bool() && frames < 100) {
        Step(typist, element);
        ++frames;
        // The head is compared only while the delay still holds, because the tick that finds it
        // over also moves the head by one.
        if (On(typist, "get_delay_paused").Bool()) {
            EXPECT_EQ(Head(typist), head);
        }
    }
    EXPECT_GT(Now(), start + 450);
    // The wait ends on the first frame whose time is strictly past the end, and a frame is about
    // 16.67 ms, so it overruns by at most 17 ms.
    EXPECT_LE(Now(), start + 450 + 17) << "the first frame past the end";
    EXPECT_EQ(Field(typist, "__window_index").Real(), 2) << "a new window after the wait";
    EXPECT_EQ(Head(typist), head + 1);
}

TEST_F(TypistTickTest, NoDelayWhileSkippingIgnoringOrSynced) {
    const char* modes[] = {"skip", "ignore_delay", "sync"};
    for (const char* mode : modes) {
        SCOPED_TRACE(mode);
        // The mode's name is added to the text so that the three runs type different texts, and to
        // give them more to type.
        const vnl::Value element = Text(std::string("ab[delay,300]cdefgh").append(mode).c_str());
        const vnl::Value typist = TypingIn(1);
        if (std::strcmp(mode, "sync") == 0) {
            // Synchronising needs a playing voice, so it cannot share the call without arguments
            // below. Sound 1 lasts 0.4 s, far longer than the four frames stepped here.
            On(typist, "sync_to_sound", {Call(vnl_fn_audio_play_sound, {1.0, 1.0, false})});
        } else {
            On(typist, mode);
        }
        for (int i = 0; i < 4; ++i) Step(typist, element);
        EXPECT_FALSE(On(typist, "get_delay_paused").Bool());
        // Four ticks at speed 1 give at least 4 only if none was spent waiting; the skip goes
        // further than that.
        EXPECT_GE(Head(typist), 4);
    }
}

TEST_F(TypistTickTest, ASyncEventWaitsForTheSoundsPositionAndEndsWithTheSound) {
    const vnl::Value element = Text("ab[sync,0.2]cdefghijklmnopqrstuvwxyz");
    const vnl::Value typist = TypingIn(1);
    const vnl::Value voice = Call(vnl_fn_audio_play_sound, {1.0, 1.0, false});  // 0.4 s
    On(typist, "sync_to_sound", {voice});
    for (int i = 0; i < 3; ++i) Step(typist, element);
    ASSERT_TRUE(Field(typist, "__sync_paused").Bool());
    // The event's number is kept as a position in the sound in seconds, unlike a delay, which ends
    // at a time in milliseconds.
    EXPECT_EQ(Field(typist, "__sync_pause_end").Real(), 0.2);
    int waited = 0;
    while (Field(typist, "__sync_paused").Bool() && waited < 60) {
        EXPECT_EQ(Head(typist), 2) << "waiting for the sound";
        Step(typist, element);
        ++waited;
    }
    // The wait follows the sound's own position and ends once that is past 0.2. The same tick
    // opens a new window and moves the head from 2 to 3.
    EXPECT_GT(Call(vnl_fn_audio_sound_get_track_position, {voice}).Real(), 0.2);
    EXPECT_EQ(Field(typist, "__window_index").Real(), 2);
    EXPECT_EQ(Head(typist), 3);
    // The sound's end ends the synchronisation.
    for (int i = 0; i < 40 && Field(typist, "__sync_started").Bool(); ++i) Step(typist, element);
    EXPECT_FALSE(Field(typist, "__sync_started").Bool());
    // An infinite end marks that no sync event is being waited for.
    EXPECT_TRUE(std::isinf(Field(typist, "__sync_pause_end").Real()));
}

// A pause on the last character would hold the typist with nothing left to show, so it is dropped
// with a warning and the page completes. When another event follows at the same position the pause
// is kept, and that event stays queued until unpause.
TEST_F(TypistTickTest, APauseAtTheLastCharacterIsIgnoredUnlessAnEventFollows) {
    // The pause at position 3 of four: the last character's.
    const vnl::Value ignored = Text("abc[pause]");
    ASSERT_EQ(PageMax(ignored), 4);
    const vnl::Value typist = TypingIn(1);
    StepUntilStill(typist, ignored, 10);
    EXPECT_FALSE(On(typist, "get_paused").Bool());
    EXPECT_EQ(Warnings(),
              (std::vector<std::string>{"RedoveruVA: Warning! Ignoring [pause] command before the end of a page"}));
    EXPECT_EQ(g_calls.complete.size(), 1u);

    const vnl::Value followed = Text("abc[pause][ding,y]");
    const vnl::Value second = TypingIn(1);
    StepUntilStill(second, followed, 10);
    EXPECT_TRUE(On(second, "get_paused").Bool());
    EXPECT_TRUE(g_calls.events.empty()) << "the event after the pause waits";
    EXPECT_LT(On(second, "get_state").Real(), 1) << "an event is still queued";
    EXPECT_EQ(Call(vnl_fn_array_length, {Field(second, "__event_stack")}).Int(), 1);
    On(second, "unpause");
    Step(second, followed);
    EXPECT_EQ(g_calls.events, (std::vector<std::string>{"ding:3:y"}));
}

// The fixture's font draws letters only (a comma would be drawn, and coded,
// as "?"): "z" stands for the comma.
TEST_F(TypistTickTest, CharacterAndPairDelaysWaitTheLonger) {
    const vnl::Value element = GlyphText("azbcdefghi");
    const vnl::Value typist = TypingIn(1);
    // At position 2 both entries match, "z" with 300 and "az" with 500. The expected end is Now()
    // + 500, so the longer is taken and the two are not added to 800.
    On(typist, "character_delay_add", {"z", 300.0});
    On(typist, "character_delay_add", {"az", 500.0});
    Step(typist, element);  // position 0
    Step(typist, element);  // position 1: after "a"
    EXPECT_FALSE(On(typist, "get_delay_paused").Bool());
    Step(typist, element);  // position 2: after "az"
    ASSERT_TRUE(On(typist, "get_delay_paused").Bool());
    EXPECT_EQ(Field(typist, "__delay_end").Real(), Now() + 500);
    EXPECT_EQ(Head(typist), 2);
    // Thirty frames come to about 500 ms and the delay ends just after its time, so the 31st is
    // the one that frees the typist.
    for (int i = 0; i < 31 && On(typist, "get_delay_paused").Bool(); ++i) Step(typist, element);
    EXPECT_FALSE(On(typist, "get_delay_paused").Bool());
    EXPECT_EQ(Field(typist, "__window_index").Real(), 2);

    // Without glyph data a per-character delay is fatal.
    const vnl::Value plain = Text("azb");
    const vnl::Value other = TypingIn(1);
    On(other, "character_delay_add", {"z", 300.0});
    Frame();
    // __tick is called directly because the fixture's Tick treats a raised error as a failure,
    // while here the message itself is what is checked.
    EXPECT_EQ(Caught(other, "__tick", {plain, vnl::Value()}),
              typist_test_support::Raised(
                  "Per-character delay requires either:\n- Call `.allow_glyph_data_getter()` on the element\n- "
                  "Set `RUZOVAZO_FORCE_GLYPH_DATA_GETTER` to `true`"));
}

// The exception set is matched by character code, which comes from the glyph data. With it, the
// space in "a b" silences the second tick. Without it the codes are 0, the space in "x y" is not
// recognised, and all three ticks play.
TEST_F(TypistTickTest, PerCharacterSoundsSkipTheExceptionSet) {
    // Sounds per tick at speed 1: after "a" and "b", but not after a space.
    for (bool glyphData : {true, false}) {
        SCOPED_TRACE(glyphData ? "glyph data" : "no glyph data: every code is 0");
        const vnl::Value element = glyphData ? GlyphText("a b") : Text("x y");
        const vnl::Value typist = TypingIn(1);
        On(typist, "sound_per_char", {"snd_step", 1.0, 1.0, " "});
        std::vector<bool> played;
        double voice = -1;
        for (int i = 0; i < 3; ++i) {
            Step(typist, element);
            const double now = Field(typist, "__sound_voice").Real();
            played.push_back(now != voice);
            voice = now;
        }
        EXPECT_EQ(played, glyphData ? (std::vector<bool>{true, false, true}) : (std::vector<bool>{true, true, true}));
    }
}

TEST_F(TypistTickTest, NormalSoundsStartTheOverlapBeforeTheLastOneEnds) {
    const vnl::Value element = Text("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz");
    const vnl::Value typist = TypingIn(1);
    // The tone lasts 400 ms and the overlap is 100, so the next one is due 300 ms after a start.
    // Both pitch bounds are 1, which keeps the length fixed.
    On(typist, "sound", {"snd_long", 100.0, 1.0, 1.0});
    std::vector<double> starts;
    double voice = -1;
    // 45 frames are about 750 ms, enough for a second start, and the 52 letters keep the typist
    // typing throughout.
    for (int i = 0; i < 45; ++i) {
        Step(typist, element);
        const double now = Field(typist, "__sound_voice").Real();
        if (now != voice) {
            starts.push_back(Now());
            EXPECT_NEAR(Field(typist, "__sound_finish_time").Real(), Now() + 300, 1e-3);
        }
        voice = now;
    }
    ASSERT_GE(starts.size(), 2u);
    for (size_t i = 1; i < starts.size(); ++i) {
        EXPECT_GE(starts[i] - starts[i - 1], 300);
        // A sound can start only on a tick, so a gap may exceed 300 ms, but by less than one
        // frame.
        EXPECT_LT(starts[i] - starts[i - 1], 300 + 16.667);
    }
}

TEST_F(TypistTickTest, TypingOutAtSpeedTwoTakesFiveTicksAndSendsMethodPlusFifteen) {
    const vnl::Value element = Text("abcdefghi");
    ASSERT_EQ(PageMax(element), 10);
    const vnl::Value typist = NewTypist();
    On(typist, "out", {2.0, 0.0});
    On(typist, "function_per_char", {Fn(RecordPerChar)});
    // Ten positions at speed 2 take five ticks; the sixth value shows that the head stays at the
    // page's end.
    for (double expected : {2.0, 4.0, 6.0, 8.0, 10.0, 10.0}) {
        Step(typist, element);
        EXPECT_EQ(Head(typist), expected);
    }
    EXPECT_TRUE(g_calls.perChar.empty()) << "no callbacks typing out";
    EXPECT_EQ(On(typist, "get_state").Real(), 2);

    // The draw with the typist sends the reveal uniforms with the page.
    auto& device = *dynamic_cast<NullGfxDevice*>(g_pDevice);
    On(typist, "out", {2.0, 0.0, true});
    Frame();
    // The record is emptied just before the draw, so that the uniforms read below belong to this
    // draw and not to the earlier ticks.
    device.ClearRecord();
    On(element, "draw", {0.0, 0.0, typist});
    const std::vector<NullGfxDraw> draws = shader_record::DrawsThrough(game::shd_ruzovazo_text, device.Draws());
    ASSERT_FALSE(draws.empty());
    // The recorded uniforms are floats, so an integer one is read back by copying its bits;
    // converting the float would give another number. A missing uniform gives -1, which matches
    // none of the expected values.
    const auto integer = [&](const char* name) {
        const std::vector<float> raw = shader_record::Uniform(game::shd_ruzovazo_text, draws.back(), name, 1);
        int32_t value = -1;
        if (!raw.empty()) std::memcpy(&value, raw.data(), sizeof value);
        return value;
    };
    // The shader gets one number for both method and direction: typing out adds 15 to the method,
    // here 1.
    EXPECT_EQ(integer("u_iTypewriterMethod"), 1 + 15);
    EXPECT_EQ(integer("u_iTypewriterCharMax"), 10) << "backwards: the page's characters";
    const std::vector<float> window =
        shader_record::Uniform(game::shd_ruzovazo_text, draws.back(), "u_fTypewriterWindowArray", 1);
    ASSERT_EQ(window.size(), 1u);
    EXPECT_EQ(window[0], 10) << "the active head";
}

TEST_F(TypistTickTest, ANewPageOrASecondElementRestartsTheTypist) {
    const vnl::Value element = Text("abcdef");
    const vnl::Value typist = TypingIn(1);
    Step(typist, element);
    Step(typist, element);
    EXPECT_EQ(Head(typist), 2);
    const vnl::Value other = Text("ghijkl");
    Step(typist, other);
    // The restart and the first movement happen in the same tick, so the head is at 1. Without a
    // restart it would have gone on to 3.
    EXPECT_EQ(Head(typist), 1) << "restarted on the other element";
    EXPECT_EQ(On(typist, "get_text_element").Object(), other.Object());

    SetField(other, "__page", 1.0);  // a page the text does not have (the draw would fail)
    Frame();
    // The tick is called without a draw, which could not show the missing page. The empty message
    // means that the typist itself copes with it.
    EXPECT_EQ(Caught(typist, "__tick", {other, vnl::Value()}), "");
    EXPECT_EQ(Field(typist, "__last_page").Real(), 1);
    EXPECT_EQ(Head(typist), 0) << "reset, and nothing to type on a missing page";
}

// The known event in the text shows the queue working first. The unknown one is then pushed by
// hand, must give exactly one warning, and must not cost the typist its movement on that tick.
TEST_F(TypistTickTest, AnUnknownEventIsReportedAndTheQueueGoesOn) {
    const vnl::Value element = Text("ab[ding,q]cd");
    const vnl::Value typist = TypingIn(1);
    for (int i = 0; i < 3; ++i) Step(typist, element);
    EXPECT_EQ(g_calls.events, (std::vector<std::string>{"ding:2:q"}));

    // An event in the queue whose name has no function.
    vnl::Frame f("typist_tick_test", nullptr, nullptr);
    const vnl::Value record =
        vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_event, "nobody", vnl::Array(f, {}));
    Call(typist_test_support::vnl_fn_array_push, {Field(typist, "__event_stack"), record});
    Step(typist, element);
    EXPECT_EQ(Warnings(), (std::vector<std::string>{"RedoveruVA: Warning! Event [nobody] not recognised"}));
    EXPECT_EQ(Head(typist), 4) << "the typist goes on";
}

// Both events sit at position 2. The first pauses the typist from inside its own function, so the
// queue has to look at the pause after each event, or "later" would be recorded too.
TEST_F(TypistTickTest, AGameEventThatPausesStopsTheQueueAtOnce) {
    const vnl::Value element = Text("ab[ding,stop][ding,later]cd");
    const vnl::Value typist = TypingIn(1);
    for (int i = 0; i < 4; ++i) Step(typist, element);
    EXPECT_TRUE(On(typist, "get_paused").Bool());
    EXPECT_EQ(g_calls.events, (std::vector<std::string>{"ding:2:stop"}));
    EXPECT_EQ(Head(typist), 2);
}

// Completion when the head lands on the page's end exactly: whole steps,
// a skip from a whole position, and an empty page each complete once.
TEST_F(TypistTickTest, TheCompletionFunctionRunsOnceWhenTheHeadLandsOnTheEnd) {
    const struct {
        const char* name;
        const char* text;
        double speed;
        bool skip;
        std::vector<double> perChar;
    } cases[] = {
        {"speed 1, whole frames", "abc[ding,end]", 1, false, {1, 2, 3, 4}},
        {"a skip from a whole position", "abc[ding,end]", 1, true, {1, 2, 3, 4}},
        {"no text but the end", "[ding,end]", 1, false, {1}},
        {"an empty page", "[ding,end]", 1, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record is cleared for each case, since SetUp does it once per test and the counts
        // below are per case.
        g_calls = {};
        const vnl::Value element = Text(c.text);
        // An empty list of expected calls marks the empty-page case. Even a text without letters
        // counts 1 for its end, so a count of 0 has to be written into the page by hand.
        if (c.perChar.empty()) {
            const vnl::Value model = On(element, "__get_model", {true});
            SetField(vnl::Index(Field(model, "__pages_array"), 0), "__character_count", 0.0);
        }
        const vnl::Value typist = TypingIn(c.speed);
        if (c.skip) {
            // One tick at speed 1 puts the head on exactly 1, so the skip sets out from a whole
            // position.
            Step(typist, element);
            On(typist, "skip");
        }
        // Eight ticks are more than the four positions need, so a completion that ran again on a
        // later tick would show in the count.
        for (int i = 0; i < 8; ++i) Step(typist, element);
        EXPECT_EQ(g_calls.complete.size(), 1u);
        EXPECT_EQ(g_calls.perChar, c.perChar);
        EXPECT_EQ(g_calls.events.size(), 1u) << "the event at the end runs too";
        EXPECT_EQ(On(typist, "get_state").Real(), 1);
    }
}

}  // namespace typist_tick_test
