// The rooms area's place in a run: entering and leaving rooms, the stored
// rooms and carried instances, and freeing destroyed instances after each
// phase. Main thread only.
#pragma once

// Installs the room services of the frame and the room switch. Early
// start-up, after the objects area is connected.
void Runner_ConnectRooms();
