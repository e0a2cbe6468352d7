// __ruzovazo_class_typist: reveals (types in) or hides (types out) the text
// of one element character by character, or line by line. This unit holds
// the constructor with its fields, `reset` and the public controls and
// getters, the progress query `get_state` and the hand-over to a sound
// instance; the per-frame tick is in ruzovazo_typist_tick.cpp. The first
// construction puts every method on the class's static struct, with the
// library's state struct, whose frame counter the tick reads.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "runner/core/utf8.h"
#include "runner/core/value_ops.h"
#include "textlib/font/ruzovazo_font.h"
#include "textlib/font/ruzovazo_typist.h"

// Keeps the state of one typewriter effect in script-visible fields, which the controls write, the
// getters read and the tick advances. Progress is a ring of windows held in one array, each a head
// followed by its tail; the head says how far the text has been reached, in characters or in
// lines, and the tail trails it by the smoothness. `reset` rebuilds that ring, `unpause` moves on
// to the next window in it, and `get_state` turns the active one into a single progress number. A
// typist is built in a fixed order: methods on the static struct, then the starting fields, then
// `reset`, which relies on both. Most public controls return the typist itself, so calls can be
// chained.
VNL_GLOBAL(__ruzovazo_class_typist);
VNL_VAR(__ruzovazo_state);
VNL_VAR(__state);
VNL_VAR(__last_element);
VNL_VAR(__speed);
VNL_VAR(__smoothness);
VNL_VAR(__in);
VNL_VAR(__backwards);
VNL_VAR(__skip);
VNL_VAR(__skip_paused);
VNL_VAR(__drawn_since_skip);
VNL_VAR(__sound_tag_gain);
VNL_VAR(__sound_array);
VNL_VAR(__sound_overlap);
VNL_VAR(__sound_pitch_min);
VNL_VAR(__sound_pitch_max);
VNL_VAR(__sound_gain);
VNL_VAR(__sound_voice);
VNL_VAR(__sound_finish_time);
VNL_VAR(__sound_per_char);
VNL_VAR(__sound_per_char_exception);
VNL_VAR(__sound_per_char_exception_dict);
VNL_VAR(__sound_per_char_interrupt);
VNL_VAR(__ignore_delay);
VNL_VAR(__function_scope);
VNL_VAR(__function_per_char);
VNL_VAR(__function_on_complete);
VNL_VAR(__ease_method);
VNL_VAR(__ease_dx);
VNL_VAR(__ease_dy);
VNL_VAR(__ease_xscale);
VNL_VAR(__ease_yscale);
VNL_VAR(__ease_rotation);
VNL_VAR(__ease_alpha_duration);
VNL_VAR(__character_delay);
VNL_VAR(__character_delay_dict);
VNL_VAR(__per_line);
VNL_VAR(__sync_started);
VNL_VAR(__sync_instance);
VNL_VAR(__sync_paused);
VNL_VAR(__sync_pause_end);
VNL_VAR(__last_page);
VNL_VAR(__last_character);
VNL_VAR(__last_audio_character);
VNL_VAR(__last_tick_frame);
VNL_VAR(__window_index);
VNL_VAR(__window_array);
VNL_VAR(__paused);
VNL_VAR(__delay_paused);
VNL_VAR(__delay_end);
VNL_VAR(__inline_speed);
VNL_VAR(__event_stack);
VNL_VAR(__get_model);
VNL_VAR(__get_page_array);
VNL_VAR(__line_count);
VNL_VAR(__character_count);
VNL_VAR(reset);
VNL_VAR(__sync_reset);
// The runtime's millisecond clock, read once for a new typist so that its sound finish time starts
// at the present moment.
VNL_VAR(current_time);
VNL_FUNC(array_create);
VNL_FUNC(array_length);
VNL_FUNC(audio_is_playing);
VNL_FUNC(is_array);
VNL_FUNC(is_string);
VNL_FUNC(is_struct);
VNL_FUNC(math_get_epsilon);
VNL_FUNC(script_exists);
VNL_FUNC(variable_struct_get);
VNL_FUNC(variable_struct_remove);
VNL_FUNC(variable_struct_set);
VNL_FUNC(weak_ref_alive);

