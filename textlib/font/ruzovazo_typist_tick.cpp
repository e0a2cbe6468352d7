// The typist's frame step: following its element (`__associate`), the tick
// that moves the reveal head once per library frame and processes each
// position it reaches (events, per-character delays, the per-character and
// completion functions, typing sounds), the queue of due events with the
// built-in ones and the game's own, the typing sound, and the text
// shader's reveal uniforms.
//
// Events and the two callbacks are game code: they may pause, reset or
// reconfigure the typist, flush the element or every cached text. Nothing
// read before such a call is trusted after it: the event queue is read
// again for each event, and a page's glyph codes are looked up through the
// element each time they are needed.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "runner/core/value_ops.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/variable_access.h"
#include "textlib/font/ruzovazo_font.h"
#include "textlib/font/ruzovazo_typist.h"

VNL_VAR(__ruzovazo_state);
VNL_VAR(__frames);
VNL_VAR(__last_element);
VNL_VAR(__last_page);
VNL_VAR(__last_character);
VNL_VAR(__last_audio_character);
VNL_VAR(__last_tick_frame);
VNL_VAR(__page);
VNL_VAR(__per_line);
VNL_VAR(__speed);
VNL_VAR(__inline_speed);
VNL_VAR(__smoothness);
VNL_VAR(__in);
VNL_VAR(__backwards);
VNL_VAR(__skip);
VNL_VAR(__skip_paused);
VNL_VAR(__drawn_since_skip);
VNL_VAR(__paused);
VNL_VAR(__delay_paused);
VNL_VAR(__delay_end);
VNL_VAR(__ignore_delay);
VNL_VAR(__sync_started);
VNL_VAR(__sync_instance);
VNL_VAR(__sync_paused);
VNL_VAR(__sync_pause_end);
VNL_VAR(__event_stack);
VNL_VAR(__window_array);
VNL_VAR(__character_delay);
VNL_VAR(__character_delay_dict);
VNL_VAR(__function_scope);
VNL_VAR(__function_per_char);
VNL_VAR(__function_on_complete);
VNL_VAR(__sound_array);
VNL_VAR(__sound_tag_gain);
VNL_VAR(__sound_gain);
VNL_VAR(__sound_overlap);
VNL_VAR(__sound_pitch_min);
VNL_VAR(__sound_pitch_max);
VNL_VAR(__sound_voice);
VNL_VAR(__sound_finish_time);
VNL_VAR(__sound_per_char);
VNL_VAR(__sound_per_char_exception);
VNL_VAR(__sound_per_char_exception_dict);
VNL_VAR(__sound_per_char_interrupt);
VNL_VAR(__ease_method);
VNL_VAR(__ease_dx);
VNL_VAR(__ease_dy);
VNL_VAR(__ease_xscale);
VNL_VAR(__ease_yscale);
VNL_VAR(__ease_rotation);
VNL_VAR(__ease_alpha_duration);
VNL_VAR(__typewriter_events_map);
VNL_VAR(_typewriter_events_map);
VNL_VAR(__get_model);
VNL_VAR(__get_page_array);
VNL_VAR(__allow_glyph_data_getter);
VNL_VAR(__glyph_grid);
VNL_VAR(__line_count);
VNL_VAR(__character_count);
VNL_VAR(get_events);
VNL_VAR(name);
VNL_VAR(data);
VNL_VAR(character_index);
VNL_VAR(line_index);
VNL_VAR(reset);
VNL_VAR(sound);
VNL_VAR(sound_per_char);
VNL_VAR(__associate);
VNL_VAR(__process_event_stack);
VNL_VAR(__play_sound);
VNL_VAR(__execute_function_per_character);
VNL_VAR(__execute_function_on_complete);
VNL_VAR(__sync_reset);
VNL_VAR(current_time);
VNL_VAR(delta_time);
VNL_VAR(_u_iTypewriterUseLines);
VNL_VAR(_u_iTypewriterMethod);
VNL_VAR(_u_iTypewriterCharMax);
VNL_VAR(_u_fTypewriterSmoothness);
VNL_VAR(_u_vTypewriterStartPos);
VNL_VAR(_u_vTypewriterStartScale);
VNL_VAR(_u_fTypewriterStartRotation);
VNL_VAR(_u_fTypewriterAlphaDuration);
VNL_VAR(_u_fTypewriterWindowArray);
VNL_FUNC(array_delete);
VNL_FUNC(array_length);
VNL_FUNC(array_push);
VNL_FUNC(audio_is_paused);
VNL_FUNC(audio_is_playing);
VNL_FUNC(audio_sound_get_track_position);
VNL_FUNC(audio_sound_length);
VNL_FUNC(audio_stop_sound);
VNL_FUNC(ds_grid_width);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(is_array);
VNL_FUNC(is_method);
VNL_FUNC(is_struct);
VNL_FUNC(real);
VNL_FUNC(script_execute);
VNL_FUNC(shader_get_uniform);
VNL_FUNC(shader_set_uniform_f);
VNL_FUNC(shader_set_uniform_f_array);
VNL_FUNC(shader_set_uniform_i);
VNL_FUNC(variable_struct_exists);
VNL_FUNC(variable_struct_get);
VNL_FUNC(weak_ref_alive);
VNL_FUNC(weak_ref_create);

