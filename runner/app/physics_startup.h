// Connecting the collision and physics areas to the objects, the rooms, the
// update and the game end.
#pragma once

// Installs the spatial index into the objects' and rooms' services and the
// index reset of the game end, the motion phase (the current room's physics
// world, or the built-in motion) and the collision phase, the body maker,
// the objects' body services and phy_* variables, and the rooms' world hooks
// (only into entries that are still stand-ins). Early start-up, after the
// objects and rooms are connected.
void Runner_ConnectPhysics();
