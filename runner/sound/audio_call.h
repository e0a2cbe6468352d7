// The three-step shape of a guarded wrapper, shared by the wrapper files.
#pragma once

#include "runner/sound/audio_interface.h"

// A call with no result: the guard, then the layer's code reported.
template <typename Call>
void Audio_Do(const char* name, Call&& call) {
    if (!Audio_Guard(name)) return;
    Audio_CheckResult(call());
}

// A call with an out-value: the neutral result when skipped; the layer
// writes the out-value only on success.
template <typename Out, typename Call>
Out Audio_Ask(const char* name, Out neutral, Call&& call) {
    if (!Audio_Guard(name)) return neutral;
    Out out = neutral;
    Audio_CheckResult(call(&out));
    return out;
}
