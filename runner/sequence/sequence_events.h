// Sequence events: the message events and moments that sequence heads cross,
// the message events of sprites' frame sequences, and the sequences' own
// event methods (event_create ... event_broadcast_message). Crossed
// keyframes are collected into pending lists while heads move and
// delivered afterwards, with everything looked up again by id: delivery
// runs game code, which may remove elements, sequence instances and the
// instances that receive the events. Main thread only.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

class CSequence;
class CSequenceInstance;
struct CRoom;

// Appends the message-event keyframes the instance's head passed in this
// step (from previousHead to headPosition, by the sequence's speed, loop
// mode and the instance's wrapped flag), in the order the head met them,
// with the element id. gameSpeed divides a speed given per second.
void Sequence_CollectMessageEvents(CSequenceInstance* instance, CSequence* sequence, int32_t elementId,
                                   double gameSpeed);
// The same over the moment store, each entry naming the instance.
void Sequence_CollectMomentEvents(CSequenceInstance* instance, CSequence* sequence, int32_t elementId,
                                  double gameSpeed);
// Appends the message-event keyframes of a sprite's frame sequence met
// between from and to (a speed per second divided by divisor, times a
// speed scale that is not 0; a negative speed turns the direction), with
// the id of the animated instance or element.
void SpriteSequence_CollectMessageEvents(const CSequence* frames, int32_t id, double divisor, float speedScale,
                                         float direction, float from, float to);

// Empties the message-event and moment lists (the start of a room's
// sequence update).
void Sequence_ClearPendingEvents();
// Delivers the message-event list: each text of each entry's key as one
// "sequence event" (a fresh ds_map {"event_type", "element_id",
// "message"} read through async_load, the playing sequences'
// event_broadcast_message, then the broadcast-message event of every
// instance that existed before that text's delivery); the map is destroyed
// afterwards and async_load reads -1 again.
void Sequence_DispatchMessageEvents();
// Calls each pending moment's "event" method with its sequence instance as
// self, when the instance still lives and the member holds a method.
void Sequence_DispatchMomentEvents();
// Delivers the sprite-event list as "sprite event" messages.
void Sprite_DispatchMessageEvents();
void SpriteSequence_ClearMessageEvents();

// Entries pending in each list (tests, benchmarks).
int32_t Sequence_PendingMessageEventCount();
int32_t Sequence_PendingMomentCount();
int32_t SpriteSequence_PendingMessageEventCount();

// Calls a method value as a sequence event method: its bound self is
// cleared for good, then it runs with the instance's struct as self and
// other. Values that are no method are passed over.
void Sequence_CallEventMethod(CSequenceInstance* instance, const RValue* method);

// Start-up, once, after the game data is read: the callables the data names
// in each sequence's eventFunctions (event ids 0 to 6; any other binds
// nothing) become its event members, and the function name of each moment
// key becomes the key's "event" method (a name naming nothing leaves -1);
// the names are released. Always true.
bool Sequence_BindEventMethods();

namespace SequenceManager {

// One event method of one instance: (0, 0) create, (1, 0) destroy, (3, 0)
// step, (3, 1) step_begin, (3, 2) step_end, (12, 0) clean_up; anything
// else, a missing instance or sequence, or a member holding no method does
// nothing. Paused and finished instances are called all the same.
void CallInstanceEvent(CSequenceInstance* instance, int32_t eventType, int32_t subEvent);
// The event method of every playing (neither paused nor finished) instance
// of the room's sequence elements: (3, 0), (3, 1), (3, 2) as above, (7, 75)
// async_system, (7, 76) broadcast_message. Each element is looked up again
// by id after each call.
void CallRoomSequenceEvents(CRoom* room, int32_t eventType, int32_t subEvent);

}  // namespace SequenceManager