namespace textlib::typist {

// These three compare through the runtime's value operators instead of C++'s own, so a test on a
// head or a count comes out as the same test would in script.
bool Less(double a, double b) { return RValue_Less(vnl::Value(a).Raw(), vnl::Value(b).Raw()); }
bool Greater(double a, double b) { return RValue_Greater(vnl::Value(a).Raw(), vnl::Value(b).Raw()); }
bool Equal(double a, double b) { return RValue_Equal(vnl::Value(a).Raw(), vnl::Value(b).Raw()); }

vnl::Value Own(vnl::Frame& f) { return textlib::SelfValue(f); }

// The flag is stored just as the constructor received it, so it may be undefined; that counts as
// character by character.
bool PerLine(vnl::Frame& f) {
    const vnl::Value flag = vnl::Get(f, vnl_var___per_line);
    return !flag.IsUndefined() && flag.Bool();
}

// The index is kept as a script value and has to be checked before the cast, because converting a
// NaN or an out-of-range double to `int32_t` is undefined in C++. Callers do not test for -1; they
// hand it to an array read, which raises.
int32_t WindowIndex(vnl::Frame& f) {
    const double index = vnl::Get(f, vnl_var___window_index).Real();
    // Anything but 0, 2 or 4 reads as -1, which the array read refuses
    // with the runtime's own error.
    if (!std::isfinite(index) || index < 0 || index > kWindowValues - 2 || index != std::floor(index)) return -1;
    return int32_t(index);
}

// The head is counted in the unit the typist works in: characters normally, lines when it reveals
// line by line.
double ActiveHead(vnl::Frame& f) {
    return vnl::Index(vnl::Get(f, vnl_var___window_array), WindowIndex(f)).Real();
}

// Writes the head slot alone. The tail in the next slot keeps its value, so the distance between
// the two may change here.
void SetActiveHead(vnl::Frame& f, double head) {
    const int32_t index = WindowIndex(f);
    const vnl::Value window = vnl::Get(f, vnl_var___window_array);
    vnl::Index(window, index);  // raises for an index outside the array
    textlib::SetIndex(f, window, index, head);
}

// Moves on to the next head and tail pair, wrapping round at the end of the array: from index 2 to
// 4, and from 4 back to 0. The window left behind keeps its values until the ring comes round to
// it again. With a head of 10 and a smoothness of 3, the new window holds 10 and 7.
void OpenWindow(vnl::Frame& f, double head) {
    const vnl::Value window = vnl::Get(f, vnl_var___window_array);
    const int32_t current = WindowIndex(f);
    vnl::Index(window, current);  // raises for a window index that names no head
    const int32_t index = (current + 2) % kWindowValues;
    // Reading the tail slot proves that the array holds the whole pair. It happens before the
    // first write, so an array that is too short raises while the old window is still the active
    // one.
    vnl::Index(window, index + 1);
    vnl::Set(f, vnl_var___window_index, index);
    textlib::SetIndex(f, window, index, head);
    textlib::SetIndex(f, window, index + 1, head - vnl::Get(f, vnl_var___smoothness).Real());
}

// Only numbers and references are passed to `script_exists`; a value of another kind, such as a
// string, a struct or undefined, is answered with false without the call.
bool IsScript(vnl::Frame& f, const vnl::Value& value) {
    const uint32_t kind = value.Kind();
    if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_REF) return false;
    return vnl::Call(f, vnl_fn_script_exists, value).Bool();
}

// Makes an array index out of a script number. A fraction is cut off, so 2.7 gives 2, while a
// negative, non-finite or too large number gives -1 for the array read to refuse.
int32_t CheckedIndex(double index) {
    if (!std::isfinite(index) || index < 0 || index >= 2147483647.0) return -1;
    return int32_t(index);
}

// Reads the element behind a weak reference. Both callers in this unit ask `weak_ref_alive` first,
// and a new caller has to do the same.
vnl::Value WeakTarget(vnl::Frame& f, const vnl::Value& weak) {
    return vnl::Call(f, vnl_fn_variable_struct_get, weak, "ref");
}

// Packs one or two code points into a single whole number and returns it as text, to serve as a
// member name in the delay struct. The first code takes the low 32 bits and the second the bits
// above: "a" gives "97", and "ab" gives 97 + 98 * 2^32, or "420906795105". An empty result means
// that the codes were out of range.
std::string DelayKey(double first, double second) {
    constexpr double kFirstLimit = 4294967296.0;  // 2^32
    constexpr double kSecondLimit = 2097152.0;    // 2^21: the key stays below 2^53
    // The finite tests are needed besides the range tests, since every ordered comparison with NaN
    // is false and a NaN would otherwise slip through to the integer casts.
    if (!std::isfinite(first) || !std::isfinite(second) || std::fabs(first) >= kFirstLimit || second < 0 ||
        second >= kSecondLimit) {
        return std::string();
    }
    // The shift is done on 64-bit integers; in 32 bits the second code would be lost.
    const int64_t key = int64_t(std::trunc(first)) + (int64_t(std::trunc(second)) << 32);
    return std::to_string(key);
}

}  // namespace textlib::typist

