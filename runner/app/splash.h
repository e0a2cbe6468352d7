// The start-up splash: "splash.png" beside the game data, read once, shown
// while the game loads and released afterwards. Main thread.
#pragma once

#include <cstdint>

// True when a file "splash.png" lies in the game folder.
bool Splash_IsAvailable();
// Step 0 or more: reads and decodes the image once (later steps keep it) and
// hands it to the presenter. Step below 0: releases the image. False when the
// file cannot be read or is not a valid PNG image (logged).
bool Splash_Draw(int32_t step);
// The "Splash!" step of start-up: reads the image, presents it and releases
// it; nothing when there is no splash.
void Splash_Show();
