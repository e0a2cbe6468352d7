// The update's motion pass for rooms without a physics world: friction,
// gravity, the path step with its end-of-path event, then the move by the
// speed components. Main thread.
#pragma once

void Motion_Pass();
