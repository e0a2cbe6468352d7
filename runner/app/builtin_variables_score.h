// The legacy score display's global built-in variables: score, lives,
// health, show_score, show_lives, show_health and their captions.
#pragma once

// Registers the nine variables in their fixed order over the run state.
// The scoreAndCaptions registrar of the built-in variable registry.
void Runner_RegisterScoreVariables();