namespace ruzovazo_typist_tick {

using namespace textlib::typist;

// A frame of exactly 60 per second, in microseconds, and the most frames
// one long frame may count for.
constexpr double kFrameMicroseconds = 16666;
constexpr double kMostFrames = 5;
// A "delay" event without a duration waits this long, in milliseconds.
constexpr double kDefaultDelay = 450;

// The number of elements of an array value; 0 for anything else.
int32_t Length(vnl::Frame& f, const vnl::Value& array) {
    if (!vnl::Call(f, vnl_fn_is_array, array).Bool()) return 0;
    return vnl::Call(f, vnl_fn_array_length, array).Int();
}

// Calls a function that the game supplied: a method directly, an existing
// script through script_execute; anything else is skipped.
void CallGameFunction(vnl::Frame& f, const vnl::Value& function, std::initializer_list<vnl::Value> args) {
    if (vnl::Call(f, vnl_fn_is_method, function).Bool()) {
        vnl::CallMethodArgs(f, function, args);
    } else if (IsScript(f, function)) {
        std::vector<vnl::Value> all{function};
        all.insert(all.end(), args.begin(), args.end());
        switch (all.size()) {
            case 3:
                vnl::Call(f, vnl_fn_script_execute, all[0], all[1], all[2]);
                break;
            default:
                vnl::Call(f, vnl_fn_script_execute, all[0], all[1], all[2], all[3]);
                break;
        }
    }
}

// The page the typist follows, looked up through its element now: the
// element's model (built when needed) and its page `__last_page`; undefined
// when the element is gone or has no model, or the page does not exist.
struct PageLookup {
    vnl::Value model;
    vnl::Value page;
};
PageLookup FollowedPage(vnl::Frame& f) {
    const vnl::Value weak = vnl::Get(f, vnl_var___last_element);
    if (weak.IsUndefined() || !vnl::Call(f, vnl_fn_weak_ref_alive, weak).Bool()) return {};
    const vnl::Value model = textlib::CallOn(f, WeakTarget(f, weak), vnl_var___get_model, {true});
    if (!vnl::Call(f, vnl_fn_is_struct, model).Bool()) return {};
    const vnl::Value pages = textlib::CallOn(f, model, vnl_var___get_page_array);
    const int32_t count = Length(f, pages);
    const double index = vnl::Get(f, vnl_var___last_page).Real();
    if (count == 0 || !(index >= 0 && index < count)) return {model, vnl::Value()};
    return {model, vnl::Index(pages, int32_t(index))};
}

// The code point of the followed page's glyph `column` (row 0 of the page's
// glyph grid); undefined when the page keeps no grid or the column lies
// outside it.
vnl::Value GlyphCode(vnl::Frame& f, double column) {
    const PageLookup found = FollowedPage(f);
    if (!vnl::Call(f, vnl_fn_is_struct, found.page).Bool()) return {};
    const vnl::Value grid = vnl::Member(found.page, vnl_var___glyph_grid);
    if (grid.IsUndefined()) return {};
    const double width = vnl::Call(f, vnl_fn_ds_grid_width, grid).Real();
    if (!std::isfinite(column) || column < 0 || column >= width) return {};
    return textlib::GridCell(grid.Int(), int32_t(column), 0);
}

// The per-character delay stored under a key, 0 when there is none.
double StoredDelay(vnl::Frame& f, const std::string& key) {
    if (key.empty()) return 0;
    const vnl::Value delay = vnl::Call(f, vnl_fn_variable_struct_get, vnl::Get(f, vnl_var___character_delay_dict), key);
    return delay.IsUndefined() ? 0 : delay.Real();
}

double CodeOrNaN(const vnl::Value& code) {
    return code.IsUndefined() ? std::nan("") : code.Real();
}

// The per-character delay due after the character just passed (and the
// pair it ends), queued as a "delay" event before the events of the
// position reached.
void QueueCharacterDelay(vnl::Frame& f, double counter, double max, int32_t events) {
    if (!(counter >= 1) || !(Less(counter, max - 1) || events > 0)) return;
    const double c = CodeOrNaN(GlyphCode(f, counter - 1));
    double delay = StoredDelay(f, DelayKey(c, 0));
    if (Greater(counter, 1)) {
        const double p = CodeOrNaN(GlyphCode(f, counter - 2));
        delay = std::max(delay, StoredDelay(f, DelayKey(p, c)));
    }
    if (Greater(delay, 0)) {
        const vnl::Value record =
            vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_event, "delay", vnl::Array(f, {delay}));
        vnl::Call(f, vnl_fn_array_push, vnl::Get(f, vnl_var___event_stack), record);
    }
}

