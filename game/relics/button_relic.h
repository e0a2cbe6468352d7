// What the two one-button relics of the hub share (the ending relic and the
// glass relic): the zone with its chime and glow, the GUI anchor, the hold-E
// purchase, the panel's layout and the button's rectangle (the Step
// hit-tests exactly what the Draw GUI End draws), the prompts and the panel.
// The zone, the anchor's rectangle and the numbers come from the flight
// relic's helpers (fly_relic.h).
#pragma once

#include <initializer_list>

#include "game/relics/fly_relic.h"

namespace game::button_relic {

// One Step's start: whether the player is in the zone, the chime on entry
// (sound 11, gain 1, a new pitch in [0.85, 1.15)), the cut-out and the bloom
// eased toward 150 and 1 in the zone (toward 0 outside), and the anchor
// snapped on entry then eased (−1 outside).
bool ZoneStep(vnl::Frame& f);

// Lays the panel out in ui_font (which stays set): the widest of the
// labels, the title and the description's first line decide its width.
void LayOut(vnl::Frame& f, std::initializer_list<vnl::Value> labels, const char* firstLine);

// The "idle" hold: in the zone with E held and the shards enough, one more
// held step; true on the step that pays (the shards taken, the count back
// to 0). Away or released, the count falls by 2, not below 0.
bool HoldToBuy(vnl::Frame& f, bool inZone);
// The purchase sound (19) at the effects volume, when it exists.
void PlayBought(vnl::Frame& f);

// The button of the laid-out panel, in GUI pixels.
fly_relic::Rect Button(vnl::Frame& f);
// A left click this step in the zone on the button.
bool ButtonClicked(vnl::Frame& f, bool inZone);

// The hold prompt and the price prompt as the Draw GUI End writes them.
vnl::Value HoldLine(vnl::Frame& f, double holdTimer, double holdRequired);
vnl::Value PriceLine(vnl::Frame& f, double price);

// Draw GUI End: the prompt's anchor when the player is in the zone at
// drawing time and the anchor is shown; false otherwise (nothing drawn).
bool Anchor(vnl::Frame& f, double* ax, double* ay);
// The two prompts through the text library, centred on the anchor; the
// price left-aligned from the anchor when priceFromCentre.
void DrawPrompts(vnl::Frame& f, double ax, double ay, bool priceFromCentre);
// The panel: background (or the fallback outlined in the relics' gold),
// title, description, the button by hover and its label.
void DrawPanel(vnl::Frame& f, double ax, double ay, const vnl::Value& label);

}  // namespace game::button_relic
