// Connecting the particle area to the update and to the rooms' layers.
#pragma once

// Installs the particle step in the update's particle phase, the depth
// changes in the pending-change step and the classic effects' reset at
// every room start (only into stand-ins), and the particle entries of the
// room element services: finding
// a system, the placement its layer element gives it, and its drawing on
// the element's layer, the instantiation of room-data particle systems
// from their assets, and the systems' passage across room changes. Early
// start-up, after the rooms are connected.
void Runner_ConnectParticles();