// Processes position `__last_character` of the page: its per-character
// delay, the counter's step, the per-character function and the position's
// events. False when the event queue stopped (a pause, delay or sync).
bool ProcessPosition(vnl::Frame& f, const vnl::Value& element, const vnl::Value& scope, double max,
                     bool glyphData) {
    const vnl::Value own = Own(f);
    const double counter = vnl::Get(f, vnl_var___last_character).Real();
    const vnl::Value events = textlib::CallOn(f, element, vnl_var_get_events,
                                              {counter, vnl::Value(), vnl::Get(f, vnl_var___per_line)});
    const int32_t count = Length(f, events);
    // The records are taken before any game code runs.
    std::vector<vnl::Value> records;
    records.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) records.push_back(vnl::Index(events, i));
    if (!vnl::Get(f, vnl_var___ignore_delay).Bool() && vnl::Get(f, vnl_var___character_delay).Bool()) {
        if (!glyphData) {
            textlib::Error(f, {"Per-character delay requires either:\n- Call `.allow_glyph_data_getter()` on the "
                               "element\n- Set `RUZOVAZO_FORCE_GLYPH_DATA_GETTER` to `true`"});
            return false;
        }
        QueueCharacterDelay(f, counter, max, count);
    }
    vnl::Set(f, vnl_var___last_character, counter + 1);
    if (Greater(counter + 1, 1)) textlib::CallOn(f, own, vnl_var___execute_function_per_character, {element});
    const vnl::Value stack = vnl::Get(f, vnl_var___event_stack);
    for (const vnl::Value& record : records) vnl::Call(f, vnl_fn_array_push, stack, record);
    return textlib::CallOn(f, own, vnl_var___process_event_stack, {max, element, scope}).Bool();
}

// One data element of an event as a number, by the runtime's `real`.
vnl::Value RealAt(vnl::Frame& f, const vnl::Value& data, int32_t index) {
    return vnl::Call(f, vnl_fn_real, vnl::Index(data, index));
}

}  // namespace ruzovazo_typist_tick

// __associate(element): follows the element; another element, or another
// page of the same one, restarts the typist. A skip asked for before the
// typist was drawn survives that restart.
RUZOVAZO_TYPIST_METHOD(__associate) {
    RUZOVAZO_TYPIST_SCOPE(__associate);
    using namespace ruzovazo_typist_tick;
    const vnl::Value element = f.Arg(0);
    const vnl::Value own = Own(f);
    f.Line(1);
    const vnl::Value weak = vnl::Get(f, vnl_var___last_element);
    const bool carry = vnl::Get(f, vnl_var___skip).Bool() &&
                       (weak.IsUndefined() || !vnl::Get(f, vnl_var___drawn_since_skip).Bool());
    f.Line(2);
    if (weak.IsUndefined() || !vnl::Call(f, vnl_fn_weak_ref_alive, weak).Bool() ||
        WeakTarget(f, weak).Object() != element.Object()) {
        textlib::CallOn(f, own, vnl_var_reset);
        vnl::Set(f, vnl_var___last_element, vnl::Call(f, vnl_fn_weak_ref_create, element));
    } else if (RValue_NotEqual(vnl::Member(element, vnl_var___page).Raw(), vnl::Get(f, vnl_var___last_page).Raw())) {
        textlib::CallOn(f, own, vnl_var_reset);
    }
    f.Line(3);
    vnl::Set(f, vnl_var___last_page, vnl::Member(element, vnl_var___page));
    f.Line(4);
    if (carry) {
        vnl::Set(f, vnl_var___skip, true);
        vnl::Set(f, vnl_var___drawn_since_skip, false);
    }
    return f.Return(own);
}

