// What the lantern's two units share: its state constants and the lamp's
// place on the hand.
#pragma once

#include "game/player/player_shared.h"

namespace hand_laser {

constexpr double kIdle = 0;
constexpr double kCharge = 1;
constexpr double kShoot = 2;
constexpr double kNoone = -4;
constexpr double kWhite = 16777215;

struct Point {
    double x, y;
};

// Where the lamp hangs on a hand at (x, y) aiming along aim: lamp_offset_x
// along the aim and lamp_offset_y across it, mirrored by yscale.
Point LampAt(vnl::Frame& f, double x, double y, double aim, double yscale);

}  // namespace hand_laser