namespace ruzovazo_class_typist {

using namespace textlib::typist;

// Stands for a moment that is never reached when positive, and for one that has already passed
// when negative.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The dividing line used by `sync_to_sound`: a number below it is taken for a sound asset, a
// number from it upwards for a playing instance.
constexpr double kFirstSoundInstance = 400000;

// Only undefined is replaced. An explicit false or 0 is kept, which is what lets `skip(false)`
// switch a skip off.
vnl::Value OrDefault(const vnl::Value& value, const vnl::Value& fallback) {
    return value.IsUndefined() ? fallback : value;
}

// A sounds argument as an array: an array as it is, anything else wrapped.
vnl::Value SoundArray(vnl::Frame& f, const vnl::Value& sounds) {
    // The type test is all that is done here. A single sound, or even undefined, becomes an array
    // of one entry, so the field holds an array whatever was given.
    if (vnl::Call(f, vnl_fn_is_array, sounds).Bool()) return sounds;
    return vnl::Array(f, {sounds});
}

// The delay key of a character argument: a string's first code point with
// its second (0 without one) in the upper half; a number as the first code.
// A number that no exact key can hold is the library's error.
std::string CharacterKey(vnl::Frame& f, const vnl::Value& character) {
    double first = 0, second = 0;
    if (vnl::Call(f, vnl_fn_is_string, character).Bool()) {
        const std::string text = character.Text();
        // `walk` points into the buffer of `text` and moves on with each decoded character, so the
        // string has to outlive it. Characters after the second are ignored: "abc" gives the same
        // key as "ab".
        const char* walk = text.c_str();
        first = UTF8_DecodeChar(&walk);
        second = UTF8_DecodeChar(&walk);
    } else {
        first = character.Real();
    }
    std::string key = DelayKey(first, second);
    if (key.empty()) {
        textlib::Error(f, {"Character delay key must be a whole number of at most 32 bits (got ", character, ")"});
    }
    return key;
}

// The fields a new typist starts with, in order, before its reset.
void SetFields(vnl::ScriptScope& f) {
    const vnl::Value undefined;
    const struct {
        const LinkRecord* field;
        vnl::Value value;
    } fields[] = {
        {&vnl_var___last_element, undefined},
        {&vnl_var___speed, 1.0},
        {&vnl_var___smoothness, 0.0},
        {&vnl_var___in, undefined},
        {&vnl_var___backwards, false},
        {&vnl_var___skip, false},
        {&vnl_var___skip_paused, false},
        {&vnl_var___drawn_since_skip, false},
        {&vnl_var___sound_tag_gain, 1.0},
        {&vnl_var___sound_array, undefined},
        {&vnl_var___sound_overlap, 0.0},
        {&vnl_var___sound_pitch_min, 1.0},
        {&vnl_var___sound_pitch_max, 1.0},
        {&vnl_var___sound_gain, 1.0},
        {&vnl_var___sound_voice, -1.0},
        {&vnl_var___sound_finish_time, vnl::Get(f, vnl_var_current_time)},
        {&vnl_var___sound_per_char, false},
        {&vnl_var___sound_per_char_exception, false},
        {&vnl_var___sound_per_char_exception_dict, undefined},
        {&vnl_var___sound_per_char_interrupt, false},
        {&vnl_var___ignore_delay, false},
        {&vnl_var___function_scope, undefined},
        {&vnl_var___function_per_char, undefined},
        {&vnl_var___function_on_complete, undefined},
        {&vnl_var___ease_method, vnl::Value::Adopt(RValue_MakeInt64(1))},
        {&vnl_var___ease_dx, 0.0},
        {&vnl_var___ease_dy, 0.0},
        {&vnl_var___ease_xscale, 1.0},
        {&vnl_var___ease_yscale, 1.0},
        {&vnl_var___ease_rotation, 0.0},
        {&vnl_var___ease_alpha_duration, 1.0},
        {&vnl_var___character_delay, false},
        {&vnl_var___character_delay_dict, vnl::Struct()},
        {&vnl_var___per_line, f.Arg(0)},
        {&vnl_var___sync_started, false},
        {&vnl_var___sync_instance, undefined},
        {&vnl_var___sync_paused, false},
        {&vnl_var___sync_pause_end, kInfinity},
    };
    // The table is built anew on each call, so every typist gets a delay struct of its own. The
    // smoothness must be in place before `reset` runs, because `reset` takes the window tails from
    // it.
    for (const auto& start : fields) vnl::Set(f, *start.field, start.value);
}

}  // namespace ruzovazo_class_typist

// reset(): the progress on the followed page back to its start: no
// position processed, one window at 0 (the others and every tail the
// smoothness behind), no pause, delay or pending event, speed factor 1, no
// skip.
RUZOVAZO_TYPIST_METHOD(reset) {
    RUZOVAZO_TYPIST_SCOPE(reset);
    using namespace ruzovazo_class_typist;
    f.Line(1);
    // Page and position go back to 0, while the followed element, the direction and the speed are
    // left alone; the same text can then be typed again with the same settings.
    vnl::Set(f, vnl_var___last_page, 0.0);
    vnl::Set(f, vnl_var___last_character, 0.0);
    vnl::Set(f, vnl_var___last_audio_character, 0.0);
    // Minus infinity lies before every finite frame number, so no real frame can be mistaken for
    // the one last ticked.
    vnl::Set(f, vnl_var___last_tick_frame, -kInfinity);
    f.Line(2);
    vnl::Set(f, vnl_var___window_index, 0.0);
    const double smoothness = vnl::Get(f, vnl_var___smoothness).Real();
    // All slots are filled with the negative smoothness and then the first head is set to 0. With
    // a smoothness of 5 the active pair is 0 and -5, and the heads and tails of the other windows
    // all stand at -5.
    const vnl::Value window = vnl::Call(f, vnl_fn_array_create, textlib::typist::kWindowValues, -smoothness);
    textlib::SetIndex(f, window, 0, 0.0);
    vnl::Set(f, vnl_var___window_array, window);
    f.Line(3);
    vnl::Set(f, vnl_var___paused, false);
    vnl::Set(f, vnl_var___delay_paused, false);
    vnl::Set(f, vnl_var___delay_end, -1.0);
    vnl::Set(f, vnl_var___inline_speed, 1.0);
    // A fresh array drops the events that were still waiting. This matters to `get_state`, which
    // holds the progress below 1 as long as the array has entries.
    vnl::Set(f, vnl_var___event_stack, vnl::Array(f, {}));
    // The skip itself is cleared, but `__skip_paused` and the sound synchronisation fields keep
    // their values; `__sync_reset` is what clears the latter.
    vnl::Set(f, vnl_var___skip, false);
    vnl::Set(f, vnl_var___drawn_since_skip, false);
    return f.Return(Own(f));
}