// __tick(element, default_scope): the typist's step for the element's draw
// (or pre-update); the reveal, events and sounds run at most once per
// library frame.
RUZOVAZO_TYPIST_METHOD(__tick) {
    RUZOVAZO_TYPIST_SCOPE(__tick);
    using namespace ruzovazo_typist_tick;
    const vnl::Value element = f.Arg(0);
    const vnl::Value own = Own(f);
    f.Line(1);
    const vnl::Value ownScope = vnl::Get(f, vnl_var___function_scope);
    const vnl::Value scope = ownScope.IsUndefined() ? f.Arg(1) : ownScope;
    f.Line(2);
    textlib::CallOn(f, own, vnl_var___associate, {element});
    if (vnl::Get(f, vnl_var___skip).Bool()) vnl::Set(f, vnl_var___drawn_since_skip, true);
    f.Line(3);
    const vnl::Value frames = vnl::Member(vnl::Get(f, vnl_var___ruzovazo_state), vnl_var___frames);
    if (!RValue_Greater(frames.Raw(), vnl::Get(f, vnl_var___last_tick_frame).Raw())) return f.Return();
    vnl::Set(f, vnl_var___last_tick_frame, frames);
    f.Line(4);
    const vnl::Value in = vnl::Get(f, vnl_var___in);
    if (in.IsUndefined()) return f.Return();
    f.Line(5);
    if (vnl::Get(f, vnl_var___sync_started).Bool()) {
        const vnl::Value instance = vnl::Get(f, vnl_var___sync_instance);
        if (instance.IsUndefined() || !vnl::Call(f, vnl_fn_audio_is_playing, instance).Bool()) {
            textlib::CallOn(f, own, vnl_var___sync_reset);
        }
    }
    f.Line(6);
    vnl::Value delta;
    Variable_GetBuiltIn(f.SelfObject(), vnl_var_delta_time.id, ARRAY_NO_INDEX, delta.Raw());
    const double frameShare = std::min(kMostFrames, delta.Real() / kFrameMicroseconds);
    const double speed =
        vnl::Get(f, vnl_var___speed).Real() * vnl::Get(f, vnl_var___inline_speed).Real() * frameShare;
    f.Line(7);
    double head = ActiveHead(f);
    f.Line(8);
    const PageLookup found = FollowedPage(f);
    if (!vnl::Call(f, vnl_fn_is_struct, found.model).Bool()) return f.Return();
    const bool glyphData = vnl::Member(found.model, vnl_var___allow_glyph_data_getter).Bool();
    f.Line(9);
    // No page there: an empty page array, or a page index the model does not have.
    if (!vnl::Call(f, vnl_fn_is_struct, found.page).Bool()) return f.Return();
    const double max =
        vnl::Member(found.page, PerLine(f) ? vnl_var___line_count : vnl_var___character_count).Real();

    if (in.Bool()) {
        f.Line(10);
        bool paused = false;
        if (vnl::Get(f, vnl_var___paused).Bool()) {
            paused = true;
        } else if (vnl::Get(f, vnl_var___delay_paused).Bool()) {
            if (Greater(vnl::Get(f, vnl_var_current_time).Real(), vnl::Get(f, vnl_var___delay_end).Real()) ||
                vnl::Get(f, vnl_var___ignore_delay).Bool()) {
                vnl::Set(f, vnl_var___delay_paused, false);
                OpenWindow(f, head);
            } else {
                paused = true;
            }
        } else if (vnl::Get(f, vnl_var___sync_started).Bool()) {
            const vnl::Value instance = vnl::Get(f, vnl_var___sync_instance);
            if (vnl::Call(f, vnl_fn_audio_is_paused, instance).Bool()) {
                paused = true;
            } else if (vnl::Get(f, vnl_var___sync_paused).Bool()) {
                const double position = vnl::Call(f, vnl_fn_audio_sound_get_track_position, instance).Real();
                if (Greater(position, vnl::Get(f, vnl_var___sync_pause_end).Real())) {
                    vnl::Set(f, vnl_var___sync_paused, false);
                    OpenWindow(f, head);
                } else {
                    paused = true;
                }
            }
        }
        f.Line(11);
        if (!paused && Length(f, vnl::Get(f, vnl_var___event_stack)) > 0 &&
            !textlib::CallOn(f, own, vnl_var___process_event_stack, {max, element, scope}).Bool()) {
            paused = true;
        }
        if (!paused) {
            f.Line(12);
            bool play = false;
            bool stopped = false;
            double remaining = vnl::Get(f, vnl_var___skip).Bool() ? max - head : std::min(max - head, speed);
            // A head or speed made non-finite by game code moves nothing
            // (rather than passing forever).
            if (!std::isfinite(remaining)) remaining = 0;
            // Passes of at most one position each: the head steps by one
            // (the rest last) and processes the position it reaches.
            while (Greater(remaining, 0)) {
                head += std::min(1.0, remaining);
                remaining -= 1;
                if (Less(head, vnl::Get(f, vnl_var___last_character).Real())) continue;
                play = true;
                if (!ProcessPosition(f, element, scope, max, glyphData)) {
                    head = vnl::Get(f, vnl_var___last_character).Real() - 1;
                    stopped = true;
                    break;
                }
            }
            // A head that lands exactly on the end (whole steps, a skip from
            // a whole position, an empty page) has passed every position but
            // the last: that one is processed in the same tick, so its
            // events run and the completion function is called once.
            if (!stopped && !Less(head, max) && Equal(vnl::Get(f, vnl_var___last_character).Real(), max)) {
                play = true;
                if (!ProcessPosition(f, element, scope, max, glyphData)) {
                    head = vnl::Get(f, vnl_var___last_character).Real() - 1;
                }
            }
            f.Line(13);
            if (play) {
                if (Greater(vnl::Get(f, vnl_var___last_character).Real(), max)) {
                    textlib::CallOn(f, own, vnl_var___execute_function_on_complete, {scope});
                } else {
                    double code = 0;
                    if (glyphData) {
                        const vnl::Value glyph = GlyphCode(f, std::round(head) - 1);
                        if (!glyph.IsUndefined()) code = glyph.Real();
                    }
                    textlib::CallOn(f, own, vnl_var___play_sound, {head, code});
                }
            }
            f.Line(14);
            SetActiveHead(f, head);
        }
    } else {
        f.Line(15);
        SetActiveHead(f, vnl::Get(f, vnl_var___skip).Bool() ? max : std::min(max, head + speed));
    }

    f.Line(16);
    const bool skip = vnl::Get(f, vnl_var___skip).Bool();
    const vnl::Value window = vnl::Get(f, vnl_var___window_array);
    vnl::Index(window, kWindowValues - 1);
    for (int32_t pair = 0; pair < kWindowValues; pair += 2) {
        const double windowHead = vnl::Index(window, pair).Real();
        const double tail = vnl::Index(window, pair + 1).Real();
        textlib::SetIndex(f, window, pair + 1, skip ? windowHead : std::min(tail + speed, windowHead));
    }
    return f.Return();
}

