// What the sequence area uses of the areas above it: the game speed of the
// frame timer and the instance commands of the main loop. The app installs
// them at start-up; an entry left null makes nothing (no instance is made
// or destroyed) and the game speed is then 30. Main thread only.
#pragma once

#include <cstdint>

struct CInstance;
struct ZQObjectBase;

struct SequenceServices {
    // FrameTimer::GetFPS: the game speed in frames per second.
    double (*gameSpeed)();
    // The measured frame rate: the frames counted in the last whole second.
    double (*measuredFrameRate)();
    // Command_CreateInstanceDepth and Command_CreateInstanceLayer: an
    // instance of the object at (x, y) with its pre-create and create
    // events, owned by the sequence instance; null when none was made.
    CInstance* (*createInstanceDepth)(int32_t object, float x, float y, int32_t depth, ZQObjectBase* owner);
    CInstance* (*createInstanceLayer)(int32_t object, float x, float y, int32_t layerId, ZQObjectBase* owner);
    // Destroys an instance with its destroy and clean-up events
    // (Instance_Destroy).
    void (*destroyInstance)(CInstance* instance);
};

// Installs the services (copied); null removes them all.
void Sequence_SetServices(const SequenceServices* services);
const SequenceServices& Sequence_Services();

// The game speed when no frame timer is installed.
constexpr double SEQUENCE_DEFAULT_GAME_SPEED = 30.0;
// The installed game speed and measured frame rate, each
// SEQUENCE_DEFAULT_GAME_SPEED while its service is unset.
double Sequence_GameSpeed();
double Sequence_MeasuredFrameRate();
