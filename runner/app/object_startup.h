// The objects area's place in a run: the event dispatcher's view of the
// pending room switch, the sprites the instances use, the event passes in
// the update phases, the end-of-phase changes and the event lists built when
// the game starts. Main thread only.
#pragma once

// Installs the dispatcher hooks, the objects' neighbour services and the
// run services of the objects area (only into entries that are still
// stand-ins). Early start-up.
void Runner_ConnectObjects();