// __process_event_stack(max, element, scope): handles the due events, oldest
// first; false when one of them stopped the typist (the rest stay queued).
RUZOVAZO_TYPIST_METHOD(__process_event_stack) {
    RUZOVAZO_TYPIST_SCOPE(__process_event_stack);
    using namespace ruzovazo_typist_tick;
    const double max = f.Arg(0).Real();
    const vnl::Value element = f.Arg(1);
    const vnl::Value scope = f.Arg(2);
    const vnl::Value own = Own(f);
    const vnl::Value registry = textlib::SystemStatic(f, vnl_self_vnl_Script___ruzovazo_class_typist___process_event_stack,
                                                      vnl_var__typewriter_events_map, vnl_var___typewriter_events_map);
    const bool perLine = PerLine(f);
    f.Line(1);
    const int32_t due = Length(f, vnl::Get(f, vnl_var___event_stack));
    for (int32_t i = 0; i < due; ++i) {
        // Game code run by an earlier event may have emptied or replaced
        // the queue: it is read afresh, and an empty one ends the walk.
        const vnl::Value stack = vnl::Get(f, vnl_var___event_stack);
        if (Length(f, stack) == 0) break;
        f.Line(2);
        const vnl::Value record = vnl::Index(stack, 0);
        vnl::Call(f, vnl_fn_array_delete, stack, 0, 1);
        const vnl::Value position = vnl::Member(record, perLine ? vnl_var_line_index : vnl_var_character_index);
        const vnl::Value name = vnl::Member(record, vnl_var_name);
        const vnl::Value data = vnl::Member(record, vnl_var_data);
        const std::string text = name.Text();
        const bool skip = vnl::Get(f, vnl_var___skip).Bool();
        const bool synced = vnl::Get(f, vnl_var___sync_started).Bool();
        f.Line(3);
        if (text == "pause") {
            if (vnl::Get(f, vnl_var___skip_paused).Bool() && (skip || synced)) continue;
            if (!Less(vnl::Get(f, vnl_var___last_character).Real(), max) &&
                Length(f, vnl::Get(f, vnl_var___event_stack)) == 0) {
                textlib::Trace(f, {"Warning! Ignoring [pause] command before the end of a page"});
                continue;
            }
            vnl::Set(f, vnl_var___paused, true);
            return f.Return(false);
        }
        if (text == "delay") {
            if (skip || vnl::Get(f, vnl_var___ignore_delay).Bool() || synced) continue;
            const double duration = Length(f, data) >= 1 ? RealAt(f, data, 0).Real() : kDefaultDelay;
            vnl::Set(f, vnl_var___delay_paused, true);
            vnl::Set(f, vnl_var___delay_end, vnl::Get(f, vnl_var_current_time).Real() + duration);
            return f.Return(false);
        }
        if (text == "sync") {
            if (skip || !synced) continue;
            vnl::Set(f, vnl_var___sync_paused, true);
            vnl::Set(f, vnl_var___sync_pause_end, RealAt(f, data, 0));
            return f.Return(false);
        }
        if (text == "speed") {
            if (Length(f, data) >= 1) vnl::Set(f, vnl_var___inline_speed, RealAt(f, data, 0));
            continue;
        }
        if (text == "/speed") {
            vnl::Set(f, vnl_var___inline_speed, 1.0);
            continue;
        }
        if (text == "__ruzovazo_audio_playback__") {
            if (Length(f, data) >= 1) {
                vnl::Call(f, vnl_self_vnl_Script___ruzovazo_play_sound, vnl::Index(data, 0),
                          vnl::Get(f, vnl_var___sound_tag_gain), 1.0);
            }
            continue;
        }
        if (text == "__ruzovazo_typist_sound__") {
            const vnl::Value sounds =
                vnl::Call(f, vnl_self_vnl_Script___ruzovazo_parse_sound_array_string, vnl::Index(data, 1));
            textlib::CallOn(f, own, vnl_var_sound,
                            {sounds, RealAt(f, data, 2), RealAt(f, data, 3), RealAt(f, data, 4)});
            continue;
        }
        if (text == "__ruzovazo_typist_sound_per_char__") {
            const int32_t count = Length(f, data);
            if (count == 4 || count == 5) {
                const vnl::Value sounds =
                    vnl::Call(f, vnl_self_vnl_Script___ruzovazo_parse_sound_array_string, vnl::Index(data, 1));
                textlib::CallOn(f, own, vnl_var_sound_per_char,
                                {sounds, RealAt(f, data, 2), RealAt(f, data, 3),
                                 count == 5 ? vnl::Index(data, 4) : vnl::Value()});
            }
            continue;
        }
        f.Line(4);
        const vnl::Value function = vnl::Call(f, vnl_fn_ds_map_find_value, registry, name);
        if (vnl::Call(f, vnl_fn_is_method, function).Bool() || IsScript(f, function)) {
            vnl::With(f, scope, [&] { CallGameFunction(f, function, {element, data, position}); });
        } else {
            textlib::Trace(f, {"Warning! Event [", name, "] not recognised"});
        }
        if (vnl::Get(f, vnl_var___paused).Bool()) return f.Return(false);
    }
    return f.Return(true);
}

