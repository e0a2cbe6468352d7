// What the flight relic's units share: the panel's place and its buttons'
// rectangles (the Step hit-tests exactly what the Draw GUI End draws), the
// texts of the hold prompt, the player's zone and the shard figure's steps.
#pragma once

#include <cstdint>

#include "game/game_code.h"

namespace game::fly_relic {

// E, the key that is held to buy.
constexpr int32_t kKeyE = 69;

double Real(vnl::Frame& f, const LinkRecord& variable);
// The length of an array value (0 for anything else).
int32_t Count(vnl::Frame& f, const vnl::Value& array);

// Whether an obj_player exists within interact_radius of the relic (the
// first one; a distance of exactly the radius is inside).
bool PlayerInZone(vnl::Frame& f);
// The smoothed GUI position of a relic (ui_smooth_x, ui_smooth_y): snapped
// while it is -1, then eased by ui_follow_spd toward the relic's place under
// view 0's camera.
void FollowAnchor(vnl::Frame& f);

// A rectangle in GUI pixels, edges included in the hit test.
struct Rect {
    double left;
    double top;
    double width;
    double height;
    bool Holds(double x, double y) const;
};
// The panel: its top-left corner beside the smoothed anchor, its laid-out
// size.
Rect Panel(vnl::Frame& f);
// Button i of the laid-out panel; false when the layout holds no entry i.
bool Button(vnl::Frame& f, const Rect& panel, int32_t i, Rect* button);

// The hold prompt for a count of held steps: "[pulse]E" before any, else
// the percentage done.
vnl::Value HoldLine(vnl::Frame& f, double holdTimer, double holdRequired);
// The price prompt: the inline shard icon and the price.
vnl::Value PriceLine(vnl::Frame& f, double price);

// The shard figure: its tables into the instance (Create), then one step of
// each motion; anim_timer already advanced for the shake and the flight.
void CreateShards(vnl::Frame& f);
void ShakeStep(vnl::Frame& f);
void FlightStep(vnl::Frame& f);
void HoverStep(vnl::Frame& f);

}  // namespace game::fly_relic
