// Run-state variables that scripts and the frame read from the first frame
// on (the caption texts and values of the score display, the cursor sprite,
// the draw and view switches, the application surface) and their start-up
// defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The application surface id before the surface exists.
constexpr uint32_t APPLICATION_SURFACE_NONE = 0xFEEEDEAD;

// Main thread only.
struct RunState {
    std::optional<std::string> captionScore;   // none: no caption text
    std::optional<std::string> captionLives;
    std::optional<std::string> captionHealth;
    int32_t score = 0;
    int32_t lives = -1;
    double health = 100.0;
    bool showScore = true;
    bool showScoreAssigned = false;  // a script has set show_score
    bool showLives = false;
    bool showHealth = false;
    int32_t cursorSprite = -1;
    bool drawEventsEnabled = true;
    int32_t viewCurrent = 0;
    uint32_t applicationSurfaceId = APPLICATION_SURFACE_NONE;
    int32_t applicationSurfaceWidth = -1;
    int32_t applicationSurfaceHeight = -1;
    int32_t applicationSurfacePendingWidth = -1;
    int32_t applicationSurfacePendingHeight = -1;
    bool applicationSurfaceDrawing = true;
    int32_t gameId = 0;
};

extern RunState g_RunState;

// Sets every run-state variable to its start value (caption_health
// "Health: ", the other captions none, lives -1, health 100, show_score on,
// cursor_sprite -1, no application surface yet). Called once at early
// start-up, and again before a relaunch in the same process.
void Runner_InitRunStateDefaults();
