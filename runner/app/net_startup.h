// Connecting the socket table and the wallpaper's companion link to the
// update, and both to the platform's sockets.
#pragma once

// Installs the POSIX socket calls (unless a table is installed already) and
// the networking pass in the update's sockets phase and the wallpaper link's
// pass in its wallpaper phase (each only into its stand-in). Early start-up.
void Runner_ConnectNetwork();