// __play_sound(head, code): a typing sound, when one is due: in per-character
// mode for each whole character the head enters (but the exceptions),
// otherwise once the last sound has (nearly) ended.
RUZOVAZO_TYPIST_METHOD(__play_sound) {
    RUZOVAZO_TYPIST_SCOPE(__play_sound);
    using namespace ruzovazo_typist_tick;
    const double head = f.Arg(0).Real();
    const vnl::Value code = f.Arg(1);
    f.Line(1);
    const vnl::Value sounds = vnl::Get(f, vnl_var___sound_array);
    const int32_t count = Length(f, sounds);
    if (count == 0) return f.Return();
    f.Line(2);
    bool play = false;
    if (vnl::Get(f, vnl_var___sound_per_char).Bool()) {
        if (Greater(std::floor(head + 0.0001), std::floor(vnl::Get(f, vnl_var___last_audio_character).Real()))) {
            play = !(vnl::Get(f, vnl_var___sound_per_char_exception).Bool() &&
                     vnl::Call(f, vnl_fn_variable_struct_exists, vnl::Get(f, vnl_var___sound_per_char_exception_dict),
                               code)
                         .Bool());
        }
        if (play && vnl::Get(f, vnl_var___sound_per_char_interrupt).Bool()) {
            vnl::Call(f, vnl_fn_audio_stop_sound, vnl::Get(f, vnl_var___sound_voice));
        }
    } else {
        play = !Less(vnl::Get(f, vnl_var_current_time).Real(), vnl::Get(f, vnl_var___sound_finish_time).Real());
    }
    f.Line(3);
    if (!play) return f.Return();
    vnl::Set(f, vnl_var___last_audio_character, head);
    const double r1 = vnl::Call(f, vnl_self_vnl_Script___ruzovazo_random).Real();
    const double r2 = vnl::Call(f, vnl_self_vnl_Script___ruzovazo_random).Real();
    // The random value lies in [0, 1), so the index lies in the array; it
    // is held there all the same before the conversion.
    const double slot = std::floor(r1 * count);
    const int32_t pick = std::isfinite(slot) ? int32_t(std::clamp(slot, 0.0, double(count - 1))) : 0;
    const double low = vnl::Get(f, vnl_var___sound_pitch_min).Real();
    const double high = vnl::Get(f, vnl_var___sound_pitch_max).Real();
    const vnl::Value voice = vnl::Call(f, vnl_self_vnl_Script___ruzovazo_play_sound, vnl::Index(sounds, pick),
                                       vnl::Get(f, vnl_var___sound_gain), low + (high - low) * r2);
    vnl::Set(f, vnl_var___sound_voice, voice);
    f.Line(4);
    if (!Less(voice.Real(), 0)) {
        const double length = vnl::Call(f, vnl_fn_audio_sound_length, voice).Real();
        vnl::Set(f, vnl_var___sound_finish_time, vnl::Get(f, vnl_var_current_time).Real() + 1000 * length -
                                                     vnl::Get(f, vnl_var___sound_overlap).Real());
    }
    return f.Return();
}