// in(speed, smoothness): types in; the progress restarts unless the typist
// was already typing in.
RUZOVAZO_TYPIST_METHOD(in) {
    RUZOVAZO_TYPIST_SCOPE(in);
    using namespace ruzovazo_class_typist;
    // The former direction has to be read before `__in` is overwritten, as the test for a restart
    // below depends on it.
    const vnl::Value old = vnl::Get(f, vnl_var___in);
    f.Line(1);
    vnl::Set(f, vnl_var___in, true);
    // Cancels a backwards order left over from an earlier `out`.
    vnl::Set(f, vnl_var___backwards, false);
    vnl::Set(f, vnl_var___speed, f.Arg(0));
    vnl::Set(f, vnl_var___smoothness, f.Arg(1));
    vnl::Set(f, vnl_var___skip, false);
    f.Line(2);
    // The reset comes after the new smoothness is stored, since it builds the tails from it. If
    // the typist was already typing in, no reset happens and this call leaves the existing windows
    // as they are, tails included.
    if (old.IsUndefined() || !old.Bool()) textlib::CallOn(f, Own(f), vnl_var_reset);
    return f.Return(Own(f));
}

// out(speed, smoothness, backwards = false): types out; the progress
// restarts unless the typist was already typing out.
RUZOVAZO_TYPIST_METHOD(out) {
    RUZOVAZO_TYPIST_SCOPE(out);
    using namespace ruzovazo_class_typist;
    // Read ahead of the write below, for the same reason as in `in`.
    const vnl::Value old = vnl::Get(f, vnl_var___in);
    f.Line(1);
    vnl::Set(f, vnl_var___in, false);
    vnl::Set(f, vnl_var___backwards, OrDefault(f.Arg(2), false));
    vnl::Set(f, vnl_var___speed, f.Arg(0));
    vnl::Set(f, vnl_var___smoothness, f.Arg(1));
    vnl::Set(f, vnl_var___skip, false);
    f.Line(2);
    // Undefined counts as a change of direction too, so the first `out` on a new typist also
    // resets. Typing out begins at head 0 again, which `get_state` reports as 1 and not as 0.
    if (old.IsUndefined() || old.Bool()) textlib::CallOn(f, Own(f), vnl_var_reset);
    return f.Return(Own(f));
}

// skip(state = true): the next tick finishes at once, through pauses.
RUZOVAZO_TYPIST_METHOD(skip) {
    RUZOVAZO_TYPIST_SCOPE(skip);
    using namespace ruzovazo_class_typist;
    vnl::Set(f, vnl_var___skip, OrDefault(f.Arg(0), true));
    // This flag is the whole difference from `skip_to_pause`: true carries the skip through
    // pauses, false lets it end at one.
    vnl::Set(f, vnl_var___skip_paused, true);
    vnl::Set(f, vnl_var___drawn_since_skip, false);
    // A delay that ends at minus infinity is already over, so a wait in progress cannot hold the
    // skip back. This is set even when the argument is false.
    vnl::Set(f, vnl_var___delay_end, -kInfinity);
    return f.Return(Own(f));
}

// skip_to_pause(state = true): the next tick runs on to the next pause.
RUZOVAZO_TYPIST_METHOD(skip_to_pause) {
    RUZOVAZO_TYPIST_SCOPE(skip_to_pause);
    using namespace ruzovazo_class_typist;
    vnl::Set(f, vnl_var___skip, OrDefault(f.Arg(0), true));
    // Cleared explicitly, because an earlier `skip` may have left it true and `reset` does not
    // touch it.
    vnl::Set(f, vnl_var___skip_paused, false);
    vnl::Set(f, vnl_var___drawn_since_skip, false);
    vnl::Set(f, vnl_var___delay_end, -kInfinity);
    return f.Return(Own(f));
}

// Called without an argument it switches the setting on. It only stores the flag; the end time of
// a delay already running is not changed here.
RUZOVAZO_TYPIST_METHOD(ignore_delay) {
    RUZOVAZO_TYPIST_SCOPE(ignore_delay);
    vnl::Set(f, vnl_var___ignore_delay, ruzovazo_class_typist::OrDefault(f.Arg(0), true));
    return f.Return(textlib::typist::Own(f));
}

// sound(sounds, overlap, pitch_min, pitch_max, gain = 1): one typing sound
// at a time, the next allowed `overlap` milliseconds before one ends.
RUZOVAZO_TYPIST_METHOD(sound) {
    RUZOVAZO_TYPIST_SCOPE(sound);
    using namespace ruzovazo_class_typist;
    f.Line(1);
    // Sounds, overlap and pitch limits have no defaults and are stored as given; the gain alone
    // falls back to 1.
    vnl::Set(f, vnl_var___sound_array, SoundArray(f, f.Arg(0)));
    vnl::Set(f, vnl_var___sound_overlap, f.Arg(1));
    vnl::Set(f, vnl_var___sound_pitch_min, f.Arg(2));
    vnl::Set(f, vnl_var___sound_pitch_max, f.Arg(3));
    vnl::Set(f, vnl_var___sound_gain, OrDefault(f.Arg(4), 1.0));
    // Leaves the per-character mode of an earlier `sound_per_char`. Its exceptions and interrupt
    // setting stay stored but are not cleared.
    vnl::Set(f, vnl_var___sound_per_char, false);
    return f.Return(Own(f));
}

