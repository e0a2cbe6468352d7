// Connecting the sequence manager to the rooms' sequence elements and to the
// main loop's instance destroy.
#pragma once

// Start-up: the room services that make and tear down the sequence
// instances of sequence elements and that place a room entry's sequence
// list on a layer, the destroy of object instances that a sequence instance
// made, and the hooks through which sprites reach their frame sequences.
void Runner_ConnectSequences();