// __execute_function_per_character(element): the per-character function
// with the element, the position just processed and the typist.
RUZOVAZO_TYPIST_METHOD(__execute_function_per_character) {
    RUZOVAZO_TYPIST_SCOPE(__execute_function_per_character);
    ruzovazo_typist_tick::CallGameFunction(
        f, vnl::Get(f, vnl_var___function_per_char),
        {f.Arg(0), vnl::Get(f, vnl_var___last_character).Real() - 1, textlib::typist::Own(f)});
    return f.Return();
}

// __execute_function_on_complete(scope): the completion function with the
// scope and the typist.
RUZOVAZO_TYPIST_METHOD(__execute_function_on_complete) {
    RUZOVAZO_TYPIST_SCOPE(__execute_function_on_complete);
    ruzovazo_typist_tick::CallGameFunction(f, vnl::Get(f, vnl_var___function_on_complete),
                                           {f.Arg(0), textlib::typist::Own(f)});
    return f.Return();
}

namespace ruzovazo_typist_tick {

// The uniform handles, looked up once on the text shader.
const struct {
    const LinkRecord* handle;
    const char* name;
} kUniforms[] = {
    {&vnl_var__u_iTypewriterUseLines, "u_iTypewriterUseLines"},
    {&vnl_var__u_iTypewriterMethod, "u_iTypewriterMethod"},
    {&vnl_var__u_iTypewriterCharMax, "u_iTypewriterCharMax"},
    {&vnl_var__u_fTypewriterSmoothness, "u_fTypewriterSmoothness"},
    {&vnl_var__u_vTypewriterStartPos, "u_vTypewriterStartPos"},
    {&vnl_var__u_vTypewriterStartScale, "u_vTypewriterStartScale"},
    {&vnl_var__u_fTypewriterStartRotation, "u_fTypewriterStartRotation"},
    {&vnl_var__u_fTypewriterAlphaDuration, "u_fTypewriterAlphaDuration"},
    {&vnl_var__u_fTypewriterWindowArray, "u_fTypewriterWindowArray"},
};

}  // namespace ruzovazo_typist_tick