// sound_per_char(sounds, pitch_min, pitch_max, exceptions, gain = 1,
// interrupt = false): a sound for each character typed, but for the
// characters of the exception string.
RUZOVAZO_TYPIST_METHOD(sound_per_char) {
    RUZOVAZO_TYPIST_SCOPE(sound_per_char);
    using namespace ruzovazo_class_typist;
    f.Line(1);
    // Switches the mode over; the overlap set by an earlier `sound` stays in its field.
    vnl::Set(f, vnl_var___sound_per_char, true);
    vnl::Set(f, vnl_var___sound_array, SoundArray(f, f.Arg(0)));
    vnl::Set(f, vnl_var___sound_pitch_min, f.Arg(1));
    vnl::Set(f, vnl_var___sound_pitch_max, f.Arg(2));
    vnl::Set(f, vnl_var___sound_gain, OrDefault(f.Arg(4), 1.0));
    vnl::Set(f, vnl_var___sound_per_char_interrupt, OrDefault(f.Arg(5), false));
    f.Line(2);
    const vnl::Value exceptions = f.Arg(3);
    // Anything but a string, including an omitted argument, means no exceptions.
    if (vnl::Call(f, vnl_fn_is_string, exceptions).Bool()) {
        vnl::Set(f, vnl_var___sound_per_char_exception, true);
        const vnl::Value set = vnl::Struct();
        // One walk over the text: a long exception string costs its length.
        const std::string text = exceptions.Text();
        // Each decode moves `walk` past one whole UTF-8 character, so the loop ends at the
        // terminating zero and an empty string adds nothing.
        for (const char* walk = text.c_str(); *walk != '\0';) {
            const double code = UTF8_DecodeChar(&walk);
            // The code point is the member name and the struct works as a set: "a!a" leaves two
            // members, for 97 and 33, as the second "a" only overwrites the first.
            vnl::Call(f, vnl_fn_variable_struct_set, set, code, true);
        }
        vnl::Set(f, vnl_var___sound_per_char_exception_dict, set);
    } else {
        // Only the flag is cleared. An older exception struct stays in its field, so the flag has
        // to be consulted before the struct.
        vnl::Set(f, vnl_var___sound_per_char_exception, false);
    }
    return f.Return(Own(f));
}

// The callback is stored without a check, so a wrong kind of value is not noticed at this call.
// `reset` does not touch it, and it therefore survives a restart.
RUZOVAZO_TYPIST_METHOD(function_per_char) {
    RUZOVAZO_TYPIST_SCOPE(function_per_char);
    vnl::Set(f, vnl_var___function_per_char, f.Arg(0));
    return f.Return(textlib::typist::Own(f));
}

// Kept in the same way as the per-character callback, unchecked and across resets.
RUZOVAZO_TYPIST_METHOD(function_on_complete) {
    RUZOVAZO_TYPIST_SCOPE(function_on_complete);
    vnl::Set(f, vnl_var___function_on_complete, f.Arg(0));
    return f.Return(textlib::typist::Own(f));
}

// Stores the scope as given; until this is called the field is undefined, and
// `get_execution_scope` returns just that.
RUZOVAZO_TYPIST_METHOD(execution_scope) {
    RUZOVAZO_TYPIST_SCOPE(execution_scope);
    vnl::Set(f, vnl_var___function_scope, f.Arg(0));
    return f.Return(textlib::typist::Own(f));
}

// Only the flag changes. The window stays where it is, which gives `unpause` the head to continue
// from; pausing twice has no further effect.
RUZOVAZO_TYPIST_METHOD(pause) {
    RUZOVAZO_TYPIST_SCOPE(pause);
    vnl::Set(f, vnl_var___paused, true);
    return f.Return(textlib::typist::Own(f));
}

// unpause(): a paused typist goes on in a new window from where it stopped;
// a skip is cancelled either way.
RUZOVAZO_TYPIST_METHOD(unpause) {
    RUZOVAZO_TYPIST_SCOPE(unpause);
    using namespace textlib::typist;
    f.Line(1);
    // This must come before the flag is cleared below, or the test would never succeed. The new
    // window starts at the old head: stopped at 12 with a smoothness of 4, it holds 12 and 8.
    // Without a pause no window is opened, so repeated calls do not use up the ring.
    if (vnl::Get(f, vnl_var___paused).Bool()) OpenWindow(f, ActiveHead(f));
    f.Line(2);
    vnl::Set(f, vnl_var___skip, false);
    vnl::Set(f, vnl_var___paused, false);
    return f.Return(Own(f));
}

// ease(method, dx, dy, xscale, yscale, rotation, alpha_duration): the start
// transform of an appearing glyph, for the text shader, stored as given.
RUZOVAZO_TYPIST_METHOD(ease) {
    RUZOVAZO_TYPIST_SCOPE(ease);
    // The order of this table is the order of the script arguments, as the loop pairs them by
    // position. Moving an entry changes what callers set.
    const LinkRecord* fields[] = {&vnl_var___ease_method, &vnl_var___ease_dx,       &vnl_var___ease_dy,
                                  &vnl_var___ease_xscale, &vnl_var___ease_yscale,   &vnl_var___ease_rotation,
                                  &vnl_var___ease_alpha_duration};
    for (int32_t i = 0; i < int32_t(std::size(fields)); ++i) vnl::Set(f, *fields[i], f.Arg(i));
    return f.Return(textlib::typist::Own(f));
}

