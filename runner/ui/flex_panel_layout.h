// The flex panel tree operations that scripts drive: inserting a subtree
// (with its UI-layer elements made in the room and the layer laid out
// again), script measure functions and the walks a layout needs first.
// Main thread only.
#pragma once

#include <cstdint>

#include "runner/ui/flex/flex.h"

struct RValue;

// Inserts child at index under parent, which the caller has checked (the
// child has no owner, the index is within the children, the parent is not
// in the child's subtree). The parent loses its measure callback; under a UI
// layer the subtree's element depths are shifted below the nearest layer's,
// every node gets a container, the subtree's elements are made in the layer's
// room layer with their events, and the outermost layer is laid out again.
// The events run game code: nothing is held across them but node ids.
void FlexPanel_InsertChild(YGNodeRef parent, YGNodeRef child, int32_t index);
// Gives every node of the subtree without a container an empty panel one.
void FlexPanel_EnsureContainers(YGNodeRef node);
// Raises depth to the largest element depth of every container below node
// (the node's own not included).
void FlexPanel_MaxElementDepth(YGNodeRef node, int32_t* depth);
// Marks every measured leaf under node (never node itself) for measuring
// again: a node with an owner, no children and a measure callback.
void FlexPanel_MarkMeasuredLeaves(YGNodeRef node);
// Sets the node's measure function: a callable value installs
// FlexPanel_Measure, undefined removes it. False, with nothing changed, for
// a node with children or a value that is neither.
bool FlexPanel_SetMeasureFunction(YGNodeRef node, const RValue* function);
// The measure callback of a node with a script measure function: the script
// is called with (width, width mode, height, height mode) and a struct it
// answers may replace either; anything else leaves the offered size. A
// script error leaves through the layout, which ends with what it computed.
YGSize FlexPanel_Measure(YGNodeConstRef node, float width, YGMeasureMode widthMode, float height,
                         YGMeasureMode heightMode);