// __set_shader_uniforms(): the reveal state for the text shader, which must
// be current: off (method 0) before `in` or `out`; otherwise the windows,
// the easing method (+ 15 typing out), the page's maximum when typing out
// backwards, and the start transform.
RUZOVAZO_TYPIST_METHOD(__set_shader_uniforms) {
    RUZOVAZO_TYPIST_SCOPE(__set_shader_uniforms);
    using namespace ruzovazo_typist_tick;
    const vnl::Value statics = vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_class_typist___set_shader_uniforms);
    if (!vnl::HasMember(statics, vnl_var__u_fTypewriterWindowArray)) {
        for (const auto& uniform : kUniforms) {
            vnl::SetMember(statics, *uniform.handle,
                           vnl::Call(f, vnl_fn_shader_get_uniform, textlib::TextShader(), uniform.name));
        }
    }
    const auto handle = [&](const LinkRecord& name) { return vnl::Member(statics, name); };
    f.Line(1);
    const vnl::Value in = vnl::Get(f, vnl_var___in);
    if (in.IsUndefined()) {
        vnl::Call(f, vnl_fn_shader_set_uniform_i, handle(vnl_var__u_iTypewriterMethod), 0);
        return f.Return();
    }
    f.Line(2);
    vnl::Value method = vnl::Get(f, vnl_var___ease_method);
    if (!in.Bool()) method = vnl::Value::Adopt(RValue_Add(method.Raw(), vnl::Value(15).Raw()));
    f.Line(3);
    double charMax = 0;
    if (vnl::Get(f, vnl_var___backwards).Bool()) {
        const PageLookup found = FollowedPage(f);
        if (!vnl::Call(f, vnl_fn_is_struct, found.model).Bool()) return f.Return();
        if (!vnl::Call(f, vnl_fn_is_struct, found.page).Bool()) {
            const vnl::Value pages = textlib::CallOn(f, found.model, vnl_var___get_page_array);
            textlib::Trace(f, {"Warning! Typist page (", vnl::Get(f, vnl_var___last_page),
                               ") exceeds text element page count (", Length(f, pages), ")"});
        } else {
            charMax = vnl::Member(found.page, PerLine(f) ? vnl_var___line_count : vnl_var___character_count).Real();
        }
    }
    f.Line(4);
    vnl::Call(f, vnl_fn_shader_set_uniform_i, handle(vnl_var__u_iTypewriterUseLines), PerLine(f) ? 1 : 0);
    vnl::Call(f, vnl_fn_shader_set_uniform_i, handle(vnl_var__u_iTypewriterMethod), method);
    vnl::Call(f, vnl_fn_shader_set_uniform_i, handle(vnl_var__u_iTypewriterCharMax), charMax);
    vnl::Call(f, vnl_fn_shader_set_uniform_f, handle(vnl_var__u_fTypewriterSmoothness), vnl::Get(f, vnl_var___smoothness));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, handle(vnl_var__u_vTypewriterStartPos), vnl::Get(f, vnl_var___ease_dx),
              vnl::Get(f, vnl_var___ease_dy));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, handle(vnl_var__u_vTypewriterStartScale),
              vnl::Get(f, vnl_var___ease_xscale), vnl::Get(f, vnl_var___ease_yscale));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, handle(vnl_var__u_fTypewriterStartRotation),
              vnl::Get(f, vnl_var___ease_rotation));
    vnl::Call(f, vnl_fn_shader_set_uniform_f, handle(vnl_var__u_fTypewriterAlphaDuration),
              vnl::Get(f, vnl_var___ease_alpha_duration));
    vnl::Call(f, vnl_fn_shader_set_uniform_f_array, handle(vnl_var__u_fTypewriterWindowArray),
              vnl::Get(f, vnl_var___window_array));
    return f.Return();
}