// character_delay_add(character, milliseconds): a wait after the character,
// or after a pair of characters given as a two-character string.
RUZOVAZO_TYPIST_METHOD(character_delay_add) {
    RUZOVAZO_TYPIST_SCOPE(character_delay_add);
    using namespace ruzovazo_class_typist;
    f.Line(1);
    // A single character and a pair have different keys, so delays for "a" and "ab" exist side by
    // side.
    const std::string key = CharacterKey(f, f.Arg(0));
    f.Line(2);
    vnl::Set(f, vnl_var___character_delay, true);
    // Adding the same character or pair again replaces its earlier wait; the times are not summed.
    vnl::Call(f, vnl_fn_variable_struct_set, vnl::Get(f, vnl_var___character_delay_dict), key, f.Arg(1));
    return f.Return(Own(f));
}

RUZOVAZO_TYPIST_METHOD(character_delay_remove) {
    RUZOVAZO_TYPIST_SCOPE(character_delay_remove);
    using namespace ruzovazo_class_typist;
    f.Line(1);
    // The key is built as in `character_delay_add`, so a pair must be named in full: removing "a"
    // leaves the delay of "ab" in place. The flag for character delays stays on even when the last
    // entry goes.
    const std::string key = CharacterKey(f, f.Arg(0));
    vnl::Call(f, vnl_fn_variable_struct_remove, vnl::Get(f, vnl_var___character_delay_dict), key);
    return f.Return(Own(f));
}

// Both the flag and the entries go. The struct is replaced by an empty one and never by undefined,
// so a later `character_delay_add` can write to it directly.
RUZOVAZO_TYPIST_METHOD(character_delay_clear) {
    RUZOVAZO_TYPIST_SCOPE(character_delay_clear);
    vnl::Set(f, vnl_var___character_delay, false);
    vnl::Set(f, vnl_var___character_delay_dict, vnl::Struct());
    return f.Return(textlib::typist::Own(f));
}

// sync_to_sound(instance): the typist waits for the playing sound instance
// at each "sync" event; a sound asset or a stopped instance is fatal.
RUZOVAZO_TYPIST_METHOD(sync_to_sound) {
    RUZOVAZO_TYPIST_SCOPE(sync_to_sound);
    using namespace ruzovazo_class_typist;
    const vnl::Value instance = f.Arg(0);
    f.Line(1);
    // This test and the next come before the first write, so a refused instance leaves the pause
    // and any earlier synchronisation untouched.
    if (RValue_Less(instance.Raw(), vnl::Value(kFirstSoundInstance).Raw())) {
        textlib::Error(f, {"Cannot synchronise to a sound asset. Please provide a sound instance (as returned by "
                           "audio_play_sound())"});
        return f.Return(Own(f));
    }
    f.Line(2);
    if (!vnl::Call(f, vnl_fn_audio_is_playing, instance).Bool()) {
        textlib::Error(f, {"Sound instance ", instance, " is not playing\nCannot sync to a stopped sound instance"});
        return f.Return(Own(f));
    }
    f.Line(3);
    vnl::Set(f, vnl_var___paused, false);
    vnl::Set(f, vnl_var___delay_paused, false);
    // The old synchronisation must be cleared before the two fields below are set, since
    // `__sync_reset` would wipe them. It also drops a sync pause that was still waiting on the
    // former sound.
    textlib::CallOn(f, Own(f), vnl_var___sync_reset);
    vnl::Set(f, vnl_var___sync_started, true);
    vnl::Set(f, vnl_var___sync_instance, instance);
    return f.Return(Own(f));
}

// Brings the sync fields back to the values a new typist starts with. The infinite pause end means
// that no playing position reaches it until a real one is stored. Unlike the public controls it
// does not return the typist.
RUZOVAZO_TYPIST_METHOD(__sync_reset) {
    RUZOVAZO_TYPIST_SCOPE(__sync_reset);
    vnl::Set(f, vnl_var___sync_started, false);
    vnl::Set(f, vnl_var___sync_instance, vnl::Value());
    vnl::Set(f, vnl_var___sync_paused, false);
    vnl::Set(f, vnl_var___sync_pause_end, ruzovazo_class_typist::kInfinity);
    return f.Return();
}

// Stored as given and left alone by `reset`, so it holds for later pages and restarts too.
RUZOVAZO_TYPIST_METHOD(set_sound_tag_gain) {
    RUZOVAZO_TYPIST_SCOPE(set_sound_tag_gain);
    vnl::Set(f, vnl_var___sound_tag_gain, f.Arg(0));
    return f.Return(textlib::typist::Own(f));
}

// Defines a method that hands back the raw field, with no conversion and no default: a value
// passed to a control comes back in the form it was stored.
#define RUZOVAZO_TYPIST_GETTER(name, field)     \
    RUZOVAZO_TYPIST_METHOD(name) {              \
        RUZOVAZO_TYPIST_SCOPE(name);            \
        return f.Return(vnl::Get(f, field));    \
    }

RUZOVAZO_TYPIST_GETTER(get_skip, vnl_var___skip)
RUZOVAZO_TYPIST_GETTER(get_ignore_delay, vnl_var___ignore_delay)
RUZOVAZO_TYPIST_GETTER(get_delay_paused, vnl_var___delay_paused)
RUZOVAZO_TYPIST_GETTER(get_paused, vnl_var___paused)
RUZOVAZO_TYPIST_GETTER(get_execution_scope, vnl_var___function_scope)
RUZOVAZO_TYPIST_GETTER(get_sound_tag_gain, vnl_var___sound_tag_gain)

