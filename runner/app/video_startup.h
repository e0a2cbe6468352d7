// Connecting video playback: the libav media reader and the player's step in
// the frame.
#pragma once

// Installs the libav reader (unless a test installed a backend first) and the
// frame's video step (only into its stand-in). Early start-up.
void Runner_ConnectVideo();
