// The objects area's place in a run: the event dispatcher's view of the
// pending room switch, the sprites the instances use, the event passes in
// the update phases, the end-of-phase changes and the event lists built when
// the game starts. Main thread only.
#pragma once

struct CInstance;

// Installs the dispatcher hooks, the objects' neighbour services and the
// run services of the objects area (only into entries that are still
// stand-ins). Early start-up.
void Runner_ConnectObjects();

// One step of the instance's image animation (the update's first phase).
// Through its sprite's frame sequence, when it has one: image_index comes
// from the frames track at the head, and the message events the head meets
// are gathered as sprite events with the instance's id.
void Instance_AdvanceImage(CInstance* instance);
// Puts the head of the instance's sprite's frame sequence at head, wrapped
// by the sequence's loop mode, and image_index at the frame the frames
// track has there (-1 when none); with events, the message events between
// the old head and the new are gathered. Without a frame sequence only the
// head is stored.
void Instance_SetSequenceHead(CInstance* instance, float head, bool events);
