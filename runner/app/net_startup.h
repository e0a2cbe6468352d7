// Connecting the socket table to the update and to the platform's sockets.
#pragma once

// Installs the POSIX socket calls (unless a table is installed already) and
// the networking pass in the update's sockets phase (only into its
// stand-in). Early start-up.
void Runner_ConnectNetwork();