// get_position(): the active head; 0 before `in` or `out`.
RUZOVAZO_TYPIST_METHOD(get_position) {
    RUZOVAZO_TYPIST_SCOPE(get_position);
    // The test is on the direction and not on the element, so a position can be read before the
    // typist follows any text.
    if (vnl::Get(f, vnl_var___in).IsUndefined()) return f.Return(0.0);
    return f.Return(textlib::typist::ActiveHead(f));
}

// get_text_element(): the followed element while it lives.
RUZOVAZO_TYPIST_METHOD(get_text_element) {
    RUZOVAZO_TYPIST_SCOPE(get_text_element);
    const vnl::Value weak = vnl::Get(f, vnl_var___last_element);
    // The liveness test covers an element that was freed after the typist began to follow it; both
    // cases return nothing.
    if (weak.IsUndefined() || !vnl::Call(f, vnl_fn_weak_ref_alive, weak).Bool()) return f.Return();
    return f.Return(textlib::typist::WeakTarget(f, weak));
}

// get_state(): 0 to 1 while typing in (1 complete), 1 to 2 while typing out
// (2 gone). A page that still waits for a delay or has events left never
// reports exactly 1.
RUZOVAZO_TYPIST_METHOD(get_state) {
    RUZOVAZO_TYPIST_SCOPE(get_state);
    using namespace textlib::typist;
    f.Line(1);
    const vnl::Value weak = vnl::Get(f, vnl_var___last_element);
    // This comes before the test of the direction: a typist that follows no element reports 0 even
    // after `in` or `out`.
    if (weak.IsUndefined() || vnl::Get(f, vnl_var___last_page).IsUndefined() ||
        vnl::Get(f, vnl_var___last_character).IsUndefined()) {
        return f.Return(0.0);
    }
    f.Line(2);
    const vnl::Value in = vnl::Get(f, vnl_var___in);
    // An element is followed but no direction was ever chosen, so its text counts as fully shown.
    if (in.IsUndefined()) return f.Return(1.0);
    f.Line(3);
    // A vanished element, like a missing model below, counts as gone in either direction.
    if (!vnl::Call(f, vnl_fn_weak_ref_alive, weak).Bool()) return f.Return(2.0);
    f.Line(4);
    const vnl::Value model = textlib::CallOn(f, WeakTarget(f, weak), vnl_var___get_model, {true});
    if (!vnl::Call(f, vnl_fn_is_struct, model).Bool()) return f.Return(2.0);
    f.Line(5);
    const vnl::Value pages = textlib::CallOn(f, model, vnl_var___get_page_array);
    const vnl::Value lastPage = vnl::Get(f, vnl_var___last_page);
    // Guards the page read below. With two pages, a last page of 2 is already past the end and the
    // result is 1, also while typing out.
    if (!RValue_Greater(vnl::Call(f, vnl_fn_array_length, pages).Raw(), lastPage.Raw())) return f.Return(1.0);
    f.Line(6);
    const vnl::Value page = vnl::Index(pages, CheckedIndex(lastPage.Real()));
    // The count has to be in the same unit as the head, so it follows the per-line setting.
    const double max = vnl::Member(page, PerLine(f) ? vnl_var___line_count : vnl_var___character_count).Real();
    // An empty page has nothing to reveal and counts as complete. Leaving here also keeps the
    // divisor below from being 0 when the smoothness is 0.
    if (!Greater(max, 0)) return f.Return(1.0);
    f.Line(7);
    const double s = vnl::Get(f, vnl_var___smoothness).Real();
    const int32_t index = WindowIndex(f);
    const vnl::Value window = vnl::Get(f, vnl_var___window_array);
    const double head = vnl::Index(window, index).Real();
    const double tail = vnl::Index(window, index + 1).Real();
    // The full way is `max + s`: the head covers `max`, then the tail covers the last stretch of
    // `s`. With 10 characters and a smoothness of 5, head 0 and tail -5 give 0, head 10 and tail 5
    // give 10/15, and head 10 with tail 10 gives (10 + 5)/15 = 1. The inner maximum keeps a tail
    // that has not yet reached that stretch from counting negatively, and the clamp catches a head
    // or tail beyond the end.
    const double p = std::clamp((head + std::max(0.0, tail + s - max)) / (max + s), 0.0, 1.0);
    f.Line(8);
    if (in.Bool()) {
        const bool waiting = vnl::Get(f, vnl_var___delay_paused).Bool() ||
                             vnl::Call(f, vnl_fn_array_length, vnl::Get(f, vnl_var___event_stack)).Real() > 0;
        if (waiting) {
            const double epsilon = vnl::Call(f, vnl_fn_math_get_epsilon).Real();
            // Two epsilons below 1 is further away than the tolerance of the runtime's comparison,
            // so a script test for `== 1` fails until the wait is over. A smaller progress passes
            // unchanged.
            return f.Return(std::min(1 - 2 * epsilon, p));
        }
        return f.Return(p);
    }
    f.Line(9);
    // Shifts the same progress into the range from 1 to 2. The cap for delays and pending events
    // applies to typing in alone.
    return f.Return(1 + p);
}

