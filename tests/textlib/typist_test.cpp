// The typist's state and controls and its two public functions on the
// fixture's run (null device, fake clock): a new typist's fields and
// queries, in and out with their resets, pause and unpause, per-character
// delay keys, the sound settings, sync_to_sound's two fatal texts, and
// ruzovazo_typists_add_event's checks, warnings and overwrite text.
#include <cmath>
#include <string>
#include <vector>

#include "tests/textlib/typist_test_support.h"

namespace typist_test {

using typist_test_support::Raised;
using typist_test_support::TypistRun;

// These four are the link records this file needs beyond those the fixture header declares for all
// the tests; a name already listed there is not declared again here.
VNL_FUNC(audio_play_sound);
VNL_FUNC(audio_stop_sound);
VNL_FUNC(ds_map_set);
VNL_FUNC(string);

// Returns without setting a value. It and Other exist as two separate functions so that the event
// tests can tell by object identity which of them the registry holds.
RValue* Nothing(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("typist_test::Nothing", self, other, result, argc, argv);
    return f.Return();
}
RValue* Other(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("typist_test::Other", self, other, result, argc, argv);
    return f.Return();
}

class TypistTest : public TypistRun {
protected:
    // A fatal error comes back as its message and a normal return as "". A warning also gives "",
    // because it only reaches the debug log, so a test of a refusal has to look at Warnings() or
    // Registered() as well.
    std::string AddEvent(const vnl::Value& name, const vnl::Value& function) {
        return CallCaught(vnl_self_vnl_Script_ruzovazo_typists_add_event, {name, function});
    }
    vnl::Value Registry() { return Field(System(), "__typewriter_events_map"); }
    // Undefined is the answer both for a name that is absent and for one whose entry holds
    // undefined, as built-in names do, so this cannot tell those two apart.
    vnl::Value Registered(const char* name) { return Call(vnl_fn_ds_map_find_value, {Registry(), name}); }
    // Scans the whole log since it was last cleared, which is why the tests empty debug.text
    // before the call whose warnings they count.
    std::vector<std::string> Warnings() { return LogLines("RedoveruVA: Warning!"); }
};

TEST_F(TypistTest, ANewTypistIsIdleAtTheStartAndFollowsNothing) {
    const vnl::Value typist = NewTypist();
    EXPECT_EQ(On(typist, "get_state").Real(), 0);
    EXPECT_EQ(On(typist, "get_position").Real(), 0);
    EXPECT_TRUE(On(typist, "get_text_element").IsUndefined());
    // The kind is checked apart from the value, so that an undefined or numeric field cannot pass
    // as false.
    EXPECT_EQ(Field(typist, "__per_line").Kind(), uint32_t(VALUE_BOOL)) << "ruzovazo_typist's default";
    EXPECT_FALSE(Field(typist, "__per_line").Bool());
    EXPECT_TRUE(Field(NewTypist(true), "__per_line").Bool());
    // Undefined is neither direction, so the first call that sets one counts as a change and
    // resets the window, as the next test shows.
    EXPECT_TRUE(Field(typist, "__in").IsUndefined());
    // Six numbers make three pairs of head and tail; __window_index is the array position of the
    // current pair's head, so it takes the values 0, 2 and 4.
    EXPECT_EQ(Window(typist), (std::vector<double>{0, 0, 0, 0, 0, 0}));
    // Only infinity is required here and on the next line; the sign is not checked.
    EXPECT_TRUE(std::isinf(Field(typist, "__last_tick_frame").Real()));
    EXPECT_TRUE(std::isinf(Field(typist, "__sync_pause_end").Real()));
    // Exact equality can hold because the clock is the harness's fake one and this test steps no
    // frames.
    EXPECT_EQ(Field(typist, "__sound_finish_time").Real(), Now());
    EXPECT_EQ(Field(typist, "__sound_voice").Real(), -1);
    EXPECT_EQ(Field(typist, "__speed").Real(), 1);
    // Configuration calls chain: each answers the typist.
    for (const char* method : {"skip", "pause", "unpause", "ignore_delay", "character_delay_clear"}) {
        // Comparing the objects proves that the very same typist is answered, not an equal copy.
        EXPECT_EQ(On(typist, method).Object(), typist.Object()) << method;
    }
}

TEST_F(TypistTest, InAndOutRestartOnlyWhenTheDirectionChanges) {
    const vnl::Value typist = NewTypist();
    On(typist, "in", {1.0, 10.0});
    // The head starts at 0 and each other entry at 0 - 10. Had the reset run before the new
    // smoothness was stored, the entries would still show the old one.
    EXPECT_EQ(Window(typist), (std::vector<double>{0, -10, -10, -10, -10, -10})) << "smoothness stored first";
    EXPECT_EQ(On(typist, "get_position").Real(), 0);

    // Progress made, a skip asked for: `in` again keeps the progress.
    {
        vnl::Frame f("typist_test", nullptr, nullptr);
        // The test draws nothing, so progress is written by hand. The array is reached by
        // reference: the write lands in the typist's own window, as the head of 4 read below
        // confirms.
        textlib::SetIndex(f, Field(typist, "__window_array"), 0, 4.0);
    }
    SetField(typist, "__last_character", 4.0);
    On(typist, "skip");
    // Same direction as before, so the head and the counter must stay at 4 while the speed is
    // replaced.
    On(typist, "in", {2.0, 3.0});
    EXPECT_EQ(Head(typist), 4);
    EXPECT_EQ(Counter(typist), 4);
    EXPECT_EQ(Field(typist, "__speed").Real(), 2);
    EXPECT_FALSE(On(typist, "get_skip").Bool()) << "in cancels a skip";

    // out after in restarts, backwards false when not given; out again only
    // changes speed, smoothness and direction.
    On(typist, "out", {1.0, 4.0});
    // The direction changed, so the head of 4 is dropped and the window rebuilt from the new
    // smoothness: 0, then 0 - 4 throughout.
    EXPECT_EQ(Window(typist), (std::vector<double>{0, -4, -4, -4, -4, -4}));
    EXPECT_EQ(Counter(typist), 0);
    EXPECT_FALSE(Field(typist, "__backwards").Bool());
    SetField(typist, "__last_character", 2.0);
    // The third argument is the backwards flag. The direction is unchanged, so the counter set to
    // 2 survives while the flag switches on.
    On(typist, "out", {3.0, 4.0, true});
    EXPECT_EQ(Counter(typist), 2);
    EXPECT_TRUE(Field(typist, "__backwards").Bool());
    On(typist, "in", {1.0, 0.0});
    EXPECT_EQ(Counter(typist), 0) << "in after out restarts";
}

TEST_F(TypistTest, UnpauseOpensAWindowOnlyWhenPausedAndAlwaysClearsASkip) {
    const vnl::Value typist = NewTypist();
    On(typist, "in", {1.0, 2.0});
    vnl::Frame f("typist_test", nullptr, nullptr);
    // Moves only the head, leaving the tail at -2, so that the pair opened later can be told from
    // the one it came from.
    textlib::SetIndex(f, Field(typist, "__window_array"), 0, 3.0);

    On(typist, "skip");
    On(typist, "unpause");
    EXPECT_EQ(Field(typist, "__window_index").Real(), 0) << "not paused: no new window";
    EXPECT_FALSE(On(typist, "get_skip").Bool());

    On(typist, "pause");
    EXPECT_TRUE(On(typist, "get_paused").Bool());
    On(typist, "unpause");
    EXPECT_FALSE(On(typist, "get_paused").Bool());
    EXPECT_EQ(Field(typist, "__window_index").Real(), 2);
    // The first pair keeps its 3 and -2. The new pair at index 2 starts from the old head, 3, with
    // its tail one smoothness behind, 3 - 2 = 1. The third pair has not been used and still holds
    // the reset value.
    EXPECT_EQ(Window(typist), (std::vector<double>{3, -2, 3, 1, -2, -2}));
    EXPECT_EQ(Head(typist), 3);
    // The windows cycle: the third pause comes back to the first pair.
    for (int i = 0; i < 2; ++i) {
        On(typist, "pause");
        On(typist, "unpause");
    }
    // Each unpause moves the index on by 2 and wraps at 6: 2, then 4, then 0.
    EXPECT_EQ(Field(typist, "__window_index").Real(), 0);
}

TEST_F(TypistTest, PerCharacterDelaysAreKeyedByCodeOrByPair) {
    const vnl::Value typist = NewTypist();
    const struct {
        vnl::Value character;
        double delay;
        const char* key;
    } cases[] = {
        {",", 300, "44"},
        {"ab", 500, "420906795105"},  // 97 + 98 x 2^32
        {65.0, 7, "65"},              // a number is the code itself
        {"\xD0\xAF", 9, "1071"},      // one Cyrillic letter, by its code point
    };
    for (const auto& c : cases) {
        // The delay is stored under the decimal text of the character's code. The Cyrillic case is
        // two bytes of UTF-8 but one character, so it must give a single code and not the key of a
        // pair.
        EXPECT_EQ(On(typist, "character_delay_add", {c.character, c.delay}).Object(), typist.Object());
        EXPECT_EQ(Field(Field(typist, "__character_delay_dict"), c.key).Real(), c.delay) << c.key;
    }
    EXPECT_TRUE(Field(typist, "__character_delay").Bool());
    const vnl::Value dict = Field(typist, "__character_delay_dict");
    // Four cases, four entries: no two of the keys collide.
    EXPECT_EQ(Call(vnl_fn_array_length, {Call(vnl_fn_variable_struct_get_names, {dict})}).Int(), 4);
    for (const auto& c : cases) {
        // Removal has to derive the same key as the add did from each form of the argument: one
        // character, a pair or a number.
        On(typist, "character_delay_remove", {c.character});
        EXPECT_FALSE(HasField(dict, c.key)) << c.key;
    }
    EXPECT_TRUE(Field(typist, "__character_delay").Bool()) << "removal leaves the switch";
    On(typist, "character_delay_add", {",", 300.0});
    On(typist, "character_delay_clear");
    EXPECT_FALSE(Field(typist, "__character_delay").Bool());
    // The field is read afresh instead of through dict, so the check holds whether clearing
    // empties the struct or puts a new one in its place.
    EXPECT_FALSE(HasField(Field(typist, "__character_delay_dict"), "44"));

    // A number no key can hold exactly is refused, not truncated.
    for (double bad : {std::nan(""), double(INFINITY), 1e20}) {
        EXPECT_EQ(Caught(typist, "character_delay_add", {bad, 1.0}).rfind(" \nZeroruru Zavuri", 0), 0u) << bad;
    }
}

TEST_F(TypistTest, SoundSettingsWrapASingleSoundAndKeepAnExceptionSet) {
    const vnl::Value typist = NewTypist();
    On(typist, "sound", {"snd_step", 50.0, 0.9, 1.1});
    // The sound was given as a bare name and must be stored as an array of one.
    EXPECT_EQ(Call(vnl_fn_array_length, {Field(typist, "__sound_array")}).Int(), 1);
    EXPECT_EQ(Field(typist, "__sound_gain").Real(), 1) << "gain's default";
    EXPECT_EQ(Field(typist, "__sound_overlap").Real(), 50);
    EXPECT_FALSE(Field(typist, "__sound_per_char").Bool());

    On(typist, "sound_per_char", {"snd_step", 1.0, 1.0, "hello"});
    EXPECT_TRUE(Field(typist, "__sound_per_char").Bool());
    EXPECT_EQ(Field(typist, "__sound_overlap").Real(), 50) << "per-character sounds leave the overlap";
    EXPECT_FALSE(Field(typist, "__sound_per_char_interrupt").Bool());
    ASSERT_TRUE(Field(typist, "__sound_per_char_exception").Bool());
    const vnl::Value set = Field(typist, "__sound_per_char_exception_dict");
    // "hello" has five characters, but the repeated l shares one key, leaving four.
    EXPECT_EQ(Call(vnl_fn_array_length, {Call(vnl_fn_variable_struct_get_names, {set})}).Int(), 4) << "h e l o";
    for (double code : {104.0, 101.0, 108.0, 111.0}) {
        EXPECT_TRUE(Call(vnl_fn_variable_struct_exists, {set, code}).Bool()) << code;
    }
    On(typist, "sound_per_char", {"snd_step", 1.0, 1.0, vnl::Value(), 0.5, true});
    EXPECT_FALSE(Field(typist, "__sound_per_char_exception").Bool());
    // The old set stays in place when no exceptions are given, so code that uses it must test
    // __sound_per_char_exception first.
    EXPECT_EQ(Field(typist, "__sound_per_char_exception_dict").Object(), set.Object()) << "kept, not consulted";
    EXPECT_TRUE(Field(typist, "__sound_per_char_interrupt").Bool());
    EXPECT_EQ(Field(typist, "__sound_gain").Real(), 0.5);
}

TEST_F(TypistTest, SyncToSoundRefusesAssetsAndStoppedVoices) {
    const vnl::Value typist = NewTypist();
    EXPECT_EQ(Caught(typist, "sync_to_sound", {12.0}),
              Raised("Cannot synchronise to a sound asset. Please provide a sound instance (as returned by "
                     "audio_play_sound())"));
    const vnl::Value voice = Call(vnl_fn_audio_play_sound, {1.0, 1.0, false});
    // Makes sure the handle is in the range of voices, so that the refusal below comes from the
    // voice being stopped and not from its being taken for an asset like 12.
    ASSERT_GE(voice.Real(), 400000);
    Call(vnl_fn_audio_stop_sound, {voice});
    EXPECT_EQ(Caught(typist, "sync_to_sound", {voice}),
              Raised("Sound instance " + Call(vnl_fn_string, {voice}).Text() +
                     " is not playing\nCannot sync to a stopped sound instance"));
    // Neither refusal may leave the typist half synchronised.
    EXPECT_FALSE(Field(typist, "__sync_started").Bool());

    const vnl::Value playing = Call(vnl_fn_audio_play_sound, {1.0, 1.0, false});
    // Paused first, so that the resume done by sync_to_sound can be seen.
    On(typist, "pause");
    EXPECT_EQ(On(typist, "sync_to_sound", {playing}).Object(), typist.Object());
    EXPECT_TRUE(Field(typist, "__sync_started").Bool());
    EXPECT_EQ(Field(typist, "__sync_instance").Real(), playing.Real());
    EXPECT_FALSE(On(typist, "get_paused").Bool()) << "syncing resumes a paused typist";
}

TEST_F(TypistTest, AddEventChecksItsArgumentsInOrder) {
    const vnl::Value method = Fn(Nothing);
    // Fatal: the name first, then the function.
    EXPECT_EQ(AddEvent(5.0, method), Raised("Event names should be strings.\n(Input to script was \"5\")"));
    EXPECT_EQ(AddEvent("ding", vnl::Value()),
              Raised("Invalid function provided\n(Input datatype was \"undefined\")"));
    EXPECT_EQ(AddEvent("ding", "not a function"),
              Raised("Invalid function provided\n(Input datatype was \"string\")"));
    // Both fatal calls that used this name must have stopped before the registry was written.
    EXPECT_TRUE(Registered("ding").IsUndefined());

    // Warnings: nothing registered, and the first failing check only.
    Call(vnl_fn_ds_map_set, {Field(System(), "__macros_map"), "wave", method});
    Call(vnl_self_vnl_Script_ruzovazo_add_macro, {"shout", method});
    const struct {
        const char* name;
        const char* warning;
    } refused[] = {
        {"c_red", "RedoveruVA: Warning! Event name \"c_red\" has already been defined as a colour"},
        {"wave", "RedoveruVA: Warning! Event name \"wave\" has already been defined as an effect"},
        {"shout", "RedoveruVA: Warning! Macro name \"shout\" has already been defined as a macro"},
    };
    for (const auto& r : refused) {
        debug.text.clear();
        // The empty answer shows that a clash is not fatal: the call returns normally, logs one
        // warning and leaves the name unregistered.
        EXPECT_EQ(AddEvent(r.name, method), "");
        EXPECT_EQ(Warnings(), (std::vector<std::string>{r.warning})) << r.name;
        EXPECT_TRUE(Registered(r.name).IsUndefined()) << r.name;
    }
}

TEST_F(TypistTest, AddEventRegistersAndNamesWhatItReplaces) {
    const vnl::Value first = Fn(Nothing), second = Fn(Other);
    debug.text.clear();
    EXPECT_EQ(AddEvent("ding", first), "");
    EXPECT_TRUE(Warnings().empty());
    EXPECT_EQ(AddEvent("ding", second), "");
    // The warning names the function being replaced, in the text string() gives for it, and not
    // the new one.
    EXPECT_EQ(Warnings(), (std::vector<std::string>{"RedoveruVA: Warning! Overwriting event [ding] tied to \"" +
                                                    Call(vnl_fn_string, {first}).Text() + "\""}));
    EXPECT_EQ(Registered("ding").Object(), second.Object());

    debug.text.clear();
    // Writes -1 past the checks of ruzovazo_typists_add_event, which accepts only functions, to
    // reach the text used when the old entry is not a valid one.
    Call(vnl_fn_ds_map_set, {Registry(), "broken", -1.0});
    EXPECT_EQ(AddEvent("broken", first), "");
    EXPECT_EQ(Warnings(),
              (std::vector<std::string>{"RedoveruVA: Warning! Overwriting event [broken] tied to <invalid script>"}));

    // A built-in name is accepted silently (its entry holds undefined).
    debug.text.clear();
    EXPECT_EQ(AddEvent("pause", first), "");
    EXPECT_TRUE(Warnings().empty());
    // The user's function takes over the built-in name's entry in the same registry.
    EXPECT_EQ(Registered("pause").Object(), first.Object());
}

}  // namespace typist_test
