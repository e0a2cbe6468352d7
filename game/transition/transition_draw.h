// What the transition controller's drawing tells the drawing of other
// objects in the same frame.
#pragma once

#include "runner/vm/authoring.h"

namespace game {

// Whether the controller's Draw GUI will, later in this frame's Draw GUI
// events than the calling instance's, cover the whole window with a kind
// whose blend hides everything drawn before it: what the caller would draw
// to the window now could never be seen. Called from a Draw GUI event.
bool TransitionCoversWindow(vnl::Frame& f);

// Turns leaving out what a covering transition hides on (the default) or
// off, so that everything is drawn: the tests compare the two pictures.
void SetLeaveOutHidden(bool on);

}  // namespace game