namespace ruzovazo_class_typist {

// The class's methods, in the order they are put on the static struct.
const struct {
    // The name scripts call the method by, and also the one internal calls look up: the
    // constructor, `in` and `out` find `reset` through it, and `sync_to_sound` finds
    // `__sync_reset`.
    const char* name;
    ScriptFunction function;
} kMethods[] = {
    {"reset", vnl_Script___ruzovazo_class_typist_reset},
    {"in", vnl_Script___ruzovazo_class_typist_in},
    {"out", vnl_Script___ruzovazo_class_typist_out},
    {"skip", vnl_Script___ruzovazo_class_typist_skip},
    {"skip_to_pause", vnl_Script___ruzovazo_class_typist_skip_to_pause},
    {"ignore_delay", vnl_Script___ruzovazo_class_typist_ignore_delay},
    {"sound", vnl_Script___ruzovazo_class_typist_sound},
    {"sound_per_char", vnl_Script___ruzovazo_class_typist_sound_per_char},
    {"function_per_char", vnl_Script___ruzovazo_class_typist_function_per_char},
    {"function_on_complete", vnl_Script___ruzovazo_class_typist_function_on_complete},
    {"execution_scope", vnl_Script___ruzovazo_class_typist_execution_scope},
    {"pause", vnl_Script___ruzovazo_class_typist_pause},
    {"unpause", vnl_Script___ruzovazo_class_typist_unpause},
    {"ease", vnl_Script___ruzovazo_class_typist_ease},
    {"character_delay_add", vnl_Script___ruzovazo_class_typist_character_delay_add},
    {"character_delay_remove", vnl_Script___ruzovazo_class_typist_character_delay_remove},
    {"character_delay_clear", vnl_Script___ruzovazo_class_typist_character_delay_clear},
    {"sync_to_sound", vnl_Script___ruzovazo_class_typist_sync_to_sound},
    {"__sync_reset", vnl_Script___ruzovazo_class_typist___sync_reset},
    {"set_sound_tag_gain", vnl_Script___ruzovazo_class_typist_set_sound_tag_gain},
    {"get_skip", vnl_Script___ruzovazo_class_typist_get_skip},
    {"get_ignore_delay", vnl_Script___ruzovazo_class_typist_get_ignore_delay},
    {"get_delay_paused", vnl_Script___ruzovazo_class_typist_get_delay_paused},
    {"get_paused", vnl_Script___ruzovazo_class_typist_get_paused},
    {"get_execution_scope", vnl_Script___ruzovazo_class_typist_get_execution_scope},
    {"get_sound_tag_gain", vnl_Script___ruzovazo_class_typist_get_sound_tag_gain},
    {"get_position", vnl_Script___ruzovazo_class_typist_get_position},
    {"get_text_element", vnl_Script___ruzovazo_class_typist_get_text_element},
    {"get_state", vnl_Script___ruzovazo_class_typist_get_state},
    {"__associate", vnl_Script___ruzovazo_class_typist___associate},
    {"__process_event_stack", vnl_Script___ruzovazo_class_typist___process_event_stack},
    {"__play_sound", vnl_Script___ruzovazo_class_typist___play_sound},
    {"__execute_function_per_character", vnl_Script___ruzovazo_class_typist___execute_function_per_character},
    {"__execute_function_on_complete", vnl_Script___ruzovazo_class_typist___execute_function_on_complete},
    {"__tick", vnl_Script___ruzovazo_class_typist___tick},
    {"__set_shader_uniforms", vnl_Script___ruzovazo_class_typist___set_shader_uniforms},
};

}  // namespace ruzovazo_class_typist

// function __ruzovazo_class_typist(per_line) constructor: a typist in its
// reset state, typing neither in nor out yet.
RValue* vnl_Script___ruzovazo_class_typist(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                           RValue** argv) {
    using namespace ruzovazo_class_typist;
    vnl::ScriptScope f("vnl_Script___ruzovazo_class_typist", self, other, result, argc, argv);
    vnl::ConstructorEnter(f, vnl_self_vnl_Script___ruzovazo_class_typist);
    f.Line(1);
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_class_typist);
    // The state member doubles as the mark that the static struct has been filled, so the methods
    // are installed once and shared by all later typists.
    if (!vnl::HasMember(statics, vnl_var___ruzovazo_state)) {
        vnl::SetMember(statics, vnl_var___ruzovazo_state, vnl::Member(textlib::System(f), vnl_var___state));
        for (const auto& method : kMethods) {
            vnl::Call(f, vnl_fn_variable_struct_set, statics, method.name, vnl::Method(f, method.function, false));
        }
    }
    f.Line(2);
    // The methods must already be in place and the fields set before the `reset` below: it is
    // looked up by name on the new typist and reads the smoothness.
    SetFields(f);
    f.Line(3);
    textlib::CallOn(f, textlib::SelfValue(f), vnl_var_reset);
    return f.Return();
}

// Publishes the constructor under its global name, through which scripts reach it; no typist is
// created here and the static struct is not yet filled.
RValue* vnl_GlobalScript___ruzovazo_class_typist(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                                 RValue** argv) {
    vnl::ScriptScope f("vnl_GlobalScript___ruzovazo_class_typist", self, other, result, argc, argv);
    vnl::SetGlobal(vnl_global___ruzovazo_class_typist, vnl::Method(f, vnl_Script___ruzovazo_class_typist, false));
    return f.Return();
}
