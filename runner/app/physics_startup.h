// Connecting the collision area to the objects, the rooms and the game end.
#pragma once

// Installs the spatial index into the objects' and rooms' services and the
// index reset of the game end (only into entries that are still stand-ins).
// Early start-up, after the objects and rooms are connected.
void Runner_ConnectPhysics();
