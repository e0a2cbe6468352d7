// The score, lives and health variables, their show flags and captions, over
// the run state. Lives and health falling from above 0 to 0 or below send the
// "No More Lives" and "No More Health" events to every instance.
#include "runner/app/builtin_variables_score.h"

#include <optional>
#include <string>

#include "runner/app/run_state.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/object/event.h"
#include "runner/vm/builtin_variables.h"

namespace {

constexpr int32_t kOtherNoMoreLives = 6;
constexpr int32_t kOtherNoMoreHealth = 9;

bool Real(RValue* result, double value) {
    RValue_AssignReal(result, value);
    return true;
}

bool GetScore(ZQObjectBase*, int32_t, RValue* r) { return Real(r, g_RunState.score); }
bool SetScore(ZQObjectBase*, int32_t, const RValue* v) {
    g_RunState.score = BuiltinVariable_Round(v);
    return true;
}

bool GetLives(ZQObjectBase*, int32_t, RValue* r) { return Real(r, g_RunState.lives); }
bool SetLives(ZQObjectBase*, int32_t, const RValue* v) {
    const int32_t old = g_RunState.lives;
    g_RunState.lives = BuiltinVariable_Round(v);
    if (old > 0 && g_RunState.lives <= 0) PerformEventAll(EVENT_OTHER, kOtherNoMoreLives);
    return true;
}

bool GetHealth(ZQObjectBase*, int32_t, RValue* r) { return Real(r, g_RunState.health); }
bool SetHealth(ZQObjectBase*, int32_t, const RValue* v) {
    const double old = g_RunState.health;
    g_RunState.health = RValue_AsReal(v);
    if (old > 0 && g_RunState.health <= 0) PerformEventAll(EVENT_OTHER, kOtherNoMoreHealth);
    return true;
}

template <bool RunState::*Flag>
bool GetFlag(ZQObjectBase*, int32_t, RValue* r) {
    return Real(r, g_RunState.*Flag ? 1.0 : 0.0);
}
template <bool RunState::*Flag>
bool SetFlag(ZQObjectBase*, int32_t, const RValue* v) {
    g_RunState.*Flag = BuiltinVariable_Flag(v);
    return true;
}

// show_score also remembers that a script set it (saved games keep that).
bool SetShowScore(ZQObjectBase*, int32_t, const RValue* v) {
    g_RunState.showScore = BuiltinVariable_Flag(v);
    g_RunState.showScoreAssigned = true;
    return true;
}

// A caption without text reads as a string without text.
template <std::optional<std::string> RunState::*Caption>
bool GetCaption(ZQObjectBase*, int32_t, RValue* r) {
    const std::optional<std::string>& caption = g_RunState.*Caption;
    Value_SetString(r, caption ? caption->c_str() : nullptr);
    return true;
}
// Takes the text of a string value; other kinds leave the caption as it is.
template <std::optional<std::string> RunState::*Caption>
bool SetCaption(ZQObjectBase*, int32_t, const RValue* v) {
    if (RValue_Kind(v) != VALUE_STRING) return true;
    if (v->str == nullptr || v->str->text == nullptr) {
        (g_RunState.*Caption).reset();
    } else {
        g_RunState.*Caption = std::string(v->str->text);
    }
    return true;
}

}  // namespace

void Runner_RegisterScoreVariables() {
    Variable_BuiltIn_Add("score", GetScore, SetScore);
    Variable_BuiltIn_Add("lives", GetLives, SetLives);
    Variable_BuiltIn_Add("health", GetHealth, SetHealth);
    Variable_BuiltIn_Add("show_score", GetFlag<&RunState::showScore>, SetShowScore);
    Variable_BuiltIn_Add("show_lives", GetFlag<&RunState::showLives>, SetFlag<&RunState::showLives>);
    Variable_BuiltIn_Add("show_health", GetFlag<&RunState::showHealth>, SetFlag<&RunState::showHealth>);
    Variable_BuiltIn_Add("caption_score", GetCaption<&RunState::captionScore>, SetCaption<&RunState::captionScore>);
    Variable_BuiltIn_Add("caption_lives", GetCaption<&RunState::captionLives>, SetCaption<&RunState::captionLives>);
    Variable_BuiltIn_Add("caption_health", GetCaption<&RunState::captionHealth>,
                         SetCaption<&RunState::captionHealth>);
}
