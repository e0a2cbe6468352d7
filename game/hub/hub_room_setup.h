// The hub's ropes as its room code sets them up: one row per rope unit,
// units 4 to 36 in order. A near rope drifts against the camera by 5 % of
// its movement, a far one with it by 2 %; some units write parallax_v 0
// before parallax_h, the others only parallax_h. The hub's tests read the
// same rows back.
#pragma once

#include <cstdint>

namespace game {

struct HubRopeUnit {
    bool setsParallaxV;
    double parallaxH;
};

constexpr int32_t kHubFirstRopeUnit = 4, kHubLastRopeUnit = 36;
constexpr double kRopeNear = -0.05, kRopeFar = 0.02;

inline constexpr HubRopeUnit kHubRopeUnits[kHubLastRopeUnit - kHubFirstRopeUnit + 1] = {
    {true, kRopeNear},  {true, kRopeNear},  {true, kRopeNear},  {false, kRopeNear},  // 4-7
    {true, kRopeNear},  {false, kRopeNear}, {true, kRopeNear},  {false, kRopeNear},  // 8-11
    {true, kRopeNear},  {true, kRopeNear},  {true, kRopeNear},  {true, kRopeNear},   // 12-15
    {true, kRopeNear},  {true, kRopeNear},  {true, kRopeNear},  {true, kRopeNear},   // 16-19
    {true, kRopeFar},   {true, kRopeFar},   {true, kRopeFar},   {false, kRopeFar},   // 20-23
    {true, kRopeFar},   {false, kRopeFar},  {true, kRopeFar},   {false, kRopeFar},   // 24-27
    {true, kRopeFar},   {true, kRopeFar},   {true, kRopeFar},   {true, kRopeFar},    // 28-31
    {true, kRopeFar},   {true, kRopeFar},   {true, kRopeFar},   {true, kRopeFar},    // 32-35
    {true, kRopeNear},                                                               // 36
};

}  // namespace game
