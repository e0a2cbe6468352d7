// Connecting the sequence manager to the rooms' sequence elements, the frame
// timer and the main loop's instance commands.
#pragma once

// Start-up: the room services that make and tear down the sequence
// instances of sequence elements and that place a room entry's sequence
// list on a layer, the game speed and the instance commands through which
// sequence instances make and destroy their objects, the hooks through which
// sprites reach their frame sequences, the sequences' event methods at an
// element's creation and removal and at the asynchronous events, and the
// delivery of the step's sprite events after the step events.
void Runner_ConnectSequences();
